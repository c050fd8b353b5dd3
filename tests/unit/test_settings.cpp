/*
 * Checks how viewer settings are read from an INI-style text file and saved back into it. The
 * tests write exact bytes into a private temporary folder, call the reader or the one writer, and
 * compare the resulting bytes, the values read back and the folder's entries. Saves go through a
 * SettingsChanges in which parts left unset stay as the file has them. The file system tests cover
 * links, permissions, size limits and leftover temporary files. Some of them change process-wide
 * state such as the umask, a resource limit or a signal handler, and put it back before checking
 * results.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// At global scope, where the assertion macros find it by argument-dependent lookup.
static std::ostream& operator<<(std::ostream& out, const ViewerOptions& o) {
    return out << "{blend " << o.Blend << ", notequal " << o.NotEqual << ", reset " << o.ResetCamera
               << ", axes " << o.ShowAxes << ", fov " << o.FieldOfView << ", fit " << o.FitOnOpen
               << ", wireframe " << o.Wireframe << ", lighting " << o.Lighting << ", effects "
               << o.Effects << "}";
}

namespace {

namespace fs = std::filesystem;

// The product's one writer, saving in place.
bool save(const std::string& path, const SettingsChanges& changes, std::string& error) {
    return writeSettingsFrom(path, path, changes, error);
}
bool saveOptions(const std::string& path, const ViewerOptions& options, std::string& error) {
    // Only the options are set. The recent files and texture folders stay unset, which tells the
    // writer to leave their lines alone.
    SettingsChanges changes;
    changes.Options = options;
    return save(path, changes, error);
}
bool saveRecent(const std::string& path, const std::vector<std::string>& files,
                std::string& error) {
    SettingsChanges changes;
    // Sets the list even when files is empty. An empty list is a request to clear the stored
    // names, unlike a list left unset.
    changes.RecentFiles = files;
    return save(path, changes, error);
}
bool saveFolder(const std::string& path, const std::string& folder, std::string& error) {
    SettingsChanges changes;
    changes.TextureFolders = std::vector<std::string>{folder};
    return save(path, changes, error);
}
// The first texture folder the file names, or empty.
std::string firstFolder(const std::string& path) {
    const std::vector<std::string> folders = readSettings(path).TextureFolders;
    return folders.empty() ? std::string() : folders.front();
}

// Gives each test a new folder of its own, so a check of the folder's entries sees only what the
// test and the save put there. The settings file itself is not created: a test that needs one
// calls put first.
class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters inside this string, so it must be a writable
        // buffer, and the name is usable only after the call.
        std::string pattern = testing::TempDir() + "moxtrel_settings_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_path = (m_dir / "config.cfg").string();
    }

    void TearDown() override {
        // Some tests take the write permission from the folder. Without it back, an ordinary user
        // could not delete the entries and the folder would stay behind.
        chmod(m_dir.c_str(), 0755);
        fs::remove_all(m_dir);
    }

    // Binary mode keeps line endings as given, which the byte comparisons rely on. An existing
    // file is emptied first and keeps its permission bits.
    static void put(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    // Returns the bytes unchanged, or an empty string when the file cannot be opened, so a missing
    // file and an empty one look the same here.
    static std::string get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Lists the folder without going into subfolders. The order is unspecified, so a test that
    // expects more than one entry has to sort both sides.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    static mode_t modeOf(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0);
        // Drops the file type bits, leaving the permissions with the set-id and sticky bits. stat
        // follows links, so for a link this is the mode of its target.
        return info.st_mode & 07777;
    }

    fs::path m_dir;
    std::string m_path;
};

// The options of section "settings" as given, those of section "view" at their defaults.
ViewerOptions options(bool blend, bool notEqual, bool resetCamera, bool showAxes, int fov) {
    ViewerOptions o;
    o.Blend = blend;
    o.NotEqual = notEqual;
    o.ResetCamera = resetCamera;
    o.ShowAxes = showAxes;
    o.FieldOfView = fov;
    return o;
}

// The options of section "view" as given, those of section "settings" at their defaults.
ViewerOptions view(bool fitOnOpen, bool wireframe, bool lighting, bool effects = false) {
    ViewerOptions o;
    o.FitOnOpen = fitOnOpen;
    o.Wireframe = wireframe;
    o.Lighting = lighting;
    o.Effects = effects;
    return o;
}

// The keys of section "view" alone: what a writer of that section alone changes.
std::vector<bool> viewKeys(const ViewerOptions& o) {
    // Compared as a whole between two option sets, so the order matters only in being the same for
    // both. A new view option has to be added here, or WriteView would not notice its loss.
    return {o.FitOnOpen, o.Wireframe, o.Lighting, o.Effects, o.MissingChecker, o.Grid, o.Bones};
}

// Windows line endings throughout, and all four check boxes differ from their defaults (off, off,
// on, on), so a key that is not read shows up as a wrong value.
const std::string kSample = "[path]\r\n"
                            "textures=C:\\textures\r\n"
                            "[settings]\r\n"
                            "blend.Checked=1\r\n"
                            "notequal.Checked=1\r\n"
                            "Reset_Camera.Checked=0\r\n"
                            "Show_AXES.Checked=0\r\n"
                            "FOV_Value.Value=60\r\n";

// ---- Reading -------------------------------------------------------------------------------

struct OptionsCase {
    const char* name;
    std::string text;
    ViewerOptions expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes.
void PrintTo(const OptionsCase& c, std::ostream* out) {
    *out << c.name;
}

// A value that is not a number gives that key's default, not zero: Reset_Camera.Checked=false
// still reads as on. Any nonzero number, -1 included, turns a check box on. Hexadecimal may start
// with 0x or $, so 0x3C is 60 and $10 is 16. The field of view is returned as stored, even 0 or
// 500.
std::vector<OptionsCase> optionsCases() {
    const ViewerOptions defaults;
    return {
        {"sample_file", kSample, options(true, true, false, false, 60)},
        {"no_settings_section", "[path]\ntextures=C:\\tex\n", defaults},
        {"empty_file", "", defaults},
        {"words_give_defaults",
         "[settings]\nblend.Checked=true\nnotequal.Checked=yes\nReset_Camera.Checked=false\n"
         "Show_AXES.Checked=no\nFOV_Value.Value=abc\n",
         defaults},
        {"hex_and_nonzero_values",
         "[settings]\nblend.Checked=0x1\nnotequal.Checked=-1\nFOV_Value.Value=0x3C\n",
         options(true, true, true, true, 60)},
        {"field_of_view_unclamped", "[settings]\nFOV_Value.Value=500\n",
         options(false, false, true, true, 500)},
        {"field_of_view_zero", "[settings]\nFOV_Value.Value=0\n",
         options(false, false, true, true, 0)},
        {"names_ignore_case", "[Settings]\nBLEND.CHECKED=1\nfov_value.value=$10\n",
         options(true, false, true, true, 16)},
    };
}

// Joins the temporary folder of SettingsFile with a parameter. Using the interface class leaves
// SettingsFile itself free of parameters, so plain TEST_F tests can share it.
class ReadOptions : public SettingsFile, public testing::WithParamInterface<OptionsCase> {};

TEST_P(ReadOptions, FromFile) {
    put(m_path, GetParam().text);
    EXPECT_EQ(readSettings(m_path).Options, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadOptions, testing::ValuesIn(optionsCases()),
                         [](const testing::TestParamInfo<OptionsCase>& info) {
                             return std::string(info.param.name);
                         });

// Reading has no error result: a file that is missing or cannot be read looks like one with no
// settings in it.
TEST_F(SettingsFile, MissingOrUnreadableFileReadsDefaults) {
    EXPECT_EQ(readSettings(m_path).Options, ViewerOptions());
    EXPECT_EQ(firstFolder(m_path), "");
    fs::create_directory(m_path); // opens, but cannot be read
    EXPECT_EQ(readSettings(m_path).Options, ViewerOptions());
    EXPECT_EQ(firstFolder(m_path), "");
}

// Opening a pipe for reading normally blocks until a writer appears, so a reader that opened it
// like a plain file would hang the test here. The save must fail as well, since a rename over the
// path would turn the pipe into an ordinary file.
TEST_F(SettingsFile, ANamedPipeInTheFilesPlaceIsNeitherWaitedOnNorReplaced) {
    ASSERT_EQ(mkfifo(m_path.c_str(), 0600), 0);
    EXPECT_EQ(firstFolder(m_path), "");
    EXPECT_EQ(readSettings(m_path).Options, ViewerOptions());
    std::string error;
    EXPECT_FALSE(saveOptions(m_path, ViewerOptions(), error));
    EXPECT_TRUE(fs::is_fifo(m_path));
}

TEST_F(SettingsFile, TexturePath) {
    put(m_path, kSample);
    EXPECT_EQ(firstFolder(m_path), "C:\\textures");
    put(m_path, "[settings]\nblend.Checked=1\n");
    EXPECT_EQ(firstFolder(m_path), "");
    // Section and key names match in any case. A value of 3000 characters is cut to the first
    // 2047, the same length beyond which a save refuses a folder.
    put(m_path, "[PATH]\nTextures=" + std::string(3000, 'a') + "\n");
    EXPECT_EQ(firstFolder(m_path), std::string(2047, 'a'));
}

// ---- Writing: bytes before and after -------------------------------------------------------

struct WriteCase {
    const char* name;
    std::optional<std::string> before; // nullopt: no file
    // Its view options are at their defaults, all off, which is why no [view] section appears in
    // any of the expected texts.
    ViewerOptions written;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

// Paired with kSettingsLf below, which is the exact section the writer adds for these values. A
// change to one needs the same change in the other.
const ViewerOptions kWritten = options(true, false, true, false, 60);
const std::string kSettingsLf = "[settings]\n"
                                "blend.Checked=1\n"
                                "notequal.Checked=0\n"
                                "Reset_Camera.Checked=1\n"
                                "Show_AXES.Checked=0\n"
                                "FOV_Value.Value=60\n";

// Existing keys are changed in place and keep their spelling, spacing and position. Missing ones
// go in after the last key of the section, ahead of a trailing comment, and the same key under
// another section is left alone. A new section goes at the end after a blank line, using the line
// ending the file already has. If the old text had no final newline, neither has the new one,
// hence the substr that drops the last character.
std::vector<WriteCase> writeCases() {
    return {
        {"missing_file_created", std::nullopt, kWritten, kSettingsLf},
        {"only_path_gains_settings_at_end_in_key_order", "[path]\ntextures=C:\\Games\\tex\n",
         kWritten, "[path]\ntextures=C:\\Games\\tex\n\n" + kSettingsLf},
        {"keys_updated_in_place_with_their_spelling",
         "; Moxtrel settings\n"
         "[path]\n"
         "textures = C:\\tex\n"
         "\n"
         "[SETTINGS]\n"
         "FOV_VALUE.VALUE = 85\n"
         "blend.checked=0\n"
         "unknown=keep me\n"
         "# trailing comment\n"
         "[other]\n"
         "Show_AXES.Checked=7\n",
         kWritten,
         "; Moxtrel settings\n"
         "[path]\n"
         "textures = C:\\tex\n"
         "\n"
         "[SETTINGS]\n"
         "FOV_VALUE.VALUE = 60\n"
         "blend.checked=1\n"
         "unknown=keep me\n"
         "notequal.Checked=0\n"
         "Reset_Camera.Checked=1\n"
         "Show_AXES.Checked=0\n"
         "# trailing comment\n"
         "[other]\n"
         "Show_AXES.Checked=7\n"},
        {"crlf_and_byte_order_mark_kept", "\xEF\xBB\xBF[path]\r\ntextures=C:\\tex\r\n", kWritten,
         "\xEF\xBB\xBF[path]\r\ntextures=C:\\tex\r\n\r\n[settings]\r\nblend.Checked=1\r\n"
         "notequal.Checked=0\r\nReset_Camera.Checked=1\r\nShow_AXES.Checked=0\r\n"
         "FOV_Value.Value=60\r\n"},
        {"sample_rewritten_crlf", kSample, options(false, true, true, false, 500),
         "[path]\r\ntextures=C:\\textures\r\n[settings]\r\nblend.Checked=0\r\n"
         "notequal.Checked=1\r\nReset_Camera.Checked=1\r\nShow_AXES.Checked=0\r\n"
         "FOV_Value.Value=500\r\n"},
        {"missing_final_newline_kept", "[path]\ntextures=C:\\tex", kWritten,
         "[path]\ntextures=C:\\tex\n\n" + kSettingsLf.substr(0, kSettingsLf.size() - 1)},
        {"same_values_leave_file_as_it_was", kSample, options(true, true, false, false, 60),
         kSample},
        {"negative_field_of_view", "", options(false, false, true, true, -5),
         "[settings]\nblend.Checked=0\nnotequal.Checked=0\nReset_Camera.Checked=1\n"
         "Show_AXES.Checked=1\nFOV_Value.Value=-5\n"},
    };
}

class WriteOptions : public SettingsFile, public testing::WithParamInterface<WriteCase> {};

TEST_P(WriteOptions, BytesBeforeAndAfter) {
    const WriteCase& c = GetParam();
    // With no earlier text nothing is put in place, so the save has to create the file.
    if (c.before) {
        put(m_path, *c.before);
    }
    std::string error;
    ASSERT_TRUE(saveOptions(m_path, c.written, error)) << error;
    EXPECT_EQ(get(m_path), c.after);
    // A save may go through a temporary file beside the real one. Finding a single entry shows
    // that it was renamed or removed.
    EXPECT_EQ(entries(), std::vector<std::string>{"config.cfg"});
    EXPECT_EQ(readSettings(m_path).Options, c.written);
}

INSTANTIATE_TEST_SUITE_P(Files, WriteOptions, testing::ValuesIn(writeCases()),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Writing: the file system around the file ----------------------------------------------

TEST_F(SettingsFile, NewFileGetsUsualPermissions) {
    // A new file asks for 0666, and this mask takes away group write and everything for others:
    // 0666 without 0027 is 0640. The mask belongs to the whole process, so it is restored before
    // the assertion, which could return early.
    const mode_t mask = umask(0027);
    std::string error;
    const bool written = saveOptions(m_path, kWritten, error);
    umask(mask);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(modeOf(m_path), 0640u);
}

// A file put in place by a rename brings its own mode with it, so the writer has to carry over the
// old one. Otherwise a private file would become readable by others after a save.
TEST_F(SettingsFile, OldPermissionsKept) {
    put(m_path, kSample);
    chmod(m_path.c_str(), 0600);
    std::string error;
    ASSERT_TRUE(saveOptions(m_path, kWritten, error)) << error;
    EXPECT_EQ(modeOf(m_path), 0600u);
}

TEST_F(SettingsFile, SymbolicLinkKeptAndItsTargetWritten) {
    const fs::path real = m_dir / "real";
    fs::create_directory(real);
    put(real / "moxtrel.cfg", "[path]\ntextures=C:\\tex\n");
    fs::create_symlink("real/moxtrel.cfg", m_path); // relative, as users often make them

    std::string error;
    ASSERT_TRUE(saveOptions(m_path, kWritten, error)) << error;
    // A rename onto the link's own path would have replaced the link with a plain file and left
    // the real file with its old text.
    EXPECT_TRUE(fs::is_symlink(m_path));
    EXPECT_EQ(fs::read_symlink(m_path), fs::path("real/moxtrel.cfg"));
    EXPECT_EQ(get(real / "moxtrel.cfg"), "[path]\ntextures=C:\\tex\n\n" + kSettingsLf);
    EXPECT_EQ(fs::directory_iterator(real)->path().filename(), "moxtrel.cfg");
    // The target's folder holds just the settings file, so no temporary file was left next to it
    // either.
    EXPECT_EQ(std::distance(fs::directory_iterator(real), fs::directory_iterator()), 1);
}

// The link names a file that does not exist yet. The save must create that file where the link
// points and keep the link.
TEST_F(SettingsFile, DanglingSymbolicLinkCreatesItsTarget) {
    fs::create_symlink("target.cfg", m_path);
    std::string error;
    ASSERT_TRUE(saveOptions(m_path, kWritten, error)) << error;
    EXPECT_TRUE(fs::is_symlink(m_path));
    EXPECT_EQ(get(m_dir / "target.cfg"), kSettingsLf);
}

// What a save does as a user whom the permission bits bind, in a folder that takes no new file
// and with the settings file writable: this process when it is not root; otherwise a child
// process as the user nobody, the file handed to that user. Ran is false when no such user can
// be had.
struct BoundSave {
    // Stays false when the save could not be tried under the right user. The caller must then
    // skip, since Saved and Error say nothing in that case.
    bool Ran = false;
    bool Saved = false;
    std::string Error;
};
BoundSave saveInLockedFolder(const fs::path& folder, const std::string& file,
                             const std::function<bool(std::string&)>& save) {
    BoundSave result;
    if (geteuid() != 0) {
        // Not undone here. TearDown gives the folder its write permission back.
        chmod(folder.c_str(), 0555);
        result.Ran = true;
        result.Saved = save(result.Error);
        return result;
    }
    const passwd* nobody = getpwnam("nobody");
    // mkdtemp makes the folder accessible to its owner alone, so nobody could not even reach the
    // file. 0755 lets that user in but not create entries, and the change of owner makes the file
    // writable for it.
    if (!nobody || chmod(folder.c_str(), 0755) != 0 ||
        chown(file.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        return result;
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return result;
    }
    // Giving up root cannot be undone within a process, so a child does the save. Its memory is
    // separate: the message comes back through the pipe and the result through the exit status.
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // The group has to go first, because after setuid the process no longer has the right to
        // change it.
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
            // A status of its own for a failed change of user, so that it is not taken for a
            // failed save, which gives 1. _exit skips the exit handlers and buffered output copied
            // from the parent, which would otherwise run or print twice.
            _exit(3);
        }
        std::string error;
        const bool saved = save(error);
        (void)!write(pipeEnds[1], error.data(), error.size());
        _exit(saved ? 0 : 1);
    }
    // The parent must close its copy of the write end. While it stays open, the read below would
    // never see the end of the data.
    close(pipeEnds[1]);
    char buffer[512];
    // Reads to the end before waiting for the child, so a message longer than the pipe can hold
    // does not leave both processes waiting for each other.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        result.Error.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.Ran = WIFEXITED(status) && WEXITSTATUS(status) != 3;
    result.Saved = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// A folder that takes no temporary file, a settings file that may be written: the file is
// written in place.
TEST_F(SettingsFile, ReadOnlyFolderWithAWritableFileIsWrittenInPlace) {
    put(m_path, kSample);
    const ViewerOptions written = kWritten;
    const std::string path = m_path;
    // Runs in a child process when the test is root, so anything it changes in captured variables
    // would be lost. Only the return value and the error text come back.
    const BoundSave save = saveInLockedFolder(m_dir, m_path, [&](std::string& error) {
        return saveOptions(path, written, error);
    });
    if (!save.Ran) {
        GTEST_SKIP() << "running as root, and no user nobody to run the save as";
    }
    EXPECT_TRUE(save.Saved) << save.Error;
    EXPECT_EQ(readSettings(m_path).Options, kWritten);
    // The folder takes no new entry, so the save must have written into the existing file.
    EXPECT_EQ(entries(), std::vector<std::string>{"config.cfg"});
}

// The same, the write cut short by a size limit: the old text is put back.
TEST_F(SettingsFile, ReadOnlyFolderFailedWriteInPlaceKeepsTheOldText) {
    const std::string before = "[path]\ntextures=C:\\tex\n";
    put(m_path, before);
    const ViewerOptions written = kWritten;
    const std::string path = m_path;
    const BoundSave save = saveInLockedFolder(m_dir, m_path, [&](std::string& error) {
        // The limit is set inside the callback so that it applies to the process that does the
        // save, which may be the child.
        struct rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Going over the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored the write fails with an error instead.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tight = saved;
        // The old text is 23 bytes, so the limit is 31. The new text of 132 bytes is cut short,
        // while the old one still fits and can be put back under the same limit.
        tight.rlim_cur = before.size() + 8;
        setrlimit(RLIMIT_FSIZE, &tight);
        const bool ok = saveOptions(path, written, error);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        return ok;
    });
    if (!save.Ran) {
        GTEST_SKIP() << "running as root, and no user nobody to run the save as";
    }
    EXPECT_FALSE(save.Saved);
    EXPECT_EQ(save.Error, "Unable to write to " + m_path + ": File too large");
    // Writing in place has already overwritten part of the file by the time it fails, so this
    // passes only if the old bytes were restored and the length is right again.
    EXPECT_EQ(get(m_path), before);
    EXPECT_EQ(entries(), std::vector<std::string>{"config.cfg"});
}

// A size limit makes the write itself fail after the temporary file exists, for any user.
TEST_F(SettingsFile, FailedWriteRemovesTemporaryAndKeepsOldFile) {
    const std::string before = "[path]\ntextures=C:\\tex\n";
    put(m_path, before);

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = saved;
    // Smaller than the new text, so the write to the temporary file fails. Only the soft limit is
    // lowered, which lets any user raise it again afterwards.
    tight.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    std::string error;
    const bool written = saveOptions(m_path, kWritten, error);
    // The limit and the handler go back before the checks, because the limit would also apply to
    // test output sent to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(error, "Unable to write to " + m_path + ": File too large");
    EXPECT_EQ(get(m_path), before);
    EXPECT_EQ(entries(), std::vector<std::string>{"config.cfg"});
}

// A missing parent folder is created by the save. When a plain file stands where the folder should
// be, the save fails, names the full path it was asked to write and leaves that file alone.
TEST_F(SettingsFile, MissingFolderMadeAndOneInTheWayReported) {
    const std::string path = (m_dir / "gone" / "config.cfg").string();
    std::string error;
    ASSERT_TRUE(saveOptions(path, kWritten, error)) << error;
    EXPECT_EQ(get(path), kSettingsLf);

    put(m_dir / "plain", "x");
    const std::string blocked = (m_dir / "plain" / "config.cfg").string();
    EXPECT_FALSE(saveOptions(blocked, kWritten, error));
    EXPECT_EQ(error, "Unable to write to " + blocked + ": Not a directory");
    EXPECT_EQ(get(m_dir / "plain"), "x");
}

TEST_F(SettingsFile, FileWithoutReadPermissionIsNotReplaced) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop root";
    }
    put(m_path, kSample);
    // Write only: the save could change the file but not read the lines it has to keep. Replacing
    // it would lose them, so the save must give up.
    chmod(m_path.c_str(), 0200);
    std::string error;
    EXPECT_FALSE(saveOptions(m_path, kWritten, error));
    EXPECT_EQ(error, "Unable to write to " + m_path + ": Permission denied");
    // Gives read permission back so that the test can look at the content.
    chmod(m_path.c_str(), 0600);
    EXPECT_EQ(get(m_path), kSample);
    EXPECT_EQ(entries(), std::vector<std::string>{"config.cfg"});
}

TEST_F(SettingsFile, UnreadableOldFileIsNotReplaced) {
    fs::create_directory(m_path);
    // Something inside the folder, so that a save which cleared the way for its own file would be
    // noticed.
    put(fs::path(m_path) / "inside", "x");
    std::string error;
    EXPECT_FALSE(saveOptions(m_path, kWritten, error));
    EXPECT_EQ(error, "Unable to write to " + m_path + ": Is a directory");
    EXPECT_EQ(get(fs::path(m_path) / "inside"), "x");
    EXPECT_EQ(entries(), std::vector<std::string>{"config.cfg"});
}

// Permission is judged by the file's mode bits, not by whether the folder would allow a rename.
// The mode, the content and the folder's entries must all be the same after the refusal.
TEST_F(SettingsFile, ReadOnlyFileReportedAndLeftAsItIs) {
    // No write permission bit at all: refused for every user, root included, who could otherwise
    // replace it by the rename.
    put(m_path, kSample);
    chmod(m_path.c_str(), 0444);
    std::string error;
    EXPECT_FALSE(saveOptions(m_path, kWritten, error));
    EXPECT_EQ(error, "Unable to write to " + m_path + ": Permission denied");
    EXPECT_EQ(get(m_path), kSample);
    EXPECT_EQ(modeOf(m_path), 0444u);
    EXPECT_EQ(entries(), std::vector<std::string>{"config.cfg"});

    // Through a link the file it names is the one looked at.
    const std::string link = (m_dir / "link.cfg").string();
    // A link's own mode says nothing about its target, so the save has to follow the link before
    // it looks at the permissions.
    fs::create_symlink("config.cfg", link);
    EXPECT_FALSE(saveOptions(link, kWritten, error));
    EXPECT_EQ(get(m_path), kSample);
}

TEST_F(SettingsFile, FileWritableOnlyByOthersIsNotReplaced) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop root";
    }
    // The owner's own bits say no, though the group's say yes and the folder would let a rename
    // through.
    put(m_path, kSample);
    // 0464 lets the owner read only, the group read and write, and others read. For the owner only
    // the first digit counts, whatever the other two allow.
    chmod(m_path.c_str(), 0464);
    std::string error;
    EXPECT_FALSE(saveOptions(m_path, view(true, true, true), error));
    EXPECT_EQ(error, "Unable to write to " + m_path + ": Permission denied");
    EXPECT_EQ(get(m_path), kSample);
}

// What a save killed half-way leaves, beside what must never be taken for it.
TEST_F(SettingsFile, LeftoverTemporaryFilesOfThisFileRemoved) {
    put(m_path, kSample);
    // Target of the link made below. Its text must survive, which shows that the cleanup did not
    // follow the link.
    const fs::path outside = m_dir / "outside";
    fs::create_directory(outside);
    put(outside / "target", "keep");

    // The names a save gives its temporary files: a dot, the settings file's name, another dot and
    // six letters or digits. All three must be gone after the next save.
    const std::vector<std::string> leftovers = {".config.cfg.a1B2c3", ".config.cfg.XXXXXX",
                                                ".config.cfg.000000"};
    for (const std::string& name : leftovers) {
        put(m_dir / name, "[settings]\n");
    }
    // Near misses that must stay. The first five fail on the name alone. The last four have a
    // matching name and are kept for what they are: a folder, a link, a pipe and a locked file.
    const std::vector<std::string> others = {
        ".config.cfg.a1B2c",   // five characters
        ".config.cfg.a1B2c3d", // seven
        ".config.cfg.a1B2-3",  // not a letter or digit
        "config.cfg.a1B2c3",   // no leading dot
        ".other.cfg.a1B2c3",   // another file's
        ".config.cfg.dir123",  // a folder
        ".config.cfg.lnk123",  // a link, to a file elsewhere
        ".config.cfg.fifo12",  // a named pipe
        ".config.cfg.Locked",  // a save still running holds it locked
    };
    put(m_dir / others[0], "x");
    put(m_dir / others[1], "x");
    put(m_dir / others[2], "x");
    put(m_dir / others[3], "x");
    put(m_dir / others[4], "x");
    fs::create_directory(m_dir / others[5]);
    fs::create_symlink(outside / "target", m_dir / others[6]);
    ASSERT_EQ(mkfifo((m_dir / others[7]).c_str(), 0600), 0);
    put(m_dir / others[8], "x");
    const int running = open((m_dir / others[8]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);
    // A flock lock belongs to the open file, not to the process, so the save's own attempt on a
    // second descriptor is refused even though both are in this process.
    ASSERT_EQ(flock(running, LOCK_EX), 0);

    std::string error;
    const bool written = saveOptions(m_path, kWritten, error);
    // Closing gives up the lock, so it has to wait until the save has done its cleanup.
    close(running);
    ASSERT_TRUE(written) << error;

    std::vector<std::string> expected = others;
    expected.push_back("config.cfg");
    expected.push_back("outside");
    std::vector<std::string> names = entries();
    // Directory order is unspecified, so both lists are sorted before they are compared.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(get(outside / "target"), "keep");
}

// ---- The texture folder --------------------------------------------------------------------

TEST_F(SettingsFile, TexturePathWrittenInPlaceAndReadBack) {
    put(m_path, kSample);
    std::string error;
    ASSERT_TRUE(saveFolder(m_path, "~/stalker/textures", error)) << error;
    std::string expected = kSample;
    // 11 is the length of C:\textures, so only the value is swapped and the rest of the sample,
    // line endings included, must match byte for byte.
    expected.replace(expected.find("C:\\textures"), 11, "~/stalker/textures");
    EXPECT_EQ(get(m_path), expected);

    // Values the reader would trim or unquote go inside quotes and read back the same.
    for (const std::string folder : {"/tex ", " /tex", "'/tex'", "\"/tex\"", "\"/tex", ""}) {
        ASSERT_TRUE(saveFolder(m_path, folder, error)) << error;
        // Each pass saves over the value of the one before, so quotes left from an earlier folder
        // must not end up in the next. The empty folder has to read back as empty too.
        EXPECT_EQ(firstFolder(m_path), folder);
    }
}

TEST_F(SettingsFile, TexturePathThatCannotReadBackRefused) {
    put(m_path, kSample);
    std::string error;
    // Written as it is, the second part would become a line of its own and open a section,
    // changing the meaning of the lines that follow.
    EXPECT_FALSE(saveFolder(m_path, "/tex\n[settings]", error));
    EXPECT_EQ(error, "Unable to write to " + m_path + ": the texture folder holds a line break");
    EXPECT_FALSE(saveFolder(m_path, std::string(2048, 't'), error));
    EXPECT_EQ(error, "Unable to write to " + m_path +
                         ": the texture folder is longer than 2047 characters");
    EXPECT_EQ(get(m_path), kSample);
    // The longest folder the reader returns whole. One character more was refused above, since it
    // would read back cut short.
    ASSERT_TRUE(saveFolder(m_path, std::string(2047, 't'), error)) << error;
    EXPECT_EQ(firstFolder(m_path), std::string(2047, 't'));
}

// ---- Recent files --------------------------------------------------------------------------

TEST(PushRecentFile, MovesToTheFrontOnceAndKeepsTen) {
    using List = std::vector<std::string>;
    List ten;
    for (int i = 0; i < 10; ++i) {
        ten.push_back("f" + std::to_string(i));
    }
    List tenAfterNew = {"new"};
    // Ten names and a new one make eleven, so the last, f9, drops out.
    tenAfterNew.insert(tenAfterNew.end(), ten.begin(), ten.end() - 1);
    List tenAfterMove = {"f5", "f0", "f1", "f2", "f3", "f4", "f6", "f7", "f8", "f9"};

    EXPECT_EQ(pushRecentFile({}, "a"), List{"a"});
    EXPECT_EQ(pushRecentFile({"a", "b", "c"}, "c"), (List{"c", "a", "b"}));
    EXPECT_EQ(pushRecentFile({"a", "b"}, "a"), (List{"a", "b"}));
    EXPECT_EQ(pushRecentFile(ten, "new"), tenAfterNew);
    EXPECT_EQ(pushRecentFile(ten, "f5"), tenAfterMove);
    // An empty name changes nothing here. The next two lines show that empty and repeated entries
    // already in the list are dropped, and that names differing only in case count as different
    // files.
    EXPECT_EQ(pushRecentFile({"a", "b"}, ""), (List{"a", "b"}));
    EXPECT_EQ(pushRecentFile({"a", "", "a", "b"}, "b"), (List{"b", "a"}));
    EXPECT_EQ(pushRecentFile({"/m/A.ogf"}, "/m/a.ogf"), (List{"/m/a.ogf", "/m/A.ogf"}));
}

TEST_F(SettingsFile, RecentFilesRoundTripKeepingTheOtherLines) {
    // Another section has a File1 of its own, which must be neither read nor rewritten.
    const std::string before = kSample + "; kept\r\n[other]\r\nFile1=not mine\r\n";
    put(m_path, before);
    // Only three of these six can be stored: the repeated name, the one with a line break and the
    // empty one are dropped, and the rest are numbered without gaps. The trailing space and the
    // single quotes would be stripped on reading, so those two values are written inside double
    // quotes.
    const std::vector<std::string> files = {
        "/m/b.ogf", "/m/a b.ogf ", "/m/a b.ogf ", "/m/new\nline.ogf", "", "'/m/q.ogf'"};
    std::string error;
    ASSERT_TRUE(saveRecent(m_path, files, error)) << error;
    EXPECT_EQ(get(m_path), before + "\r\n[recent]\r\nFile1=/m/b.ogf\r\n"
                                    "File2=\"/m/a b.ogf \"\r\nFile3=\"'/m/q.ogf'\"\r\n");
    EXPECT_EQ(readSettings(m_path).RecentFiles,
              (std::vector<std::string>{"/m/b.ogf", "/m/a b.ogf ", "'/m/q.ogf'"}));

    // A shorter list empties the keys it no longer fills.
    ASSERT_TRUE(saveRecent(m_path, {"/m/c.ogf"}, error)) << error;
    EXPECT_EQ(get(m_path), before + "\r\n[recent]\r\nFile1=/m/c.ogf\r\nFile2=\r\nFile3=\r\n");
    EXPECT_EQ(readSettings(m_path).RecentFiles, std::vector<std::string>{"/m/c.ogf"});
}

TEST_F(SettingsFile, RecentFilesKeepsTenAndAddsNothingForAnEmptyList) {
    put(m_path, kSample);
    std::string error;
    // The file has no [recent] section, so there are no old keys to empty and no reason to add the
    // section.
    ASSERT_TRUE(saveRecent(m_path, {}, error)) << error;
    EXPECT_EQ(get(m_path), kSample);

    std::vector<std::string> twelve;
    for (int i = 1; i <= 12; ++i) {
        twelve.push_back("/m/" + std::to_string(i) + ".ogf");
    }
    ASSERT_TRUE(saveRecent(m_path, twelve, error)) << error;
    // The list is cut from the end: names 1 to 10 stay in their order, and 11 and 12 are never
    // written.
    EXPECT_EQ(readSettings(m_path).RecentFiles,
              std::vector<std::string>(twelve.begin(), twelve.begin() + 10));
    EXPECT_EQ(get(m_path).find("File11"), std::string::npos);

    // Hand-edited: gaps and repeats are passed over; a key past File10 is not read.
    put(m_path, "[recent]\nFile2=/m/b\nFile1=/m/a\nFile3=\nFile4=/m/a\nFile5=/m/c\nFile11=/m/x\n");
    // The order follows the key numbers, not the lines, so File1 comes before File2 although it
    // stands below it.
    EXPECT_EQ(readSettings(m_path).RecentFiles, (std::vector<std::string>{"/m/a", "/m/b", "/m/c"}));
}

// ---- View options --------------------------------------------------------------------------

struct ViewCase {
    const char* name;
    std::string before;
    ViewerOptions written;
    std::string after;
};

void PrintTo(const ViewCase& c, std::ostream* out) {
    *out << c.name;
}

// View keys default to off, so one that is off is written only if the file already has it: Grid=1
// becomes Grid=0, while a missing key stays missing. Keys that are on are added in a fixed order
// after those present. Spaces around an existing value are kept, as in "lighting = 0  ".
std::vector<ViewCase> viewCases() {
    return {
        {"all_off_leaves_the_file_as_it_was", kSample, ViewerOptions{}, kSample},
        {"only_keys_that_are_on_added", kSample, view(false, true, false),
         kSample + "\r\n[view]\r\nWireframe=1\r\n"},
        {"all_on_in_key_order", kSettingsLf, view(true, true, true, true),
         kSettingsLf + "\n[view]\nFit_On_Open=1\nWireframe=1\nLighting=1\nEffects=1\n"},
        {"existing_key_turned_off_and_kept",
         kSettingsLf + "[view]\nlighting = 1  \n[path]\ntextures=/t\n", view(true, false, false),
         kSettingsLf + "[view]\nlighting = 0  \nFit_On_Open=1\n[path]\ntextures=/t\n"},
        {"empty_section_stays_empty_when_all_off", kSettingsLf + "[view]\n", ViewerOptions{},
         kSettingsLf + "[view]\n"},
        {"checker_grid_and_bones_kept", kSettingsLf + "[view]\nGrid=1\n",
         [] {
             // view() sets four of the seven keys, so this case fills in the others by hand.
             ViewerOptions o;
             o.MissingChecker = true;
             o.Bones = true;
             return o;
         }(),
         kSettingsLf + "[view]\nGrid=0\nMissing_Checker=1\nBones=1\n"},
    };
}

class WriteView : public SettingsFile, public testing::WithParamInterface<ViewCase> {};

TEST_P(WriteView, BytesBeforeAndAfter) {
    const ViewCase& c = GetParam();
    put(m_path, c.before);
    // The settings section as the file has it, so that only the view keys are new.
    ViewerOptions written = readSettings(m_path).Options;
    // Only the seven view fields are copied from the case, field by field. Assigning the whole
    // struct would bring in default settings and change the [settings] lines, which the expected
    // text keeps.
    written.FitOnOpen = c.written.FitOnOpen;
    written.Wireframe = c.written.Wireframe;
    written.Lighting = c.written.Lighting;
    written.Effects = c.written.Effects;
    written.MissingChecker = c.written.MissingChecker;
    written.Grid = c.written.Grid;
    written.Bones = c.written.Bones;
    std::string error;
    ASSERT_TRUE(saveOptions(m_path, written, error)) << error;
    EXPECT_EQ(get(m_path), c.after);
    // Compares the view keys alone, since the [settings] part of c.written holds defaults that
    // differ from the file's.
    EXPECT_EQ(viewKeys(readSettings(m_path).Options), viewKeys(c.written));
}

INSTANTIATE_TEST_SUITE_P(Files, WriteView, testing::ValuesIn(viewCases()),
                         [](const testing::TestParamInfo<ViewCase>& info) {
                             return std::string(info.param.name);
                         });

// The same number rules as for the [settings] check boxes: 2 and 0x1 turn an option on, while yes
// is not a number and leaves the default, off.
TEST_F(SettingsFile, ViewOptionsReadLikeCheckBoxes) {
    put(m_path, "[View]\nfit_on_open=2\nWireframe=yes\nLighting=0x1\n");
    EXPECT_EQ(readSettings(m_path).Options, view(true, false, true));
    EXPECT_EQ(readSettings((m_dir / "missing.cfg").string()).Options, ViewerOptions{});
}

// ---- The save at close ---------------------------------------------------------------------

TEST_F(SettingsFile, SaveAtCloseWithNewOptionsOffGivesTodaysBytes) {
    const std::string before = "[path]\ntextures=/t\n";
    const std::string today = before + "\n" + kSettingsLf;
    put(m_path, before);
    std::string error;
    ASSERT_TRUE(saveOptions(m_path, kWritten, error)) << error;
    EXPECT_EQ(get(m_path), today);
    SettingsChanges changes;
    changes.Options = kWritten;
    // Set but empty, as when no file was ever opened. It must not add a [recent] section, and
    // repeating the same options must give identical bytes.
    changes.RecentFiles = std::vector<std::string>();
    ASSERT_TRUE(save(m_path, changes, error)) << error;
    EXPECT_EQ(get(m_path), today);
}

TEST_F(SettingsFile, SaveAtCloseWritesEverythingAtOnce) {
    put(m_path, kSample);
    const std::vector<std::string> recent = {"/m/a.ogf"};
    std::string error;
    ViewerOptions written = kWritten;
    written.FitOnOpen = true;
    SettingsChanges changes;
    changes.Options = written;
    changes.RecentFiles = recent;
    ASSERT_TRUE(save(m_path, changes, error)) << error;
    // The [settings] keys change where they stand. The two missing sections are added at the end,
    // [view] before [recent], each after a blank line and with the file's Windows line endings.
    EXPECT_EQ(get(m_path), "[path]\r\ntextures=C:\\textures\r\n[settings]\r\nblend.Checked=1\r\n"
                           "notequal.Checked=0\r\nReset_Camera.Checked=1\r\n"
                           "Show_AXES.Checked=0\r\nFOV_Value.Value=60\r\n\r\n[view]\r\n"
                           "Fit_On_Open=1\r\n\r\n[recent]\r\nFile1=/m/a.ogf\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"config.cfg"});
    EXPECT_EQ(readSettings(m_path).Options, written);

    // Nothing is written when any part of the text cannot be kept.
    chmod(m_path.c_str(), 0444);
    const std::string kept = get(m_path);
    EXPECT_FALSE(saveOptions(m_path, ViewerOptions{}, error));
    EXPECT_EQ(get(m_path), kept);
}

// Accepts two pixel counts joined by x in either case, or a percentage from 10 to 100, with spaces
// around the text ignored. Everything else gives Unset with all numbers at zero, never a half-read
// size: "800x" does not keep its 800. The long width does not fit in an int and is rejected as
// well.
TEST(WindowSizeValue, PixelsAScreenShareOrNothing) {
    struct Case {
        const char* text;
        WindowSize::Kind what;
        int width, height, percent;
    };
    using K = WindowSize::Kind;
    const Case cases[] = {
        {"1200x750", K::Pixels, 1200, 750, 0}, {" 801X619 ", K::Pixels, 801, 619, 0},
        {"75%", K::ScreenShare, 0, 0, 75},     {"100%", K::ScreenShare, 0, 0, 100},
        {"10%", K::ScreenShare, 0, 0, 10},     {"9%", K::Unset, 0, 0, 0},
        {"101%", K::Unset, 0, 0, 0},           {"199x600", K::Unset, 0, 0, 0},
        {"800x16385", K::Unset, 0, 0, 0},      {"800x", K::Unset, 0, 0, 0},
        {"x600", K::Unset, 0, 0, 0},           {"-800x600", K::Unset, 0, 0, 0},
        {"800x600x2", K::Unset, 0, 0, 0},      {"big", K::Unset, 0, 0, 0},
        {"", K::Unset, 0, 0, 0},               {"99999999999x600", K::Unset, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const WindowSize size = parseWindowSize(c.text);
        // The text is added to each message because all the cases share one test and a failure
        // would not show which one it was.
        EXPECT_EQ(size.What, c.what) << c.text;
        EXPECT_EQ(size.Width, c.width) << c.text;
        EXPECT_EQ(size.Height, c.height) << c.text;
        EXPECT_EQ(size.Percent, c.percent) << c.text;
    }
}

TEST_F(SettingsFile, WindowSizeSavedInTheViewSectionKeepingEveryOtherLine) {
    // A Window key under another section must not be taken for the window size, and it stays in
    // the file after the save.
    const std::string before = kSample + "; kept\r\n[other]\r\nWindow=not mine\r\n";
    put(m_path, before);
    EXPECT_EQ(readSettings(m_path).Window.What, WindowSize::Kind::Unset);
    // A save without a size leaves the file without one.
    std::string error;
    ASSERT_TRUE(saveRecent(m_path, {"/m/a.ogf"}, error)) << error;
    const std::string withRecent = get(m_path);
    EXPECT_EQ(withRecent.find("[view]"), std::string::npos) << withRecent;

    SettingsChanges changes;
    changes.Window = parseWindowSize("1200x750");
    ASSERT_TRUE(save(m_path, changes, error)) << error;
    // The [view] section is created at the very end, after the [recent] one added by the earlier
    // save, and holds nothing but the size.
    EXPECT_EQ(get(m_path), withRecent + "\r\n[view]\r\nWindow=1200x750\r\n");
    const SettingsRead read = readSettings(m_path);
    EXPECT_EQ(read.Window, parseWindowSize("1200x750"));
    EXPECT_EQ(read.RecentFiles, std::vector<std::string>{"/m/a.ogf"});

    // The installed default's share of the screen is read, and replaced by pixels once saved.
    put(m_path, "[view]\nFit_On_Open=1\nWindow=75%\nGrid=1\n");
    EXPECT_EQ(readSettings(m_path).Window, parseWindowSize("75%"));
    changes.Window = parseWindowSize("900x700");
    ASSERT_TRUE(save(m_path, changes, error)) << error;
    // The key is already there, so its value is replaced on its own line between the two
    // neighbours, and no second Window key is added.
    EXPECT_EQ(get(m_path), "[view]\nFit_On_Open=1\nWindow=900x700\nGrid=1\n");
}

} // namespace
