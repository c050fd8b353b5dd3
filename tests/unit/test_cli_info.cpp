// --info: what it reports of generated files, of the bundled sample and of third-party files,
// as text and as JSON (read back with Qt's own JSON reader), and how it fails.
#include "cli/info.h"
#include "cli/json.h"
#include "cli/options.h"
#include "tests/support/dds_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/shaders_xr_writer.h"
#include "tests/support/temp_dir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSource = MOXTREL_SOURCE_DIR;
const std::string kRealData = std::string(MOXTREL_TEST_DATA_DIR) + "/realdata/";

struct InfoRun {
    int Status = -1;
    std::string Out;
    std::string Err;
    QJsonObject Json; // when asked for and valid
};

// Runs --info as the executable does, with settingsPath as config.cfg beside it.
InfoRun runInfoOn(const std::string& file, bool json, const std::string* textures = nullptr,
                  const std::string& settingsPath = "/nonexistent/config.cfg") {
    CliOptions options;
    options.Action = CliAction::Info;
    options.ModelFile = file;
    options.Json = json;
    if (textures) {
        options.HaveTextureFolder = true;
        options.TextureFolder = *textures;
    }
    std::ostringstream out;
    std::ostringstream err;
    InfoRun run;
    run.Status = runInfo(options, settingsPath, out, err);
    run.Out = out.str();
    run.Err = err.str();
    if (json && run.Status == 0) {
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray(run.Out.data(), qsizetype(run.Out.size())), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError)
            << error.errorString().toStdString() << " in " << run.Out;
        EXPECT_TRUE(document.isObject());
        run.Json = document.object();
        // One object, one line.
        EXPECT_EQ(run.Out.find('\n'), run.Out.size() - 1);
    }
    return run;
}

std::vector<double> numbers(const QJsonValue& value) {
    std::vector<double> out;
    for (const QJsonValue& v : value.toArray())
        out.push_back(v.isNull() ? std::nan("") : v.toDouble());
    return out;
}

std::string writeOgf(const TempDir& dir, const std::string& name, const OgfFileSpec& layout) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(writeBytes(path, buildOgf(layout)));
    return path;
}

TEST(CliInfo, SampleAsJsonHasEveryField) {
    const std::string textures = kSource + "/samples/textures";
    const InfoRun run = runInfoOn(kSource + "/samples/sample.ogf", true, &textures);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const QJsonObject& j = run.Json;
    EXPECT_EQ(j.keys(), (QStringList{"file", "kind", "mesh_count", "meshes", "warnings"}));
    EXPECT_EQ(j["kind"].toString(), "model");
    EXPECT_EQ(j["file"].toString().toStdString(), kSource + "/samples/sample.ogf");
    EXPECT_EQ(j["mesh_count"].toInt(), 2);
    EXPECT_TRUE(j["warnings"].isArray());
    EXPECT_TRUE(j["warnings"].toArray().isEmpty());
    const QJsonArray meshes = j["meshes"].toArray();
    ASSERT_EQ(meshes.size(), 2);

    const QJsonObject crate = meshes[0].toObject();
    EXPECT_EQ(crate.keys(),
              (QStringList{"bounds", "draw", "index_count", "index_max", "shader",
                           "stored_index_count", "texture", "texture_found", "texture_path",
                           "texture_reason", "texture_status", "unlit", "vertex_count",
                           "vertex_format"}));
    EXPECT_EQ(crate["shader"].toString(), "models\\model");
    EXPECT_EQ(crate["draw"].toString(), "opaque");
    EXPECT_EQ(crate["unlit"], QJsonValue(false));
    EXPECT_EQ(crate["texture"].toString(), "sample\\crate");
    EXPECT_EQ(crate["texture_path"].toString().toStdString(),
              kSource + "/samples/textures/sample/crate.dds");
    EXPECT_EQ(crate["texture_found"], QJsonValue(true));
    EXPECT_EQ(crate["vertex_format"].toString(), "0x240E3300");
    EXPECT_EQ(crate["vertex_count"].toInt(), 24);
    EXPECT_EQ(crate["index_count"].toInt(), 36);
    EXPECT_EQ(crate["index_max"].toInt(), 23);
    // The crate's box from 0.5 to 2.1 across, -0.02 to 1.58 up; V as the model holds it.
    const std::vector<double> min = numbers(crate["bounds"].toObject()["min"]);
    const std::vector<double> max = numbers(crate["bounds"].toObject()["max"]);
    const std::vector<double> wantMin = {0.5, -0.02, 0.5, 0.0, -1.0};
    const std::vector<double> wantMax = {2.1, 1.58, 2.1, 1.0, 0.0};
    ASSERT_EQ(min.size(), 5u);
    ASSERT_EQ(max.size(), 5u);
    for (int c = 0; c < 5; ++c) {
        EXPECT_NEAR(min[c], wantMin[c], 1e-6) << c;
        EXPECT_NEAR(max[c], wantMax[c], 1e-6) << c;
    }

    const QJsonObject ground = meshes[1].toObject();
    EXPECT_EQ(ground["texture"].toString(), "sample\\ground");
    EXPECT_EQ(ground["texture_found"], QJsonValue(true));
    EXPECT_EQ(ground["vertex_format"].toString(), "0x12071980");
}

