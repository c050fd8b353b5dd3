// Whole folders at once: which files a walk finds, what it cannot read, results in the order of
// the paths whatever order the workers finish in, and --info's JSON Lines, summary and exit
// status over a tree.
#include "cli/batch.h"
#include "cli/options.h"
#include "tests/support/dds_writer.h"
#include "tests/support/level_writer.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/temp_dir.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

void writeModel(const TempDir& dir, const std::string& name, const std::string& texture) {
    OgfFileSpec layout;
    layout.Meshes = {makeTriangleMesh(kOgfFormat64, texture)};
    fs::create_directories(fs::path(dir.file(name)).parent_path());
    ASSERT_TRUE(writeBytes(dir.file(name), buildOgf(layout)));
}

TEST(Batch, WalkFindsModelsInAnyLetterCaseSortedUnderEachArgument) {
    TempDir dir;
    writeModel(dir, "tree/b.ogf", "t");
    writeModel(dir, "tree/A/z.OGF", "t");
    writeModel(dir, "tree/A/y.Ogf", "t");
    dir.write("tree/notes.txt", "x");
    dir.write("tree/A/model.ogf.bak", "x");
    fs::create_directory_symlink(dir.file("tree"), dir.file("tree/loop"));
    writeModel(dir, "single.bin", "t");

    const std::vector<BatchFile> files =
        collectModelFiles({dir.file("single.bin"), dir.file("tree"), dir.file("gone.ogf")});
    std::vector<std::string> relative;
    for (const BatchFile& file : files)
        relative.push_back(file.Relative);
    // A file given by name is taken whatever its name; links to folders are not walked into.
    EXPECT_EQ(relative,
              (std::vector<std::string>{"single.bin", "A/y.Ogf", "A/z.OGF", "b.ogf", "gone.ogf"}));
    EXPECT_EQ(files[1].Path, dir.file("tree") + "/A/y.Ogf");
}

TEST(Batch, InfoOverATreeGivesOneObjectPerLineAndASummary) {
    TempDir dir;
    fs::create_directories(dir.file("tex"));
    ASSERT_TRUE(writeBytes(dir.file("tex/shared.dds"), makeDds(DdsImage{})));
    writeModel(dir, "tree/1.ogf", "shared");
    writeModel(dir, "tree/2.ogf", "lost");
    writeModel(dir, "tree/3.ogf", "lost");
    dir.write("tree/4.ogf", "not a model");

    CliOptions options;
    options.Action = CliAction::Info;
    options.Json = true;
    options.ModelFiles = {dir.file("tree")};
    options.HaveTextureFolder = true;
    options.TextureFolder = dir.file("tex");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runInfoBatch(options, "", out, err), kExitDataError) << "one file is no model";

    std::istringstream lines(out.str());
    std::vector<std::string> statuses;
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        ASSERT_FALSE(object.isEmpty()) << "not one JSON object: " << line;
        statuses.push_back(object["status"].toString().toStdString());
        names.push_back(fs::path(object["file"].toString().toStdString()).filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"1.ogf", "2.ogf", "3.ogf", "4.ogf"}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"ok", "ok", "ok", "not a model"}));
    EXPECT_NE(err.str().find("4 files read, 1 with no mesh"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("missing texture lost: asked for by 2 models"), std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("missing texture shared"), std::string::npos) << err.str();

    options.ModelFiles = {dir.file("tree/1.ogf"), dir.file("tree/2.ogf")};
    options.Json = false;
    std::ostringstream text;
    EXPECT_EQ(runInfoBatch(options, "", text, err), 0) << "every file gave its meshes";
    EXPECT_NE(text.str().find("1.ogf: ok, 1 mesh, 3 vertices, 1 triangles\n"), std::string::npos)
        << text.str();
}

