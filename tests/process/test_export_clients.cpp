// The glTF export judged by programs no one here wrote: the Khronos validator finds no error and
// no warning in the export of each test model; assimp reads back the counts, the bounds after
// the axis change, the bones and the motions the model holds; f3d draws the model from the same
// side as --render.
#include "level/level_data.h"
#include "scene/level_scene.h"
#include "tests/support/dds_writer.h"
#include "tests/support/export_clients.h"
#include "tests/support/export_models.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hud_models.h"
#include "tests/support/level_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_process.h"

#include <gtest/gtest.h>
#include <png.h>

#include <QJsonArray>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// Members are initialised in declaration order, and Models writes its files under Dir, so Dir has
// to stay declared above Models. The Path of each model is used by the tests for as long as the
// Tree lives.
struct Tree {
    TempDir Dir;
    std::vector<ExportModel> Models = writeExportModels(Dir.path().string());
    // Returns a reference into Models, so it holds only while this Tree exists. An unknown name
    // throws, and the test that asked then fails on the exception instead of going on with a wrong
    // model.
    const ExportModel& model(const std::string& name) const {
        for (const ExportModel& m : Models)
            if (m.Name == name)
                return m;
        throw std::runtime_error("no model " + name);
    }
};

// Runs the viewer's --export and hands back the outcome without judging it, so each caller has to
// check Status itself. The extra options go after the fixed arguments.
ProcessOutcome exportTo(const std::string& model, const std::string& out,
                        std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{"--export", model, "-o", out};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return runWithoutDisplay(builtViewer(), arguments);
}

// The node of that name anywhere below node, and its parent's name.
bool findNode(const QJsonObject& node, const std::string& name, const std::string& parent,
              std::string& foundParent) {
    // The search is depth first and stops at the first match, so of two nodes with one name the
    // earlier is reported. The node itself is tested before its children, which is why the caller
    // has to supply a parent name for the starting node.
    if (node.value("name").toString().toStdString() == name) {
        foundParent = parent;
        return true;
    }
    // Going down, this node's own name becomes the parent handed to the children. foundParent is
    // written only on a match, so it keeps its old value when the search returns false.
    for (const QJsonValue& child : node.value("children").toArray())
        if (findNode(child.toObject(), name, node.value("name").toString().toStdString(),
                     foundParent))
            return true;
    return false;
}

// Values that are not strings go through QVariant, so a number also comes back as text. A key that
// is absent gives an empty string, which the callers read as "this material has no texture".
std::string materialProperty(const QJsonObject& material, const std::string& key) {
    for (const QJsonValue& property : material.value("properties").toArray()) {
        const QJsonObject p = property.toObject();
        if (p.value("key").toString().toStdString() == key)
            return p.value("value").toVariant().toString().toStdString();
    }
    return {};
}

