// Where a model's textures are found: the textures folder of its own game tree first, then each
// --textures in order, then the configured folders in order; names match whatever their letter
// case, and --info tells the file that was used.
#include "cli/info.h"
#include "cli/options.h"
#include "cli/support.h"
#include "tests/support/dds_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class TextureFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // A mod tree (its own textures beside its meshes, in other letter cases), two folders
        // for --textures and the base game's folder named in config.cfg.
        fs::create_directories(m_dir.path() / "mod" / "GameData" / "Meshes" / "wpn");
        for (const char* folder :
             {"mod/GameData/Textures/wpn", "first/wpn", "second/wpn", "base/wpn"})
            fs::create_directories(m_dir.path() / folder);
        put("mod/GameData/Textures/wpn/mod_only.dds");
        put("mod/GameData/Textures/wpn/everywhere.dds");
        put("first/wpn/everywhere.dds");
        put("first/wpn/first_second.dds");
        put("second/wpn/first_second.dds");
        put("second/wpn/Second_Only.DDS");
        put("second/wpn/second_base.dds");
        put("base/wpn/second_base.dds");
        put("base/wpn/base_only.dds");
        m_dir.write("config.cfg", "[path]\ntextures=" + m_dir.file("nowhere") +
                                      "\ntextures2=" + m_dir.file("base") + "\n");

        OgfFileSpec file;
        for (const char* name :
             {"wpn\\mod_only", "wpn\\everywhere", "wpn\\first_second", "wpn\\second_only",
              "WPN\\SECOND_BASE", "wpn\\base_only", "wpn\\none"})
            file.Meshes.push_back(makeTriangleMesh(kOgfFormat64, name));
        m_model = (m_dir.path() / "mod" / "GameData" / "Meshes" / "wpn" / "wpn_x.ogf").string();
        ASSERT_TRUE(writeBytes(m_model, buildOgf(file)));
    }

    void put(const std::string& name) {
        ASSERT_TRUE(writeBytes(m_dir.file(name), makeDds(DdsImage{})));
    }

    std::string canonical(const std::string& name) {
        return fs::canonical(m_dir.path() / name).string();
    }

    TempDir m_dir;
    std::string m_model;
};

TEST_F(TextureFolders, TheTreeThenEachTexturesFolderThenTheConfiguredOnes) {
    const CliOptions options =
        parseCommandLine({"--info", m_model, "--textures", m_dir.file("first"),
                          "--textures=" + m_dir.file("second")});
    ASSERT_EQ(options.Action, CliAction::Info) << options.Error;
    const std::vector<std::string> folders =
        chooseTextureFolders(options, m_dir.file("config.cfg"));
    EXPECT_EQ(folders, (std::vector<std::string>{m_dir.file("first"), m_dir.file("second"),
                                                 m_dir.file("nowhere"), m_dir.file("base")}));

    std::ostringstream err;
    ModelInfo info;
    ASSERT_TRUE(collectModelInfo(m_model, folders, err, info)) << err.str();
    ASSERT_EQ(info.Meshes.size(), 7u);
    const std::string expected[] = {
        canonical("mod/GameData/Textures/wpn/mod_only.dds"),
        canonical("mod/GameData/Textures/wpn/everywhere.dds"), // the tree wins
        canonical("first/wpn/first_second.dds"),               // the first --textures wins
        canonical("second/wpn/Second_Only.DDS"),               // found in another case
        canonical("second/wpn/second_base.dds"),               // --textures before the settings
        canonical("base/wpn/base_only.dds"),                   // the second configured folder
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(info.Meshes[i].textureLoaded(), true) << info.Meshes[i].Texture;
        EXPECT_EQ(info.Meshes[i].TexturePath, expected[i]) << info.Meshes[i].Texture;
    }
    EXPECT_EQ(info.Meshes[6].TextureStatus, ReadStatus::NotFound);
    // Told where it was looked for: the first folder that exists, after the tree's.
    EXPECT_EQ(info.Meshes[6].TexturePath, canonical("mod/GameData/Textures") + "/wpn/none.dds");

    // With no folder at all, the tree's own textures are still found.
    ModelInfo alone;
    ASSERT_TRUE(collectModelInfo(m_model, {}, err, alone));
    EXPECT_EQ(alone.Meshes[0].textureLoaded(), true);
    EXPECT_EQ(alone.Meshes[5].TextureStatus, ReadStatus::NotFound);
}

} // namespace