TEST(CliInfo, SampleAsTextNamesEachMesh) {
    const std::string textures = kSource + "/samples/textures";
    const InfoRun run = runInfoOn(kSource + "/samples/sample.ogf", false, &textures);
    ASSERT_EQ(run.Status, 0);
    for (const char* piece :
         {"meshes: 2", "mesh 1", "mesh 2", "sample\\crate", "sample\\ground",
          "/samples/textures/sample/crate.dds (found)", "0x240E3300 (64-byte records)",
          "0x12071980 (60-byte records)", "vertices:      24", "indices:       36, largest 23",
          "X:             0.5 .. 2.1", "V:             -1 .. -0"})
        EXPECT_NE(run.Out.find(piece), std::string::npos) << piece << " in\n" << run.Out;
}

struct RealFile {
    const char* Name;
    int Meshes;
    const char* Texture;
    int Vertices, Indices, IndexMax;
};

TEST(CliInfo, RealFilesReportWhatTheirExporterWrote) {
    const std::string noSuchFolder = "/nonexistent-textures";
    for (const RealFile& want : {RealFile{"test_fmt_ogf_st.ogf", 1, "$shadertest", 56, 132, 55},
                                 RealFile{"test_fmt_ogf_gl.ogf", 1, "$shadertest", 56, 132, 55},
                                 RealFile{"test_fmt_ogf_pm_act.ogf", 2, "$shadertest", 48, 120, -1},
                                 RealFile{"test_fmt_ogf_v3.ogf", 0, nullptr, 0, 0, 0}}) {
        SCOPED_TRACE(want.Name);
        const InfoRun run = runInfoOn(kRealData + want.Name, true, &noSuchFolder);
        if (want.Meshes == 0) {
            // Version 3 is no model of this viewer's: the report still comes, then one line.
            EXPECT_EQ(run.Status, 65);
            EXPECT_NE(run.Err.find("not an .ogf model"), std::string::npos) << run.Err;
        } else {
            ASSERT_EQ(run.Status, 0) << run.Err;
            // Its texture is in no folder searched: one line names them and the way to give
            // the base game's, however many textures are missing.
            EXPECT_EQ(run.Err, missingTexturesHint({noSuchFolder}));
            EXPECT_NE(run.Err.find("(its game tree's textures folder, " + noSuchFolder +
                                   "); the base game's textures are given with --textures DIR"),
                      std::string::npos)
                << run.Err;
        }
        EXPECT_EQ(run.Json["mesh_count"].toInt(), want.Meshes);
        const QJsonArray meshes = run.Json["meshes"].toArray();
        ASSERT_EQ(meshes.size(), want.Meshes);
        EXPECT_TRUE(run.Json["warnings"].toArray().isEmpty());
        if (want.Meshes == 0)
            continue;
        const QJsonObject first = meshes[0].toObject();
        EXPECT_EQ(first["texture"].toString().toStdString(), want.Texture);
        EXPECT_EQ(first["texture_path"].toString().toStdString(),
                  noSuchFolder + "/" + want.Texture + ".dds");
        EXPECT_EQ(first["texture_found"], QJsonValue(false));
        EXPECT_EQ(first["vertex_count"].toInt(), want.Vertices);
        EXPECT_EQ(first["index_count"].toInt(), want.Indices);
        if (want.IndexMax >= 0) {
            EXPECT_EQ(first["index_max"].toInt(), want.IndexMax);
        }
        EXPECT_TRUE(first["bounds"].isObject());
    }
    // The second progressive child: its own name and its own 64-byte format.
    const InfoRun pm = runInfoOn(kRealData + "test_fmt_ogf_pm_act.ogf", true, &noSuchFolder);
    const QJsonObject second = pm.Json["meshes"].toArray()[1].toObject();
    EXPECT_EQ(second["texture"].toString(), "grnd\\grnd_asphalt1");
    EXPECT_EQ(second["vertex_count"].toInt(), 8);
    EXPECT_EQ(second["index_count"].toInt(), 12);
    EXPECT_NE(pm.Json["meshes"].toArray()[0].toObject()["vertex_format"], second["vertex_format"]);
}

