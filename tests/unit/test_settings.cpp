#include "settings/settings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// At global scope, where the assertion macros find them by argument-dependent lookup.
static bool operator==(const RenderOptions& a, const RenderOptions& b) {
    return a.Blend == b.Blend && a.NotEqual == b.NotEqual && a.ResetCamera == b.ResetCamera &&
           a.ShowAxes == b.ShowAxes && a.FieldOfView == b.FieldOfView;
}

static std::ostream& operator<<(std::ostream& out, const RenderOptions& o) {
    return out << "{blend " << o.Blend << ", notequal " << o.NotEqual << ", reset " << o.ResetCamera
               << ", axes " << o.ShowAxes << ", fov " << o.FieldOfView << "}";
}

namespace {

namespace fs = std::filesystem;

class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "moxtrel_settings_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_path = (m_dir / "config.cfg").string();
    }

    void TearDown() override {
        chmod(m_dir.c_str(), 0755);
        fs::remove_all(m_dir);
    }

    static void put(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    static std::string get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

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
        return info.st_mode & 07777;
    }

    fs::path m_dir;
    std::string m_path;
};

RenderOptions options(bool blend, bool notEqual, bool resetCamera, bool showAxes, int fov) {
    RenderOptions o;
    o.Blend = blend;
    o.NotEqual = notEqual;
    o.ResetCamera = resetCamera;
    o.ShowAxes = showAxes;
    o.FieldOfView = fov;
    return o;
}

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
    RenderOptions expected;
};

