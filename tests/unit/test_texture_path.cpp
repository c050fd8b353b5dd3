#include "gamedata/texture_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A texture folder with the shapes a game folder, its user and a hostile model can bring:
//   root/tex/a.dds, act/act_stalker_bandit.dds, Mixed/Case.DDS, Dup.dds, dup.dds,
//   link_in.dds -> a.dds, link_out.dds -> ../outside.dds, dir_out -> .., shared -> ../shared,
//   fifo.dds, sub.dds/
//   root/outside.dds, root/shared/Wood.dds, root/tex_link -> tex
class TexturePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/moxtrel_texpath_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = fs::canonical(pattern);
        m_tex = m_root / "tex";
        fs::create_directories(m_tex / "act");
        fs::create_directories(m_tex / "Mixed");
        fs::create_directories(m_tex / "sub.dds");
        fs::create_directories(m_root / "shared");
        for (const fs::path& p :
             {m_tex / "a.dds", m_tex / "act" / "act_stalker_bandit.dds",
              m_tex / "Mixed" / "Case.DDS", m_tex / "Dup.dds", m_tex / "dup.dds",
              m_root / "outside.dds", m_root / "shared" / "Wood.dds"}) {
            std::ofstream(p) << "x";
        }
        fs::create_symlink("a.dds", m_tex / "link_in.dds");
        fs::create_symlink("../outside.dds", m_tex / "link_out.dds");
        fs::create_directory_symlink("..", m_tex / "dir_out");
        fs::create_directory_symlink("../shared", m_tex / "shared");
        fs::create_directory_symlink("tex", m_root / "tex_link");
        ASSERT_EQ(mkfifo((m_tex / "fifo.dds").c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
    fs::path m_tex;
};

TEST_F(TexturePathTest, FindsNamesInsideTheFolder) {
    struct Case {
        std::string folder;
        std::string name;
        std::string expected; // relative to tex
    };
    const std::string tex = m_tex.string();
    const Case cases[] = {
        {tex, "a.dds", "a.dds"},
        {tex + "/", "a.dds", "a.dds"},
        {tex + "\\", "a.dds", "a.dds"},
        {tex, "act\\act_stalker_bandit.dds", "act/act_stalker_bandit.dds"},
        {tex, "act/act_stalker_bandit.dds", "act/act_stalker_bandit.dds"},
        {tex, "act\\\\act_stalker_bandit.dds", "act/act_stalker_bandit.dds"},
        {tex, ".\\a.dds", "a.dds"},
        // letter case, folder by folder
        {tex, "ACT\\Act_Stalker_Bandit.DDS", "act/act_stalker_bandit.dds"},
        {tex, "mixed\\case.dds", "Mixed/Case.DDS"},
        // the exact name first; otherwise the lowest match in byte order
        {tex, "dup.dds", "dup.dds"},
        {tex, "DUP.DDS", "Dup.dds"},
        // a link that stays inside the folder is followed
        {tex, "link_in.dds", "a.dds"},
        // a folder written with the game's separators
        {(m_root.string() + "\\tex"), "a.dds", "a.dds"},
    };
    for (const Case& c : cases) {
        std::string resolved;
        EXPECT_EQ(resolveTexturePath(c.folder, c.name, resolved), ReadStatus::Ok)
            << c.folder << " + " << c.name;
        EXPECT_EQ(resolved, (m_tex / c.expected).string()) << c.folder << " + " << c.name;
    }
}

TEST_F(TexturePathTest, RefusesNamesThatLeaveTheFolderOrAreNotFiles) {
    const std::string outside = (m_root / "outside.dds").string();
    const std::string names[] = {
        "..\\outside.dds",
        "../outside.dds",
        "act\\..\\..\\outside.dds",
        "act\\..\\a.dds", // ".." is refused even when it would come back inside
        outside,          // absolute
        "\\outside.dds",
        "C:\\outside.dds",
        "C:outside.dds",
        "a.dds:stream",
        "shared\\..\\..\\outside.dds", // ".." after a link is refused all the same
        "fifo.dds",
        "sub.dds",
        "dir_out\\tex\\fifo.dds", // a link is followed, but to something not a file
    };
    for (const std::string& name : names) {
        std::string resolved = "untouched";
        EXPECT_EQ(resolveTexturePath(m_tex.string(), name, resolved), ReadStatus::Refused)
            << name;
        EXPECT_EQ(resolved, "untouched") << name;
    }
}

// Links are the user's own: followed wherever they point, into the canonical target.
TEST_F(TexturePathTest, FollowsLinksWhereverTheyPoint) {
    struct Case {
        std::string folder;
        std::string name;
        fs::path expected;
    };
    const std::string tex = m_tex.string();
    const Case cases[] = {
        {tex, "link_out.dds", m_root / "outside.dds"},
        {tex, "dir_out\\outside.dds", m_root / "outside.dds"},
        {tex, "DIR_OUT\\Outside.dds", m_root / "outside.dds"},
        {tex, "shared\\wood.dds", m_root / "shared" / "Wood.dds"},
        {(m_root / "tex_link").string(), "act\\act_stalker_bandit.dds",
         m_tex / "act" / "act_stalker_bandit.dds"},
        {(m_root / "tex_link").string() + "\\", "link_in.dds", m_tex / "a.dds"},
    };
    for (const Case& c : cases) {
        std::string resolved;
        EXPECT_EQ(resolveTexturePath(c.folder, c.name, resolved), ReadStatus::Ok)
            << c.folder << " + " << c.name;
        EXPECT_EQ(resolved, c.expected.string()) << c.folder << " + " << c.name;
    }
}

TEST_F(TexturePathTest, MissingNamesAreNotFound) {
    struct Case {
        std::string folder;
        std::string name;
    };
    const Case cases[] = {
        {m_tex.string(), "missing.dds"},
        {m_tex.string(), ".dds"}, // an empty texture name
        {m_tex.string(), "nope\\a.dds"},
        {m_tex.string(), "a.dds\\b.dds"}, // a file used as a folder
        {m_tex.string(), ""},
        {(m_root / "no_such_folder").string(), "a.dds"},
    };
    for (const Case& c : cases) {
        std::string resolved = "untouched";
        EXPECT_EQ(resolveTexturePath(c.folder, c.name, resolved), ReadStatus::NotFound)
            << c.folder << " + " << c.name;
        EXPECT_EQ(resolved, "untouched");
    }
}

TEST_F(TexturePathTest, EmptyFolderIsTheCurrentFolder) {
    const fs::path saved = fs::current_path();
    fs::current_path(m_tex);
    std::string resolved;
    const ReadStatus::Code inside =
        resolveTexturePath("", "act\\act_stalker_bandit.dds", resolved);
    const ReadStatus::Code escaping = resolveTexturePath("", "..\\outside.dds", resolved);
    fs::current_path(saved);
    EXPECT_EQ(inside, ReadStatus::Ok);
    EXPECT_EQ(resolved, (m_tex / "act" / "act_stalker_bandit.dds").string());
    EXPECT_EQ(escaping, ReadStatus::Refused);
}

} // namespace