// What assimp reads must be what the model holds, in glTF's frame: X mirrored.
void expectReadBack(const ExportModel& model, const QJsonObject& scene, bool posed = false) {
    const QJsonArray meshes = scene.value("meshes").toArray();
    // The sizes must agree before the loop indexes both lists with the same m. A failed ASSERT
    // leaves only this helper, not the test that called it, so the caller's loop goes on to its
    // next case.
    ASSERT_EQ(meshes.size(), static_cast<qsizetype>(model.Meshes.size()));
    for (std::size_t m = 0; m < model.Meshes.size(); ++m) {
        const ExpectedMesh& expected = model.Meshes[m];
        // Meshes are paired by position, not looked up by name, so the export has to keep the
        // model's mesh order.
        const QJsonObject mesh = meshes[static_cast<qsizetype>(m)].toObject();
        SCOPED_TRACE(model.Name + " mesh " + expected.Texture);
        EXPECT_EQ(mesh.value("name").toString().toStdString(), expected.Texture);
        const QJsonArray vertices = mesh.value("vertices").toArray();
        // The vertices are one flat list of x, y, z, so a mesh of 24 vertices has 72 numbers here.
        // The faces, by contrast, have one entry per triangle.
        EXPECT_EQ(static_cast<std::size_t>(vertices.size()), expected.Vertices * 3);
        EXPECT_EQ(static_cast<std::size_t>(mesh.value("faces").toArray().size()),
                  expected.Triangles);
        // A pose moves the vertices away from the box stored in the expectation, so for a posed
        // export only the names and counts are compared.
        if (posed)
            continue;
        // Both ends start far outside the models' range, so the first vertex replaces them. A mesh
        // without vertices would keep these values and fail the comparison below.
        float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
        for (qsizetype i = 0; i + 2 < vertices.size(); i += 3)
            for (int k = 0; k < 3; ++k) {
                const float v = static_cast<float>(vertices[i + k].toDouble());
                low[k] = std::min(low[k], v);
                high[k] = std::max(high[k], v);
            }
        // Negating X swaps the ends of the range: a model reaching from -1 to 2 must read back as
        // -2 to 1. So the low end is compared with -Max and the high end with -Min.
        EXPECT_NEAR(low[0], -expected.Max[0], 1e-5);
        EXPECT_NEAR(high[0], -expected.Min[0], 1e-5);
        for (int k = 1; k < 3; ++k) {
            EXPECT_NEAR(low[k], expected.Min[k], 1e-5);
            EXPECT_NEAR(high[k], expected.Max[k], 1e-5);
        }
    }
    const QJsonObject root = scene.value("rootnode").toObject();
    const QJsonArray animations = scene.value("animations").toArray();
    // One frame exported on its own is a still mesh: it must hold no animation and no skin. The
    // return skips the skeleton and motion checks, which would otherwise look for bones and
    // motions of the model.
    if (posed) {
        EXPECT_TRUE(animations.isEmpty());
        for (const QJsonValue& mesh : meshes)
            EXPECT_TRUE(mesh.toObject().value("bones").toArray().isEmpty());
        return;
    }
    for (const ExpectedBone& bone : model.Bones) {
        std::string parent;
        ASSERT_TRUE(findNode(root, bone.Name, "", parent)) << bone.Name;
        // A bone with no parent must hang directly under the scene's root node, whatever name that
        // node was given, so the root's name is read from the scene and not fixed here.
        EXPECT_EQ(parent, bone.Parent.empty() ? root.value("name").toString().toStdString()
                                              : bone.Parent)
            << bone.Name;
    }
    ASSERT_EQ(animations.size(), static_cast<qsizetype>(model.Motions.size()));
    for (std::size_t a = 0; a < model.Motions.size(); ++a) {
        const QJsonObject animation = animations[static_cast<qsizetype>(a)].toObject();
        EXPECT_EQ(animation.value("name").toString().toStdString(), model.Motions[a].Name);
        // Assimp gives the duration in ticks, so it is divided by the tick rate to get seconds.
        const double seconds = animation.value("duration").toDouble() /
                               animation.value("tickspersecond").toDouble();
        // N frames have N - 1 steps between them at 30 frames a second: a motion of 31 frames
        // lasts 30 / 30 = 1 second, not 31 / 30.
        EXPECT_NEAR(seconds, (model.Motions[a].Frames - 1) / 30.0, 1e-3) << model.Motions[a].Name;
        // Each motion must have one channel for every bone of the model, so a bone left out of an
        // animation shows up here.
        EXPECT_EQ(animation.value("channels").toArray().size(),
                  static_cast<qsizetype>(model.Bones.size()));
    }
}

