// --info of game levels, as the executable runs it: the real test level's JSON against the
// worked example of the format facts, a level's own game tree, folders walked with a level as one
// entry, and a refused version.
#include "cli/batch.h"
#include "cli/info.h"
#include "cli/options.h"
#include "level/level_data.h"
#include "tests/support/level_writer.h"
#include "tests/support/temp_dir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Wrapping the macro in std::string first lets + join the pieces, since two plain C strings cannot
// be added.
const std::string kRealLevel = std::string(MOXTREL_TEST_DATA_DIR) + "/realdata/level";

// What one run leaves behind: its exit status and the text it wrote to each stream. Status starts
// at -1, so an unfilled result cannot pass for the success value 0.
struct InfoRun {
    int Status = -1;
    std::string Out, Err;
};

// Builds the options by hand, so the tests skip command line parsing, and captures both output
// streams in memory. `files` must hold at least one path, because front() on an empty vector is
// undefined. A non-empty `textures` also sets HaveTextureFolder; leaving it empty keeps both
// texture options at their defaults.
InfoRun info(const std::vector<std::string>& files, bool json, const std::string& textures = {}) {
    CliOptions options;
    options.Action = CliAction::Info;
    options.ModelFiles = files;
    options.ModelFile = files.front();
    options.Json = json;
    if (!textures.empty()) {
        options.HaveTextureFolder = true;
        options.TextureFolder = textures;
    }
    std::ostringstream out, err;
    InfoRun run;
    // isBatch picks the single or the batch path from the options, so a test reaches either one
    // just by what it passes in. The config path is meant not to exist, which keeps settings on
    // the machine from changing the results.
    run.Status = isBatch(options) ? runInfoBatch(options, "/nonexistent/config.cfg", out, err)
                                  : runInfo(options, "/nonexistent/config.cfg", out, err);
    run.Out = out.str();
    run.Err = err.str();
    return run;
}

// Accepts exactly one JSON document: a second object after the first is a parse error, so batch
// output has to be split into lines before it comes here. A failure is recorded with the offending
// text but does not stop the test; the caller then gets an empty object, whose lookups yield
// defaults.
QJsonObject parse(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(text.data(), qsizetype(text.size())), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

TEST(CliLevel, TheRealLevelsJsonAgreesWithTheWorkedExample) {
    const InfoRun run = info({kRealLevel + "/level.geom"}, true);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const QJsonObject j = parse(run.Out);
    // QJsonObject returns its keys sorted, so this list must stay alphabetical. The comparison is
    // exact: a key added to or dropped from the output fails here.
    EXPECT_EQ(j.keys(), (QStringList{"bounds", "drawn_triangles", "file", "index_buffers", "kind",
                                     "shaders", "textures", "version", "vertex_buffers", "visuals",
                                     "warnings"}));
    EXPECT_EQ(j["kind"].toString(), "level");
    EXPECT_EQ(j["version"].toInt(), 14);
    const QJsonArray shaders = j["shaders"].toArray();
    // The sizes are asserted, not just expected, because the lines after them index into the
    // arrays.
    ASSERT_EQ(shaders.size(), 8);
    EXPECT_EQ(shaders[4].toObject()["shader"].toString(), "default");
    EXPECT_EQ(shaders[4].toObject()["textures"].toArray().size(), 3);
    const QJsonArray vbs = j["vertex_buffers"].toArray();
    ASSERT_EQ(vbs.size(), 3);
    const int counts[] = {24, 53, 20};
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(vbs[b].toObject()["vertex_count"].toInt(), counts[b]);
        EXPECT_EQ(vbs[b].toObject()["stride"].toInt(), 32);
    }
    EXPECT_EQ(vbs[0].toObject()["elements"].toArray()[4].toString(), "TEXCOORD0:SHORT4");
    EXPECT_EQ(j["index_buffers"].toArray()[0].toObject()["index_count"].toInt(), 168);
    const QJsonArray visuals = j["visuals"].toArray();
    ASSERT_EQ(visuals.size(), 16);
    // The types in order, from the worked example.
    const char* types[] = {"normal", "normal", "normal", "normal", "tree", "lod", "tree", "lod",
                           "tree", "lod", "tree", "lod", "tree", "lod", "hierarchy", "hierarchy"};
    for (int v = 0; v < 16; ++v) {
        const QJsonObject visual = visuals[v].toObject();
        EXPECT_EQ(visual["index"].toInt(), v);
        // Converting to std::string makes this compare the characters; two char pointers would be
        // compared by address.
        EXPECT_EQ(visual["type"].toString().toStdString(), types[v]) << v;
    }
    const QJsonObject first = visuals[0].toObject();
    EXPECT_EQ(first["shader"].toInt(), 2);
    EXPECT_EQ(first["vertex_buffer"].toInt(), 2);
    EXPECT_EQ(first["vertex_count"].toInt(), 20);
    EXPECT_EQ(first["index_offset"].toInt(), 66);
    EXPECT_EQ(first["index_count"].toInt(), 30);
    EXPECT_TRUE(first["drawn"].toBool());
    // A visual without a vertex buffer must carry an explicit null. A missing key would read as
    // undefined, for which isNull() is false.
    EXPECT_TRUE(visuals[5].toObject()["vertex_buffer"].isNull());
    EXPECT_FALSE(visuals[5].toObject()["drawn"].toBool());
    EXPECT_EQ(j["drawn_triangles"].toInt(), 104);
    EXPECT_EQ(j["bounds"].toObject()["min"].toArray().size(), 3);
    // toArray() also gives an empty array for a missing key; the key list checked above is what
    // proves that "warnings" is present.
    EXPECT_TRUE(j["warnings"].toArray().isEmpty());
}

