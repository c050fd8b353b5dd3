// Whole trees through the real executable: no picture overwrites another, what cannot be read is
// told with the reason of the step that failed (as a user whom permission bits deny), a batch
// over nothing, and --render's summary against --info's. Skipped when the viewer was not built.
#include "tests/support/dds_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/level_writer.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Outcome = ProcessOutcome;

Outcome runViewer(const std::vector<std::string>& arguments) {
    return runWithoutDisplay(builtViewer(), arguments);
}

void writeModel(const TempDir& dir, const std::string& name, const std::string& texture = "t") {
    OgfFileSpec layout;
    layout.Meshes = {makeTriangleMesh(kOgfFormat64, texture)};
    fs::create_directories(fs::path(dir.file(name)).parent_path());
    ASSERT_TRUE(writeBytes(dir.file(name), buildOgf(layout)));
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

bool isSummaryLine(const std::string& line) {
    return line.find(" files read, ") != std::string::npos ||
           line.rfind("moxtrel: missing texture ", 0) == 0 ||
           line.rfind("moxtrel: the missing textures are in none of the folders searched", 0) == 0;
}

class BatchFiles : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(builtViewer()))
            GTEST_SKIP() << "the viewer is not built at " << builtViewer()
                         << " (a build with MOXTREL_BUILD_APP=OFF)";
    }
    TempDir m_dir;
};

// Two models that would be drawn to one picture stop the batch before anything is drawn, with
// both named; models whose pictures differ are drawn as before.
TEST_F(BatchFiles, CollidingInputsAreRefusedBeforeAnythingIsDrawn) {
    writeModel(m_dir, "c1/x.ogf");
    writeModel(m_dir, "c2/x.ogf");
    writeModel(m_dir, "c3/a/x.ogf");
    writeModel(m_dir, "c4/a/x.ogf");
    writeModel(m_dir, "c5/y.ogf");
    writeModel(m_dir, "c5/y.OGF");
    const struct {
        const char* What;
        std::vector<std::string> Inputs;
        const char* First;
        const char* Second;
        const char* Picture;
    } cases[] = {
        {"two files of one name", {"c1/x.ogf", "c2/x.ogf"}, "c1/x.ogf", "c2/x.ogf", "x.png"},
        {"two trees that both hold a/x.ogf", {"c3", "c4"}, "c3/a/x.ogf", "c4/a/x.ogf", "a/x.png"},
        {"a file and a tree", {"c1/x.ogf", "c4/a"}, "c1/x.ogf", "c4/a/x.ogf", "x.png"},
        {"one tree, names that differ in the extension's case",
         {"c5"},
         "c5/y.OGF",
         "c5/y.ogf",
         "y.png"},
        {"one file given twice", {"c1/x.ogf", "c1/x.ogf"}, "c1/x.ogf", "c1/x.ogf", "x.png"},
    };
    const std::string out = m_dir.file("out");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> arguments{"--render", "-o", out, "--size", "8x8"};
        for (const std::string& input : c.Inputs)
            arguments.push_back(m_dir.file(input));
        const Outcome run = runViewer(arguments);
        EXPECT_EQ(run.Status, 64) << run.Err;
        EXPECT_EQ(run.Err, "moxtrel: " + m_dir.file(c.First) + " and " + m_dir.file(c.Second) +
                               " would both be drawn to " + out + "/" + c.Picture +
                               "; nothing is drawn: give them in separate runs with different "
                               "output folders\n");
        EXPECT_FALSE(fs::exists(out)) << "something was drawn";
    }

    const Outcome apart = runViewer(
        {"--render", m_dir.file("c1/x.ogf"), m_dir.file("c3"), "-o", out, "--size", "8x8"});
    EXPECT_EQ(apart.Status, 0) << apart.Err;
    EXPECT_TRUE(fs::exists(out + "/x.png"));
    EXPECT_TRUE(fs::exists(out + "/a/x.png"));
}

TEST_F(BatchFiles, RenderOverFoldersWithoutAModelExits66AndMakesNoFolder) {
    fs::create_directories(m_dir.file("empty/deeper"));
    const Outcome run =
        runViewer({"--render", m_dir.file("empty"), "-o", m_dir.file("out"), "--jobs", "1"});
    EXPECT_EQ(run.Status, 66);
    EXPECT_EQ(run.Err, "moxtrel: " + m_dir.file("empty") + ": no .ogf model in this folder\n");
    EXPECT_FALSE(fs::exists(m_dir.file("out")));
}

