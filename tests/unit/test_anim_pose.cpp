// The maths of bones and motions against hand-worked numbers: the bind pose, the engine's
// quaternion form, slerp, and a two-bone arm bent by a motion at fractional frames.
#include "anim/anim_math.h"
#include "anim/motion.h"
#include "anim/pose.h"
#include "anim/skeleton.h"
#include "io/byte_source.h"
#include "io/chunk_cursor.h"
#include "tests/support/skeletal_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Compares only the 3 by 3 turning part, row by row. The translation is left to expectPoint, so a
// test of a whole transform needs both.
void expectRows(const Affine& a, const std::vector<std::vector<double>>& rows, double tolerance) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(a.m[r][c], rows[r][c], tolerance) << "row " << r << " column " << c;
        }
    }
}

void expectPoint(const Vec3& p, double x, double y, double z, double tolerance = 1e-4) {
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
    EXPECT_NEAR(p.z, z, tolerance);
}

TEST(AnimMath, BindLocalTurnsAboutZThenXThenY) {
    // Three different angles tell the orders apart. With Z first, then X, then Y, row 1 column 2
    // is -sin(0.1) = -0.099833, the X angle alone; were X turned before Z, the Z angle would enter
    // it too.
    const Affine local = bindLocal({0.1f, 0.2f, 0.3f}, {1, 2, 3});
    expectRows(local,
               {{0.942155, -0.270681, 0.197677},
                {0.294044, 0.950564, -0.099833},
                {-0.160881, 0.152184, 0.975170}},
               2e-6);
    expectPoint(local.translation(), 1, 2, 3);

    // A quarter turn about Y takes (x, y, z) to (z, y, -x). Set on the left it acts after the
    // local transform, so the local translation (1, 2, 3) must become (3, 2, -1).
    const Affine world = multiply(bindLocal({0.0f, static_cast<float>(kPi / 2), 0.0f}, {}), local);
    expectRows(world,
               {{-0.160881, 0.152184, 0.975170},
                {0.294044, 0.950564, -0.099833},
                {-0.942155, 0.270681, -0.197677}},
               2e-6);
    expectPoint(world.translation(), 3, 2, -1);
    // The image of the Z axis point is the third column plus the translation: 3 + 0.975170, 2 -
    // 0.099833 and -1 - 0.197677.
    expectPoint(world.apply({0, 0, 1}), 3.975170, 1.900167, -1.197677, 2e-6);
    // The rigid inverse undoes it.
    expectPoint(rigidInverse(world).apply(world.apply({0.3f, -2, 5})), 0.3, -2, 5);
}

TEST(AnimMath, KeyUsesTheEngineQuaternionForm) {
    // The length of this quaternion is a little under 1, and it is used without normalising. The
    // first entry is 1 - 2(y² + z²) = 0.864019; a normalised one would give 0.862004.
    const Quat q{12000 / 32767.0f, -8000 / 32767.0f, 3000 / 32767.0f, 29000 / 32767.0f};
    const Affine local = keyLocal(q, {0.5f, 0.0f, -0.25f});
    // The signs of the w terms matter: row 0 column 1 is 2(xy + zw) = -0.016765 and row 1 column 0
    // is 2(xy - zw) = -0.340885. The common form for column vectors has these two the other way
    // round, which would turn the bones backwards.
    expectRows(local,
               {{0.864019, -0.016765, 0.499219},
                {-0.340885, 0.714998, 0.603534},
                {-0.365101, -0.692946, 0.612546}},
               2e-6);
    expectPoint(local.apply({1, 0, 0}), 1.364019, -0.340885, -0.615101, 2e-6);
}

TEST(AnimMath, SlerpTakesTheShorterArc) {
    // A quaternion holds half the angle, so the sine and cosine of 45° make a turn of 90° about Y.
    // Half way is 45°, with sin 22.5° = 0.382683 and cos 22.5° = 0.923880.
    const float s = std::sin(static_cast<float>(kPi / 4));
    const float c = std::cos(static_cast<float>(kPi / 4));
    // A quaternion and its negative are the same turn. The second one has a negative dot product
    // with the start, so without a change of sign the blend would go the long way round.
    for (const Quat& second : {Quat{0, s, 0, c}, Quat{0, -s, 0, -c}}) {
        const Quat half = slerp({0, 0, 0, 1}, second, 0.5f);
        EXPECT_NEAR(half.x, 0.0, 1e-6);
        EXPECT_NEAR(half.y, 0.382683, 1e-6);
        EXPECT_NEAR(half.z, 0.0, 1e-6);
        EXPECT_NEAR(half.w, 0.923880, 1e-6);
    }
    // Nearly equal keys blend straight, without dividing by a vanishing sine.
    const Quat near = slerp({0, 0, 0, 1}, {0, 1e-4f, 0, 1}, 0.5f);
    EXPECT_NEAR(near.y, 0.5e-4, 1e-9);
    EXPECT_FLOAT_EQ(near.w, 1.0f);
}

