// --export on the command line: its usage errors, the statuses --render gives, no file left
// behind by a failed export, and whole trees exported as --render draws them.
#include "tests/support/export_clients.h"
#include "tests/support/export_models.h"
#include "tests/support/file_bytes.h"
#include "tests/support/level_writer.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/skeletal_model.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

ProcessOutcome moxtrel(const std::vector<std::string>& arguments) {
    return runWithoutDisplay(builtViewer(), arguments);
}

// Every entry under folder, hidden ones included, relative and sorted.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); ++it)
        names.push_back(fs::relative(it->path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CliExport, UsageErrorsAndTheStatusesOfRender) {
    TempDir dir;
    const std::vector<ExportModel> models = writeExportModels(dir.file("tree"));
    const std::string cube = models.front().Path;
    struct Case {
        std::vector<std::string> Arguments;
        int Status;
        std::string Says;
    };
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    const std::string notModel = dir.write("not_a_model.ogf", std::string(200, 'x'));
    // Levels: one of a version the viewer refuses, one whose level.geom is missing (nothing is
    // drawn).
    TestLevel oldLevel = makeCoverageTestLevel();
    oldLevel.Version = 12;
    fs::create_directories(dir.path() / "old");
    EXPECT_TRUE(writeTestLevelFolder(dir.file("old"), oldLevel));
    fs::create_directories(dir.path() / "bare");
    EXPECT_TRUE(writeTestLevelFolder(dir.file("bare"), makeCoverageTestLevel()));
    fs::remove(dir.path() / "bare" / "level.geom");
    const Case cases[] = {
        {{"--export", cube}, 64, "--export needs -o OUT.glb, OUT.gltf or OUTDIR"},
        {{"--export", cube, "-o", (out / "cube.obj").string()}, 64,
         "--export writes a .glb or a .gltf file"},
        {{"--export", cube, "-o", (out / "c.glb").string(), "--size", "10x10"}, 64,
         "--size needs --render"},
        {{"--export", cube, "-o", (out / "c.glb").string(), "--hide-mesh", "0"}, 64,
         "--hide-mesh takes a mesh number"},
        {{"--export", "--render", cube, "-o", (out / "c.glb").string()}, 64,
         "--export and --render cannot be used together"},
        {{"--export", models[1].Path, "-o", (out / "c.glb").string(), "--motion", "bned"}, 64,
         "bend"},
        {{"--export", dir.file("none.ogf"), "-o", (out / "c.glb").string()}, 66, "no such file"},
        {{"--export", notModel, "-o", (out / "c.glb").string()}, 65, "not an .ogf model"},
        {{"--export", cube, "-o", (dir.path() / "no" / "folder" / "c.glb").string()}, 73,
         "cannot write"},
        {{"--export", dir.file("old"), "-o", (out / "old.glb").string()}, 65,
         "level version 12 is not supported"},
        {{"--export", dir.file("bare/level"), "-o", (out / "bare.glb").string()}, 65,
         "no visual is drawn; nothing is written"},
        {{"--export", dir.file("bare/level.geom"), "-o", (dir.path() / "no" / "b.glb").string()}, 65,
         "level.geom"},
    };
    for (const Case& c : cases) {
        const ProcessOutcome outcome = moxtrel(c.Arguments);
        SCOPED_TRACE(c.Arguments.back());
        EXPECT_EQ(outcome.Status, c.Status) << outcome.Err;
        EXPECT_NE(outcome.Err.find(c.Says), std::string::npos) << outcome.Err;
    }
    // None of them left a file, whole or half, in the output folder.
    EXPECT_EQ(entries(out), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dir.path() / "no"));
}

TEST(CliExport, AnExportReplacesTheFileWholeAndLeavesNothingElse) {
    TempDir dir;
    const std::vector<ExportModel> models = writeExportModels(dir.file("tree"));
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    writeBytes((out / "arm.glb").string(), std::vector<std::uint8_t>(10, 1));
    const ProcessOutcome outcome = moxtrel({"--export", models[1].Path, "-o", (out / "arm.glb").string()});
    ASSERT_EQ(outcome.Status, 0) << outcome.Err;
    EXPECT_EQ(outcome.Err, "");
    EXPECT_EQ(entries(out), std::vector<std::string>{"arm.glb"});
    std::ifstream in(out / "arm.glb", std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "glTF");
}