// --render's summary counts what its warnings say, exactly as --info's does, and every other
// line of the batch names the model it comes from.
TEST_F(BatchFiles, RenderSummaryCountsMissingTexturesAsInfoDoes) {
    writeModel(m_dir, "tree/m1.ogf", "lost");
    writeModel(m_dir, "tree/m2.ogf", "lost");
    writeModel(m_dir, "tree/sub/m3.ogf", "found");
    m_dir.write("tree/junk.ogf", "no model");
    fs::create_directories(m_dir.file("tex"));
    ASSERT_TRUE(writeBytes(m_dir.file("tex/found.dds"), makeDds(DdsImage{})));
    const std::string tree = m_dir.file("tree");
    const std::string textures = m_dir.file("tex");
    const Outcome info = runViewer({"--info", tree, "--textures", textures});
    const Outcome render = runViewer(
        {"--render", tree, "-o", m_dir.file("out"), "--size", "8x8", "--textures", textures});
    EXPECT_EQ(info.Status, 65) << info.Err;
    EXPECT_EQ(render.Status, 65) << render.Err;

    std::vector<std::string> infoSummary;
    for (const std::string& line : lines(info.Err))
        if (isSummaryLine(line))
            infoSummary.push_back(line);
    EXPECT_EQ(infoSummary,
              (std::vector<std::string>{
                  "moxtrel: 4 files read, 1 with no mesh, 1 failed, 1 textures missing",
                  "moxtrel: missing texture lost: asked for by 2 models",
                  infoSummary.back()}));
    // Once, after the missing textures: the folders searched, the one given first.
    EXPECT_EQ(infoSummary.back().rfind("moxtrel: the missing textures are in none of the folders "
                                       "searched (its game tree's textures folder, " +
                                           textures + ",",
                                       0),
              0u)
        << infoSummary.back();
    EXPECT_NE(infoSummary.back().find("the base game's textures are given with --textures DIR"),
              std::string::npos);
    std::vector<std::string> renderSummary;
    int warnings = 0;
    for (const std::string& line : lines(render.Err)) {
        if (isSummaryLine(line)) {
            renderSummary.push_back(line);
            continue;
        }
        ++warnings;
        bool named = false;
        for (const char* model : {"m1.ogf", "m2.ogf", "sub/m3.ogf", "junk.ogf"})
            named = named || line.rfind("moxtrel: " + tree + "/" + model + ": ", 0) == 0;
        EXPECT_TRUE(named) << line;
    }
    EXPECT_EQ(renderSummary, infoSummary) << render.Err;
    EXPECT_GE(warnings, 3) << "the two textures not found and the file with no model";
}

// A level as real ones often come, its `level` file and lightmaps without level.geom, is told
// one way everywhere: on its own by --render and --export (65, nothing written), and as an entry
// of each tree walk, counted with no mesh and failed; a folder that is such a level is that
// level, never "no .ogf model in this folder".
TEST_F(BatchFiles, ALevelWithoutItsGeomHasNothingToDrawEverywhere) {
    writeModel(m_dir, "tree/m1.ogf");
    const std::string bare = m_dir.file("tree/levels/l01_escape");
    fs::create_directories(bare);
    ASSERT_TRUE(writeTestLevelFolder(bare, makeCoverageTestLevel()));
    fs::remove(bare + "/level.geom");
    // Models kept beside a level do not make its folder a tree to walk.
    writeModel(m_dir, "tree/levels/l01_escape/meshes/box.ogf");
    const std::string said = ": level.geom is missing: nothing to draw";
    const std::string tree = m_dir.file("tree");

    for (const char* action : {"--render", "--export"}) {
        SCOPED_TRACE(action);
        const std::string extension = action[2] == 'r' ? ".png" : ".glb";
        const std::string out = m_dir.file("one" + extension);
        for (const std::string& named : {bare, bare + "/level"}) {
            const Outcome one = runViewer({action, named, "-o", out});
            EXPECT_EQ(one.Status, 65) << one.Err;
            EXPECT_EQ(one.Err, "moxtrel: " + named + said + "\n");
            EXPECT_FALSE(fs::exists(out));
        }
        const std::string folder = m_dir.file(std::string("out") + action);
        const Outcome walk = runViewer({action, tree, "-o", folder});
        EXPECT_EQ(walk.Status, 65) << walk.Err;
        EXPECT_NE(walk.Err.find("moxtrel: " + bare + "/level" + said + "\n"), std::string::npos)
            << walk.Err;
        EXPECT_NE(walk.Err.find("moxtrel: 2 files read, 1 with no mesh, 1 failed"),
                  std::string::npos)
            << walk.Err;
        EXPECT_EQ(walk.Err.find("no .ogf model"), std::string::npos) << walk.Err;
        EXPECT_TRUE(fs::exists(folder + "/m1" + extension));
        EXPECT_FALSE(fs::exists(folder + "/levels/l01_escape" + extension))
            << "nothing of the level is written";
    }

    const Outcome info = runViewer({"--info", tree});
    EXPECT_EQ(info.Status, 65) << info.Err;
    EXPECT_NE(info.Out.find(bare + "/level: no mesh" + said + "\n"), std::string::npos)
        << info.Out;
    EXPECT_NE(info.Err.find("moxtrel: 2 files read, 1 with no mesh, 1 failed"), std::string::npos)
        << info.Err;
    const Outcome level = runViewer({"--info", bare});
    EXPECT_EQ(level.Status, 65) << level.Err;
    EXPECT_EQ(level.Out.rfind("level: " + bare + "\n", 0), 0u) << level.Out;
    EXPECT_EQ(level.Out.find("meshes/box.ogf"), std::string::npos) << level.Out;
    EXPECT_NE(level.Err.find("moxtrel: " + bare + said + "\n"), std::string::npos) << level.Err;
}