// The base textures come from the textures folder beside the `levels` folder above the level,
// before any other; lightmap pages from the level's own folder.
TEST(CliLevel, TexturesComeFromTheLevelsOwnTreeFirst) {
    TempDir dir;
    const fs::path root = dir.path() / "GameData";
    fs::create_directories(root / "Levels" / "l01");
    fs::create_directories(root / "Textures" / "crete");
    fs::create_directories(dir.path() / "other" / "crete");
    // The capitals in "Levels" and "Textures" matter: the lookup has to find these folders and
    // report the paths in this same spelling.
    ASSERT_TRUE(writeTestLevelFolder((root / "Levels" / "l01").string(), makeCoverageTestLevel()));
    // The same base texture is placed in the level's tree and in the folder passed as an option,
    // so the reported path reveals which was searched first. The contents are not valid images,
    // yet the run must still return 0. Each temporary stream closes at the end of its statement,
    // so the files are complete before the run.
    for (const fs::path& file : {root / "Textures" / "crete" / "crete_roof1.dds",
                                 dir.path() / "other" / "crete" / "crete_roof1.dds",
                                 root / "Levels" / "l01" / "lmap#1_1.dds"})
        std::ofstream(file) << "not a dds";
    const GameTree tree = findLevelGameTree((root / "Levels" / "l01").string());
    EXPECT_EQ(tree.Root, root.string());
    EXPECT_EQ(tree.Textures, (root / "Textures").string());
    const InfoRun run = info({(root / "Levels" / "l01").string()}, true, dir.file("other"));
    ASSERT_EQ(run.Status, 0) << run.Err;
    const QJsonArray textures = parse(run.Out)["textures"].toArray();
    ASSERT_GE(textures.size(), 2);
    EXPECT_EQ(textures[0].toObject()["texture"].toString(), "crete\\crete_roof1");
    // With the order reversed this would be the copy under "other". The backslash in the texture
    // name has become a folder separator in the path.
    EXPECT_EQ(textures[0].toObject()["texture_path"].toString().toStdString(),
              (root / "Textures" / "crete" / "crete_roof1.dds").string());
    EXPECT_EQ(textures[1].toObject()["texture"].toString(), "lmap#1_1");
    EXPECT_EQ(textures[1].toObject()["texture_path"].toString().toStdString(),
              (root / "Levels" / "l01" / "lmap#1_1.dds").string());
}