TEST(CliInfo, GeneratedTriangleBoundsAndLargestIndex) {
    TempDir dir;
    OgfFileSpec layout;
    layout.Meshes = {makeTriangleMesh(kOgfFormat60, "tex\\one")};
    const InfoRun run = runInfoOn(writeOgf(dir, "one.ogf", layout), true);
    ASSERT_EQ(run.Status, 0);
    const QJsonObject mesh = run.Json["meshes"].toArray()[0].toObject();
    EXPECT_EQ(mesh["index_max"].toInt(), 2);
    // The file's V of 0.5, -1 and 2.5 is held negated.
    EXPECT_EQ(numbers(mesh["bounds"].toObject()["min"]),
              (std::vector<double>{1, 2, 3, 0.25, -2.5}));
    EXPECT_EQ(numbers(mesh["bounds"].toObject()["max"]), (std::vector<double>{7, 8, 9, 1.5, 1}));
    // No folder given and no config.cfg: nothing is looked up.
    EXPECT_EQ(mesh["texture_path"].toString(), "");
    EXPECT_EQ(mesh["texture_found"], QJsonValue(false));
}

TEST(CliInfo, EmptyMeshHasNullIndexMaxAndBounds) {
    TempDir dir;
    OgfFileSpec layout;
    OgfMeshSpec mesh = makeTriangleMesh(kOgfFormat64, "empty");
    mesh.Vertices.clear();
    mesh.Indices.clear();
    layout.Meshes = {mesh};
    const InfoRun run = runInfoOn(writeOgf(dir, "empty.ogf", layout), true);
    ASSERT_EQ(run.Status, 0);
    const QJsonObject got = run.Json["meshes"].toArray()[0].toObject();
    EXPECT_EQ(got["vertex_count"].toInt(), 0);
    EXPECT_EQ(got["index_count"].toInt(), 0);
    EXPECT_TRUE(got["index_max"].isNull());
    EXPECT_TRUE(got["bounds"].isNull());
    const InfoRun text = runInfoOn(dir.file("empty.ogf"), false);
    EXPECT_NE(text.Out.find("bounds:        none"), std::string::npos) << text.Out;
}

// A vertex of NaN or infinity, which JSON cannot hold, gives null in its place; the document
// still parses, and a NaN does not hide the other vertices' bounds.
TEST(CliInfo, NonFiniteCoordinatesStayValidJson) {
    TempDir dir;
    OgfFileSpec layout;
    OgfMeshSpec mesh = makeTriangleMesh(kOgfFormat64, "odd");
    mesh.Vertices[0].X = std::numeric_limits<float>::quiet_NaN();
    mesh.Vertices[1].Y = std::numeric_limits<float>::infinity();
    layout.Meshes = {mesh};
    const InfoRun run = runInfoOn(writeOgf(dir, "odd.ogf", layout), true);
    ASSERT_EQ(run.Status, 0);
    const QJsonObject bounds = run.Json["meshes"].toArray()[0].toObject()["bounds"].toObject();
    EXPECT_EQ(bounds["min"].toArray()[0].toDouble(), 4.0);
    EXPECT_EQ(bounds["max"].toArray()[0].toDouble(), 7.0);
    EXPECT_TRUE(bounds["max"].toArray()[1].isNull());
    EXPECT_EQ(bounds["min"].toArray()[1].toDouble(), 2.0);
}