// The user nobody, for cases where permission bits must deny: as root they do not. The prefix
// runs a program as that user: empty when this process is not root (it is denied already); none
// when no way to become nobody can be had.
std::optional<std::vector<std::string>> asUnprivileged(const fs::path& viewer) {
    if (::geteuid() != 0)
        return std::vector<std::string>{};
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return std::nullopt;
    const std::string uid = std::to_string(nobody->pw_uid);
    const std::string gid = std::to_string(nobody->pw_gid);
    const std::vector<std::vector<std::string>> ways = {
        {"/usr/bin/setpriv", "--reuid=" + uid, "--regid=" + gid, "--clear-groups"},
        {"/usr/sbin/runuser", "-u", "nobody", "--"},
        {"/sbin/runuser", "-u", "nobody", "--"},
    };
    for (const std::vector<std::string>& way : ways) {
        if (!fs::exists(way.front()))
            continue;
        std::vector<std::string> arguments(way.begin() + 1, way.end());
        arguments.push_back(viewer.string());
        arguments.push_back("--version");
        // The viewer must be reachable for that user too (a build under a private folder).
        if (runWithoutDisplay(way.front(), arguments).Status == 0)
            return way;
    }
    return std::nullopt;
}

// Folders that cannot be read and an output folder that cannot be made, as a user whom the
// permission bits deny: each is told with its status and the reason of the step that failed,
// and fails the batch.
TEST_F(BatchFiles, WhatPermissionsDenyIsToldWithItsReason) {
    const std::optional<std::vector<std::string>> prefix = asUnprivileged(builtViewer());
    if (!prefix)
        GTEST_SKIP() << "running as root, and no way to run the viewer as nobody";
    const std::string root = m_dir.path().string();
    fs::permissions(root, fs::perms::all); // the temporary folder is the creator's alone
    writeModel(m_dir, "tree/ok.ogf");
    writeModel(m_dir, "tree/locked/x.ogf");
    writeModel(m_dir, "tree/listed/x.ogf");
    writeModel(m_dir, "draw/sub/m.ogf");
    writeModel(m_dir, "closed/a.ogf");
    writeModel(m_dir, "closed/secret.ogf");
    fs::permissions(m_dir.file("closed/secret.ogf"), fs::perms::none);
    fs::create_directories(m_dir.file("out"));
    fs::permissions(m_dir.file("out"), fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
    fs::permissions(m_dir.file("tree/locked"), fs::perms::none);
    // Listed but not searched: names can be read, nothing behind them.
    fs::permissions(m_dir.file("tree/listed"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string denied = "cannot read the folder: Permission denied";
    const std::string secret = root + "/closed/secret.ogf";
    const struct {
        const char* What;
        std::vector<std::string> Arguments;
        std::vector<std::string> Has; // pieces of standard output or error, in order
        int Status;
    } cases[] = {
        {"unreadable folders in a tree",
         {"--info", root + "/tree"},
         {root + "/tree/listed: unreadable: " + denied,
          root + "/tree/locked: unreadable: " + denied, root + "/tree/ok.ogf: ok"},
         65},
        {"an unreadable folder given",
         {"--info", root + "/tree/locked"},
         {root + "/tree/locked: unreadable: " + denied},
         65},
        // The reason travels with the model: on its line, in its JSON, on standard error after
        // the model's name.
        {"an unreadable model",
         {"--info", root + "/closed"},
         {root + "/closed/a.ogf: ok", secret + ": unreadable: cannot open it: Permission denied",
          "moxtrel: " + secret + ": cannot open it: Permission denied\n"},
         65},
        {"an unreadable model, as JSON",
         {"--info", root + "/closed", "--json"},
         {"{\"file\": \"" + secret + "\", \"kind\": \"model\", \"status\": \"unreadable\"",
          "\"warnings\": [\"cannot open it: Permission denied\"]}"},
         65},
        // A model that cannot be opened is named first in a --render and an --export batch
        // alike.
        {"an unreadable model in a --render batch",
         {"--render", root + "/closed", "-o", root + "/pictures", "--size", "8x8"},
         {"moxtrel: " + secret + ": cannot open it: Permission denied\n"},
         65},
        {"an unreadable model in an --export batch",
         {"--export", root + "/closed", "-o", root + "/exports"},
         {"moxtrel: " + secret + ": cannot open it: Permission denied\n"},
         65},
        {"an output folder that cannot be made",
         {"--render", root + "/draw", "-o", root + "/out", "--size", "8x8"},
         {"moxtrel: " + root + "/draw/sub/m.ogf: cannot make the folder " + root +
          "/out/sub: Permission denied"},
         73},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> arguments(prefix->begin(), prefix->end());
        const fs::path program = arguments.empty() ? builtViewer() : fs::path(arguments.front());
        if (!arguments.empty()) {
            arguments.erase(arguments.begin());
            arguments.push_back(builtViewer().string());
        }
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        const Outcome run = runWithoutDisplay(program, arguments);
        EXPECT_EQ(run.Status, c.Status) << run.Out << run.Err;
        const std::string both = run.Out + run.Err;
        std::size_t at = 0;
        for (const std::string& piece : c.Has) {
            at = both.find(piece, at);
            EXPECT_NE(at, std::string::npos) << piece << "\nin:\n" << both;
            if (at == std::string::npos)
                break;
        }
        EXPECT_EQ(both.find("No such file"), std::string::npos) << both;
    }
    // Let the temporary folder be removed.
    fs::permissions(m_dir.file("tree/locked"), fs::perms::owner_all);
    fs::permissions(m_dir.file("tree/listed"), fs::perms::owner_all);
    fs::permissions(m_dir.file("closed/secret.ogf"), fs::perms::owner_all);
}

// A picture whose folder takes no new (temporary) file but which may itself be written is
// written in place, by one --render and by a batch, as a user whom the permission bits bind:
// whole, byte for byte what a folder that takes new files gets, the longer old bytes gone, and
// nothing left beside it.
TEST_F(BatchFiles, APictureWhoseFolderTakesNoNewFileIsWrittenInPlace) {
    const std::optional<std::vector<std::string>> prefix = asUnprivileged(builtViewer());
    if (!prefix)
        GTEST_SKIP() << "running as root, and no way to run the viewer as nobody";
    const std::string root = m_dir.path().string();
    fs::permissions(root, fs::perms::all); // the temporary folder is the creator's alone
    writeModel(m_dir, "draw/m.ogf");
    fs::create_directories(m_dir.file("free"));
    fs::permissions(m_dir.file("free"), fs::perms::all);
    fs::create_directories(m_dir.file("locked"));
    const std::string stale(100000, 'x'); // longer than the picture
    for (const char* name : {"one.png", "m.png"}) {
        ASSERT_TRUE(writeBytes(m_dir.file(std::string("locked/") + name),
                               std::vector<std::uint8_t>(stale.begin(), stale.end())));
        fs::permissions(m_dir.file(std::string("locked/") + name),
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::group_write | fs::perms::others_read |
                            fs::perms::others_write);
    }
    // Searched and read by anyone, written by no one but root (whom the prefix leaves).
    fs::permissions(m_dir.file("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                              fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
    const auto runBound = [&](std::vector<std::string> arguments) {
        std::vector<std::string> line(prefix->begin(), prefix->end());
        const fs::path program = line.empty() ? builtViewer() : fs::path(line.front());
        if (!line.empty()) {
            line.erase(line.begin());
            line.push_back(builtViewer().string());
        }
        line.insert(line.end(), arguments.begin(), arguments.end());
        return runWithoutDisplay(program, line);
    };
    const std::string model = root + "/draw/m.ogf";
    const Outcome expected = runBound({"--render", model, "-o", root + "/free/m.png", "--fit"});
    ASSERT_EQ(expected.Status, 0) << expected.Err;
    const std::vector<std::uint8_t> picture = readBytes(m_dir.file("free/m.png"));
    ASSERT_GT(picture.size(), 0u);

    const struct {
        const char* What;
        std::vector<std::string> Arguments;
        std::string Written;
    } cases[] = {
        {"one picture", {"--render", model, "-o", root + "/locked/one.png", "--fit"}, "one.png"},
        {"a batch", {"--render", root + "/draw", "-o", root + "/locked", "--fit"}, "m.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const Outcome run = runBound(c.Arguments);
        EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
        EXPECT_TRUE(readBytes(m_dir.file("locked/" + c.Written)) == picture);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir.file("locked")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"m.png", "one.png"}));
    // Let the temporary folder be removed.
    fs::permissions(m_dir.file("locked"), fs::perms::owner_all);
}

} // namespace