TEST(CliLevel, AFolderWalkedCountsALevelAsOneEntry) {
    TempDir dir;
    fs::create_directories(dir.path() / "levels" / "l01");
    fs::create_directories(dir.path() / "levels" / "old");
    ASSERT_TRUE(writeTestLevelFolder(dir.file("levels/l01"), makeCoverageTestLevel()));
    TestLevel old = makeCoverageTestLevel();
    // The single difference from the good level, so a refusal can only come from the version.
    old.Version = 12;
    ASSERT_TRUE(writeTestLevelFolder(dir.file("levels/old"), old));
    // A level as real ones often come: its `level` file and lightmaps, no level.geom.
    fs::create_directories(dir.path() / "levels" / "bare");
    ASSERT_TRUE(writeTestLevelFolder(dir.file("levels/bare"), makeCoverageTestLevel()));
    fs::remove(dir.path() / "levels" / "bare" / "level.geom");
    // The folder given is the parent of "levels", so the walk has to go down two steps to reach
    // each level.
    const InfoRun run = info({dir.path().string()}, true);
    // One good level among the three does not turn the status into success.
    EXPECT_EQ(run.Status, kExitDataError) << run.Err;
    std::istringstream lines(run.Out);
    std::vector<QJsonObject> objects;
    for (std::string line; std::getline(lines, line);)
        objects.push_back(parse(line));
    // Exactly three also shows that the other files inside a level folder add no entries. The
    // order is by path: bare, l01, old.
    ASSERT_EQ(objects.size(), 3u) << run.Out;
    // The bare level is an entry of its own, described, with nothing to draw.
    EXPECT_EQ(objects[0]["file"].toString().toStdString(), dir.file("levels/bare/level"));
    EXPECT_EQ(objects[0]["status"].toString(), "no mesh");
    EXPECT_EQ(objects[0]["error"].toString(), "level.geom is missing: nothing to draw");
    // The same count as the complete level below, so the visuals are described without level.geom.
    EXPECT_EQ(objects[0]["visuals"].toArray().size(), 8);
    EXPECT_EQ(objects[1]["kind"].toString(), "level");
    EXPECT_EQ(objects[1]["status"].toString(), "ok");
    EXPECT_EQ(objects[1]["visuals"].toArray().size(), 8);
    EXPECT_EQ(objects[2]["status"].toString(), "refused");
    EXPECT_NE(objects[2]["error"].toString().indexOf("level version 12"), -1);
    // The counts overlap: two with no mesh and two failed out of three entries means at least one
    // is in both.
    EXPECT_NE(run.Err.find("moxtrel: 3 files read, 2 with no mesh, 2 failed"), std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Err.find("no .ogf model"), std::string::npos) << run.Err;

    // The text lines say the same; the folder given that is such a level is that level.
    const InfoRun text = info({dir.file("levels")}, false);
    EXPECT_NE(text.Out.find(dir.file("levels/bare/level") +
                            ": no mesh: level.geom is missing: nothing to draw\n"),
              std::string::npos)
        << text.Out;
    // Folder and `level` file must both work, and the heading repeats the path as it was given.
    // The description still goes to standard output, while the error stream holds exactly one
    // line.
    for (const std::string& bare : {dir.file("levels/bare"), dir.file("levels/bare/level")}) {
        const InfoRun one = info({bare}, false);
        EXPECT_EQ(one.Status, kExitDataError) << bare;
        EXPECT_NE(one.Out.find("level: " + bare), std::string::npos) << one.Out;
        EXPECT_NE(one.Out.find("visuals"), std::string::npos) << one.Out;
        EXPECT_EQ(one.Err, "moxtrel: " + bare + ": level.geom is missing: nothing to draw\n");
    }

    // Naming the mesh file directly must give the same version refusal as the walk, this time on
    // the error stream.
    const InfoRun single = info({dir.file("levels/old/level.geom")}, false);
    EXPECT_EQ(single.Status, kExitDataError);
    EXPECT_NE(single.Err.find("level version 12 is not supported"), std::string::npos)
        << single.Err;
}

} // namespace
