// Reading skeletons (bone names and bind data) and motions (.omf files and a model's own
// chunks), whole and damaged: every damage is survived with a warning and nothing out of bounds.
#include "anim/motion.h"
#include "anim/pose.h"
#include "anim/skeleton.h"
#include "anim/span_reader.h"
#include "io/byte_source.h"
#include "io/chunk_cursor.h"
#include "tests/support/skeletal_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Puts chunks one after another in the order given and adds nothing, so each must bring its own
// header.
std::vector<std::uint8_t> join(const std::vector<std::vector<std::uint8_t>>& chunks) {
    std::vector<std::uint8_t> out;
    for (const auto& chunk : chunks) {
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

// Reads a skeleton from a model's bytes. A chunk that is not there is passed on as absent, so the
// same helper serves models without IK data. The source lasts only for this call.
Skeleton skeletonOf(const std::vector<std::uint8_t>& bytes) {
    MemoryByteSource source(bytes.data(), bytes.size());
    ChunkCursor top(source);
    return readSkeleton(source, top.find(13), top.find(16));
}

// Takes the bytes as a whole .omf file, damaged or not. What comes back is used after the source
// is gone.
MotionSet omfOf(const std::vector<std::uint8_t>& bytes) {
    MemoryByteSource source(bytes.data(), bytes.size());
    return readOmf(source);
}

// Looks for a part of the text in any of the warnings, so a test fixes the telling words and not
// the whole wording or the order.
bool anyWarning(const std::vector<std::string>& warnings, const std::string& part) {
    return std::any_of(warnings.begin(), warnings.end(),
                       [&](const std::string& w) { return w.find(part) != std::string::npos; });
}

// Gives the parent's name for each bone in stored order, "-" for a root. The name is that of the
// bone found, so a parent written "Forearm" shows as "forearm".
std::vector<std::string> parentNames(const Skeleton& skeleton) {
    std::vector<std::string> names;
    for (const Bone& bone : skeleton.bones) {
        names.push_back(bone.parent < 0 ? "-" : skeleton.bones[bone.parent].name);
    }
    return names;
}

TEST(AnimSkeleton, ParentsByNameInAnyOrderEvaluatedParentFirst) {
    // Children stand before their parents, and "Forearm" differs in case from the bone it names.
    // Parents can therefore be resolved only once all names are known.
    const std::vector<SkelBoneSpec> bones = {{"hand", "Forearm", {}, {0, 0, 1}},
                                             {"forearm", "upper", {}, {0, 0, 1}},
                                             {"upper", "", {0.0f, 1.5707964f, 0.0f}, {0, 1, 0}}};
    const Skeleton skeleton = skeletonOf(join({boneNamesChunk(bones), ikChunk(bones)}));
    ASSERT_EQ(skeleton.bones.size(), 3u);
    EXPECT_TRUE(skeleton.warnings.empty());
    EXPECT_TRUE(skeleton.hasBindPose);
    EXPECT_EQ(parentNames(skeleton), (std::vector<std::string>{"forearm", "upper", "-"}));
    // Indices into the bones, parents before children: upper is 2, forearm 1, hand 0. World
    // transforms can then be worked out in one pass.
    EXPECT_EQ(skeleton.order, (std::vector<int>{2, 1, 0}));
    // upper turns +Z onto +X: the hand ends 2 along X from it.
    const Vec3 hand = skeleton.bones[0].bindWorld.translation();
    EXPECT_NEAR(hand.x, 2.0, 1e-6);
    // The height of 1 is upper's own translation; a turn about Y leaves it alone.
    EXPECT_NEAR(hand.y, 1.0, 1e-6);
    EXPECT_NEAR(hand.z, 0.0, 1e-6);
    EXPECT_EQ(skeleton.find("HAND"), 0);
}

TEST(AnimSkeleton, FrictionFollowsAnyNonZeroVersion) {
    for (std::uint32_t version : {0u, 1u, 137u}) {
        SCOPED_TRACE(version);
        std::vector<SkelBoneSpec> bones = {{"root", "", {0.1f, 0.2f, 0.3f}, {1, 2, 3}},
                                           {"tip", "root", {}, {0, 0, 4}}};
        // Only the root's version changes. If the reader misjudged the length of the root's
        // record, the tip's translation of 4 would be read from the wrong place.
        bones[0].IkVersion = version;
        const Skeleton skeleton = skeletonOf(join({boneNamesChunk(bones), ikChunk(bones)}));
        ASSERT_TRUE(skeleton.hasBindPose);
        EXPECT_FLOAT_EQ(skeleton.bones[0].bindRotation.z, 0.3f);
        EXPECT_FLOAT_EQ(skeleton.bones[0].bindTranslation.x, 1.0f);
        EXPECT_FLOAT_EQ(skeleton.bones[1].bindTranslation.z, 4.0f);
    }
}

TEST(AnimSkeleton, DamagedSkeletonsAreSurvived) {
    // Three kinds of bad parent: a, b and c form a ring, d is its own parent, and e names a bone
    // that does not exist. f is sound and hangs from e.
    const std::vector<SkelBoneSpec> looped = {{"a", "c"}, {"b", "a"}, {"c", "b"}, {"d", "d"},
                                              {"e", "nobody"}, {"f", "e"}};
    const Skeleton loops = skeletonOf(join({boneNamesChunk(looped), ikChunk(looped)}));
    ASSERT_EQ(loops.bones.size(), 6u);
    EXPECT_TRUE(anyWarning(loops.warnings, "loop"));
    EXPECT_TRUE(anyWarning(loops.warnings, "\"nobody\""));
    // The ring is opened at one bone only: a becomes a root while b and c keep their parents. d
    // and e become roots too, and f keeps e.
    EXPECT_EQ(parentNames(loops), (std::vector<std::string>{"-", "a", "b", "-", "-", "e"}));
    // Sorted to check that each bone is in the order exactly once, without fixing which order is
    // chosen.
    std::vector<int> order = loops.order;
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    std::vector<SkelBoneSpec> many;
    for (int i = 0; i < 70; ++i) {
        many.push_back({"bone" + std::to_string(i), i == 0 ? "" : "bone" + std::to_string(i - 1),
                        {}, {0, 0.5f, 0}});
    }
    const Skeleton big = skeletonOf(join({boneNamesChunk(many), ikChunk(many)}));
    EXPECT_EQ(big.bones.size(), 70u);
    EXPECT_TRUE(anyWarning(big.warnings, "no more than 64"));
    // Each of the 70 bones is 0.5 above the one before, 35 in all. So the bones past 64 bring a
    // warning but are neither dropped nor cut from the chain.
    EXPECT_NEAR(big.bones[69].bindWorld.translation().y, 35.0, 1e-4);

    // A count past the end keeps the bones there are; no IK chunk or a short one: no bind pose.
    const std::vector<SkelBoneSpec> two = {{"root", "", {0.5f, 0, 0}, {1, 0, 0}}, {"tip", "root"}};
    // The second argument is written as the bone count in place of 2. A reader that reserved
    // memory by it before looking at the bytes would ask for billions of bones.
    const Skeleton counted = skeletonOf(join({boneNamesChunk(two, 0xFFFFFFF0u), ikChunk(two)}));
    EXPECT_EQ(counted.bones.size(), 2u);
    EXPECT_TRUE(anyWarning(counted.warnings, "holds only 2"));
    const Skeleton noIk = skeletonOf(boneNamesChunk(two));
    EXPECT_FALSE(noIk.hasBindPose);
    EXPECT_TRUE(noIk.warnings.empty());
    std::vector<std::uint8_t> shortIk = ikChunk(two);
    // Cuts into the last record only. The size field at byte 4, after the 4-byte id, is then set
    // to the new length without the 8-byte header, so that the chunk is sound and only its last
    // record is short.
    shortIk.resize(shortIk.size() - 5);
    const std::uint32_t size = static_cast<std::uint32_t>(shortIk.size() - 8);
    std::memcpy(shortIk.data() + 4, &size, 4);
    const Skeleton cut = skeletonOf(join({boneNamesChunk(two), shortIk}));
    EXPECT_FALSE(cut.hasBindPose);
    EXPECT_TRUE(anyWarning(cut.warnings, "1 of 2"));
    // The root's record was whole and has 1 here, yet it is not used: bind data is taken for all
    // bones or for none.
    EXPECT_FLOAT_EQ(cut.bones[0].bindWorld.translation().x, 0.0f);
}

TEST(AnimSkeleton, BindDataThatIsNotFiniteIsTakenAsAbsent) {
    // NaN or infinities in the IK records, or finite values whose chain overflows a float: the
    // skinned vertices would all be NaN. The model keeps its bones and draws as stored.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<SkelBoneSpec> bones;
    };
    // The third case has only finite numbers: 3e38 fits a float, but b ends at 6e38, past the
    // largest float of about 3.4e38. The check must therefore cover the world transforms as well
    // as the stored values.
    const std::vector<Case> cases = {
        {"NaN rotation", {{"root", ""}, {"arm", "root", {nan, 0, 0}, {0, 1, 0}}}},
        {"infinite translation", {{"root", "", {}, {0, inf, 0}}, {"arm", "root"}}},
        {"overflowing chain",
         {{"a", "", {}, {3e38f, 0, 0}}, {"b", "a", {}, {3e38f, 0, 0}}, {"c", "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Skeleton skeleton = skeletonOf(join({boneNamesChunk(c.bones), ikChunk(c.bones)}));
        ASSERT_EQ(skeleton.bones.size(), c.bones.size());
        EXPECT_FALSE(skeleton.hasBindPose);
        EXPECT_TRUE(anyWarning(skeleton.warnings, "is not finite: no bind pose is used"));
        // The bones with good records are checked too, since one bad value must drop the bind data
        // of the whole skeleton.
        for (const Bone& bone : skeleton.bones) {
            EXPECT_TRUE(isFinite(bone.bindWorld));
            EXPECT_TRUE(isFinite(bone.inverseBind));
            EXPECT_FLOAT_EQ(bone.bindWorld.translation().x, 0.0f);
        }
    }
}

TEST(AnimSkeleton, NamesAreFoundInAnyCaseTheFirstOfARepeatedName) {
    // "arm" and "ARM" are the same name when case is ignored, so a search in any spelling must
    // give the first, index 1.
    const std::vector<SkelBoneSpec> bones = {{"Root", ""}, {"arm", "root"}, {"ARM", "root"}};
    const Skeleton skeleton = skeletonOf(boneNamesChunk(bones));
    EXPECT_EQ(skeleton.find("root"), 0);
    EXPECT_EQ(skeleton.find("Arm"), 1);
    EXPECT_EQ(skeleton.find("leg"), -1);
    // A root is written with an empty parent name, so an empty name must not match a bone.
    EXPECT_EQ(skeleton.find(""), -1);
}

// The sound set that the tests below alter, each on its own copy. In "idle" bone a has keys and b
// is still; in "walk" it is the other way round. The keyed track has three keys for three frames,
// and with a size of 1 its translations come out as the whole numbers written. "BROKEN" is a
// second name for "walk", which the reader must pass over.
MotionSetSpec twoBoneSet() {
    MotionSetSpec set;
    set.Parts = {partOf({"a", "b"})};
    MotionTrackSpec still;
    MotionTrackSpec keyed;
    keyed.Rotations = {{1000, 0, 0, 32000}, {2000, 0, 0, 31000}, {3000, 0, 0, 30000}};
    keyed.TranslationKeys = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    keyed.Size = {1, 1, 1};
    set.Motions = {{"idle", std::nullopt, 3, {keyed, still}, 0, 1.0f, {"Left", "Right"}},
                   {"walk", std::string("BROKEN"), 3, {still, keyed}, 2, 1.5f, {}}};
    return set;
}

TEST(AnimMotion, ReadsOmfInEitherOrderWithParameterNamesWinning) {
    for (bool motionsFirst : {false, true}) {
        const MotionSet set = omfOf(buildOmf(twoBoneSet(), motionsFirst));
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(set.warnings.empty()) << set.warnings.front();
        ASSERT_EQ(set.motions.size(), 2u);
        // The streams have their names from the parameters, so with the motions first in the file
        // they can be settled only after both chunks are found.
        EXPECT_EQ(set.streamBones, (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(set.motions[1].name, "walk");
        EXPECT_EQ(set.motions[1].frames, 3u);
        EXPECT_FLOAT_EQ(set.motions[1].speed, 1.5f);
        EXPECT_EQ(set.motions[1].flags, 2u);
        const BoneTrack& keyed = set.motions[0].tracks[0];
        ASSERT_EQ(keyed.rotations.size(), 3u);
        // Stored numbers are divided by 32767, the largest signed 16-bit value, to give parts
        // between -1 and 1.
        EXPECT_FLOAT_EQ(keyed.rotations[2].x, 3000 / 32767.0f);
        EXPECT_FLOAT_EQ(keyed.rotations[2].w, 30000 / 32767.0f);
        ASSERT_EQ(keyed.translations.size(), 3u);
        EXPECT_FLOAT_EQ(keyed.translations[1].y, 5.0f);
        // A still bone has a single rotation, which stands for all three frames.
        EXPECT_EQ(set.motions[0].tracks[1].rotations.size(), 1u);
        EXPECT_NE(set.find("WALK"), nullptr);
    }
}

TEST(AnimMotion, StreamsAreRemappedThroughTheParameters) {
    // Stream 0 of every motion belongs to bone "b", stream 1 to "a"; older layouts go by position
    // (version 2, names) or by bone index (version 1).
    struct Case {
        std::uint16_t version;
        std::vector<std::pair<std::string, std::uint32_t>> entries;
        std::vector<int> expected; // model bone of each stream; model bones are (a, b)
    };
    // In version 4 "B" has stream 0 and "a" stream 1, so the streams lead to bones 1 and 0. In
    // version 2 both numbers are 0 and must be ignored: "b" comes first and takes stream 0. In
    // version 1 the names are empty and the numbers are the bones themselves.
    for (const Case& c : {Case{4, {{"a", 1}, {"B", 0}}, {1, 0}}, Case{3, {{"a", 0}, {"b", 1}}, {0, 1}},
                          Case{2, {{"b", 0}, {"a", 0}}, {1, 0}}, Case{1, {{"", 1}, {"", 0}}, {1, 0}}}) {
        SCOPED_TRACE(c.version);
        MotionSetSpec motionSet = twoBoneSet();
        motionSet.Version = c.version;
        motionSet.Parts = {{"all", c.entries}};
        for (MotionSpec& motion : motionSet.Motions) {
            motion.Marks.clear();
        }
        const MotionSet set = omfOf(buildOmf(motionSet));
        ASSERT_EQ(set.motions.size(), 2u);
        const std::vector<SkelBoneSpec> bones = {{"a", ""}, {"b", "a"}};
        const std::vector<std::uint8_t> names = boneNamesChunk(bones);
        MemoryByteSource source(names.data(), names.size());
        const Skeleton skeleton = readSkeleton(source, ChunkCursor(source).find(13), std::nullopt);
        EXPECT_EQ(bindStreams(set, skeleton), c.expected);
    }
    // Two parts together make the streams; a stream index past them or repeated is left out.
    MotionSetSpec parts = twoBoneSet();
    // Two entries make two streams, 0 and 1. "a" takes stream 1, while 7 is out of range and
    // leaves stream 0 without a name. The motions are still read.
    parts.Parts = {{"left", {{"a", 1}}}, {"right", {{"b", 7}}}};
    const MotionSet split = omfOf(buildOmf(parts));
    EXPECT_EQ(split.streamBones, (std::vector<std::string>{"", "a"}));
    EXPECT_TRUE(anyWarning(split.warnings, "past the bone count"));
    EXPECT_EQ(split.motions.size(), 2u);
}

TEST(AnimMotion, DamagedOmfIsSurvived) {
    const std::vector<std::uint8_t> good = buildOmf(twoBoneSet());

    // Chunk ids scrambled (bit 23 set, as one real file has): no motions found.
    std::vector<std::uint8_t> scrambled = good;
    // Byte 2 of a little-endian id holds bits 16 to 23, so this sets bit 23 of the first chunk's
    // id and leaves its size and contents alone.
    scrambled[2] |= 0x80;
    const MotionSet none = omfOf(scrambled);
    EXPECT_TRUE(none.motions.empty());
    EXPECT_FALSE(none.warnings.empty());

    // Counts past the end: the motion count, a part's bone count.
    MotionSetSpec counted = twoBoneSet();
    // Written as the count in place of 2. The two motions that are there must still be read, and
    // the warning gives the false count, 2147483647.
    counted.MotionCount = 0x7FFFFFFF;
    const MotionSet countedSet = omfOf(buildOmf(counted));
    EXPECT_EQ(countedSet.motions.size(), 2u);
    EXPECT_TRUE(anyWarning(countedSet.warnings, "counts 2147483647"));
    std::vector<std::uint8_t> bones = good;
    // The first part's bone count: after the chunk header, version, part count and "default".
    bones[8 + 2 + 2 + 8] = 0xFF;
    // Bytes 20 and 21: 8 of header, 2 of version, 2 of part count, and 8 for "default" with its
    // closing zero. Both set to 0xFF they make a count of at least 65535, far more than the part
    // holds.
    bones[8 + 2 + 2 + 8 + 1] = 0xFF;
    const MotionSet bonesSet = omfOf(bones);
    EXPECT_TRUE(bonesSet.motions.empty());
    EXPECT_TRUE(anyWarning(bonesSet.warnings, "cut short in bone part 0"));
    // Key counts that do not fit: a frame count of a billion.
    MotionSetSpec huge = twoBoneSet();
    // Only the count grows; the track still has three keys. The reader must compare the count with
    // the bytes left before it makes room for keys. The motion is left out, and "walk" after it is
    // still read.
    huge.Motions[0].Frames = 1000000000;
    const MotionSet hugeSet = omfOf(buildOmf(huge));
    ASSERT_EQ(hugeSet.motions.size(), 1u);
    EXPECT_EQ(hugeSet.motions[0].name, "walk");
    EXPECT_TRUE(anyWarning(hugeSet.warnings, "do not fit"));

    // 0 frames: listed, warned about, posed as the bind pose.
    MotionSetSpec empty = twoBoneSet();
    empty.Motions[1].Frames = 0;
    // The keyed track becomes a single rotation without translation keys, so that nothing in the
    // motion depends on a count of frames that is now 0.
    empty.Motions[1].Tracks[1].Rotations = {{0, 0, 0, 32767}};
    empty.Motions[1].Tracks[1].TranslationKeys.clear();
    const MotionSet emptySet = omfOf(buildOmf(empty));
    ASSERT_EQ(emptySet.motions.size(), 2u);
    EXPECT_EQ(emptySet.motions[1].frames, 0u);
    // No tracks are kept, though two were written. Code that poses a motion must therefore accept
    // an empty track list.
    EXPECT_TRUE(emptySet.motions[1].tracks.empty());
    EXPECT_TRUE(anyWarning(emptySet.warnings, "0 frames"));

    // Every prefix of the file, and every byte flipped in turn: nothing read past its bytes (the
    // sanitizer build checks), and what is read is whole.
    for (std::size_t size = 0; size < good.size(); ++size) {
        // A copy of just this length, so that one byte read too many falls outside the vector and
        // is not hidden by the rest of the file.
        const std::vector<std::uint8_t> prefix(good.begin(), good.begin() + size);
        const MotionSet set = omfOf(prefix);
        for (const Motion& motion : set.motions) {
            for (const BoneTrack& track : motion.tracks) {
                // Each track has one key for the whole motion or one key per frame. With another
                // count, a lookup by frame number could run past the end.
                EXPECT_TRUE(track.rotations.size() == 1 || track.rotations.size() == motion.frames);
            }
        }
    }
    for (std::size_t at = 0; at < good.size(); ++at) {
        std::vector<std::uint8_t> flipped = good;
        // Turns over all eight bits of one byte, starting from the sound file each time so that
        // damage does not add up.
        flipped[at] ^= 0xFF;
        const MotionSet set = omfOf(flipped);
        for (const Motion& motion : set.motions) {
            // A flipped byte may change a count and still leave a file that can be read. Either no
            // tracks are kept or there is one for each stream, which lets a stream number index
            // both lists.
            ASSERT_TRUE(motion.tracks.empty() || motion.tracks.size() == set.streamBones.size());
            for (const BoneTrack& track : motion.tracks) {
                ASSERT_TRUE(track.rotations.empty() || track.rotations.size() == 1 ||
                            track.rotations.size() == motion.frames);
                ASSERT_TRUE(track.translations.empty() || track.translations.size() == 1 ||
                            track.translations.size() == motion.frames);
            }
        }
    }
}

TEST(AnimMotion, KeysThatAreNotFiniteLeaveTheMotionOut) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        MotionTrackSpec track;
    };
    // The four cases spoil one step each: a translation without keys, the scale, the offset, and
    // the product of key and scale.
    MotionTrackSpec constant;
    constant.Translation = {0, nan, 0};
    MotionTrackSpec size = twoBoneSet().Motions[0].Tracks[0];
    size.Size = {1, inf, 1};
    MotionTrackSpec init = twoBoneSet().Motions[0].Tracks[0];
    init.Init = {nan, 0, 0};
    MotionTrackSpec overflow = twoBoneSet().Motions[0].Tracks[0];
    // All numbers here are finite, but 32767 * 3e38 is about 1e43, far past what a float holds.
    // Checking the stored values alone would let it through.
    overflow.Size = {3e38f, 3e38f, 3e38f};
    overflow.TranslationKeys = {{32767, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (const Case& c : {Case{"constant", constant}, Case{"size", size}, Case{"init", init},
                          Case{"overflow", overflow}}) {
        SCOPED_TRACE(c.what);
        MotionSetSpec written = twoBoneSet();
        // Only track 1 of "idle" is replaced, hence "bone stream 1" in the warning. The whole
        // motion is dropped, its sound track 0 included, and "walk" stays.
        written.Motions[0].Tracks[1] = c.track;
        const MotionSet set = omfOf(buildOmf(written));
        ASSERT_EQ(set.motions.size(), 1u);
        EXPECT_EQ(set.motions[0].name, "walk");
        EXPECT_TRUE(anyWarning(set.warnings, "motion \"idle\" has translation keys that are not "
                                             "finite (bone stream 1): left out"));
    }
}

TEST(AnimMotion, EmptyMotionSubChunkIsToldAndLeftOut) {
    // The reproducer of the motion fuzz target: an .omf whose motion sub-chunk has no bytes. A
    // reader of strings is never handed a null pointer for it (the sanitizer build checks).
    MotionSetSpec written = twoBoneSet();
    written.Motions[0].EmptyBody = true;
    const MotionSet set = omfOf(buildOmf(written));
    ASSERT_EQ(set.motions.size(), 1u);
    EXPECT_EQ(set.motions[0].name, "walk");
    EXPECT_TRUE(anyWarning(set.warnings, "motion \"idle\" is cut short before its frame count"));

    // The smallest span there can be: no pointer and no length. Both string reads must report
    // failure and leave the caller's text untouched.
    SpanReader nothing(nullptr, 0);
    std::string text = "kept";
    EXPECT_FALSE(nothing.stringZ(text));
    EXPECT_FALSE(nothing.stringLine(text));
    EXPECT_EQ(text, "kept");
}

TEST(AnimMotion, MotionReferencesFromEitherChunk) {
    // When both chunks are there, the comma list is used and "x" from the other chunk is not
    // added. Spaces around names are trimmed, and the empty entries after the last commas are
    // dropped.
    const std::vector<std::uint8_t> both =
        join({motionRefs24({"x"}), motionRefs19("actors\\stalker_animation, hands ,,")});
    MemoryByteSource source(both.data(), both.size());
    ChunkCursor top(source);
    EXPECT_EQ(readMotionRefs(source, top.find(19), top.find(24)),
              (std::vector<std::string>{"actors\\stalker_animation", "hands"}));
    std::vector<std::uint8_t> list = motionRefs24({"a\\b", "c"});
    // Byte 8 is the first after the chunk header, the low byte of the count, so 2 becomes 9. The
    // two names are kept and one warning is given.
    list[8] = 9; // a count past the names there are
    MemoryByteSource listSource(list.data(), list.size());
    // The list of warnings is optional: the call above leaves it out, this one passes it to see
    // that the false count is told.
    std::vector<std::string> warnings;
    EXPECT_EQ(readMotionRefs(listSource, std::nullopt, ChunkCursor(listSource).find(24), &warnings),
              (std::vector<std::string>{"a\\b", "c"}));
    EXPECT_EQ(warnings.size(), 1u);
}

} // namespace