// A shoulder at the origin and an elbow 1 along X; a motion of two frames turns each by 90°
// about Z between frame 0 and frame 1.
struct Arm {
    std::vector<std::uint8_t> bytes;
    Skeleton skeleton;
    MotionSet set;
};

// Writes the arm as chunks and reads it back, so the pose tests also rest on the readers. The
// elbow is bone 0 and its parent bone 1, which makes poses depend on parents being worked out
// first. The parameter swaps the order of the motion's streams without changing the movement.
Arm makeArm(bool elbowStreamFirst) {
    Arm arm;
    const std::vector<SkelBoneSpec> bones = {{"Elbow", "shoulder", {}, {1, 0, 0}},
                                             {"Shoulder", "", {}, {0, 0, 0}}};
    MotionSetSpec set;
    MotionTrackSpec shoulder;
    // One key for each frame, about axis 2, which is Z: no turn at frame 0 and 90° at frame 1.
    shoulder.Rotations = {storedRotation(2, 0.0), storedRotation(2, kPi / 2)};
    MotionTrackSpec elbow = shoulder;
    // The track repeats the elbow's bind offset, so that the elbow stays 1 away from the shoulder
    // while it moves.
    elbow.Translation = {1, 0, 0};
    MotionSpec bend;
    bend.Name = "bend";
    bend.Frames = 2;
    // Track i belongs to the i-th name of the part, so names and tracks must change places
    // together. The other letter case of "SHOULDER" must still bind.
    if (elbowStreamFirst) {
        set.Parts = {partOf({"elbow", "SHOULDER"})};
        bend.Tracks = {elbow, shoulder};
    } else {
        set.Parts = {partOf({"shoulder", "elbow"})};
        bend.Tracks = {shoulder, elbow};
    }
    set.Motions = {bend};
    for (const auto& chunk : {boneNamesChunk(bones), ikChunk(bones), buildOmf(set)}) {
        arm.bytes.insert(arm.bytes.end(), chunk.begin(), chunk.end());
    }
    // Made only after the last insert: the source is given a pointer into the vector, and growing
    // the vector could move its bytes.
    MemoryByteSource source(arm.bytes.data(), arm.bytes.size());
    ChunkCursor top(source);
    arm.skeleton = readSkeleton(source, top.find(13), top.find(16));
    arm.set = readMotionSet(source, top.find(14), top.find(15));
    return arm;
}

TEST(AnimPose, TwoBoneArmBendsAsWorkedByHand) {
    for (bool elbowFirst : {false, true}) {
        SCOPED_TRACE(elbowFirst ? "elbow stream first" : "shoulder stream first");
        const Arm arm = makeArm(elbowFirst);
        ASSERT_EQ(arm.skeleton.bones.size(), 2u);
        ASSERT_EQ(arm.set.motions.size(), 1u);
        EXPECT_TRUE(arm.set.warnings.empty());
        // Gives the bone for each stream: {0, 1} with the elbow first, {1, 0} with the shoulder
        // first. The poses below must be the same for both.
        const std::vector<int> streams = bindStreams(arm.set, arm.skeleton);
        Pose pose;
        preparePose(arm.skeleton, pose);
        // Bind pose: the elbow at (1, 0, 0) and every skin matrix the identity.
        expectPoint(pose.world[0].translation(), 1, 0, 0);
        expectPoint(pose.skin[0].apply({2, 0, 0}), 2, 0, 0);

        struct Case {
            double frame;
            bool loop;
            double shoulderAngle; // the elbow turns as much again
        };
        // With looping, two frames make a length of 2 and the last key blends back to the first:
        // 1.5 lies half way from 90° to 0°, 2.25 is the same as 0.25, and -0.5 the same as 1.5.
        // Without looping, a frame outside the range holds the nearest end: 1.5 stays at 90° and
        // -3 at 0°.
        for (const Case& c : {Case{0.0, true, 0.0}, Case{0.25, true, kPi / 8},
                              Case{0.5, true, kPi / 4}, Case{1.0, true, kPi / 2},
                              Case{1.5, true, kPi / 4}, Case{2.25, true, kPi / 8},
                              Case{-0.5, true, kPi / 4}, Case{1.5, false, kPi / 2},
                              Case{-3.0, false, 0.0}}) {
            SCOPED_TRACE(c.frame);
            evaluatePose(arm.skeleton, &arm.set.motions[0], streams, c.frame, c.loop, pose);
            const double a = c.shoulderAngle;
            // The elbow joint is at distance 1 in direction a, and the hand 1 further in direction
            // 2a, as both turns add up. For a = 45° the joint is at (0.707, 0.707) and the hand at
            // (0.707, 1.707).
            const double jointX = std::cos(a), jointY = std::sin(a);
            expectPoint(pose.world[0].translation(), jointX, jointY, 0);
            // A hand vertex stored at (2, 0, 0), skinned to the elbow.
            expectPoint(pose.skin[0].apply({2, 0, 0}), jointX + std::cos(2 * a),
                        jointY + std::sin(2 * a), 0);
            // A vertex on the upper arm, skinned to the shoulder.
            expectPoint(pose.skin[1].apply({0.5f, 0, 0}), 0.5 * jointX, 0.5 * jointY, 0);
        }
    }
}