TEST(CliExport, ATreeIsMirroredCollisionsAreRefusedAndOneSummaryEnds) {
    TempDir dir;
    const std::vector<ExportModel> models = writeExportModels(dir.file("tree"));
    const fs::path meshes = dir.path() / "tree" / "gamedata" / "meshes";
    fs::create_directories(meshes / "sub");
    fs::copy_file(models.front().Path, meshes / "sub" / "box.ogf");
    dir.write("tree/gamedata/meshes/sub/broken.ogf", "not a model at all");
    const fs::path out = dir.path() / "out";
    const ProcessOutcome outcome =
        moxtrel({"--export", meshes.string(), "-o", out.string(), "--jobs", "2"});
    EXPECT_EQ(outcome.Status, 65) << outcome.Err;
    const std::vector<std::string> written = entries(out);
    for (const ExportModel& model : models)
        EXPECT_NE(std::find(written.begin(), written.end(), model.Name + ".glb"), written.end())
            << model.Name;
    EXPECT_NE(std::find(written.begin(), written.end(), "sub/box.glb"), written.end());
    EXPECT_EQ(std::find(written.begin(), written.end(), "sub/broken.glb"), written.end());
    EXPECT_NE(outcome.Err.find("broken.ogf: not an .ogf model"), std::string::npos) << outcome.Err;
    EXPECT_NE(outcome.Err.find("moxtrel: 10 files read, 1 with no mesh, 1 failed, 1 textures "
                               "missing\nmoxtrel: missing texture export\\nowhere: asked for by 1 "
                               "model\n"),
              std::string::npos)
        << outcome.Err;

    // x.ogf from two folders would be one .glb: nothing is written.
    const fs::path other = dir.path() / "other";
    fs::create_directories(other);
    fs::copy_file(models.front().Path, other / "cube.ogf");
    const fs::path out2 = dir.path() / "out2";
    const ProcessOutcome collided =
        moxtrel({"--export", models.front().Path, (other / "cube.ogf").string(), "-o", out2.string()});
    EXPECT_EQ(collided.Status, 64);
    EXPECT_NE(collided.Err.find("would both be exported to"), std::string::npos) << collided.Err;
    EXPECT_FALSE(fs::exists(out2));

    // A level in a tree is one entry named after its folder, as its picture is.
    const fs::path levels = dir.path() / "levels";
    fs::create_directories(levels / "l01");
    ASSERT_TRUE(writeTestLevelFolder((levels / "l01").string(), makeCoverageTestLevel()));
    fs::copy_file(models.front().Path, levels / "cube.ogf");
    const fs::path out3 = dir.path() / "out3";
    const ProcessOutcome level = moxtrel({"--export", levels.string(), "-o", out3.string()});
    EXPECT_EQ(level.Status, 0) << level.Err;
    EXPECT_EQ(entries(out3), (std::vector<std::string>{"cube.glb", "l01.glb"}));
    EXPECT_NE(level.Err.find("moxtrel: 2 files read, 0 with no mesh, 0 failed"), std::string::npos)
        << level.Err;
}

} // namespace