// Every model is exported as a .glb with default options, then a few are exported again in other
// ways. Each file goes through the same chain: export, validate, read back with assimp, compare. A
// failed ASSERT in this body ends the whole test, so the remaining cases are not tried.
TEST(ExportClients, TheValidatorFindsNoErrorOrWarningAndAssimpReadsBackWhatTheModelHolds) {
    Tree tree;
    TempDir out;
    struct Case {
        std::string Model;
        std::string Output;
        std::vector<std::string> Options;
    };
    std::vector<Case> cases;
    for (const ExportModel& model : tree.Models)
        cases.push_back({model.Name, model.Name + ".glb", {}});
    // These cases reuse models from the list above: two in the separate .gltf form, one with the
    // effects kept, and one posed at 17.5, halfway between two frames.
    cases.push_back({"cube", "separate/cube.gltf", {}});
    cases.push_back({"skin3", "separate/skin3.gltf", {}});
    cases.push_back({"draw_modes", "effects.glb", {"--effects"}});
    cases.push_back({"skin2", "posed.glb", {"--motion", "bend", "--frame", "17.5"}});
    // Only the two .gltf cases write here. The folder is listed after the loop, so another output
    // sent into it would break the exact list of names.
    fs::create_directories(out.path() / "separate");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Output);
        const std::string file = out.file(c.Output);
        const ProcessOutcome exported = exportTo(tree.model(c.Model).Path, file, c.Options);
        ASSERT_EQ(exported.Status, 0) << exported.Err;
        const ValidatorReport report = validateGltf(file);
        ASSERT_TRUE(report.Ran) << report.Failure;
        EXPECT_EQ(report.Errors, 0) << report.Messages;
        EXPECT_EQ(report.Warnings, 0) << report.Messages;
        std::string failure;
        const QJsonObject scene = assimpScene(file, failure);
        ASSERT_FALSE(scene.isEmpty()) << failure;
        // With --effects there is one mesh more than the model's expected list holds.
        // expectReadBack compares against that list and would fail on the extra mesh, so this case
        // checks the count alone and moves on.
        if (c.Output == "effects.glb") {
            EXPECT_EQ(scene.value("meshes").toArray().size(),
                      static_cast<qsizetype>(tree.model(c.Model).Meshes.size() + 1));
            continue;
        }
        expectReadBack(tree.model(c.Model), scene, c.Output == "posed.glb");
    }
    // The separate form keeps its buffer and images beside the document, and nothing else.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out.path() / "separate"))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no promised order, so the names are sorted before the exact
    // comparison.
    std::sort(names.begin(), names.end());
    // The buffer and the images take the document's stem: the cube has one numbered image for each
    // of its six textures, and skin3 has one. The exact match also catches temporary files left
    // behind.
    EXPECT_EQ(names, (std::vector<std::string>{"cube.bin", "cube.gltf", "cube_0.png", "cube_1.png",
                                               "cube_2.png", "cube_3.png", "cube_4.png",
                                               "cube_5.png", "skin3.bin", "skin3.gltf",
                                               "skin3_0.png"}));
}

// The HUD pair exported as the window shows it (--with): the validator finds nothing to say,
// and assimp reads both models' meshes, each skinned to its own bone, and "shoot" (which the
// weapon spells "SHOOT") as one animation moving both bones.
TEST(ExportClients, TheHudPairIsValidAndAssimpReadsBothModelsAndTheSharedMotion) {
    TempDir dir;
    writeBytes(dir.file("hands.ogf"), hudHandsModel());
    writeBytes(dir.file("weapon.ogf"), hudWeaponModel());
    // Both containers are made from the same two models and must meet the same expectations, so a
    // difference between the .glb and the .gltf form fails for one of them only.
    for (const std::string output : {"pair.glb", "pair.gltf"}) {
        SCOPED_TRACE(output);
        const std::string file = dir.file(output);
        const ProcessOutcome exported =
            exportTo(dir.file("hands.ogf"), file, {"--with", dir.file("weapon.ogf")});
        ASSERT_EQ(exported.Status, 0) << exported.Err;
        const ValidatorReport report = validateGltf(file);
        ASSERT_TRUE(report.Ran) << report.Failure;
        EXPECT_EQ(report.Errors, 0) << report.Messages;
        EXPECT_EQ(report.Warnings, 0) << report.Messages;
        std::string failure;
        const QJsonObject scene = assimpScene(file, failure);
        ASSERT_FALSE(scene.isEmpty()) << failure;
        std::map<std::string, std::string> boneOf; // mesh name -> its bone
        std::map<std::string, std::size_t> verticesOf;
        for (const QJsonValue& value : scene.value("meshes").toArray()) {
            const QJsonObject mesh = value.toObject();
            const QJsonArray bones = mesh.value("bones").toArray();
            // Exactly one bone per mesh is required before bones[0] is read. It also shows that
            // the hands are not bound to the weapon's bone, nor the weapon to the hands'.
            ASSERT_EQ(bones.size(), 1);
            boneOf[mesh.value("name").toString().toStdString()] =
                bones[0].toObject().value("name").toString().toStdString();
            verticesOf[mesh.value("name").toString().toStdString()] =
                static_cast<std::size_t>(mesh.value("vertices").toArray().size() / 3);
        }
        EXPECT_EQ(boneOf, (std::map<std::string, std::string>{{"hud\\hands", "hands"},
                                                              {"hud\\weapon", "wpn_body"}}));
        // A mesh name that was not read would be inserted here with 0 vertices, so it fails the
        // comparison instead of crashing.
        EXPECT_EQ(verticesOf["hud\\hands"], hudHandsVertices().size() / 3);
        EXPECT_EQ(verticesOf["hud\\weapon"], hudWeaponVertices().size() / 3);
        // The channels are gathered by animation name, and the set drops repeats, so this compares
        // which bones are moved and not how many channels do it.
        std::map<std::string, std::set<std::string>> moved; // animation -> the bones it moves
        for (const QJsonValue& value : scene.value("animations").toArray()) {
            const QJsonObject animation = value.toObject();
            for (const QJsonValue& channel : animation.value("channels").toArray())
                moved[animation.value("name").toString().toStdString()].insert(
                    channel.toObject().value("name").toString().toStdString());
        }
        // The whole map is compared, so an extra animation fails too. Were the two spellings of
        // the shared motion not joined, a fourth key "SHOOT" would appear and "shoot" would move
        // the hands alone. The idle motions differ by name and so each keeps to its own model's
        // bone.
        EXPECT_EQ(moved, (std::map<std::string, std::set<std::string>>{
                             {"shoot", {"hands", "wpn_body"}},
                             {"hands_idle", {"hands"}},
                             {"weapon_idle", {"wpn_body"}}}));
    }
}