TEST(AnimPose, BonesWithoutTracksKeepTheirBindAndNoMotionIsTheBindPose) {
    const Arm arm = makeArm(false);
    MotionSet shoulderOnly = arm.set;
    // Stream 0 keeps its bone, the shoulder at index 1. Stream 1 names a bone the skeleton lacks
    // and gets -1, which leaves the elbow without a track.
    shoulderOnly.streamBones = {"shoulder", "nobody"};
    const std::vector<int> streams = bindStreams(shoulderOnly, arm.skeleton);
    EXPECT_EQ(streams, (std::vector<int>{1, -1}));
    Pose pose;
    preparePose(arm.skeleton, pose);
    evaluatePose(arm.skeleton, &shoulderOnly.motions[0], streams, 1.0, true, pose);
    // The shoulder turned by 90°, the elbow kept its straight bind local.
    expectPoint(pose.skin[0].apply({2, 0, 0}), 0, 2, 0);

    // The pose still holds the bent arm of the call before, so a null motion must write the bind
    // pose anew and not just return.
    evaluatePose(arm.skeleton, nullptr, streams, 1.0, true, pose);
    expectPoint(pose.world[0].translation(), 1, 0, 0);
    Motion empty = arm.set.motions[0];
    // With 0 frames there is no length to wrap 0.7 by and no key to read, while the stream list
    // still has two entries. The result must be the bind pose.
    empty.frames = 0;
    empty.tracks.clear();
    evaluatePose(arm.skeleton, &empty, streams, 0.7, true, pose);
    expectPoint(pose.world[0].translation(), 1, 0, 0);
}

TEST(AnimPose, TranslationKeysScaleAndOffsetInBothWidths) {
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "16-bit keys" : "8-bit keys");
        const std::vector<SkelBoneSpec> bones = {{"root", "", {}, {}}};
        MotionTrackSpec track;
        track.Wide = wide;
        // A key is scaled by Size and moved by Init. The second becomes 100 * 0.01 + 1 = 2, -50 *
        // 0.02 + 2 = 1 and 20 * 0.5 + 3 = 13. The values fit a signed byte, so the same keys serve
        // both widths.
        track.TranslationKeys = {{0, 0, 0}, {100, -50, 20}};
        track.Size = {0.01f, 0.02f, 0.5f};
        track.Init = {1, 2, 3};
        MotionSetSpec motionSet;
        motionSet.Parts = {partOf({"root"})};
        motionSet.Motions = {{"slide", std::nullopt, 2, {track}}};
        std::vector<std::uint8_t> bytes = buildOmf(motionSet);
        MemoryByteSource omf(bytes.data(), bytes.size());
        const MotionSet set = readOmf(omf);
        ASSERT_EQ(set.motions.size(), 1u);
        const std::vector<std::uint8_t> names = boneNamesChunk(bones);
        MemoryByteSource skeletonSource(names.data(), names.size());
        const Skeleton skeleton =
            readSkeleton(skeletonSource, ChunkCursor(skeletonSource).find(13), std::nullopt);
        Pose pose;
        preparePose(skeleton, pose);
        evaluatePose(skeleton, &set.motions[0], bindStreams(set, skeleton), 0.5, false, pose);
        // Half way from (1, 2, 3) to (2, 1, 13).
        expectPoint(pose.world[0].translation(), 1.5, 1.5, 8);
    }
}

} // namespace