// Files no game made, or made oddly: a texture or shader name that is no UTF-8, a bone with no
// name, bones of two roots, a motion claiming 4,294,967,295 frames of one key. Each is exported
// as a valid document, alone and in a batch, and leaves nothing else behind.
TEST(CliExport, OddFilesGiveValidDocuments) {
    TempDir dir;
    const fs::path in = dir.path() / "in";
    fs::create_directories(in);
    // The real file's texture name, its first byte made 0xE0 (Cyrillic а in Windows-1251).
    std::ifstream real(std::string(MOXTREL_TEST_DATA_DIR) + "/realdata/test_fmt_ogf_st.ogf",
                       std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(real)), std::istreambuf_iterator<char>());
    const std::size_t name = bytes.find("$shadertest");
    ASSERT_NE(name, std::string::npos);
    bytes[name] = '\xE0';
    dir.write("in/cyrillic.ogf", bytes);
    ArmModelOptions noName;
    noName.BindData = false;
    noName.Bones = {SkelBoneSpec{"", "shoulder"}, SkelBoneSpec{"shoulder", ""}};
    writeBytes((in / "no_name.ogf").string(), armModel(noName));
    ArmModelOptions twoRoots;
    twoRoots.Bones = {SkelBoneSpec{"r_finger0_rig", ""}, SkelBoneSpec{"bip01", ""}};
    writeBytes((in / "two_roots.ogf").string(), armModel(twoRoots));
    ArmModelOptions still;
    MotionSetSpec set;
    set.Parts = {partOf({"shoulder", "elbow"})};
    set.Motions = {
        MotionSpec{"still", std::nullopt, 4294967295u, {MotionTrackSpec(), MotionTrackSpec()}}};
    still.Motions = set;
    writeBytes((in / "still.ogf").string(), armModel(still));
    fs::create_directories(in / "level");
    TestLevel level = makeCoverageTestLevel();
    level.Shaders[2] = "def_shaders\\def_vertex/\xE0ston\\ston_beton04";
    ASSERT_TRUE(writeTestLevelFolder((in / "level").string(), level));

    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    for (const std::string model :
         {"cyrillic.ogf", "no_name.ogf", "two_roots.ogf", "still.ogf", "level/level"}) {
        SCOPED_TRACE(model);
        const std::string file = (out / "one.glb").string();
        const ProcessOutcome outcome = moxtrel({"--export", (in / model).string(), "-o", file});
        ASSERT_EQ(outcome.Status, 0) << outcome.Err;
        EXPECT_LT(fs::file_size(file), 1u << 20);
        const ValidatorReport report = validateGltf(file);
        ASSERT_TRUE(report.Ran) << report.Failure;
        EXPECT_EQ(report.Errors, 0) << report.Messages;
    }
    // The name as text: Windows-1251 read, in the document and the report.
    const std::string cyrillic = "\xD0\xB0shadertest";
    const ProcessOutcome one =
        moxtrel({"--export", (in / "cyrillic.ogf").string(), "-o", (out / "c.gltf").string()});
    ASSERT_EQ(one.Status, 0) << one.Err;
    std::ifstream document(out / "c.gltf");
    const std::string json((std::istreambuf_iterator<char>(document)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(json.find("\"" + cyrillic + "\""), std::string::npos) << json;
    for (const bool asJson : {false, true}) {
        for (const auto& [file, text] :
             {std::pair<std::string, std::string>{"cyrillic.ogf", cyrillic},
              std::pair<std::string, std::string>{"level", "\xD0\xB0ston\\"}}) {
            std::vector<std::string> arguments{"--info", (in / file).string()};
            if (asJson)
                arguments.push_back("--json");
            const ProcessOutcome info = moxtrel(arguments);
            EXPECT_EQ(info.Status, 0) << info.Err;
            EXPECT_NE(info.Out.find(text), std::string::npos) << info.Out;
        }
    }

    // All of them in one batch: each written, nothing staged left.
    const fs::path batch = dir.path() / "batch";
    const ProcessOutcome outcome = moxtrel({"--export", in.string(), "-o", batch.string()});
    EXPECT_EQ(outcome.Status, 0) << outcome.Err;
    EXPECT_NE(outcome.Err.find("moxtrel: missing texture " + cyrillic + ": asked for by 1 model"),
              std::string::npos)
        << outcome.Err;
    EXPECT_EQ(entries(batch), (std::vector<std::string>{"cyrillic.glb", "level.glb", "no_name.glb",
                                                        "still.glb", "two_roots.glb"}));
}

// A model whose meshes give no triangle is refused as --render refuses a model with no mesh.
TEST(CliExport, NoTriangleIsTheModelsFault) {
    TempDir dir;
    OgfFileSpec file;
    file.Meshes = {makeTriangleMesh(kOgfFormat64, "t")};
    file.Meshes[0].Indices = {0, 1};
    writeBytes(dir.file("m.ogf"), buildOgf(file));
    const ProcessOutcome outcome =
        moxtrel({"--export", dir.file("m.ogf"), "-o", dir.file("m.glb")});
    EXPECT_EQ(outcome.Status, 65) << outcome.Err;
    EXPECT_NE(outcome.Err.find("cannot write " + dir.file("m.glb") +
                               ": no mesh with a triangle to write"),
              std::string::npos)
        << outcome.Err;
    EXPECT_FALSE(fs::exists(dir.file("m.glb")));
}
