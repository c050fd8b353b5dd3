// Whole folders at once: which files a walk finds, results in the order of the paths whatever
// order the workers finish in, and --info's JSON Lines, summary and exit status over a tree.
#include "cli/batch.h"
#include "cli/options.h"
#include "tests/support/dds_writer.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/temp_dir.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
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

TEST(Batch, ResultsComeInPathOrderWhateverOrderTheWorkersFinishIn) {
    constexpr std::size_t kCount = 40;
    std::vector<int> done(kCount, 0);
    std::vector<std::size_t> emitted;
    runInOrder(
        kCount, 4,
        [&](std::size_t i) {
            // Early items take longest, so later ones finish first.
            std::this_thread::sleep_for(std::chrono::microseconds((kCount - i) * 200));
            done[i] = 1;
        },
        [&](std::size_t i) {
            EXPECT_EQ(done[i], 1) << "emitted before its work finished";
            emitted.push_back(i);
        });
    std::vector<std::size_t> expected(kCount);
    for (std::size_t i = 0; i < kCount; ++i)
        expected[i] = i;
    EXPECT_EQ(emitted, expected);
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

} // namespace