// A game tree without a usable shaders.xr is said once in the summary, with the count of its
// models, not once per model; each tree once. The JSON of each model still carries it.
TEST(Batch, AShaderLibraryNotUsedIsSaidOncePerTreeInTheSummary) {
    TempDir dir;
    for (const char* name : {"a/gamedata/meshes/1.ogf", "a/gamedata/meshes/sub/2.ogf",
                             "a/gamedata/meshes/3.ogf", "b/gamedata/meshes/4.ogf"})
        writeModel(dir, name, "t");
    CliOptions options;
    options.Action = CliAction::Info;
    options.ModelFiles = {dir.file("a/gamedata/meshes"), dir.file("b/gamedata/meshes")};
    options.HaveTextureFolder = true;
    options.TextureFolder = dir.file("tex");
    const std::string after = "; the meshes are drawn as their shader names say";
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        options.Json = json;
        std::ostringstream out, err;
        EXPECT_EQ(runInfoBatch(options, "", out, err), 0) << err.str();
        std::vector<std::string> said;
        std::istringstream lines(err.str());
        for (std::string line; std::getline(lines, line);)
            if (line.find("no shaders.xr") != std::string::npos)
                said.push_back(line);
        EXPECT_EQ(said, (std::vector<std::string>{
                            "moxtrel: no shaders.xr in " + dir.file("a/gamedata") + after +
                                " (3 models)",
                            "moxtrel: no shaders.xr in " + dir.file("b/gamedata") + after +
                                " (1 model)"}))
            << err.str();
        if (json)
            EXPECT_NE(out.str().find("no shaders.xr in " + dir.file("b/gamedata")),
                      std::string::npos)
                << out.str();
    }
}

// A level as real ones often come, its `level` file without level.geom, is one entry of a walk,
// opened by that file; a folder holding a file named `level` that is no level's is walked.
TEST(Batch, AWalkFindsALevelWithoutItsGeom) {
    TempDir dir;
    fs::create_directories(dir.path() / "tree" / "levels" / "bare");
    ASSERT_TRUE(writeTestLevelFolder(dir.file("tree/levels/bare"), makeCoverageTestLevel()));
    fs::remove(dir.path() / "tree" / "levels" / "bare" / "level.geom");
    writeModel(dir, "tree/levels/bare/meshes/kept.ogf", "t");
    writeModel(dir, "tree/notes/m.ogf", "t");
    dir.write("tree/notes/level", "notes for the next level");
    std::vector<std::string> emptyFolders;
    const std::vector<BatchFile> files =
        collectModelFiles({dir.file("tree"), dir.file("tree/levels")}, &emptyFolders);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_TRUE(files[0].Level);
    EXPECT_EQ(files[0].Path, dir.file("tree/levels/bare/level"));
    EXPECT_EQ(files[0].Relative, "levels/bare");
    EXPECT_FALSE(files[1].Level);
    EXPECT_EQ(files[1].Relative, "notes/m.ogf");
    EXPECT_TRUE(files[2].Level);
    EXPECT_EQ(files[2].Relative, "bare");
    EXPECT_EQ(emptyFolders, std::vector<std::string>{}) << "a folder holding a level is not empty";
}

// Lines of text that do not begin with "moxtrel: " followed by one of names and ": ".
std::vector<std::string> linesNamingNone(const std::string& text,
                                         const std::vector<std::string>& names) {
    std::vector<std::string> unnamed;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        bool named = false;
        for (const std::string& name : names)
            named = named || line.rfind("moxtrel: " + name + ": ", 0) == 0;
        if (!named)
            unnamed.push_back(line);
    }
    return unnamed;
}