TEST(ExportClients, DrawModesAreTheMaterialsAlphaModesAndAMissingTextureAPlainMaterial) {
    Tree tree;
    TempDir out;
    const std::string file = out.file("modes.glb");
    ASSERT_EQ(exportTo(tree.model("draw_modes").Path, file).Status, 0);
    std::string failure;
    const QJsonObject scene = assimpScene(file, failure);
    ASSERT_FALSE(scene.isEmpty()) << failure;
    // Materials are looked up by name because their order in the scene is not part of the
    // expectation.
    std::map<std::string, QJsonObject> materials;
    for (const QJsonValue& material : scene.value("materials").toArray())
        materials[materialProperty(material.toObject(), "?mat.name")] = material.toObject();
    // name -> alpha mode, cutoff, unlit (assimp's "no shading", 9)
    const std::map<std::string, std::tuple<std::string, double, bool>> expected = {
        {"export\\opaque", {"OPAQUE", 0.5, false}},
        {"export\\cutout", {"MASK", 128.5 / 255.0, false}},
        {"export\\glass", {"BLEND", 0.5, false}},
        {"export\\glow", {"BLEND", 0.5, true}},
        {"export\\screen", {"OPAQUE", 0.5, true}},
    };
    for (const auto& [name, want] : expected) {
        SCOPED_TRACE(name);
        // This has to come before the operator[] below, which would insert an empty object for a
        // missing name and let the later lines run on it.
        ASSERT_TRUE(materials.count(name));
        const QJsonObject& material = materials[name];
        EXPECT_EQ(materialProperty(material, "$mat.gltf.alphaMode"), std::get<0>(want));
        // The cutout's 128.5 / 255 lies between two alpha bytes: 128 is below it and is cut away,
        // 129 is above it and stays. For the modes other than MASK 0.5 is glTF's default.
        // std::stod throws on empty text, so a material without a cutoff also fails the test.
        EXPECT_NEAR(std::stod(materialProperty(material, "$mat.gltf.alphaCutoff")),
                    std::get<1>(want), 1e-5);
        // The shading model as assimp stores it: a 32-bit integer, base64.
        EXPECT_EQ(materialProperty(material, "$mat.shadingm").substr(0, 8),
                  std::get<2>(want) ? "CQAAAA==" : "CwAAAA==");
        EXPECT_FALSE(materialProperty(material, "$tex.file").empty());
    }
    EXPECT_FALSE(materials.count("export\\laser")) << "the effect is left out without --effects";

    // A texture that cannot be found must not stop the export: the status stays 0, the name is
    // told on stderr, and the mesh is still written, with a material that refers to no image.
    const std::string plain = out.file("missing.glb");
    const ProcessOutcome missing = exportTo(tree.model("missing").Path, plain);
    ASSERT_EQ(missing.Status, 0) << missing.Err;
    EXPECT_NE(missing.Err.find("texture export\\nowhere.dds: not found"), std::string::npos)
        << missing.Err;
    const QJsonObject plainScene = assimpScene(plain, failure);
    // This also covers a failed read: an empty scene has no meshes and stops the test here.
    ASSERT_EQ(plainScene.value("meshes").toArray().size(), 1);
    for (const QJsonValue& material : plainScene.value("materials").toArray())
        EXPECT_TRUE(materialProperty(material.toObject(), "$tex.file").empty());
}