void PrintTo(const OptionsCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<OptionsCase> optionsCases() {
    const RenderOptions defaults;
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

class ReadOptions : public SettingsFile, public testing::WithParamInterface<OptionsCase> {};

TEST_P(ReadOptions, FromFile) {
    put(m_path, GetParam().text);
    EXPECT_EQ(ReadRenderOptions(m_path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadOptions, testing::ValuesIn(optionsCases()),
                         [](const testing::TestParamInfo<OptionsCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SettingsFile, MissingOrUnreadableFileReadsDefaults) {
    EXPECT_EQ(ReadRenderOptions(m_path), RenderOptions());
    EXPECT_EQ(ReadTexturePath(m_path), "");
    fs::create_directory(m_path); // opens, but cannot be read
    EXPECT_EQ(ReadRenderOptions(m_path), RenderOptions());
    EXPECT_EQ(ReadTexturePath(m_path), "");
}

TEST_F(SettingsFile, ANamedPipeInTheFilesPlaceIsNeitherWaitedOnNorReplaced) {
    ASSERT_EQ(mkfifo(m_path.c_str(), 0600), 0);
    EXPECT_EQ(ReadTexturePath(m_path), "");
    EXPECT_EQ(ReadRenderOptions(m_path), RenderOptions());
    std::string error;
    EXPECT_FALSE(WriteRenderOptions(m_path, RenderOptions(), error));
    EXPECT_TRUE(fs::is_fifo(m_path));
}

TEST_F(SettingsFile, TexturePath) {
    put(m_path, kSample);
    EXPECT_EQ(ReadTexturePath(m_path), "C:\\textures");
    put(m_path, "[settings]\nblend.Checked=1\n");
    EXPECT_EQ(ReadTexturePath(m_path), "");
    put(m_path, "[PATH]\nTextures=" + std::string(3000, 'a') + "\n");
    EXPECT_EQ(ReadTexturePath(m_path), std::string(2047, 'a'));
}

// ---- Writing: bytes before and after -------------------------------------------------------

struct WriteCase {
    const char* name;
    std::optional<std::string> before; // nullopt: no file
    RenderOptions written;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

const RenderOptions kWritten = options(true, false, true, false, 60);
const std::string kSettingsLf = "[settings]\n"
                                "blend.Checked=1\n"
                                "notequal.Checked=0\n"
                                "Reset_Camera.Checked=1\n"
                                "Show_AXES.Checked=0\n"
                                "FOV_Value.Value=60\n";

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
    if (c.before) {
        put(m_path, *c.before);
    }
    std::string error;
    ASSERT_TRUE(WriteRenderOptions(m_path, c.written, error)) << error;
    EXPECT_EQ(get(m_path), c.after);
    EXPECT_EQ(entries(), std::vector<std::string>{"config.cfg"});
    EXPECT_EQ(ReadRenderOptions(m_path), c.written);
}

INSTANTIATE_TEST_SUITE_P(Files, WriteOptions, testing::ValuesIn(writeCases()),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Writing: the file system around the file ----------------------------------------------

TEST_F(SettingsFile, NewFileGetsUsualPermissions) {
    const mode_t mask = umask(0027);
    std::string error;
    const bool written = WriteRenderOptions(m_path, kWritten, error);
    umask(mask);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(modeOf(m_path), 0640u);
}

TEST_F(SettingsFile, OldPermissionsKept) {
    put(m_path, kSample);
    chmod(m_path.c_str(), 0600);
    std::string error;
    ASSERT_TRUE(WriteRenderOptions(m_path, kWritten, error)) << error;
    EXPECT_EQ(modeOf(m_path), 0600u);
}

TEST_F(SettingsFile, SymbolicLinkKeptAndItsTargetWritten) {
    const fs::path real = m_dir / "real";
    fs::create_directory(real);
    put(real / "moxtrel.cfg", "[path]\ntextures=C:\\tex\n");
    fs::create_symlink("real/moxtrel.cfg", m_path); // relative, as users often make them

    std::string error;
    ASSERT_TRUE(WriteRenderOptions(m_path, kWritten, error)) << error;
    EXPECT_TRUE(fs::is_symlink(m_path));
    EXPECT_EQ(fs::read_symlink(m_path), fs::path("real/moxtrel.cfg"));
    EXPECT_EQ(get(real / "moxtrel.cfg"), "[path]\ntextures=C:\\tex\n\n" + kSettingsLf);
    EXPECT_EQ(fs::directory_iterator(real)->path().filename(), "moxtrel.cfg");
    EXPECT_EQ(std::distance(fs::directory_iterator(real), fs::directory_iterator()), 1);
}

TEST_F(SettingsFile, DanglingSymbolicLinkCreatesItsTarget) {
    fs::create_symlink("target.cfg", m_path);
    std::string error;
    ASSERT_TRUE(WriteRenderOptions(m_path, kWritten, error)) << error;
    EXPECT_TRUE(fs::is_symlink(m_path));
    EXPECT_EQ(get(m_dir / "target.cfg"), kSettingsLf);
}

TEST_F(SettingsFile, ReadOnlyFolderReportedAndOldFileKept) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop root; FileTooLarge covers the failure path";
    }
    put(m_path, kSample);
    chmod(m_dir.c_str(), 0555);
    std::string error;
    EXPECT_FALSE(WriteRenderOptions(m_path, kWritten, error));
    EXPECT_EQ(error, "Unable to write to " + m_path + ": Permission denied");
    EXPECT_EQ(get(m_path), kSample);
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
    tight.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    std::string error;
    const bool written = WriteRenderOptions(m_path, kWritten, error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(error, "Unable to write to " + m_path + ": File too large");
    EXPECT_EQ(get(m_path), before);
    EXPECT_EQ(entries(), std::vector<std::string>{"config.cfg"});
}

TEST_F(SettingsFile, MissingFolderReported) {
    const std::string path = (m_dir / "gone" / "config.cfg").string();
    std::string error;
    EXPECT_FALSE(WriteRenderOptions(path, kWritten, error));
    EXPECT_EQ(error, "Unable to write to " + path + ": No such file or directory");
    EXPECT_TRUE(entries().empty());
}

TEST_F(SettingsFile, FileWithoutReadPermissionIsNotReplaced) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop root";
    }
    put(m_path, kSample);
    chmod(m_path.c_str(), 0200);
    std::string error;
    EXPECT_FALSE(WriteRenderOptions(m_path, kWritten, error));
    EXPECT_EQ(error, "Unable to write to " + m_path + ": Permission denied");
    chmod(m_path.c_str(), 0600);
    EXPECT_EQ(get(m_path), kSample);
    EXPECT_EQ(entries(), std::vector<std::string>{"config.cfg"});
}

TEST_F(SettingsFile, UnreadableOldFileIsNotReplaced) {
    fs::create_directory(m_path);
    put(fs::path(m_path) / "inside", "x");
    std::string error;
    EXPECT_FALSE(WriteRenderOptions(m_path, kWritten, error));
    EXPECT_EQ(error, "Unable to write to " + m_path + ": Is a directory");
    EXPECT_EQ(get(fs::path(m_path) / "inside"), "x");
    EXPECT_EQ(entries(), std::vector<std::string>{"config.cfg"});
}

} // namespace