namespace {

// Names that differ from the files only in letter case are found through the index, each folder
// read into it once however many names miss there; an index sees no entry made after it read
// the folder.
TEST(TextureFolderIndex, ReadsEachFolderOnce) {
    char pattern[] = "/tmp/moxtrel-index-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = fs::canonical(pattern).string();
    fs::create_directories(root + "/Act");
    std::ofstream(root + "/Act/Bandit.DDS") << "x";
    std::ofstream(root + "/Act/face.dds") << "x";
    TextureFolderIndex index;
    std::string resolved;
    for (const char* name : {"act\\bandit.dds", "ACT\\BANDIT.DDS", "act\\FACE.dds", "Act\\Face.DDS"}) {
        ASSERT_EQ(resolveTexturePath(root, name, resolved, &index), ReadStatus::Ok)
            << name;
    }
    EXPECT_EQ(index.foldersRead(), 2u) << "the root and Act, once each";
    EXPECT_EQ(resolveTexturePath(root, "act\\none.dds", resolved, &index),
              ReadStatus::NotFound);
    std::ofstream(root + "/Act/Late.dds") << "x";
    EXPECT_EQ(resolveTexturePath(root, "act\\late.dds", resolved, &index),
              ReadStatus::NotFound);
    EXPECT_EQ(resolveTexturePath(root, "act\\late.dds", resolved), ReadStatus::Ok);
    EXPECT_EQ(index.foldersRead(), 2u);
    fs::remove_all(root);
}

TEST(TextureLookupPath, LeavesOutDotComponents) {
    EXPECT_EQ(textureLookupPath("/t", ".\\.\\c.dds"), "/t/c.dds");
    EXPECT_EQ(textureLookupPath("/t/", "a\\\\b.dds"), "/t/a/b.dds");
    EXPECT_EQ(textureLookupPath("", "./c.dds"), "c.dds");
}

} // namespace