// What the level frame draws, as the export should hold it: the vertices each drawn visual's
// triangles use, the triangles and the bounds of the drawn vertices (trees placed).
struct LevelDrawn {
    // The meshes written: one per shader for the ranges drawn once, one more per range that
    // several of its visuals draw.
    std::size_t Meshes = 0;
    // Both sums are taken per drawn visual, so a range that three visuals draw counts three times.
    // The test counts the same way, by adding a mesh once for each node that places it.
    std::size_t Vertices = 0;
    std::size_t Triangles = 0;
    // The box is in the level's own frame, before the mirroring in X, which the test applies when
    // it compares.
    float Min[3] = {0, 0, 0};
    float Max[3] = {0, 0, 0};
};

LevelDrawn levelDrawn(const std::string& folder) {
    // The expected figures come from binding the level folder directly, independent of the
    // exported file. The ranges below hold pointers taken from this scene's items, so it has to
    // stay alive while they are used as keys.
    const LevelScene scene = bindLevelScene(readLevelFolder(folder), folder, nullptr, nullptr);
    LevelDrawn drawn;
    using Range = std::tuple<std::uint16_t, const LevelVertexBuffer*, std::uint32_t,
                             const std::uint16_t*, std::uint32_t>;
    std::map<Range, std::size_t> times;
    for (const LevelDrawItem& item : scene.Items) {
        // Two items share a key only when the shader, the buffer, the offset and the index range
        // all agree, that is, when they draw the same triangles with the same shader.
        ++times[{scene.Data.Visuals[item.Visual].Shader, item.Buffer, item.VertexOffset,
                 item.Indices, item.IndexCount}];
        // Only the vertices the indices name are counted, each once per item: the indices 0 1 2 2
        // 1 3 give 4 vertices and 2 triangles.
        drawn.Vertices += std::set<std::uint16_t>(item.Indices, item.Indices + item.IndexCount).size();
        drawn.Triangles += item.IndexCount / 3;
    }
    // Ranges drawn once are joined by shader, while each repeated range is a mesh of its own. With
    // two single ranges of shader 5 and one range of shader 7 drawn three times, the result is 1 +
    // 1 = 2 meshes. A shader with both kinds counts in both parts.
    std::set<std::uint16_t> once;
    for (const auto& [range, count] : times) {
        if (count == 1)
            once.insert(std::get<0>(range));
        else
            ++drawn.Meshes;
    }
    drawn.Meshes += once.size();
    std::copy(scene.BoundsMin, scene.BoundsMin + 3, drawn.Min);
    std::copy(scene.BoundsMax, scene.BoundsMax + 3, drawn.Max);
    return drawn;
}

