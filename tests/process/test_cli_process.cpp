// The real executable, run as a user runs it: exit statuses, what goes to which stream, and
// --info with no display at all. Skipped when the viewer was not built (a build without the app).
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Outcome = ProcessOutcome;

const std::string kSample = std::string(MOXTREL_SOURCE_DIR) + "/samples/sample.ogf";

Outcome runViewer(const std::vector<std::string>& arguments, const std::string& stdoutPath = "") {
    return runWithoutDisplay(builtViewer(), arguments, {}, stdoutPath);
}

class Executable : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(builtViewer()))
            GTEST_SKIP() << "the viewer is not built at " << builtViewer()
                         << " (a build with MOXTREL_BUILD_APP=OFF)";
    }
};

bool oneLine(const std::string& text) {
    return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST_F(Executable, HelpAndVersionGoToStandardOutput) {
    const Outcome help = runViewer({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(help.Out.rfind("Usage: moxtrel", 0), 0u) << help.Out;
    EXPECT_EQ(help.Err, "");
    const Outcome version = runViewer({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out.rfind("moxtrel ", 0), 0u);
    EXPECT_TRUE(oneLine(version.Out)) << version.Out;
    EXPECT_EQ(version.Err, "");
}

TEST_F(Executable, ADisplayThatCannotBeOpenedIsOneLineAndStatus1) {
    const Outcome run = runWithoutDisplay(builtViewer(), {}, {"DISPLAY=:1234"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(oneLine(run.Err)) << run.Err;
    EXPECT_NE(run.Err.find(":1234"), std::string::npos) << run.Err;
    const Outcome none = runViewer({});
    EXPECT_EQ(none.Status, 1);
    EXPECT_TRUE(oneLine(none.Err)) << none.Err;
}

TEST_F(Executable, UsageErrorsExit64WithOneLine) {
    for (const std::vector<std::string>& line : std::vector<std::vector<std::string>>{
             {"--bogus"},
             {"a.ogf", "b.ogf"},
             {"--render", kSample, "-o"},
             {"--render", kSample},
             {kSample, "-o", "x.png"},
             {"--render", kSample, "-o", "x.png", "--size", "0x1"}}) {
        SCOPED_TRACE(line.front());
        const Outcome run = runViewer(line);
        EXPECT_EQ(run.Status, 64);
        EXPECT_EQ(run.Out, "");
        EXPECT_TRUE(oneLine(run.Err)) << run.Err;
        EXPECT_EQ(run.Err.rfind("moxtrel: ", 0), 0u) << run.Err;
    }
}

TEST_F(Executable, InfoNeedsNoDisplay) {
    const Outcome run = runViewer(
        {"--info", kSample, "--textures", std::string(MOXTREL_SOURCE_DIR) + "/samples/textures"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("meshes: 2"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("crate.dds (found)"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Err, "");
    const Outcome json = runViewer({kSample, "--json", "--info"});
    EXPECT_EQ(json.Status, 0) << json.Err;
    EXPECT_EQ(json.Out.rfind("{\"file\": ", 0), 0u) << json.Out;
}

// What each kind of model file ends with, and what --info --json says of its texture.
TEST_F(Executable, ExitStatusesAndTextureStatusesByFile) {
    TempDir dir;
    const std::string textures = std::string(MOXTREL_SOURCE_DIR) + "/samples/textures";
    const std::string junk = dir.write("junk.ogf", "not a model");
    std::filesystem::create_directories(dir.path() / "tex" / "sample");
    // The sample's two textures: one missing, one that is no image.
    dir.write("tex/sample/ground.dds", std::string(300, 'x'));
    const std::string brokenTextures = dir.file("tex");
    const struct {
        const char* What;
        std::vector<std::string> Line;
        int Status;
        const char* TextureStatuses; // of --info --json, in mesh order; null: not --info
    } cases[] = {
        {"model with its textures",
         {"--info", "--json", kSample, "--textures", textures},
         0,
         "loaded loaded"},
        // The crate's texture, missing there, is found in the folder the settings file beside
        // the executable names (the build's starter file: samples/textures), searched after.
        {"textures missing and undecodable",
         {"--info", "--json", kSample, "--textures", brokenTextures},
         0,
         "loaded undecodable"},
        {"not a model", {"--info", "--json", junk}, 65, ""},
        {"missing file", {"--info", dir.file("none.ogf")}, 66, nullptr},
        {"bad command line", {"--info"}, 64, nullptr},
        {"render of a model", {"--render", kSample, "-o", dir.file("a.png")}, 0, nullptr},
        {"render of no model", {"--render", junk, "-o", dir.file("b.png")}, 65, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const Outcome run = runViewer(c.Line);
        EXPECT_EQ(run.Status, c.Status) << run.Err;
        if (!c.TextureStatuses)
            continue;
        std::string statuses;
        for (std::size_t at = run.Out.find("\"texture_status\": \""); at != std::string::npos;
             at = run.Out.find("\"texture_status\": \"", at + 1)) {
            const std::size_t start = at + 19;
            statuses += (statuses.empty() ? "" : " ") +
                        run.Out.substr(start, run.Out.find('"', start) - start);
        }
        EXPECT_EQ(statuses, c.TextureStatuses) << run.Out;
    }
    // A render of a file that is no model still writes its image: the axes alone.
    EXPECT_TRUE(std::filesystem::exists(dir.file("b.png")));
}

// A tree drawn at once: one image per model, in the same folders, and a failure that does not
// stop the others.
TEST_F(Executable, RenderOfATreeMirrorsItsFolders) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "in" / "sub");
    std::filesystem::copy_file(kSample, dir.path() / "in" / "sub" / "Sample.OGF");
    dir.write("in/broken.ogf", "no model");
    const Outcome run =
        runViewer({"--render", dir.file("in"), "-o", dir.file("out"), "--size", "32x32"});
    EXPECT_EQ(run.Status, 65) << run.Err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "sub" / "Sample.png"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "broken.png")) << "the axes alone";
    EXPECT_NE(run.Err.find("2 files read, 1 with no mesh"), std::string::npos) << run.Err;
}

TEST_F(Executable, MissingModelExits66) {
    TempDir dir;
    for (const std::vector<std::string>& line : std::vector<std::vector<std::string>>{
             {"--info", dir.file("missing.ogf")},
             {"--render", dir.file("missing.ogf"), "-o", dir.file("x.png")}}) {
        SCOPED_TRACE(line.front());
        const Outcome run = runViewer(line);
        EXPECT_EQ(run.Status, 66);
        EXPECT_TRUE(oneLine(run.Err)) << run.Err;
        EXPECT_NE(run.Err.find("missing.ogf"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));
    }
}

// Output that cannot be written is no success.
TEST_F(Executable, FullStandardOutputFails) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    for (const std::vector<std::string>& line :
         std::vector<std::vector<std::string>>{{"--help"}, {"--version"}, {"--info", kSample}}) {
        SCOPED_TRACE(line.front());
        const Outcome run = runViewer(line, "/dev/full");
        EXPECT_EQ(run.Status, 74);
        EXPECT_EQ(run.Err, "moxtrel: cannot write to standard output\n");
    }
}

// The window still says, in one line, that it has no display, with or without a file.
TEST_F(Executable, WindowWithoutDisplayKeepsItsMessage) {
    for (const std::vector<std::string>& line :
         std::vector<std::vector<std::string>>{{}, {kSample}}) {
        const Outcome run = runViewer(line);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, "moxtrel: no display to open the window on (DISPLAY is not set)\n");
    }
}

// A level whose visual list needs more memory than the process may have (a million visuals of
// zeros, beside the real level's level.geom) is refused alone with the reason: on its own, and in
// a folder walked beside a level that reads.
TEST_F(Executable, ALevelThatNeedsMoreMemoryThanThereIsIsRefusedAlone) {
    TempDir dir;
    const std::string real = std::string(MOXTREL_SOURCE_DIR) + "/tests/data/realdata/level";
    std::vector<std::uint8_t> bytes;
    const auto u32 = [&](std::uint32_t value) {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    };
    u32(1), u32(4), u32(14); // the header: version 14
    u32(2), u32(4), u32(0);  // no shaders
    // Each visual a chunk with a body the size of a header, of zeros: a list whose bytes back its
    // count, so that it is refused for the memory it needs, not for its size.
    const std::uint32_t visuals = 1000000;
    const std::uint32_t body = 44;
    u32(3), u32((8 + body) * visuals);
    for (std::uint32_t i = 0; i < visuals; ++i) {
        u32(i), u32(body);
        bytes.insert(bytes.end(), body, 0);
    }
    ASSERT_TRUE(writeBytes(dir.file("tree/big/level"), bytes));
    std::filesystem::create_directories(dir.file("tree/real"));
    for (const char* name : {"level", "level.geom"})
        std::filesystem::copy_file(real + "/" + name, dir.file(std::string("tree/real/") + name));
    std::filesystem::copy_file(real + "/level.geom", dir.file("tree/big/level.geom"));
    const std::string big = dir.file("tree/big/level.geom");
    const auto limited = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"-c", "ulimit -v 200000 && exec \"$0\" \"$@\"",
                                             builtViewer().string()});
        return runWithoutDisplay("/bin/sh", arguments);
    };

    const Outcome alone = limited({"--info", big});
    EXPECT_EQ(alone.Status, 66) << alone.Err;
    EXPECT_NE(alone.Err.find("moxtrel: " + big + ": not enough memory to read it\n"),
              std::string::npos)
        << alone.Err;

    const Outcome walked = limited({"--info", dir.file("tree"), "--jobs", "1"});
    EXPECT_EQ(walked.Status, 65) << walked.Err;
    EXPECT_NE(walked.Out.find(big + ": unreadable: not enough memory to read it\n"),
              std::string::npos)
        << walked.Out;
    EXPECT_NE(walked.Out.find(dir.file("tree/real/level.geom") + ": ok, level"), std::string::npos)
        << walked.Out;
    EXPECT_NE(walked.Err.find("moxtrel: 2 files read, 0 with no mesh, 1 failed"), std::string::npos)
        << walked.Err;
}

} // namespace
