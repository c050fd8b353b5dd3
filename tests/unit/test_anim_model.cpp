// A model's motions from every source: its own chunks, the .omf files it names (found under the
// game's meshes folder in any letter case, else beside the model), files the user adds; the
// references not found listed with the path tried.
#include "gamedata/game_tree.h"
#include "anim/model_animation.h"
#include "ogf/file_byte_source.h"
#include "tests/support/skeletal_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

MotionSetSpec oneMotion(const std::string& name) {
    MotionSetSpec set;
    set.Parts = {partOf({"root"})};
    set.Motions = {{name, std::nullopt, 4, {MotionTrackSpec{}}}};
    return set;
}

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

ModelAnimation load(const std::string& path) {
    FileByteSource source(path);
    return loadModelAnimation(source, findSkeletalChunks(source), path, findGameTree(path).Meshes);
}

TEST(AnimModel, MotionsFromTheModelItsReferencesAndAddedFiles) {
    TempDir dir;
    const fs::path game = dir.path() / "GameData";
    const fs::path model = game / "Meshes" / "actors" / "stalker.ogf";
    const auto embedded = buildOmf(oneMotion("own_idle"));
    writeBytes(model, modelBytes({embedded, motionRefs19("Actors\\Stalker_Anims, beside,gone\\x")}));
    writeBytes(game / "Meshes" / "actors" / "stalker_anims.OMF", buildOmf(oneMotion("walk")));
    writeBytes(model.parent_path() / "Beside.omf", buildOmf(oneMotion("run")));

    ModelAnimation animation = load(model.string());
    ASSERT_EQ(animation.skeleton.bones.size(), 1u);
    ASSERT_EQ(animation.sets.size(), 3u);
    EXPECT_EQ(animation.sets[0].source, "embedded");
    EXPECT_EQ(animation.sets[1].source,
              (game / "Meshes" / "actors" / "stalker_anims.OMF").string());
    EXPECT_EQ(animation.sets[2].source, (model.parent_path() / "Beside.omf").string());
    ASSERT_EQ(animation.missing.size(), 1u);
    EXPECT_EQ(animation.missing[0].reference, "gone\\x");
    EXPECT_EQ(animation.missing[0].tried, (game / "Meshes" / "gone" / "x.omf").string());
    EXPECT_EQ(animation.motionCount(), 3u);
    std::size_t set = 9, motion = 9;
    ASSERT_TRUE(animation.find("WALK", set, motion));
    EXPECT_EQ(set, 1u);
    EXPECT_EQ(animation.streamBones[1], (std::vector<int>{0}));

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
    writeBytes(model, modelBytes({motionRefs24({"anims\\thing_anim", "..\\up", "/abs"})}));
    writeBytes(dir.path() / "loose" / "THING_ANIM.omf", buildOmf(oneMotion("idle")));
    writeBytes(dir.path() / "up.omf", buildOmf(oneMotion("idle")));
    const ModelAnimation animation = load(model.string());
    ASSERT_EQ(animation.sets.size(), 1u);
    ASSERT_EQ(animation.missing.size(), 2u);
    EXPECT_EQ(animation.missing[0].reference, "..\\up");
    EXPECT_EQ(animation.missing[0].tried, "");

    const MotionFileLookup lookup =
        findMotionFile(findGameTree(model.string()).Meshes, model.string(), "anims\\other");
    EXPECT_TRUE(lookup.found.empty());
    EXPECT_EQ(lookup.tried, (std::vector<std::string>{(model.parent_path() / "other.omf").string()}));
}

TEST(AnimModel, NearestNames) {
    const std::vector<std::string> names = {"idle", "reload", "reload_empty", "walk"};
    EXPECT_EQ(nearestNames("RELAOD", names, 1), (std::vector<std::string>{"reload"}));
    EXPECT_EQ(nearestNames("wlak", names, 2), (std::vector<std::string>{"walk", "idle"}));
    EXPECT_TRUE(nearestNames("x", {}).empty());
    // A name that holds the one asked for ranks before a nearer one that does not.
    const std::vector<std::string> runs = {"stand_turn", "stand_idle", "STAND_RUN_attack_0",
                                           "walk_run", "stand_run_fwd"};
    EXPECT_EQ(nearestNames("stand_run", runs, 3),
              (std::vector<std::string>{"stand_run_fwd", "STAND_RUN_attack_0", "stand_turn"}));
}

} // namespace