TEST(ExportClients, LevelsValidateAndAssimpReadsBackWhatTheLevelFrameDraws) {
    // The generated level of every visual type in a game tree with three of its four base
    // textures (terrain\terrain_dom has no file), and the real test level without any.
    TempDir tree;
    // The level sits two folders below gamedata and the textures beside it in gamedata/textures.
    // The export is given no texture folder, so it has to find them from the level's own place.
    const std::string generated = tree.file("gamedata/levels/l01");
    fs::create_directories(generated);
    ASSERT_TRUE(writeTestLevelFolder(generated, makeCoverageTestLevel()));
    for (const char* name : {"crete/crete_roof1", "ston/ston_beton04", "trees/trees_elka"}) {
        fs::create_directories(fs::path(tree.file("gamedata/textures/" + std::string(name))).parent_path());
        DdsImage image;
        image.kind = DdsKind::Dxt1;
        image.top = {200, 40, 40, 255};
        ASSERT_TRUE(writeBytes(tree.file("gamedata/textures/" + std::string(name) + ".dds"), makeDds(image)));
    }
    const std::string real = std::string(MOXTREL_TEST_DATA_DIR) + "/realdata/level";
    TempDir out;
    fs::create_directories(out.path() / "separate");
    struct Case {
        std::string Level;
        std::string Given; // as the command line names the level
        std::string Output;
        std::size_t Images;
    };
    // The generated level is named once by its level.geom and once by its folder, and both must
    // give the same content. Images is the number of distinct textures expected: 3 where three
    // files were written, 0 where there are none.
    const Case cases[] = {
        {generated, generated + "/level.geom", "l01.glb", 3},
        {generated, generated, "separate/l01.gltf", 3},
        {real, real + "/level.geom", "real.glb", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Output);
        const std::string file = out.file(c.Output);
        const ProcessOutcome exported = exportTo(c.Given, file);
        ASSERT_EQ(exported.Status, 0) << exported.Err;
        const ValidatorReport report = validateGltf(file);
        ASSERT_TRUE(report.Ran) << report.Failure;
        EXPECT_EQ(report.Errors, 0) << report.Messages;
        EXPECT_EQ(report.Warnings, 0) << report.Messages;
        std::string failure;
        const QJsonObject scene = assimpScene(file, failure);
        ASSERT_FALSE(scene.isEmpty()) << failure;
        // The expectation is read from the folder in Level, since Given may be the path of the
        // level.geom inside it.
        const LevelDrawn drawn = levelDrawn(c.Level);
        const QJsonArray meshes = scene.value("meshes").toArray();
        EXPECT_EQ(static_cast<std::size_t>(meshes.size()), drawn.Meshes);
        std::size_t vertices = 0, triangles = 0, lightmapped = 0;
        float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
        // A mesh with two sets of texture coordinates counts as lightmapped. This goes over the
        // mesh list itself, so such a mesh counts once however many nodes place it.
        for (const QJsonValue& value : meshes)
            lightmapped +=
                value.toObject().value("texturecoords").toArray().size() == 2 ? 1 : 0;
        // Each node's meshes where the node places them: a mesh several nodes place counts for
        // each. Assimp's matrices are row by row, a point a column on their right.
        const std::function<void(const QJsonObject&, const std::array<double, 16>&)> walk =
            [&](const QJsonObject& node, const std::array<double, 16>& parent) {
                const QJsonArray local = node.value("transformation").toArray();
                // The matrix has to start at zero because the products are added into it. It
                // becomes parent times local, and a node without a 16-number transformation counts
                // as the identity, so it simply takes its parent's place.
                std::array<double, 16> m{};
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        for (int k = 0; k < 4; ++k)
                            m[r * 4 + c] += parent[r * 4 + k] *
                                            (local.size() == 16 ? local[k * 4 + c].toDouble()
                                                                : (k == c ? 1.0 : 0.0));
                // A node holds indices into the scene's mesh list, not meshes, so one mesh can be
                // placed several times and adds its vertices and triangles each time.
                for (const QJsonValue& index : node.value("meshes").toArray()) {
                    const QJsonObject mesh = meshes[index.toInt()].toObject();
                    const QJsonArray points = mesh.value("vertices").toArray();
                    vertices += static_cast<std::size_t>(points.size()) / 3;
                    triangles += static_cast<std::size_t>(mesh.value("faces").toArray().size());
                    for (qsizetype i = 0; i + 2 < points.size(); i += 3)
                        for (int r = 0; r < 3; ++r) {
                            // Row r times the point (x, y, z, 1), with the fourth number of the
                            // row as the translation: an X row of 1 0 0 10 takes the point (1, 2,
                            // 3) to x = 11.
                            const double placed = m[r * 4] * points[i].toDouble() +
                                                  m[r * 4 + 1] * points[i + 1].toDouble() +
                                                  m[r * 4 + 2] * points[i + 2].toDouble() +
                                                  m[r * 4 + 3];
                            low[r] = std::min(low[r], static_cast<float>(placed));
                            high[r] = std::max(high[r], static_cast<float>(placed));
                        }
                }
                // The recursion calls walk through its captured reference, which is why walk is a
                // std::function with its type written out and not auto. The children get this
                // node's accumulated matrix.
                for (const QJsonValue& child : node.value("children").toArray())
                    walk(child.toObject(), m);
            };
        walk(scene.value("rootnode").toObject(),
             {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        EXPECT_EQ(vertices, drawn.Vertices);
        EXPECT_EQ(triangles, drawn.Triangles);
        EXPECT_GE(lightmapped, 2u) << "TEXCOORD_1 on the lightmapped meshes";
        // The game's frame mirrored in X.
        EXPECT_NEAR(low[0], -drawn.Max[0], 1e-4);
        EXPECT_NEAR(high[0], -drawn.Min[0], 1e-4);
        for (int k = 1; k < 3; ++k) {
            EXPECT_NEAR(low[k], drawn.Min[k], 1e-4);
            EXPECT_NEAR(high[k], drawn.Max[k], 1e-4);
        }
        // A set, because several materials may use one texture and it must count once.
        std::set<std::string> images;
        for (const QJsonValue& material : scene.value("materials").toArray()) {
            const std::string texture = materialProperty(material.toObject(), "$tex.file");
            if (!texture.empty())
                images.insert(texture);
        }
        EXPECT_EQ(images.size(), c.Images);
    }
}

struct Picture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgb;
};

// Returns an empty picture with Width 0 on any failure. The size is filled in only after the
// pixels are decoded, so Width > 0 tells the caller that the whole image was read.
Picture readPicture(const std::string& path) {
    Picture picture;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return picture;
    // The format must be chosen before the buffer is sized, since PNG_IMAGE_SIZE depends on it.
    // With no background given, libpng blends transparent pixels onto the buffer, which resize has
    // filled with zeros, so they come out over black.
    png.format = PNG_FORMAT_RGB;
    picture.Rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, picture.Rgb.data(), 0, nullptr))
        return Picture();
    picture.Width = static_cast<int>(png.width);
    picture.Height = static_cast<int>(png.height);
    return picture;
}

