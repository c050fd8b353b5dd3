// Skinning on the CPU: 1 to 4 links, normals turned and normalised, bone ids that name no bone.
#include "anim/pose.h"
#include "anim/skinning.h"
#include "io/byte_source.h"
#include "io/chunk_cursor.h"
#include "tests/support/skeletal_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Each test packs bone chunks into a byte buffer, reads them back into a skeleton, poses it and
// skins one or two vertices whose results can be worked out by hand. makeRig gives the first two
// tests a two-bone pose taken from a motion, while the last test builds a parent and child and
// stays in the bind pose. The order is fixed: preparePose sets up a pose for its skeleton before
// evaluatePose or skinMesh uses it, and makeSkinMesh needs the bone count to tell which ids are
// valid.
constexpr double kPi = 3.14159265358979323846;

// Two root bones: "fixed" stays, "turner" turns by 90° about Z in the motion at frame 1.
struct Rig {
    Skeleton skeleton;
    MotionSet set;
    Pose pose;
};

Rig makeRig() {
    const std::vector<SkelBoneSpec> bones = {{"fixed", "", {}, {0, 0, 0}},
                                             {"turner", "", {}, {0, 0, 0}}};
    MotionSetSpec motionSet;
    // The motion's tracks below follow this order of bone names.
    motionSet.Parts = {partOf({"fixed", "turner"})};
    MotionTrackSpec fixed;
    MotionTrackSpec turner;
    // One key per frame: no turn at frame 0, a quarter turn at frame 1.
    turner.Rotations = {storedRotation(2, 0.0), storedRotation(2, kPi / 2)};
    motionSet.Motions = {{"turn", std::nullopt, 2, {fixed, turner}}};
    std::vector<std::uint8_t> bytes;
    for (const auto& chunk : {boneNamesChunk(bones), ikChunk(bones), buildOmf(motionSet)}) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
    // The buffer and the source end with this function while the Rig lives on, so nothing kept in
    // the Rig may refer to them.
    MemoryByteSource source(bytes.data(), bytes.size());
    ChunkCursor top(source);
    Rig rig;
    rig.skeleton = readSkeleton(source, top.find(13), top.find(16));
    rig.set = readMotionSet(source, top.find(14), top.find(15));
    preparePose(rig.skeleton, rig.pose);
    // Frame 1.0 falls on the last of the two keys, so "turner" has its full quarter turn.
    evaluatePose(rig.skeleton, &rig.set.motions.at(0), bindStreams(rig.set, rig.skeleton), 1.0,
                 true, rig.pose);
    return rig;
}

TEST(AnimSkinning, LinksBlendTheirBonesByWeight) {
    Rig rig = makeRig();
    // One vertex at (1, 0, 0) with the normal (2, 0, 0) (stored normals need not be unit
    // length). "turner" moves it to (0, 1, 0); "fixed" leaves it.
    struct Case {
        int links;
        std::vector<std::uint16_t> bones;
        std::vector<float> weights;
        double turned; // the share that follows "turner"
    };
    // The share is the sum of the weights on bone 1, and a bone may be linked more than once: {1,
    // 0, 1} with 0.25, 0.5, 0.25 gives 0.5.
    for (const Case& c : {Case{1, {1}, {1.0f}, 1.0}, Case{1, {0}, {1.0f}, 0.0},
                          Case{2, {0, 1}, {0.75f, 0.25f}, 0.25}, Case{2, {1, 1}, {0.5f, 0.5f}, 1.0},
                          Case{3, {1, 0, 1}, {0.25f, 0.5f, 0.25f}, 0.5},
                          Case{4, {0, 0, 1, 0}, {0.1f, 0.2f, 0.3f, 0.4f}, 0.3}}) {
        SCOPED_TRACE(c.links);
        const float position[3] = {1, 0, 0};
        const float normal[3] = {2, 0, 0};
        const SkinMesh mesh = makeSkinMesh(c.links, 1, position, normal, c.bones.data(),
                                           c.weights.data(), rig.skeleton.bones.size());
        // The nines must be overwritten, while U and V must come through skinning unchanged.
        TRenderVertex out{9, 9, 9, 0.5f, -0.25f};
        float outNormal[3] = {};
        skinMesh(mesh, rig.pose, &out, outNormal);
        const double t = c.turned;
        EXPECT_NEAR(out.X, 1 - t, 1e-4);
        EXPECT_NEAR(out.Y, t, 1e-4);
        EXPECT_NEAR(out.Z, 0, 1e-4);
        EXPECT_EQ(out.U, 0.5f);
        EXPECT_EQ(out.V, -0.25f);
        // The stored length of 2 cancels out. For t = 0.25 the blend points along (0.75, 0.25), of
        // length about 0.791, giving a normal of about (0.949, 0.316).
        const double length = std::hypot(1 - t, t);
        EXPECT_NEAR(outNormal[0], (1 - t) / length, 1e-4);
        EXPECT_NEAR(outNormal[1], t / length, 1e-4);
        EXPECT_NEAR(std::hypot(outNormal[0], outNormal[1], outNormal[2]), 1.0, 1e-5);
    }
}