// The bounds pass reads the vertices several at a time: wherever in a mesh of 19 vertices the
// extreme values lie (each place of a step, the steps after the first, the vertices left over),
// it is found, a NaN there is passed over, and of 0 and -0 the earlier vertex's stands.
TEST(CliInfo, BoundsFoundWhereverTheVertexLies) {
    TempDir dir;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto bounds = [&](const std::vector<OgfVertex>& vertices) {
        OgfFileSpec layout;
        OgfMeshSpec mesh = makeTriangleMesh(kOgfFormat64, "grid");
        mesh.Vertices = vertices;
        layout.Meshes = {mesh};
        const InfoRun run = runInfoOn(writeOgf(dir, "bounds.ogf", layout), false);
        const std::size_t at = run.Out.find("  X:");
        return at == std::string::npos ? run.Out : run.Out.substr(at);
    };
    const std::vector<OgfVertex> plain(19, OgfVertex{1.0f, 2.0f, 3.0f, 0.5f, 0.25f});
    for (std::size_t place = 0; place < plain.size(); ++place) {
        std::vector<OgfVertex> extreme = plain;
        extreme[place] = {-4.0f, 6.0f, -7.0f, 8.0f, -9.0f};
        EXPECT_EQ(bounds(extreme), "  X:             -4 .. 1\n"
                                   "  Y:             2 .. 6\n"
                                   "  Z:             -7 .. 3\n"
                                   "  U:             0.5 .. 8\n"
                                   "  V:             -0.25 .. 9\n")
            << "extremes at vertex " << place;
        std::vector<OgfVertex> odd = extreme;
        odd[(place + 5) % plain.size()] = {nan, nan, nan, nan, nan};
        EXPECT_EQ(bounds(odd), bounds(extreme)) << "NaN beside vertex " << place;
    }
    // Vertex 0 and vertex 4 are read into the same place of successive steps.
    std::vector<OgfVertex> zeros(19, OgfVertex{0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    zeros[4] = {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f};
    EXPECT_EQ(bounds(zeros), "  X:             0 .. 0\n"
                             "  Y:             0 .. 0\n"
                             "  Z:             0 .. 0\n"
                             "  U:             0 .. 0\n"
                             "  V:             -0 .. -0\n");
    zeros[0] = zeros[4];
    zeros[4] = OgfVertex{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(bounds(zeros), "  X:             -0 .. -0\n"
                             "  Y:             -0 .. -0\n"
                             "  Z:             -0 .. -0\n"
                             "  U:             -0 .. -0\n"
                             "  V:             0 .. 0\n");
}

// Unknown formats are told as the message box tells them, on the error stream and among the
// warnings; a refused mesh is told with its block and why.
TEST(CliInfo, UnknownFormatAndRefusedMeshAreWarnings) {
    TempDir dir;
    OgfFileSpec layout;
    layout.Meshes = {makeTriangleMesh(kOgfFormat64, "a"), makeTriangleMesh(kOgfFormat60, "b")};
    layout.Meshes[0].Format = 0xFFFFFFFF;
    InfoRun run = runInfoOn(writeOgf(dir, "ident.ogf", layout), true);
    ASSERT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "moxtrel: ident: -1\n");
    EXPECT_EQ(run.Json["warnings"].toArray(), (QJsonArray{"ident: -1"}));
    ASSERT_EQ(run.Json["mesh_count"].toInt(), 1);
    EXPECT_EQ(run.Json["meshes"].toArray()[0].toObject()["texture"].toString(), "b");

    layout.Meshes[0].Format = kOgfFormat64;
    layout.Meshes[1].Indices = {0, 1, 7};
    run = runInfoOn(writeOgf(dir, "refused.ogf", layout), true);
    ASSERT_EQ(run.Status, 0);
    EXPECT_EQ(run.Json["mesh_count"].toInt(), 1);
    const QJsonArray warnings = run.Json["warnings"].toArray();
    ASSERT_EQ(warnings.size(), 1);
    const std::string warning = warnings[0].toString().toStdString();
    EXPECT_EQ(warning.rfind("mesh block 2 at offset ", 0), 0u) << warning;
    EXPECT_NE(warning.find("refused: its index 7 names no vertex"), std::string::npos) << warning;
    EXPECT_EQ(run.Err, "moxtrel: " + warning + "\n");
    const InfoRun text = runInfoOn(dir.file("refused.ogf"), false);
    EXPECT_NE(text.Out.find("warnings:\n  mesh block 2"), std::string::npos) << text.Out;
}

// Every mesh of the file is listed, past the first two and inside groups, each with its own
// record size; a progressive mesh reports the indices it draws beside those stored, and a
// slide window it cannot use is a warning.
TEST(CliInfo, EveryMeshWithDrawnAndStoredIndices) {
    TempDir dir;
    OgfMeshSpec progressive = makeTriangleMesh(kOgfStaticFormat, "pm");
    progressive.Indices = {0, 1, 2, 2, 1, 0};
    progressive.SlideWindows = {{3, 1, 3}};
    OgfMeshSpec outside = progressive;
    outside.SlideWindows = {{6, 1, 3}};
    OgfMeshSpec group;
    group.Children = {makeTriangleMesh(kOgfFormat76, "nested"), outside};
    OgfFileSpec layout;
    layout.Meshes = {makeTriangleMesh(kOgfFormat64, "a"), makeTriangleMesh(kOgfFormat60, "b"),
                     progressive, group};
    const InfoRun run = runInfoOn(writeOgf(dir, "many.ogf", layout), true);
    ASSERT_EQ(run.Status, 0);
    ASSERT_EQ(run.Json["mesh_count"].toInt(), 5);
    const QJsonArray meshes = run.Json["meshes"].toArray();
    EXPECT_EQ(meshes[3].toObject()["texture"].toString(), "nested");
    EXPECT_EQ(meshes[3].toObject()["vertex_format"].toString(), "0x5A237F80");
    const QJsonObject pm = meshes[2].toObject();
    EXPECT_EQ(pm["index_count"].toInt(), 3);
    EXPECT_EQ(pm["stored_index_count"].toInt(), 6);
    EXPECT_EQ(meshes[4].toObject()["index_count"].toInt(), 6);
    const QJsonArray warnings = run.Json["warnings"].toArray();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_NE(warnings[0].toString().toStdString().find(
                  "its finest slide window ends at index 9, past its 6 indices"),
              std::string::npos)
        << warnings[0].toString().toStdString();

    const InfoRun text = runInfoOn(dir.file("many.ogf"), false);
    for (const char* piece : {"meshes: 5", "mesh 5", "0x00000112 (32-byte records)",
                              "0x5A237F80 (76-byte records)", "indices:       3 of 6 stored"})
        EXPECT_NE(text.Out.find(piece), std::string::npos) << piece << " in\n" << text.Out;
}

// Each way a texture can fare: found and decoding, found but not a .dds the viewer takes,
// missing, and a name that leaves the folder. Letter case is matched as the game's system did.
TEST(CliInfo, TextureStates) {
    TempDir dir;
    const std::string textures = dir.file("textures");
    std::filesystem::create_directories(textures + "/sub");
    ASSERT_TRUE(writeBytes(textures + "/sub/good.dds", makeDds(DdsImage{})));
    ASSERT_TRUE(writeBytes(textures + "/sub/bad.dds", std::vector<std::uint8_t>(200, 7)));
    ASSERT_TRUE(writeBytes(dir.file("outside.dds"), makeDds(DdsImage{})));
    OgfFileSpec layout;
    layout.Meshes = {makeTriangleMesh(kOgfFormat64, "SUB\\Good"),
                     makeTriangleMesh(kOgfFormat60, "sub\\bad")};
    const std::string good = writeOgf(dir, "good.ogf", layout);
    layout.Meshes = {makeTriangleMesh(kOgfFormat64, "sub\\missing"),
                     makeTriangleMesh(kOgfFormat60, "..\\outside")};
    const std::string other = writeOgf(dir, "other.ogf", layout);

    InfoRun run = runInfoOn(good, true, &textures);
    QJsonArray meshes = run.Json["meshes"].toArray();
    EXPECT_EQ(meshes[0].toObject()["texture_found"], QJsonValue(true));
    EXPECT_EQ(meshes[0].toObject()["texture_path"].toString().toStdString(),
              std::filesystem::canonical(textures + "/sub/good.dds").string());
    EXPECT_EQ(meshes[1].toObject()["texture_found"], QJsonValue(false));
    EXPECT_EQ(meshes[1].toObject()["texture_path"].toString().toStdString(),
              std::filesystem::canonical(textures + "/sub/bad.dds").string());
    run = runInfoOn(good, false, &textures);
    EXPECT_NE(run.Out.find("good.dds (found)"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("bad.dds (does not decode"), std::string::npos) << run.Out;

    run = runInfoOn(other, true, &textures);
    meshes = run.Json["meshes"].toArray();
    EXPECT_EQ(meshes[0].toObject()["texture_path"].toString().toStdString(),
              textures + "/sub/missing.dds");
    EXPECT_EQ(meshes[0].toObject()["texture_found"], QJsonValue(false));
    EXPECT_EQ(meshes[1].toObject()["texture_found"], QJsonValue(false));
    run = runInfoOn(other, false, &textures);
    EXPECT_NE(run.Out.find("missing.dds (not found)"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("outside.dds (refused"), std::string::npos) << run.Out;
}

// A game tree whose shaders.xr cannot be used says so, as a warning beside the report; a model
// in no tree, or in one with a library that reads, says nothing of it.
TEST(CliInfo, ShaderLibraryThatCannotBeUsedIsAWarning) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& root)> make;
        std::string warning; // "" for none; ROOT stands for the tree's root
    };
    const std::string after = "; the meshes are drawn as their shader names say";
    const std::string none = "no shaders.xr in ROOT" + after;
    const std::vector<Case> cases = {
        {"missing", [](const std::filesystem::path&) {}, none},
        // Only a regular file is taken for the library.
        {"folder in its place",
         [](const std::filesystem::path& root) {
             std::filesystem::create_directories(root / "shaders.xr");
         },
         none},
        {"too large",
         [](const std::filesystem::path& root) {
             std::ofstream(root / "Shaders.XR").flush();
             std::filesystem::resize_file(root / "Shaders.XR", (64u << 20) + 1);
         },
         "ROOT/Shaders.XR: larger than 64 MiB, not read" + after},
        {"named pipe",
         [](const std::filesystem::path& root) {
             ASSERT_EQ(::mkfifo((root / "shaders.xr").c_str(), 0600), 0);
         },
         none},
        {"readable",
         [](const std::filesystem::path& root) {
             ASSERT_TRUE(writeBytes((root / "shaders.xr").string(), buildShadersXr({})));
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::filesystem::path root = dir.path() / "gamedata";
        std::filesystem::create_directories(root / "meshes");
        c.make(root);
        OgfFileSpec layout;
        layout.Meshes = {makeTriangleMesh(kOgfFormat64, "a")};
        const std::string model = writeOgf(dir, "gamedata/meshes/m.ogf", layout);
        std::string expected = c.warning;
        const std::size_t at = expected.find("ROOT");
        if (at != std::string::npos)
            expected.replace(at, 4, root.string());
        const InfoRun run = runInfoOn(model, true);
        ASSERT_EQ(run.Status, 0) << run.Err;
        std::vector<std::string> warnings;
        for (const QJsonValue& warning : run.Json["warnings"].toArray())
            warnings.push_back(warning.toString().toStdString());
        EXPECT_EQ(warnings, expected.empty() ? std::vector<std::string>()
                                             : std::vector<std::string>{expected});
        EXPECT_EQ(run.Err, expected.empty() ? "" : "moxtrel: " + expected + "\n");
    }
    // Outside any game tree nothing is said.
    TempDir loose;
    OgfFileSpec layout;
    layout.Meshes = {makeTriangleMesh(kOgfFormat64, "a")};
    EXPECT_EQ(runInfoOn(writeOgf(loose, "m.ogf", layout), true).Err, "");
}

// Without --textures the folder comes from config.cfg beside the executable.
TEST(CliInfo, TextureFolderFromTheSettingsFile) {
    TempDir dir;
    const std::string config =
        dir.write("config.cfg", "[path]\ntextures=" + kSource + "/samples/textures\n");
    const InfoRun run = runInfoOn(kSource + "/samples/sample.ogf", true, nullptr, config);
    ASSERT_EQ(run.Status, 0);
    EXPECT_EQ(run.Json["meshes"].toArray()[1].toObject()["texture_found"], QJsonValue(true));
    // --textures is searched first, the file's folder after it.
    const std::string elsewhere = dir.file("none");
    const InfoRun given = runInfoOn(kSource + "/samples/sample.ogf", true, &elsewhere, config);
    EXPECT_EQ(given.Json["meshes"].toArray()[1].toObject()["texture_found"], QJsonValue(true));
    std::filesystem::create_directories(dir.path() / "first" / "sample");
    std::filesystem::copy_file(kSource + "/samples/textures/sample/ground.dds",
                               dir.file("first/sample/ground.dds"));
    const std::string first = dir.file("first");
    const InfoRun firstWins = runInfoOn(kSource + "/samples/sample.ogf", true, &first, config);
    EXPECT_EQ(firstWins.Json["meshes"].toArray()[1].toObject()["texture_path"].toString(),
              QString::fromStdString(std::filesystem::canonical(first + "/sample/ground.dds")));
}

// Texture names are bytes from the file: control characters must neither break the JSON nor
// reach the terminal raw, and the name is read as the game's Windows-1251 in both, every byte a
// letter (0x98, which that code page leaves undefined, U+FFFD), even where the bytes happen to
// be UTF-8.
TEST(CliInfo, HostileTextureNames) {
    TempDir dir;
    const std::string name("q\"\\\x01\x1b[31m\x7f\xE9\xC3\xA9\xF0\x9F\x98\x80\xED\xA0\x80", 20);
    OgfFileSpec layout;
    layout.Meshes = {makeTriangleMesh(kOgfFormat64, name)};
    const InfoRun run = runInfoOn(writeOgf(dir, "names.ogf", layout), true);
    ASSERT_EQ(run.Status, 0);
    const QString texture = run.Json["meshes"].toArray()[0].toObject()["texture"].toString();
    const char* const letters = "\xD0\xB9\xD0\x93\xC2\xA9\xD1\x80\xD1\x9F\xEF\xBF\xBD\xD0\x82"
                                "\xD0\xBD\xC2\xA0\xD0\x82"; // йГ©рџ�ЂнNBSPЂ
    EXPECT_EQ(texture, QString::fromUtf8("q\"\\\x01\x1b[31m\x7f") + QString::fromUtf8(letters));
    const InfoRun text = runInfoOn(dir.file("names.ogf"), false);
    EXPECT_EQ(text.Out.find('\x1b'), std::string::npos);
    EXPECT_NE(text.Out.find(std::string("q\"\\\\x01\\x1B[31m\\x7F") + letters), std::string::npos)
        << text.Out;
}

TEST(CliJson, StringsAndNumbers) {
    struct Case {
        std::string In, Out;
    };
    for (const Case& c :
         {Case{"", "\"\""}, Case{"a\"b\\c", "\"a\\\"b\\\\c\""},
          Case{std::string("\n\r\t\b\f\0\x1f", 7), "\"\\n\\r\\t\\b\\f\\u0000\\u001f\""},
          // Bytes that are not UTF-8 are read as Windows-1251.
          Case{"\xC0\xAF", "\"\xD0\x90\xD0\x87\""}, // overlong '/': А Ї
          Case{"\xF4\x90\x80\x98", "\"\xD1\x84\xD1\x92\xD0\x82\xEF\xBF\xBD\""}, // past U+10FFFF
          Case{"\xE2\x82", "\"\xD0\xB2\xE2\x80\x9A\""},                         // cut short: в ‚
          Case{"\xE0", "\"\xD0\xB0\""},                                         // а
          Case{"\xE2\x82\xAC", "\"\xE2\x82\xAC\""}}) { // the euro sign, kept
        EXPECT_EQ(jsonString(c.In), c.Out) << c.Out;
    }
    EXPECT_EQ(jsonNumber(0.1f), "0.1");
    EXPECT_EQ(jsonNumber(-0.0f), "-0");
    EXPECT_EQ(jsonNumber(1e20f), "1e+20");
    EXPECT_EQ(jsonNumber(std::numeric_limits<float>::infinity()), "null");
    EXPECT_EQ(jsonNumber(std::nanf("")), "null");
}

// A report's document comes out as the one-line JSON the reports have always had: members in
// the order they were set, ", " and ": " between, floats in their shortest form (null for what
// JSON cannot hold), strings and keys through jsonString.
TEST(CliJson, DocumentsWrittenOnOneLineInTheirOrder) {
    struct Case {
        JsonValue In;
        std::string Out;
    };
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {JsonValue{{"z", 1}, {"a", nullptr}, {"m", true}}, R"({"z": 1, "a": null, "m": true})"},
        {JsonValue{{"empty", JsonValue::array()}, {"none", JsonValue::object()}},
         R"({"empty": [], "none": {}})"},
        {JsonValue{0.1f, -0.0f, 1e20f, 3.0f, nan, inf, -inf},
         "[0.1, -0, 1e+20, 3, null, null, null]"},
        {JsonValue{std::int64_t{-5}, std::uint64_t{18446744073709551615u}},
         "[-5, 18446744073709551615]"},
        // Bytes that are not UTF-8, in keys and strings alike, are the game's Windows-1251.
        {JsonValue{{"n\xC0", JsonValue{"a\"b", std::string("\xE2\x82")}}},
         "{\"n\xD0\x90\": [\"a\\\"b\", \"\xD0\xB2\xE2\x80\x9A\"]}"},
        {JsonValue{{"outer", {{"inner", {1, 2}}}}}, R"({"outer": {"inner": [1, 2]}})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jsonText(c.In), c.Out);
    std::ostringstream line;
    writeJsonLine(line, JsonValue{{"k", "v"}});
    EXPECT_EQ(line.str(), "{\"k\": \"v\"}\n");
}

TEST(CliInfo, MissingOrUnopenableFileExits66) {
    TempDir dir;
    for (const std::string& file : {dir.file("missing.ogf"), dir.path().string()}) {
        SCOPED_TRACE(file);
        for (const bool json : {false, true}) {
            const InfoRun run = runInfoOn(file, json);
            EXPECT_EQ(run.Status, kExitNoInput);
            EXPECT_EQ(run.Out, "");
            EXPECT_EQ(run.Err.rfind("moxtrel: ", 0), 0u);
            EXPECT_NE(run.Err.find(file), std::string::npos) << run.Err;
            EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1);
        }
    }
}

// A file that is no model, or a model with no mesh, still gets its report, then exits 65 with
// one line that says which.
TEST(CliInfo, FileWithNoMeshIsReportedAndFails) {
    TempDir dir;
    OgfFileSpec noMesh;
    noMesh.Meshes = {makeTriangleMesh(kOgfFormat64, "a")};
    noMesh.Meshes[0].H0 = 7;
    noMesh.Meshes[0].H1 = 7; // fails the mesh test
    const struct {
        std::string Path;
        const char* Problem;
    } cases[] = {
        {dir.write("junk.ogf", "not a model at all"), "not an .ogf model"},
        {writeOgf(dir, "empty.ogf", noMesh), "no mesh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        const InfoRun run = runInfoOn(c.Path, true);
        EXPECT_EQ(run.Status, 65);
        EXPECT_EQ(run.Json["mesh_count"].toInt(), 0);
        EXPECT_TRUE(run.Json["meshes"].toArray().isEmpty());
        EXPECT_NE(run.Err.find(c.Problem), std::string::npos) << run.Err;
        EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << "one line: " << run.Err;
    }
}

} // namespace