// Pixels of each face colour of the cube (a channel well above the others, whatever the
// shading), and the mean column of each.
struct Faces {
    // Only colours that were seen have an entry, so a reader must allow for a missing key.
    std::map<std::string, long> Count;
    std::map<std::string, double> Column;
};

Faces facesOf(const Picture& picture) {
    Faces faces;
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x) {
            const std::size_t i = (std::size_t(y) * std::size_t(picture.Width) + std::size_t(x)) * 3;
            const int r = picture.Rgb[i], g = picture.Rgb[i + 1], b = picture.Rgb[i + 2];
            std::string face;
            // The channels are compared as ratios so that shading does not change the answer:
            // (120, 40, 30) is red, and so is the darker (80, 25, 20). (200, 180, 40) fails the
            // red test because 200 is not above 360, and ends up yellow. Greys, white and very
            // dark pixels match nothing and are skipped.
            if (r > 60 && r > 2 * g && r > 2 * b)
                face = "red";
            else if (g > 60 && g > 2 * r && g > 2 * b)
                face = "green";
            else if (b > 60 && b > 2 * r && b > 2 * g && !(r > 100 && g > 100))
                face = "blue";
            else if (r > 60 && g > 60 && r > 2 * b && g > 2 * b)
                face = "yellow";
            if (face.empty())
                continue;
            // A running mean that needs the count from before this pixel, so the increment has to
            // follow it. For columns 10 and then 20 it gives (0 * 0 + 10) / 1 = 10 and then (10 *
            // 1 + 20) / 2 = 15.
            faces.Column[face] = (faces.Column[face] * faces.Count[face] + x) / (faces.Count[face] + 1);
            ++faces.Count[face];
        }
    return faces;
}