// Entries named like models that are no regular file each get a line with their status and
// reason, and fail the batch; a named pipe is never opened (the batch would hang on it).
TEST(Batch, EntriesThatAreNoRegularFileAreToldAndFail) {
    TempDir dir;
    writeModel(dir, "tree/sub/ok.ogf", "t");
    fs::create_directories(dir.file("tree/folder"));
    ASSERT_EQ(::mkfifo(dir.file("tree/pipe.ogf").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.file("tree/pipe-not-a-model").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.file("tree/zero.ogf"));
    fs::create_symlink("nowhere.ogf", dir.file("tree/dangling.ogf"));
    fs::create_symlink("loop.ogf", dir.file("tree/loop.ogf"));
    fs::create_directory_symlink("folder", dir.file("tree/folder-link.ogf"));
    fs::create_symlink("sub/ok.ogf", dir.file("tree/link.ogf")); // a link to a model is read

    const struct {
        const char* Name;
        const char* Status;
        const char* Reason;
    } cases[] = {
        {"dangling.ogf", "unreadable", "a link that cannot be followed: No such file"},
        {"folder-link.ogf", "not a regular file", "a link to a folder"},
        {"link.ogf", "ok", nullptr},
        {"loop.ogf", "unreadable", "a link that cannot be followed: Too many levels"},
        {"pipe.ogf", "not a regular file", "a named pipe"},
        {"sub/ok.ogf", "ok", nullptr},
        {"zero.ogf", "not a regular file", "a link to a character device"},
    };
    CliOptions options;
    options.Action = CliAction::Info;
    options.Json = true;
    options.ModelFiles = {dir.file("tree")};
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runInfoBatch(options, "", out, err), kExitDataError);

    std::istringstream lines(out.str());
    std::vector<std::string> names;
    std::size_t at = 0;
    for (std::string line; std::getline(lines, line); ++at) {
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        const std::string file = object["file"].toString().toStdString();
        names.push_back(file);
        ASSERT_LT(at, std::size(cases)) << line;
        const auto& c = cases[at];
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(file, dir.file("tree") + "/" + c.Name);
        EXPECT_EQ(object["status"].toString().toStdString(), c.Status);
        if (c.Reason) {
            const std::string warning = object["warnings"][0].toString().toStdString();
            EXPECT_EQ(warning.rfind(c.Reason, 0), 0u) << warning;
            EXPECT_NE(err.str().find(file + ": " + c.Status + ": " + c.Reason), std::string::npos)
                << err.str();
        }
    }
    EXPECT_EQ(at, std::size(cases));
    EXPECT_NE(err.str().find("7 files read, 0 with no mesh, 5 failed"), std::string::npos)
        << err.str();
    EXPECT_EQ(linesNamingNone(err.str(), names),
              (std::vector<std::string>{"moxtrel: 7 files read, 0 with no mesh, 5 failed, 0 "
                                        "textures missing"}));

    // Given by name, a pipe is told the same way, in the text report too.
    options.Json = false;
    options.ModelFiles = {dir.file("tree/pipe.ogf"), dir.file("tree/sub/ok.ogf")};
    std::ostringstream text;
    EXPECT_EQ(runInfoBatch(options, "", text, err), kExitDataError);
    EXPECT_EQ(
        text.str().rfind(dir.file("tree/pipe.ogf") + ": not a regular file: a named pipe\n", 0), 0u)
        << text.str();
}

// A batch over folders that hold no model says so for each and exits 66; a folder without a
// model beside one with models is told, and does not fail the batch.
TEST(Batch, FoldersWithoutAModelAreTold) {
    TempDir dir;
    fs::create_directories(dir.file("empty/deeper"));
    fs::create_directories(dir.file("notes"));
    dir.write("notes/readme.txt", "x");
    writeModel(dir, "models/a.ogf", "t");

    CliOptions options;
    options.Action = CliAction::Info;
    options.ModelFiles = {dir.file("empty"), dir.file("notes")};
    for (const bool json : {false, true}) {
        options.Json = json;
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(runInfoBatch(options, "", out, err), kExitNoInput);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "moxtrel: " + dir.file("empty") +
                                 ": no .ogf model in this folder\nmoxtrel: " + dir.file("notes") +
                                 ": no .ogf model in this folder\n");
    }

    options.ModelFiles = {dir.file("empty"), dir.file("models")};
    options.Json = false;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runInfoBatch(options, "", out, err), 0);
    EXPECT_NE(err.str().find(dir.file("empty") + ": no .ogf model in this folder\n"),
              std::string::npos)
        << err.str();
    EXPECT_NE(out.str().find("a.ogf: ok"), std::string::npos) << out.str();
}

} // namespace

// Whatever one file of a batch throws is caught and becomes its reason: the batch goes on.
TEST(CliBatch, WhatAFileThrowsBecomesItsReason) {
    struct Case {
        std::function<void()> Work;
        bool Ran;
        std::string Reason;
    };
    const Case cases[] = {
        {[] {}, true, ""},
        {[] { throw std::runtime_error("invalid UTF-8 byte"); }, false,
         "stopped by an unexpected failure: invalid UTF-8 byte"},
        {[] { throw std::bad_alloc(); }, false, "stopped: it needs more memory than there is"},
        {[] { throw 42; }, false, "stopped by an unexpected failure"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(runCaught(c.Work, reason), c.Ran);
        EXPECT_EQ(reason, c.Reason);
    }
}
