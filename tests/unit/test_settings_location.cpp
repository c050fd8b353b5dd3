/*
 * Checks where the settings file is looked for, how it is saved and which reasons are given when
 * it cannot be read, using real files, pipes and links in a temporary tree. The lookup rules are a
 * table of cases run through one parameterised test: each row fills the tree, calls locateSettings
 * and compares the paths it returns. The save tests pass paths of that kind on to
 * writeSettingsFrom and compare whole file contents, so a lost or reordered line fails. Some tests
 * also change process-wide state, the environment and the umask, which a new test in this program
 * must not rely on.
 */
#include "settings/settings.h"
#include "settings/settings_location.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A temporary tree with an installed program and a home folder:
//   root/app/bin (the executable's folder), root/app/share/moxtrel, root/home, root/xdg
class SettingsTree : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "moxtrel_location_XXXXXX";
        // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer;
        // afterwards pattern holds the name of a folder unique to this test.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "app" / "bin");
        fs::create_directories(m_root / "home");
        m_bin = (m_root / "app" / "bin").string();
        m_home = (m_root / "home").string();
        // Only the path is set here. The folder itself appears when put() or make() places
        // something in it.
        m_xdg = (m_root / "xdg").string();
        m_portable = m_bin + "/config.cfg";
        // The ".." stays in the string because the tests compare paths as text: ReadPath must be
        // spelled exactly like this. It resolves only while app/bin exists.
        m_installed = m_bin + "/../share/moxtrel/config.cfg";
        m_homeUser = m_home + "/.config/moxtrel/config.cfg";
        m_xdgUser = m_xdg + "/moxtrel/config.cfg";
    }

    void TearDown() override { fs::remove_all(m_root); }

    // Creates missing parent folders and replaces an existing file. The stream closes on return,
    // so the bytes are in the file before the code under test opens it.
    static void put(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    // A file that cannot be opened gives an empty string, so comparing with non-empty text also
    // proves that the file exists.
    static std::string get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // The mask drops the file type but keeps the setuid, setgid and sticky bits along with the
    // permissions. If stat fails, the test is marked failed and the zeroed struct gives 0.
    static mode_t modeOf(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    fs::path m_root;
    std::string m_bin, m_home, m_xdg;
    std::string m_portable, m_installed, m_homeUser, m_xdgUser;
};

// ---- Lookup order --------------------------------------------------------------------------

enum class Thing { None, File, Folder, Fifo, DanglingLink };
enum class Place { None, Portable, HomeUser, XdgUser, Installed };
enum class Xdg { Absolute, Empty, Relative };

// One row of the lookup table: the four Things say what is put at each place, xdg and homeSet
// shape the environment, and the rest is the expected result. kind is compared for the not-found
// rows too, where Portable is expected.
struct LookupCase {
    const char* name;
    Thing portable, homeUser, xdgUser, installed;
    Xdg xdg;
    bool homeSet;
    Place read, write; // Place::None for both: not found
    SettingsLocation::Kind kind;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LookupCase. Without it a failure would show the row's raw bytes.
void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr Thing N = Thing::None;
constexpr Thing F = Thing::File;
constexpr Thing D = Thing::Folder;

// The four Things stand in the order portable, home, XDG, installed. For example,
// xdg_replaces_home_config has files in the home and installed places, but an absolute XDG folder
// takes the place of ~/.config. The home file is therefore passed over, the installed one is read,
// and saving goes to the XDG path.
const LookupCase kLookupCases[] = {
    {"portable_wins_over_all", F, F, F, F, Xdg::Absolute, true, Place::Portable, Place::Portable,
     SettingsLocation::Portable},
    {"portable_fifo_counts", Thing::Fifo, F, F, F, Xdg::Absolute, true, Place::Portable,
     Place::Portable, SettingsLocation::Portable},
    {"xdg_user_file", N, N, F, F, Xdg::Absolute, true, Place::XdgUser, Place::XdgUser,
     SettingsLocation::User},
    {"portable_folder_passes_on", D, N, F, F, Xdg::Absolute, true, Place::XdgUser, Place::XdgUser,
     SettingsLocation::User},
    {"portable_dangling_link_passes_on", Thing::DanglingLink, N, F, N, Xdg::Absolute, true,
     Place::XdgUser, Place::XdgUser, SettingsLocation::User},
    {"xdg_replaces_home_config", N, F, N, F, Xdg::Absolute, true, Place::Installed, Place::XdgUser,
     SettingsLocation::InstalledDefault},
    {"empty_xdg_means_home_config", N, F, F, F, Xdg::Empty, true, Place::HomeUser, Place::HomeUser,
     SettingsLocation::User},
    {"relative_xdg_ignored", N, F, F, F, Xdg::Relative, true, Place::HomeUser, Place::HomeUser,
     SettingsLocation::User},
    {"installed_default_saved_to_home_config", N, N, N, F, Xdg::Empty, true, Place::Installed,
     Place::HomeUser, SettingsLocation::InstalledDefault},
    {"user_folder_named_config_passes_on", N, N, D, F, Xdg::Absolute, true, Place::Installed,
     Place::XdgUser, SettingsLocation::InstalledDefault},
    {"no_home_default_has_nowhere_to_save", N, F, N, F, Xdg::Empty, false, Place::Installed,
     Place::None, SettingsLocation::InstalledDefault},
    {"only_folders_is_not_found", D, N, D, D, Xdg::Absolute, true, Place::None, Place::None,
     SettingsLocation::Portable},
    {"nothing_is_not_found", N, N, N, N, Xdg::Absolute, true, Place::None, Place::None,
     SettingsLocation::Portable},
};

class Lookup : public SettingsTree, public testing::WithParamInterface<LookupCase> {
protected:
    void make(const std::string& path, Thing thing) {
        if (thing == Thing::None) {
            return;
        }
        // Pipes, links and single folders are not created together with their parents, so the
        // parent has to exist first.
        fs::create_directories(fs::path(path).parent_path());
        switch (thing) {
        case Thing::File:
            put(path, "[path]\ntextures=" + path + "\n");
            break;
        case Thing::Folder:
            fs::create_directory(path);
            break;
        case Thing::Fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case Thing::DanglingLink:
            // The target is relative to the link's own folder and is never created, so the link
            // exists while following it fails.
            fs::create_symlink("missing.cfg", path);
            break;
        case Thing::None:
            break;
        }
    }

    // Place::None gives an empty string, which is what ReadPath and WritePath must hold when there
    // is no such place.
    std::string pathOf(Place place) const {
        switch (place) {
        case Place::Portable:
            return m_portable;
        case Place::HomeUser:
            return m_homeUser;
        case Place::XdgUser:
            return m_xdgUser;
        case Place::Installed:
            return m_installed;
        case Place::None:
            break;
        }
        return std::string();
    }
};

TEST_P(Lookup, TakesTheFirstPlaceWithAFile) {
    const LookupCase& c = GetParam();
    make(m_portable, c.portable);
    make(m_homeUser, c.homeUser);
    make(m_xdgUser, c.xdgUser);
    make(m_installed, c.installed);
    SettingsEnvironment env;
    env.Home = c.homeSet ? m_home : "";
    env.XdgConfigHome = c.xdg == Xdg::Absolute ? m_xdg : c.xdg == Xdg::Relative ? "xdg" : "";

    const SettingsLocation location = locateSettings(m_bin, env);
    // Found follows the read place alone: an installed default without a home folder is found
    // although its WritePath is empty.
    EXPECT_EQ(location.Found, c.read != Place::None);
    EXPECT_EQ(location.ReadPath, pathOf(c.read));
    EXPECT_EQ(location.WritePath, pathOf(c.write));
    EXPECT_EQ(location.Place, c.kind);
}

INSTANTIATE_TEST_SUITE_P(Places, Lookup, testing::ValuesIn(kLookupCases),
                         [](const testing::TestParamInfo<LookupCase>& info) {
                             // The name becomes part of the test's name, so row names must be
                             // unique and use only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// The initialisers are XdgConfigHome, then Home. A relative XDG folder falls back to the home
// folder, a trailing slash on the home folder is not doubled, and a relative home folder counts as
// none, giving an empty path.
TEST(UserSettingsPath, FromTheEnvironment) {
    EXPECT_EQ(userSettingsPath({"/x/conf", "/home/u"}), "/x/conf/moxtrel/config.cfg");
    EXPECT_EQ(userSettingsPath({"", "/home/u"}), "/home/u/.config/moxtrel/config.cfg");
    EXPECT_EQ(userSettingsPath({"conf", "/home/u/"}), "/home/u/.config/moxtrel/config.cfg");
    EXPECT_EQ(userSettingsPath({"", ""}), "");
    EXPECT_EQ(userSettingsPath({"", "home/u"}), "");
}

TEST(CurrentSettingsEnvironment, ReadsTheProcessEnvironment) {
    const char* savedHome = std::getenv("HOME");
    // Copied because the setenv call below may invalidate the text getenv points to; later the
    // pointer serves only to tell whether HOME was set.
    const std::string home = savedHome ? savedHome : "";
    setenv("XDG_CONFIG_HOME", "/somewhere/conf", 1);
    setenv("HOME", "/somewhere/home", 1);
    SettingsEnvironment env = currentSettingsEnvironment();
    EXPECT_EQ(env.XdgConfigHome, "/somewhere/conf");
    EXPECT_EQ(env.Home, "/somewhere/home");

    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    env = currentSettingsEnvironment();
    EXPECT_EQ(env.XdgConfigHome, "");
    // With HOME unset, the home folder is expected from the account entry of the effective user,
    // or to be empty if there is no such entry.
    const passwd* account = getpwuid(geteuid());
    EXPECT_EQ(env.Home, account ? account->pw_dir : "");
    if (savedHome) {
        setenv("HOME", home.c_str(), 1);
    }
}

// ---- The installed default saved to the user's file ----------------------------------------

const std::string kDefault = "; Moxtrel settings: put the game's texture folder below\n"
                             "[path]\n"
                             "textures=~/stalker/textures\n";

TEST_F(SettingsTree, DefaultSavedToNewUserFileKeepingItsLines) {
    put(m_installed, kDefault);
    // 0750 differs from the 0700 expected of new folders, so a save that reset the permissions of
    // an existing folder would be noticed.
    chmod(m_home.c_str(), 0750);
    const SettingsEnvironment env{"", m_home};
    SettingsLocation location = locateSettings(m_bin, env);
    ASSERT_EQ(location.Place, SettingsLocation::InstalledDefault);

    // With a fixed mask of 0022, a folder made with the usual 0777 would end up as 0755. Finding
    // 0700 below therefore shows that the narrower mode was asked for.
    const mode_t mask = umask(0022);
    SettingsChanges close;
    // TextureFolders stays unset, so the textures line must come through unchanged and only the
    // [settings] section is added.
    close.Options = ViewerOptions();
    std::string error;
    ASSERT_TRUE(writeSettingsFrom(location.ReadPath, location.WritePath, close, error)) << error;
    umask(mask);

    EXPECT_EQ(get(m_homeUser), kDefault + "\n[settings]\nblend.Checked=0\nnotequal.Checked=0\n"
                                          "Reset_Camera.Checked=1\nShow_AXES.Checked=1\n"
                                          "FOV_Value.Value=85\n");
    EXPECT_EQ(get(m_installed), kDefault);
    EXPECT_EQ(modeOf(m_home + "/.config"), 0700u);
    EXPECT_EQ(modeOf(m_home + "/.config/moxtrel"), 0700u);
    EXPECT_EQ(modeOf(m_home), 0750u) << "a folder that was there keeps its permissions";

    // A later save in the same run starts from the user's file, keeping what the first wrote.
    SettingsChanges folder;
    folder.TextureFolders = std::vector<std::string>{"/games/stalker/textures"};
    // location still dates from before the first save, so ReadPath names the installed default.
    // Had the writer started from that file again, the [settings] section would be missing below.
    ASSERT_TRUE(writeSettingsFrom(location.ReadPath, location.WritePath, folder, error)) << error;
    EXPECT_EQ(get(m_homeUser), "; Moxtrel settings: put the game's texture folder below\n"
                               "[path]\n"
                               "textures=/games/stalker/textures\n"
                               "\n[settings]\nblend.Checked=0\nnotequal.Checked=0\n"
                               "Reset_Camera.Checked=1\nShow_AXES.Checked=1\n"
                               "FOV_Value.Value=85\n");
    EXPECT_EQ(get(m_installed), kDefault);

    // A fresh lookup now finds the saved file, so the kind changes from InstalledDefault to User.
    location = locateSettings(m_bin, env);
    EXPECT_EQ(location.Place, SettingsLocation::User);
    EXPECT_EQ(location.ReadPath, m_homeUser);
}

// A pipe stands in for the unreadable default because it fails for root too, unlike a file with
// mode 0000. The last check requires that no folder is made before the default has been read.
TEST_F(SettingsTree, UnreadableDefaultCreatesNoUserFile) {
    fs::create_directories(fs::path(m_installed).parent_path());
    ASSERT_EQ(mkfifo(m_installed.c_str(), 0600), 0);
    SettingsChanges close;
    close.Options = ViewerOptions();
    std::string error;
    EXPECT_FALSE(writeSettingsFrom(m_installed, m_homeUser, close, error));
    EXPECT_EQ(error, "Unable to read " + m_installed + ": Invalid argument");
    EXPECT_FALSE(fs::exists(m_home + "/.config"));
}

// An empty write path is what the lookup returns for an installed default when there is no home
// folder.
TEST_F(SettingsTree, NowhereToSaveReported) {
    put(m_installed, kDefault);
    SettingsChanges close;
    close.Options = ViewerOptions();
    std::string error;
    EXPECT_FALSE(writeSettingsFrom(m_installed, "", close, error));
    EXPECT_EQ(error, "Unable to write to config.cfg: no folder for the user's settings (HOME is "
                     "not set)");
}

// ---- A settings file that cannot be read ---------------------------------------------------

TEST_F(SettingsTree, ReadFailureReasons) {
    put(m_portable, kDefault);
    EXPECT_EQ(readSettings(m_portable).Status, ReadStatus::Ok);
    EXPECT_EQ(readSettings(m_portable).Reason, "");
    EXPECT_EQ(readSettings(m_bin + "/missing.cfg").Status, ReadStatus::NotFound);
    EXPECT_EQ(readSettings(m_bin + "/missing.cfg").Reason, "No such file or directory");
    EXPECT_EQ(readSettings(m_bin).Status, ReadStatus::CannotOpen);
    EXPECT_EQ(readSettings(m_bin).Reason, "Is a directory");

    // Nothing writes to the pipe: a check that opened it for reading the usual way would wait
    // here for ever.
    const std::string fifo = m_bin + "/fifo.cfg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readSettings(fifo).Reason, "Not a regular file");
    const std::string device = m_bin + "/null.cfg";
    // Reading /dev/null would succeed with no bytes and look like an empty settings file, so the
    // type of the link's target has to be checked.
    fs::create_symlink("/dev/null", device);
    EXPECT_EQ(readSettings(device).Reason, "Not a regular file");
}

TEST_F(SettingsTree, FileWithoutReadPermissionReported) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop root from reading a mode 0000 file";
    }
    put(m_portable, kDefault);
    // TearDown can still delete the file, since removing it needs write permission on its folder,
    // not on the file.
    chmod(m_portable.c_str(), 0000);
    EXPECT_EQ(readSettings(m_portable).Reason, "Permission denied");
}

TEST(UnreadableSettingsMessage, NamesTheReason) {
    EXPECT_EQ(unreadableSettingsMessage("Permission denied"),
              "Не удалось прочитать файл настроек config.cfg: Permission denied");
}

// ---- The home folder in a path -------------------------------------------------------------

TEST(ExpandHome, OnlyALeadingTildeFolder) {
    struct Case {
        const char* path;
        const char* home;
        const char* expected;
    };
    // Only "~" alone or before a slash is replaced, so "~user/tex" stays as it is. The joint never
    // gets two slashes: "~/tex" with home "/home/u/" gives "/home/u/tex", and with "/" gives
    // "/tex". An empty home leaves the path unchanged.
    const Case cases[] = {
        {"~", "/home/u", "/home/u"},
        {"~/", "/home/u", "/home/u/"},
        {"~/tex", "/home/u", "/home/u/tex"},
        {"~/tex", "/home/u/", "/home/u/tex"},
        {"~/tex", "/", "/tex"},
        {"~user/tex", "/home/u", "~user/tex"},
        {"~tex", "/home/u", "~tex"},
        {"/games/~/tex", "/home/u", "/games/~/tex"},
        {"tex/~", "/home/u", "tex/~"},
        {"C:\\tex", "/home/u", "C:\\tex"},
        {"", "/home/u", ""},
        {"~/tex", "", "~/tex"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expandHome(c.path, c.home), c.expected) << c.path << " with home " << c.home;
    }
}

} // namespace