TEST(ExportClients, F3dDrawsTheCubeFromTheSideRenderDrawsIt) {
    const std::string f3d = findProgram("f3d");
    const std::string xvfb = findProgram("xvfb-run");
    // Missing programs fail the test; it is not skipped.
    ASSERT_FALSE(f3d.empty() || xvfb.empty()) << "f3d and xvfb-run are installed by "
                                                 "scripts/install-deps.sh --test";
    Tree tree;
    TempDir out;
    const ExportModel& cube = tree.model("cube");
    ASSERT_EQ(exportTo(cube.Path, out.file("cube.glb")).Status, 0);
    const ProcessOutcome rendered = runWithoutDisplay(
        builtViewer(), {"--render", cube.Path, "-o", out.file("render.png"), "--no-axes", "--fit"});
    ASSERT_EQ(rendered.Status, 0) << rendered.Err;
    // The viewer's camera of a newly opened model looks at the model from its (-0.72, 0.34,
    // -0.60) side (the frame's turns: 20° down, 130° about Y); in glTF's frame X is mirrored.
    const double centre[3] = {-0.7, 0.5, 0.1};
    // The direction is about one unit long, so the factor 4.0 below puts the camera about 4 units
    // from the centre. Its X is positive because the export mirrors that axis.
    const double toward[3] = {0.72, 0.34, -0.60};
    std::string position, focus;
    for (int k = 0; k < 3; ++k) {
        // For X this gives -0.7 + 4 * 0.72 = 2.18, and the full position is about 2.18, 1.86,
        // -2.3. The comma goes before the second and third numbers only, as f3d's list form needs.
        position += (k ? "," : "") + std::to_string(centre[k] + 4.0 * toward[k]);
        focus += (k ? "," : "") + std::to_string(centre[k]);
    }
    // f3d is started through xvfb-run, which gives it a virtual X screen, as the process runs
    // without a display. The -a option picks a free server number, so a server already running
    // does not get in the way.
    const ProcessOutcome drawn = runWithoutDisplay(
        xvfb, {"-a", "-s", "-screen 0 1280x1024x24", f3d, out.file("cube.glb"),
               "--output=" + out.file("f3d.png"), "--resolution=300,300",
               "--camera-position=" + position, "--camera-focal-point=" + focus,
               "--camera-view-up=0,1,0"});
    ASSERT_EQ(drawn.Status, 0) << drawn.Out << drawn.Err;
    const Picture theirs = readPicture(out.file("f3d.png"));
    const Picture ours = readPicture(out.file("render.png"));
    ASSERT_GT(theirs.Width, 0);
    ASSERT_GT(ours.Width, 0);
    const Faces seen = facesOf(theirs);
    const Faces shown = facesOf(ours);
    const long area = static_cast<long>(theirs.Width) * theirs.Height;
    // Not empty: the cube's two near sides fill a good part of the picture, as in --render.
    for (const Faces* faces : {&seen, &shown}) {
        // A colour that was not seen has no entry, and at() would throw for it, so it is reported
        // as 0.
        const auto count = [faces](const char* face) {
            return faces->Count.count(face) ? faces->Count.at(face) : 0L;
        };
        // The smaller near side sets the limit for the far ones: with 5000 pixels it is 5000 / 50
        // + 1 = 101, so up to 100 stray pixels pass. With a small near side the limit falls to 1
        // and not a single stray is allowed.
        const long near = std::min(count("red"), count("green"));
        EXPECT_GT(near, 0);
        // A stray pixel of an edge aside, nothing of the far sides.
        EXPECT_LT(count("blue"), near / 50 + 1) << "the far side shows";
        EXPECT_LT(count("yellow"), near / 50 + 1) << "the far side shows";
    }
    // At 300 by 300 the two sides together must cover more than 9000 pixels. The checks above do
    // not stop the test, so if either colour is missing at() throws here and ends it.
    EXPECT_GT(seen.Count.at("red") + seen.Count.at("green"), area / 10);
    // The viewer draws the game's left-handed coordinates as they are in GL's right-handed
    // frame, so its picture is the game's mirrored; the export is the game's own: the same two
    // sides, on swapped hands.
    EXPECT_LT(shown.Column.at("red"), shown.Column.at("green"));
    // A larger mean column lies further right, so red must be to the right of green here while it
    // is to the left in the viewer's picture.
    EXPECT_GT(seen.Column.at("red"), seen.Column.at("green"));
}

} // namespace
