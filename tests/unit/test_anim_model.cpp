// A model's motions from every source: its own chunks, the .omf files it names (found under the
// game's meshes folder in any letter case, else beside the model), files the user adds; the
// references not found listed with the path tried.
#include "gamedata/game_tree.h"
#include "anim/model_animation.h"
#include "io/file_byte_source.h"
#include "tests/support/file_bytes.h"
#include "tests/support/skeletal_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A set with one part and one 4-frame motion, both for the single bone "root". That is also the
// only bone modelBytes writes, so stream 0 of such a set binds to bone 0 of such a model.
MotionSetSpec oneMotion(const std::string& name) {
    MotionSetSpec set;
    set.Parts = {partOf({"root"})};
    set.Motions = {{name, std::nullopt, 4, {MotionTrackSpec{}}}};
    return set;
}

// Joins the chunks of a model: bone names first, the extra chunks as given, IK data last. Both
// skeleton chunks come from the same bone list so that their records agree. The extra bytes go in
// unchanged, so each entry must already be a chunk with its header, or a run of them as buildOmf
// returns.
std::vector<std::uint8_t> modelBytes(const std::vector<std::vector<std::uint8_t>>& extra) {
    const std::vector<SkelBoneSpec> bones = {{"root", ""}};
    std::vector<std::uint8_t> out = boneNamesChunk(bones);
    for (const auto& chunk : extra) {
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    const auto ik = ikChunk(bones);
    out.insert(out.end(), ik.begin(), ik.end());
    return out;
}

// Takes the same steps for each test: finds the chunks, finds the game tree from the model's path,
// then loads. The path is passed on because references are also looked for beside the model. The
// source ends with this call, so the returned animation has to stand without it.
ModelAnimation load(const std::string& path) {
    FileByteSource source(path);
    return loadModelAnimation(source, findSkeletalChunks(source), path, findGameTree(path).Meshes);
}

TEST(AnimModel, MotionsFromTheModelItsReferencesAndAddedFiles) {
    TempDir dir;
    const fs::path game = dir.path() / "GameData";
    const fs::path model = game / "Meshes" / "actors" / "stalker.ogf";
    const auto embedded = buildOmf(oneMotion("own_idle"));
    // The three references each take another way: the first is under Meshes in other letter case,
    // " beside" has a space to trim and lies next to the model, and "gone\x" is in neither place.
    writeBytes(model, modelBytes({embedded, motionRefs19("Actors\\Stalker_Anims, beside,gone\\x")}));
    writeBytes(game / "Meshes" / "actors" / "stalker_anims.OMF", buildOmf(oneMotion("walk")));
    writeBytes(model.parent_path() / "Beside.omf", buildOmf(oneMotion("run")));

    ModelAnimation animation = load(model.string());
    ASSERT_EQ(animation.skeleton.bones.size(), 1u);
    ASSERT_EQ(animation.sets.size(), 3u);
    EXPECT_EQ(animation.sets[0].source, "embedded");
    // The source is the name as it is on disk, "stalker_anims.OMF", not the spelling of the
    // reference.
    EXPECT_EQ(animation.sets[1].source,
              (game / "Meshes" / "actors" / "stalker_anims.OMF").string());
    EXPECT_EQ(animation.sets[2].source, (model.parent_path() / "Beside.omf").string());
    ASSERT_EQ(animation.missing.size(), 1u);
    EXPECT_EQ(animation.missing[0].reference, "gone\\x");
    // The path listed is the one under Meshes, with the backslash turned into a folder step and
    // ".omf" added.
    EXPECT_EQ(animation.missing[0].tried, (game / "Meshes" / "gone" / "x.omf").string());
    EXPECT_EQ(animation.motionCount(), 3u);
    // 9 is past the three sets, so a lookup that returned true without filling its results would
    // fail the next check.
    std::size_t set = 9, motion = 9;
    ASSERT_TRUE(animation.find("WALK", set, motion));
    EXPECT_EQ(set, 1u);
    EXPECT_EQ(animation.streamBones[1], (std::vector<int>{0}));

    // A failed add must leave the animation as it was: the count is 3 before it and 4 after the
    // good add below.
    const ReadStatus none = addMotionFile(animation, (dir.path() / "none.omf").string());
    EXPECT_EQ(none.Status, ReadStatus::NotFound);
    EXPECT_EQ(none.Reason, "no such file");
    writeBytes(dir.path() / "extra.omf", buildOmf(oneMotion("reload")));
    EXPECT_TRUE(addMotionFile(animation, (dir.path() / "extra.omf").string()).ok());
    EXPECT_EQ(animation.motionCount(), 4u);
}

TEST(AnimModel, LookupOutsideAGameTreeAndRefusedReferences) {
    TempDir dir;
    const fs::path model = dir.path() / "loose" / "thing.ogf";
    // Only the first reference can be met here: its folder "anims" is dropped and the bare name is
    // matched beside the model in any case. The other two, a step upwards and an absolute path,
    // are refused.
    writeBytes(model, modelBytes({motionRefs24({"anims\\thing_anim", "..\\up", "/abs"})}));
    writeBytes(dir.path() / "loose" / "THING_ANIM.omf", buildOmf(oneMotion("idle")));
    writeBytes(dir.path() / "up.omf", buildOmf(oneMotion("idle")));
    const ModelAnimation animation = load(model.string());
    ASSERT_EQ(animation.sets.size(), 1u);
    ASSERT_EQ(animation.missing.size(), 2u);
    EXPECT_EQ(animation.missing[0].reference, "..\\up");
    // A refused reference has no path to show, since none was tried.
    EXPECT_EQ(animation.missing[0].tried, "");

    // Without a meshes folder a single path is left to try: the last part of the reference, beside
    // the model.
    const MotionFileLookup lookup =
        findMotionFile(findGameTree(model.string()).Meshes, model.string(), "anims\\other");
    EXPECT_TRUE(lookup.found.empty());
    EXPECT_EQ(lookup.tried, (std::vector<std::string>{(model.parent_path() / "other.omf").string()}));
}

TEST(AnimModel, OneMotionFileNamedManyWaysIsReadOnce) {
    // "big", "BIG", "./big", a link to it: one file, read once however often it is named.
    TempDir dir;
    const fs::path meshes = dir.path() / "gamedata" / "meshes";
    const fs::path model = meshes / "actors" / "npc.ogf";
    // With two motions in the file, a second reading would show as a count of 4 instead of 2.
    MotionSetSpec big = oneMotion("walk");
    big.Motions.push_back({"run", std::nullopt, 2, {MotionTrackSpec{}}});
    writeBytes(meshes / "anims" / "big.omf", buildOmf(big));
    // The link's target is relative, so it resolves from the link's own folder, "anims".
    fs::create_symlink("big.omf", meshes / "anims" / "link.omf");
    std::string references;
    // Five spellings a hundred times make 500 references. The comma at the very end leaves an
    // empty entry, which must count neither as a set nor as missing.
    for (int i = 0; i < 100; ++i) {
        references += "anims\\big,ANIMS\\BIG,.\\anims\\Big,anims/./big,anims\\link,";
    }
    writeBytes(model, modelBytes({motionRefs19(references)}));

    const ModelAnimation animation = load(model.string());
    ASSERT_EQ(animation.sets.size(), 1u);
    EXPECT_EQ(animation.sets[0].source, (meshes / "anims" / "big.omf").string());
    EXPECT_EQ(animation.motionCount(), 2u);
    EXPECT_EQ(animation.streamBones.size(), 1u);
    EXPECT_TRUE(animation.missing.empty());
    EXPECT_TRUE(animation.warnings.empty());
}

TEST(AnimModel, EachFolderIsListedOnceForAllReferences) {
    // A model in "meshes" itself: every reference not found is looked for under meshes and then
    // beside the model, the same folder, which is listed once for them all.
    TempDir dir;
    const fs::path meshes = dir.path() / "gamedata" / "Meshes";
    for (int i = 0; i < 300; ++i) {
        writeBytes(meshes / ("other" + std::to_string(i) + ".ogf"), {});
    }
    writeBytes(meshes / "Found.OMF", buildOmf(oneMotion("idle")));
    const std::string model = (meshes / "npc.ogf").string();
    // Shared by the calls below, so that a folder listed for one reference serves the next. Each
    // of the 50 misses tries two paths, yet one listing is expected in the end.
    MotionFolderIndex index;
    for (int i = 0; i < 50; ++i) {
        const MotionFileLookup lookup =
            findMotionFile(meshes.string(), model, "gone" + std::to_string(i), &index);
        EXPECT_TRUE(lookup.found.empty());
        EXPECT_EQ(lookup.tried.size(), 2u);
    }
    // "found" matches "Found.OMF" only when case is ignored, so this answer needs the listing, and
    // takes it from the index without reading the folder again.
    EXPECT_EQ(findMotionFile(meshes.string(), model, "found", &index).found, (meshes / "Found.OMF").string());
    EXPECT_EQ(index.foldersRead(), 1u);
    // A name found as written needs no listing at all.
    writeBytes(meshes / "exact.omf", buildOmf(oneMotion("idle")));
    // A new index counts from 0, apart from the listing made above.
    MotionFolderIndex fresh;
    EXPECT_EQ(findMotionFile(meshes.string(), model, "exact", &fresh).found, (meshes / "exact.omf").string());
    EXPECT_EQ(fresh.foldersRead(), 0u);
}

TEST(AnimModel, AReferenceToAPipeOrADeviceIsMissingWithItsReason) {
    TempDir dir;
    const fs::path meshes = dir.path() / "gamedata" / "meshes";
    const fs::path model = meshes / "npc.ogf";
    writeBytes(model, modelBytes({motionRefs19("pipe,device,folder")}));
    // Opening a pipe that has no writer blocks, so a loader that opened it before checking its
    // kind would hang the test here.
    ASSERT_EQ(mkfifo((meshes / "pipe.omf").c_str(), 0644), 0);
    // The upper-case name makes the lookup go through the folder listing, and the link must be
    // judged by what it leads to.
    fs::create_symlink("/dev/null", meshes / "DEVICE.omf");
    fs::create_directories(meshes / "folder.omf");

    const ModelAnimation animation = load(model.string());
    ASSERT_EQ(animation.missing.size(), 3u);
    // In the order of the references in the model, which is the order the missing list must keep.
    const std::vector<std::string> reasons = {"a named pipe", "a character device", "a folder"};
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        SCOPED_TRACE(reasons[i]);
        EXPECT_NE(animation.missing[i].reason.find(reasons[i] + ", not a regular file"),
                  std::string::npos)
            << animation.missing[i].reason;
        // The path keeps the spelling of the reference: "device" gives "device.omf" though the
        // link on disk is "DEVICE.omf".
        EXPECT_EQ(animation.missing[i].tried, (meshes / animation.missing[i].reference).string() +
                                                  ".omf");
    }
    EXPECT_EQ(animation.warnings.size(), 3u);
}

} // namespace