TEST(AnimSkinning, BoneIdsPastTheCountDoNotMoveAndZeroNormalsStayZero) {
    Rig rig = makeRig();
    const float positions[6] = {1, 0, 0, 2, 0, 0};
    const float normals[6] = {0, 0, 0, 1, 0, 0};
    // Two links per vertex: the first has bones 1 and 7, the second 60000 and 1. The rig has two
    // bones, so 7 and 60000 name none.
    const std::vector<std::uint16_t> bones = {1, 7, 60000, 1};
    const std::vector<float> weights = {0.5f, 0.5f, 1.0f, 0.0f};
    std::string warning;
    const SkinMesh mesh = makeSkinMesh(2, 2, positions, normals, bones.data(), weights.data(),
                                       rig.skeleton.bones.size(), &warning);
    EXPECT_NE(warning.find("2 bone ids"), std::string::npos) << warning;
    TRenderVertex out[2] = {};
    float outNormals[6] = {};
    skinMesh(mesh, rig.pose, out, outNormals);
    // Half turned, half where it was stored.
    EXPECT_NEAR(out[0].X, 0.5, 1e-4);
    EXPECT_NEAR(out[0].Y, 0.5, 1e-4);
    // A zero normal has no direction; dividing it by its length would give NaN, which fails these
    // exact comparisons.
    EXPECT_EQ(outNormals[0], 0.0f);
    EXPECT_EQ(outNormals[1], 0.0f);
    // All the weight is on the invalid id, and the valid link weighs nothing, so the vertex keeps
    // its place.
    EXPECT_NEAR(out[1].X, 2.0, 1e-6);
    EXPECT_NEAR(outNormals[3], 1.0, 1e-6);

    // A pose of a smaller skeleton is not used at all.
    Pose small;
    // An empty skeleton gives a pose without bones, too few for a mesh made for two, so the sevens
    // must survive.
    preparePose(Skeleton{}, small);
    TRenderVertex untouched[2] = {{7, 7, 7, 0, 0}, {7, 7, 7, 0, 0}};
    skinMesh(mesh, small, untouched, nullptr);
    EXPECT_EQ(untouched[0].X, 7.0f);
}

TEST(AnimSkinning, BindPoseReproducesTheStoredVertices) {
    // Bones with turned and moved bind transforms: in the bind pose every skin matrix is the
    // identity up to rounding.
    const std::vector<SkelBoneSpec> bones = {{"root", "", {0.3f, -1.2f, 2.0f}, {1, -2, 0.5f}},
                                             {"child", "root", {-0.7f, 0.4f, 0.1f}, {0, 3, 0}}};
    const std::vector<std::uint8_t> bytes = [&] {
        auto out = boneNamesChunk(bones);
        const auto ik = ikChunk(bones);
        out.insert(out.end(), ik.begin(), ik.end());
        return out;
    }();
    MemoryByteSource source(bytes.data(), bytes.size());
    ChunkCursor top(source);
    const Skeleton skeleton = readSkeleton(source, top.find(13), top.find(16));
    Pose pose;
    // Without evaluatePose the pose stays at bind. Both bones are turned and moved, so a bind
    // transform left without its inverse would shift the vertex.
    preparePose(skeleton, pose);
    const float positions[3] = {12.5f, -3.25f, 7.0f};
    const std::vector<std::uint16_t> ids = {0, 1};
    // The weights sum to 1, so blending two identities returns the stored position.
    const std::vector<float> weights = {0.3f, 0.7f};
    const SkinMesh mesh =
        makeSkinMesh(2, 1, positions, nullptr, ids.data(), weights.data(), skeleton.bones.size());
    TRenderVertex out{};
    skinMesh(mesh, pose, &out, nullptr);
    EXPECT_NEAR(out.X, 12.5, 1e-5);
    EXPECT_NEAR(out.Y, -3.25, 1e-5);
    EXPECT_NEAR(out.Z, 7.0, 1e-5);
}

} // namespace
