// The lines a level is told in by the side panel's "model" section and --info (describeLevel),
// for levels written by the test writer into a game tree with some of their textures.
#include "gamedata/game_tree.h"
#include "level/level_data.h"
#include "scene/level_scene.h"
#include "render/texture_set.h"
#include "tests/support/dds_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/level_writer.h"
#include "tests/support/temp_dir.h"
#include "viewer/level_summary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class LevelSummary : public ::testing::Test {
protected:
    // root/gamedata/levels/l01 holding the level; root/gamedata/textures beside it.
    void SetUp() override {
        m_folder = m_dir.file("gamedata/levels/l01");
        std::filesystem::create_directories(m_folder);
        std::filesystem::create_directories(m_dir.path() / "gamedata" / "textures");
    }

    void texture(const std::string& path) {
        DdsImage image;
        image.top = image.bottom = {90, 90, 90, 255};
        const std::filesystem::path file = m_dir.path() / path;
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(writeBytes(file.string(), makeDds(image)));
    }

    // The level written, read and bound as the viewer binds it, its textures looked up (not
    // uploaded) in its game tree.
    LevelScene bind(const TestLevel& level) {
        EXPECT_TRUE(writeTestLevelFolder(m_folder, level));
        TextureSet textures(false);
        return bindLevelScene(readLevelFolder(m_folder), m_folder, &textures, nullptr,
                              findLevelGameTree(m_folder).Textures);
    }

    TempDir m_dir;
    std::string m_folder;
};

// The coverage level: its triangles as the writer laid them, the finest window of a progressive
// visual, a tree's own or its slide-window record's, counted from what was written.
std::uint64_t writtenDrawnTriangles(const TestLevel& level) {
    std::uint64_t triangles = 0;
    for (const TestLevelVisual& visual : level.Visuals) {
        switch (visual.Type) {
        case 0:
        case 7: triangles += visual.Geometry[5] / 3; break;
        case 2: triangles += visual.Windows.at(0).Triangles; break;
        case 11: triangles += level.Swis.at(visual.SwiRecord).at(0).Triangles; break;
        default: break;
        }
    }
    return triangles;
}

TEST_F(LevelSummary, TheCoverageLevelByVersionCountsTrianglesAndTextures) {
    const TestLevel level = makeCoverageTestLevel();
    // Of the base textures: two found, one that is no texture, two not there. Of the lightmaps:
    // the pair's first page in the level's folder; its second page and the `_lm` texture not.
    texture("gamedata/textures/crete/crete_roof1.dds");
    texture("gamedata/textures/trees/trees_elka.dds");
    std::filesystem::create_directories(m_dir.path() / "gamedata" / "textures" / "terrain");
    ASSERT_TRUE(writeBytes(m_dir.file("gamedata/textures/terrain/terrain_dom.dds"),
                           std::vector<std::uint8_t>(200, 0x5A)));
    texture("gamedata/levels/l01/lmap#1_1.dds");
    const LevelScene scene = bind(level);
    const std::uint64_t triangles = writtenDrawnTriangles(level);
    ASSERT_GT(triangles, 0u);
    EXPECT_EQ(describeLevel(scene),
              "level version 14\n"
              "6 shaders, 5 vertex buffers, 2 index buffers\n"
              "8 visuals: 3 normal, 1 hierarchy, 1 lod, 1 progressive, 1 tree, 1 tree-progressive\n"
              "drawn: 6 visuals, " +
                  std::to_string(triangles) +
                  " triangles\n"
                  "textures: 2 found, 3 missing\n"
                  "lightmaps: 1 found, 2 missing\n");
}

// One visual and one triangle are told in the singular; the reader's warnings follow, cut at
// the count asked for with how many more there are.
TEST_F(LevelSummary, SingularsAndWarningsUpToTheirLimit) {
    TestLevel level;
    level.Shaders = {"", "default/stone"};
    level.VertexBuffers.resize(1);
    level.IndexBuffers.resize(1);
    TestLevelVisual visual;
    visual.Shader = 1;
    visual.HasGeometry = true;
    appendTestPatch(level.VertexBuffers[0], level.IndexBuffers[0], 0, 0, 1, 0, 1);
    visual.Geometry[2] = 4;
    visual.Geometry[5] = 3; // one of the square's two triangles
    level.Visuals.push_back(visual);
    // Three visuals that name buffers level.geom does not have.
    for (std::uint32_t buffer = 5; buffer < 8; ++buffer) {
        visual.Geometry[0] = buffer;
        level.Visuals.push_back(visual);
    }
    const LevelScene scene = bind(level);
    ASSERT_EQ(scene.Data.Warnings.size(), 3u);
    const std::string head = "level version 14\n"
                             "2 shaders, 1 vertex buffer, 1 index buffer\n"
                             "4 visuals: 4 normal\n"
                             "drawn: 1 visual, 1 triangle\n"
                             "textures: 0 found, 1 missing\n"
                             "lightmaps: 0 found, 0 missing\n";
    const std::string warning = "warning: visual 1: vertex buffer 5 is not among the 1 read from "
                                "level.geom\n";
    EXPECT_EQ(describeLevel(scene, 1), head + warning + "2 more warnings\n");
    const std::string all = describeLevel(scene);
    EXPECT_EQ(all.substr(0, head.size() + warning.size()), head + warning);
    EXPECT_NE(all.find("warning: visual 3: vertex buffer 7 is not among"), std::string::npos);
    EXPECT_EQ(all.find("more warning"), std::string::npos);
    EXPECT_EQ(describeLevel(scene, 0), head + "3 more warnings\n");
}

} // namespace
