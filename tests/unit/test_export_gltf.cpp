// The glTF writer's own promises, read back with TinyGLTF's loader: the axis change turns every
// point, normal and triangle the way the game's frame asks, skin links become normalised joints
// and weights, motion keys become mirrored rotations at 30 a second, and nothing is left behind
// by an output that is not committed.
#include "export/gltf_export.h"
#include "export/staged_output.h"
#include "scene/level_scene.h"
#include "tests/support/export_models.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hud_models.h"
#include "tests/support/level_writer.h"
#include "tests/support/model_fakes.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/skeletal_model.h"
#include "tests/support/skeletal_writer.h"
#include "tests/support/temp_dir.h"
#include "export/export_scene.h"
#include "viewer/export_shown.h"
#include "viewer/viewer_core.h"

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <array>
#include <cmath>
#include <csignal>
#include <set>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Opens file as the command line does (no GL) and exports it to out.
bool exportFile(const std::string& file, const std::string& out, ExportReport& report,
                const std::string& motion = "", double frame = 0.0) {
    RecordingMessageSink messages;
    ViewerSession session;
    session.UploadTextures = false;
    ViewerCore core(messages, session);
    core.openFile(file);
    if (!motion.empty()) {
        core.Animator.choose(core.Animator.findMotion(motion));
        core.Animator.setFrame(frame);
    }
    return exportShownModel(core, out, "test", report, 1);
}

tinygltf::Model load(const std::string& file) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    const bool ok = file.size() > 4 && file.substr(file.size() - 4) == ".glb"
                        ? loader.LoadBinaryFromFile(&model, &error, &warning, file)
                        : loader.LoadASCIIFromFile(&model, &error, &warning, file);
    EXPECT_TRUE(ok) << error;
    return model;
}

template <typename T> std::vector<T> values(const tinygltf::Model& model, int accessorIndex) {
    const tinygltf::Accessor& accessor = model.accessors.at(static_cast<std::size_t>(accessorIndex));
    const tinygltf::BufferView& view = model.bufferViews.at(static_cast<std::size_t>(accessor.bufferView));
    const auto& bytes = model.buffers.at(static_cast<std::size_t>(view.buffer)).data;
    const std::size_t components = static_cast<std::size_t>(
        tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(accessor.type)));
    std::vector<T> out(accessor.count * components);
    std::memcpy(out.data(), bytes.data() + view.byteOffset + accessor.byteOffset,
                out.size() * sizeof(T));
    return out;
}

TEST(ExportGltf, PointsNormalsAndTrianglesTurnIntoGltfsFrameFacingOutward) {
    TempDir dir;
    OgfMeshSpec mesh = makeTriangleMesh(kOgfStaticFormat, "t");
    // One triangle whose stored winding faces +Z (its cross product), normals along +Z, but not
    // of unit length.
    mesh.Vertices = {{0, 0, 1, 0.0f, 0.0f, 0, 0, 2}, {1, 0, 1, 1.0f, 0.0f, 0, 0, 2},
                     {0, 1, 1, 0.0f, 1.0f, 0, 0, 2}};
    OgfFileSpec file;
    file.Meshes = {mesh};
    writeBytes(dir.file("t.ogf"), buildOgf(file));
    ExportReport report;
    ASSERT_TRUE(exportFile(dir.file("t.ogf"), dir.file("t.glb"), report)) << report.Error;
    const tinygltf::Model model = load(dir.file("t.glb"));
    ASSERT_EQ(model.meshes.size(), 1u);
    const tinygltf::Primitive& primitive = model.meshes[0].primitives[0];
    const std::vector<float> p = values<float>(model, primitive.attributes.at("POSITION"));
    const std::vector<float> n = values<float>(model, primitive.attributes.at("NORMAL"));
    const std::vector<float> uv = values<float>(model, primitive.attributes.at("TEXCOORD_0"));
    const std::vector<std::uint16_t> i = values<std::uint16_t>(model, primitive.indices);
    EXPECT_EQ(p, (std::vector<float>{-0, 0, 1, -1, 0, 1, -0, 1, 1}));
    EXPECT_EQ(n, (std::vector<float>{-0, 0, 1, -0, 0, 1, -0, 0, 1}));
    EXPECT_EQ(uv, (std::vector<float>{0, 0, 1, 0, 0, 1}));
    ASSERT_EQ(i, (std::vector<std::uint16_t>{0, 2, 1}));
    // Counter-clockwise seen from where the normal points: glTF's front face.
    const float* a = &p[3 * i[0]];
    const float* b = &p[3 * i[1]];
    const float* c = &p[3 * i[2]];
    const float cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    EXPECT_GT(cross * n[2], 0.0f);
    EXPECT_EQ(model.asset.generator, "test");
    EXPECT_EQ(model.meshes[0].name, "t");
}

TEST(ExportGltf, AMeshHiddenInTheViewIsNotWritten) {
    TempDir dir;
    OgfFileSpec file;
    file.Meshes = {makeTriangleMesh(kOgfStaticFormat, "first"),
                   makeTriangleMesh(kOgfStaticFormat, "second"),
                   makeTriangleMesh(kOgfStaticFormat, "third")};
    writeBytes(dir.file("three.ogf"), buildOgf(file));
    RecordingMessageSink messages;
    ViewerSession session;
    session.UploadTextures = false;
    ViewerCore core(messages, session);
    core.openFile(dir.file("three.ogf"));
    core.setMeshHidden(1, true);
    ExportReport report;
    ASSERT_TRUE(exportShownModel(core, dir.file("two.glb"), "test", report, 1)) << report.Error;
    const tinygltf::Model model = load(dir.file("two.glb"));
    ASSERT_EQ(model.meshes.size(), 2u);
    EXPECT_EQ(model.meshes[0].name, "first");
    EXPECT_EQ(model.meshes[1].name, "third");
}

TEST(ExportGltf, LinksBecomeJointsWithWeightsThatAddUpToOne) {
    TempDir dir;
    writeExportModels(dir.file("tree"));
    // Four links: elbow 0.2, shoulder 0.3, a bone past the last 0.1, shoulder again 0.4.
    OgfMeshSpec mesh = makeTriangleMesh(kOgfFormat76, "t");
    for (OgfVertex& v : mesh.Vertices) {
        v.Bones = {0, 1, 7, 1};
        v.Weights = {0.2f, 0.3f, 0.1f};
    }
    OgfFileSpec file;
    file.Meshes = {mesh};
    file.Trailer = boneNamesChunk(armBones());
    const std::vector<std::uint8_t> ik = ikChunk(armBones());
    file.Trailer.insert(file.Trailer.end(), ik.begin(), ik.end());
    writeBytes(dir.file("links.ogf"), buildOgf(file));

    struct Case {
        std::string File;
        std::size_t Vertex;
        std::vector<std::uint8_t> Joints;
        std::vector<float> Weights;
    };
    const std::string meshes = dir.file("tree/gamedata/meshes/");
    // The arm's first ring follows the shoulder (bone 1) alone, its third 0.75 : 0.25.
    const Case cases[] = {
        {meshes + "skin1.ogf", 0, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {meshes + "skin2.ogf", 8, {1, 0, 0, 0}, {0.75f, 0.25f, 0, 0}},
        {meshes + "skin3.ogf", 8, {1, 0, 0, 0}, {0.75f, 0.25f, 0, 0}},
        {meshes + "skin4.ogf", 8, {1, 0, 0, 0}, {0.75f, 0.25f, 0, 0}},
        {meshes + "skin4.ogf", 0, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {dir.file("links.ogf"), 0, {1, 0, 0, 0}, {0.7f / 0.9f, 0.2f / 0.9f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File + " vertex " + std::to_string(c.Vertex));
        ExportReport report;
        ASSERT_TRUE(exportFile(c.File, dir.file("out.glb"), report)) << report.Error;
        const tinygltf::Model model = load(dir.file("out.glb"));
        ASSERT_EQ(model.skins.size(), 1u);
        const tinygltf::Primitive& primitive = model.meshes[0].primitives[0];
        const auto joints = values<std::uint8_t>(model, primitive.attributes.at("JOINTS_0"));
        const auto weights = values<float>(model, primitive.attributes.at("WEIGHTS_0"));
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(joints[c.Vertex * 4 + k], c.Joints[k]) << k;
            EXPECT_NEAR(weights[c.Vertex * 4 + k], c.Weights[k], 1e-6) << k;
        }
        for (std::size_t v = 0; v + 3 < weights.size(); v += 4)
            EXPECT_EQ(weights[v] + weights[v + 1] + weights[v + 2] + weights[v + 3], 1.0f);
    }
}

TEST(ExportGltf, BonesAndMotionKeysAreMirroredLikeThePoints) {
    TempDir dir;
    writeExportModels(dir.file("tree"));
    ExportReport report;
    ASSERT_TRUE(exportFile(dir.file("tree/gamedata/meshes/skin2.ogf"), dir.file("arm.gltf"),
                           report))
        << report.Error;
    const tinygltf::Model model = load(dir.file("arm.gltf"));
    // Nodes: the mesh, then the bones in file order (elbow, shoulder), the elbow 1 m along the
    // game's +X from the shoulder: along glTF's -X.
    ASSERT_EQ(model.nodes.size(), 3u);
    EXPECT_EQ(model.nodes[1].name, "elbow");
    EXPECT_EQ(model.nodes[2].name, "shoulder");
    EXPECT_EQ(model.nodes[2].children, std::vector<int>{1});
    EXPECT_EQ(model.nodes[1].translation, (std::vector<double>{-1, 0, 0}));
    EXPECT_EQ(model.skins[0].joints, (std::vector<int>{1, 2}));
    // The inverse bind matrix of the elbow undoes its place.
    const std::vector<float> inverse = values<float>(model, model.skins[0].inverseBindMatrices);
    EXPECT_FLOAT_EQ(inverse[12], 1.0f);
    EXPECT_FLOAT_EQ(inverse[16 + 12], 0.0f);

    ASSERT_EQ(model.animations.size(), 2u);
    const tinygltf::Animation& bend = model.animations[0];
    EXPECT_EQ(bend.name, "bend");
    // At its last key (frame 30, 1 s) "bend" has turned the shoulder 45° about the game's Z;
    // mirrored in X, that is -45° about glTF's Z.
    for (const tinygltf::AnimationChannel& channel : bend.channels) {
        if (channel.target_node != 2 || channel.target_path != "rotation")
            continue;
        const tinygltf::AnimationSampler& sampler =
            bend.samplers[static_cast<std::size_t>(channel.sampler)];
        EXPECT_EQ(sampler.interpolation, "LINEAR");
        const std::vector<float> times = values<float>(model, sampler.input);
        ASSERT_EQ(times.size(), 31u);
        EXPECT_FLOAT_EQ(times[15], 0.5f);
        EXPECT_FLOAT_EQ(times.back(), 1.0f);
        const std::vector<float> q = values<float>(model, sampler.output);
        const float* last = &q[30 * 4];
        const float sign = last[3] < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * last[0], 0.0f, 1e-4);
        EXPECT_NEAR(sign * last[1], 0.0f, 1e-4);
        EXPECT_NEAR(sign * last[2], -std::sin(M_PI / 8), 1e-4);
        EXPECT_NEAR(sign * last[3], std::cos(M_PI / 8), 1e-4);
        // Each key on the same side as the one before: a reader's slerp takes the short way.
        for (std::size_t k = 4; k < q.size(); k += 4)
            EXPECT_GE(q[k] * q[k - 4] + q[k + 1] * q[k - 3] + q[k + 2] * q[k - 2] +
                          q[k + 3] * q[k - 1],
                      0.0f);
    }

    // Posed: the bent elbow's end has moved, and no skin, bone or motion is written.
    ASSERT_TRUE(exportFile(dir.file("tree/gamedata/meshes/skin2.ogf"), dir.file("bent.glb"),
                           report, "bend", 30))
        << report.Error;
    const tinygltf::Model bent = load(dir.file("bent.glb"));
    EXPECT_TRUE(bent.skins.empty());
    EXPECT_TRUE(bent.animations.empty());
    EXPECT_EQ(bent.nodes.size(), 1u);
    EXPECT_EQ(bent.meshes[0].primitives[0].attributes.count("JOINTS_0"), 0u);
}

// The HUD pair as the window shows it (the weapon added beside the hands): each model a node of
// its own with its skeleton and skin, every mesh of both, and "shoot" (the weapon spells it
// "SHOOT") one animation that moves both bones; each model's own motion an animation alone.
// Only the motions asked for are written; with a motion chosen, both are written still.
TEST(ExportGltf, TheHudPairIsOneSceneOfTwoSkinsAndASharedMotionIsOneAnimation) {
    TempDir dir;
    writeBytes(dir.file("hands.ogf"), hudHandsModel());
    writeBytes(dir.file("weapon.ogf"), hudWeaponModel());
    RecordingMessageSink messages;
    ViewerSession session;
    session.UploadTextures = false;
    ViewerCore core(messages, session);
    core.openFile(dir.file("hands.ogf"));
    core.addModel(dir.file("weapon.ogf"));
    ASSERT_EQ(core.addedModels().size(), 1u);

    ExportReport report;
    ASSERT_TRUE(exportShownModel(core, dir.file("pair.glb"), "test", report, 1)) << report.Error;
    const tinygltf::Model pair = load(dir.file("pair.glb"));
    EXPECT_EQ(pair.meshes.size(), 2u);
    ASSERT_EQ(pair.skins.size(), 2u);
    const auto nodeNamed = [](const tinygltf::Model& model, const std::string& name) {
        for (std::size_t n = 0; n < model.nodes.size(); ++n)
            if (model.nodes[n].name == name)
                return static_cast<int>(n);
        return -1;
    };
    // The models' nodes: the scene's roots that hold no mesh, named by their files.
    std::vector<int> models;
    for (const int node : pair.scenes[0].nodes)
        if (pair.nodes[static_cast<std::size_t>(node)].mesh < 0)
            models.push_back(node);
    ASSERT_EQ(models.size(), 2u);
    const int hands = models[0];
    const int weapon = models[1];
    EXPECT_EQ(pair.nodes[static_cast<std::size_t>(hands)].name, "hands.ogf");
    EXPECT_EQ(pair.nodes[static_cast<std::size_t>(weapon)].name, "weapon.ogf");
    const int wpnBody = nodeNamed(pair, "wpn_body");
    ASSERT_GE(wpnBody, 0);
    // Each skin's joints lie under its model's node, which is its skeleton root.
    EXPECT_EQ(pair.skins[0].skeleton, hands);
    EXPECT_EQ(pair.skins[1].skeleton, weapon);
    EXPECT_EQ(pair.skins[1].joints, std::vector<int>{wpnBody});
    EXPECT_EQ(pair.nodes[static_cast<std::size_t>(weapon)].children, std::vector<int>{wpnBody});
    // Both models at the one origin: their nodes have no transform.
    for (const int node : {hands, weapon}) {
        EXPECT_TRUE(pair.nodes[static_cast<std::size_t>(node)].translation.empty());
        EXPECT_TRUE(pair.nodes[static_cast<std::size_t>(node)].rotation.empty());
    }
    // Every skinned mesh node at the scene's root, each with its own model's skin.
    std::set<int> skinsUsed;
    for (const tinygltf::Node& node : pair.nodes)
        if (node.mesh >= 0)
            skinsUsed.insert(node.skin);
    EXPECT_EQ(skinsUsed, (std::set<int>{0, 1}));

    std::vector<std::string> names;
    for (const tinygltf::Animation& animation : pair.animations)
        names.push_back(animation.name);
    EXPECT_EQ(names, (std::vector<std::string>{"shoot", "hands_idle", "weapon_idle"}));
    std::set<int> moved;
    for (const tinygltf::AnimationChannel& channel : pair.animations[0].channels)
        moved.insert(channel.target_node);
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved.count(wpnBody), 1u);
    EXPECT_EQ(pair.skins[0].joints.size(), 1u);
    EXPECT_EQ(moved.count(pair.skins[0].joints[0]), 1u);

    // Only the motions named (letter case aside).
    const std::vector<std::string> only = {"Shoot"};
    ASSERT_TRUE(exportShownModel(core, dir.file("shoot.glb"), "test", report, 1, &only))
        << report.Error;
    const tinygltf::Model shoot = load(dir.file("shoot.glb"));
    ASSERT_EQ(shoot.animations.size(), 1u);
    EXPECT_EQ(shoot.animations[0].channels.size(), 4u); // two bones, rotation and translation
    EXPECT_EQ(shoot.skins.size(), 2u);
    const std::vector<std::string> none;
    ASSERT_TRUE(exportShownModel(core, dir.file("none.glb"), "test", report, 1, &none));
    EXPECT_TRUE(load(dir.file("none.glb")).animations.empty());

    // A motion chosen: both models still, in their pose, with no bone, skin or animation.
    core.chooseMotion(core.Animator.findMotion("shoot"));
    core.setMotionFrame(10);
    ASSERT_TRUE(exportShownModel(core, dir.file("posed.glb"), "test", report, 1)) << report.Error;
    const tinygltf::Model posed = load(dir.file("posed.glb"));
    EXPECT_EQ(posed.meshes.size(), 2u);
    EXPECT_TRUE(posed.skins.empty());
    EXPECT_TRUE(posed.animations.empty());
    EXPECT_EQ(nodeNamed(posed, "wpn_body"), -1);
    // The hands turned a quarter about Z at the last frame: their box now stands upright.
    for (const tinygltf::Mesh& mesh : posed.meshes) {
        const tinygltf::Accessor& position = posed.accessors[static_cast<std::size_t>(
            mesh.primitives[0].attributes.at("POSITION"))];
        if (mesh.name == "hud\\hands") {
            EXPECT_NEAR(std::max(position.maxValues[1], -position.minValues[1]), 0.6, 1e-4);
        }
    }
}

// The generated level of every visual type (makeCoverageTestLevel): each shader's drawn visuals
// become one mesh, the trees placed by their matrices, the LOD billboard and the hierarchy left
// out, every drawn visual once, TEXCOORD_1 where the layout has lightmap UVs.
TEST(ExportGltf, ALevelIsWrittenAsItsFrameDrawsIt) {
    TempDir dir;
    const std::string folder = dir.file("l01");
    fs::create_directories(folder);
    ASSERT_TRUE(writeTestLevelFolder(folder, makeCoverageTestLevel()));
    const LevelScene level = bindLevelScene(readLevelFolder(folder), folder, nullptr, nullptr);
    ASSERT_EQ(level.Items.size(), 6u);
    const ExportScene scene = levelExportScene(level, false, "test");

    // Per shader: the mesh's name, its drawn visuals, whether it has lightmap UVs and their
    // textures.
    struct Expected {
        std::string Name;
        std::vector<std::uint32_t> Visuals;
        std::vector<std::string> Lightmaps;
    };
    const std::vector<Expected> expected = {
        {"crete\\crete_roof1", {0}, {"lmap#1_1", "lmap#1_2"}},
        {"ston\\ston_beton04", {1, 7}, {}},
        {"trees\\trees_elka", {2, 3}, {}},
        {"terrain\\terrain_dom", {5}, {"terrain\\terrain_dom_lm"}},
    };
    ASSERT_EQ(scene.Meshes.size(), expected.size());
    std::size_t triangles = 0;
    for (std::size_t m = 0; m < expected.size(); ++m) {
        const ExportMesh& mesh = scene.Meshes[m];
        SCOPED_TRACE(expected[m].Name);
        EXPECT_EQ(mesh.Name, expected[m].Name);
        EXPECT_EQ(mesh.Mesh, nullptr);
        ASSERT_TRUE(mesh.Geometry);
        const ExportGeometry& geometry = *mesh.Geometry;
        EXPECT_EQ(mesh.Lightmaps, expected[m].Lightmaps);
        // Each drawn visual once, with just the vertices its triangles use.
        std::size_t vertices = 0, indices = 0;
        std::vector<const LevelDrawItem*> items;
        for (std::uint32_t visual : expected[m].Visuals)
            for (const LevelDrawItem& item : level.Items)
                if (item.Visual == visual) {
                    items.push_back(&item);
                    vertices += std::set<std::uint16_t>(item.Indices, item.Indices + item.IndexCount).size();
                    indices += item.IndexCount;
                }
        ASSERT_EQ(items.size(), expected[m].Visuals.size());
        EXPECT_EQ(geometry.Positions.size(), vertices * 3);
        EXPECT_EQ(geometry.Indices.size(), indices);
        EXPECT_EQ(geometry.Uvs.size(), vertices * 2);
        EXPECT_EQ(geometry.Normals.size(), vertices * 3);
        EXPECT_EQ(geometry.LightmapUvs.size(), expected[m].Lightmaps.empty() ? 0 : vertices * 2);
        triangles += geometry.Indices.size() / 3;

        // Each visual's first corner: placed, turned and with its lightmap UV.
        std::size_t base = 0;
        for (const LevelDrawItem* item : items) {
            const std::size_t v = item->VertexOffset + item->Indices[0];
            const float* p = &item->Buffer->Positions[3 * v];
            float n[3];
            item->Buffer->normal(v, n);
            const float* t = item->Transform;
            float place[3], turn[3];
            for (int c = 0; c < 3; ++c) {
                place[c] = t ? p[0] * t[c] + p[1] * t[4 + c] + p[2] * t[8 + c] + t[12 + c] : p[c];
                turn[c] = t ? n[0] * t[c] + n[1] * t[4 + c] + n[2] * t[8 + c] : n[c];
            }
            const float length = std::sqrt(turn[0] * turn[0] + turn[1] * turn[1] + turn[2] * turn[2]);
            const std::size_t at = geometry.Indices[base];
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(geometry.Positions[at * 3 + c], place[c], 1e-5);
                EXPECT_NEAR(geometry.Normals[at * 3 + c], turn[c] / (t ? length : 1.0f), 1e-5);
            }
            if (!expected[m].Lightmaps.empty()) {
                EXPECT_EQ(geometry.LightmapUvs[at * 2], item->Buffer->LightmapUvs[2 * v]);
                EXPECT_EQ(geometry.LightmapUvs[at * 2 + 1], item->Buffer->LightmapUvs[2 * v + 1]);
            }
            base += item->IndexCount;
        }
    }
    EXPECT_EQ(triangles, level.DrawnTriangles);
    // The scaled tree's normals are of unit length again.
    for (std::size_t i = 0; i < scene.Meshes[2].Geometry->Normals.size(); i += 3) {
        const float* n = &scene.Meshes[2].Geometry->Normals[i];
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-4);
    }

    // Written: mirrored, the corners swapped, TEXCOORD_1 only on the lightmapped meshes.
    ExportReport report;
    ASSERT_TRUE(writeGltf(scene, dir.file("l01.glb"), report, 1)) << report.Error;
    EXPECT_EQ(report.Triangles, level.DrawnTriangles);
    EXPECT_EQ(report.PlainMaterials.size(), 4u) << "no texture was looked up";
    const tinygltf::Model model = load(dir.file("l01.glb"));
    ASSERT_EQ(model.meshes.size(), 4u);
    for (std::size_t m = 0; m < 4; ++m) {
        const tinygltf::Primitive& primitive = model.meshes[m].primitives.at(0);
        const ExportGeometry& geometry = *scene.Meshes[m].Geometry;
        EXPECT_EQ(primitive.attributes.count("TEXCOORD_1"), expected[m].Lightmaps.empty() ? 0u : 1u);
        const std::vector<float> positions = values<float>(model, primitive.attributes.at("POSITION"));
        ASSERT_EQ(positions.size(), geometry.Positions.size());
        for (std::size_t i = 0; i < positions.size(); ++i)
            EXPECT_EQ(positions[i], geometry.Positions[i] * (i % 3 == 0 ? -1.0f : 1.0f));
        const std::vector<std::uint16_t> indices = values<std::uint16_t>(model, primitive.indices);
        ASSERT_EQ(indices.size(), geometry.Indices.size());
        EXPECT_EQ((std::vector<std::uint32_t>{indices[0], indices[1], indices[2]}),
                  (std::vector<std::uint32_t>{geometry.Indices[0], geometry.Indices[2],
                                              geometry.Indices[1]}));
        const tinygltf::Material& material = model.materials.at(static_cast<std::size_t>(primitive.material));
        EXPECT_EQ(material.extras.Has("lightmaps"), !expected[m].Lightmaps.empty());
    }
}

// A range that several visuals draw is written once and placed by a node per visual (a tree's
// matrix, mirrored like the vertices; the identity for static ones); the range drawn once stays in
// its shader's mesh. The file grows with the distinct geometry, not with the visuals.
TEST(ExportGltf, ARangeDrawnByManyVisualsIsWrittenOnce) {
    TempDir dir;
    const auto levelOf = [](std::size_t repeats) {
        TestLevel level;
        level.Shaders = {"", "default/ground", "flora\\leaf_wave/trees\\trees_elka"};
        TestLevelVertexBuffer ground, tree;
        tree.Layout = TestLevelLayout::Tree;
        std::vector<std::uint16_t> indices;
        appendTestPatch(ground, indices, 0, 0, 8, 0, 6);  // the repeated static range
        appendTestPatch(ground, indices, 20, 0, 8, 1, 2); // drawn once
        const std::uint32_t firstCount = 6 * 6 * 6, secondCount = 2 * 2 * 6;
        appendTestPatch(tree, indices, 0, 0, 2, 0, 6);
        level.VertexBuffers = {ground, tree};
        level.IndexBuffers = {indices};
        const auto visual = [&](std::uint8_t type, std::uint16_t shader,
                                std::array<std::uint32_t, 6> geometry) {
            TestLevelVisual v;
            v.Type = type;
            v.Shader = shader;
            v.HasGeometry = true;
            std::copy(geometry.begin(), geometry.end(), v.Geometry);
            return v;
        };
        for (std::size_t r = 0; r < repeats; ++r) {
            level.Visuals.push_back(visual(0, 1, {0, 0, 49, 0, 0, firstCount}));
            TestLevelVisual placed = visual(7, 2, {1, 0, 49, 0, firstCount + secondCount, firstCount});
            placed.HasTransform = true;
            const float turn = 0.3f * static_cast<float>(r);
            placed.Transform = {std::cos(turn) * 2, 0, -std::sin(turn) * 2, 0, 0, 2, 0, 0,
                                std::sin(turn) * 2, 0, std::cos(turn) * 2, 0,
                                10.0f * static_cast<float>(r), 1, -3, 1};
            level.Visuals.push_back(placed);
        }
        level.Visuals.push_back(visual(0, 1, {0, 49, 9, 0, firstCount, secondCount}));
        for (TestLevelVisual& v : level.Visuals)
            fitTestVisualBounds(level, v);
        return level;
    };
    std::uintmax_t sizes[2] = {0, 0};
    for (const std::size_t repeats : {2u, 40u}) {
        SCOPED_TRACE(repeats);
        const std::string folder = dir.file("l" + std::to_string(repeats));
        fs::create_directories(folder);
        ASSERT_TRUE(writeTestLevelFolder(folder, levelOf(repeats)));
        const LevelScene level = bindLevelScene(readLevelFolder(folder), folder, nullptr, nullptr);
        ASSERT_EQ(level.Items.size(), 2 * repeats + 1) << level.Data.Warnings.size();
        const ExportScene scene = levelExportScene(level, false, "test");
        // The ground's mesh of the range drawn once, the repeated ground, the repeated tree.
        ASSERT_EQ(scene.Meshes.size(), 3u);
        EXPECT_TRUE(scene.Meshes[0].Placements.empty());
        EXPECT_EQ(scene.Meshes[0].Geometry->Indices.size(), 2u * 2 * 6);
        EXPECT_EQ(scene.Meshes[1].Placements.size(), repeats);
        EXPECT_EQ(scene.Meshes[1].Geometry->Indices.size(), 6u * 6 * 6);
        ASSERT_EQ(scene.Meshes[2].Placements.size(), repeats);
        EXPECT_EQ(scene.Meshes[2].Geometry->Positions.size(), 49u * 3);

        ExportReport report;
        const std::string file = dir.file("l" + std::to_string(repeats) + ".glb");
        ASSERT_TRUE(writeGltf(scene, file, report, 1)) << report.Error;
        EXPECT_EQ(report.Meshes, 3u);
        EXPECT_EQ(report.Triangles, level.DrawnTriangles);
        sizes[repeats == 2 ? 0 : 1] = fs::file_size(file);
        const tinygltf::Model model = load(file);
        ASSERT_EQ(model.meshes.size(), 3u);
        ASSERT_EQ(model.nodes.size(), 2 * repeats + 1);
        std::size_t treeNodes = 0;
        for (const tinygltf::Node& node : model.nodes) {
            if (node.mesh != 2) {
                EXPECT_TRUE(node.matrix.empty());
                continue;
            }
            // The r-th tree: S · M · S in glTF's column-major order.
            const std::array<float, 16>& m = scene.Meshes[2].Placements[treeNodes++];
            ASSERT_EQ(node.matrix.size(), 16u);
            const float sign[4] = {-1, 1, 1, 1};
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 3; ++r)
                    EXPECT_FLOAT_EQ(static_cast<float>(node.matrix[c * 4 + r]),
                                    m[c * 4 + r] * sign[r] * sign[c]);
            EXPECT_EQ(node.matrix[15], 1.0);
        }
        EXPECT_EQ(treeNodes, repeats);
    }
    // 38 more visuals of each kind: a node each, no geometry.
    EXPECT_LT(sizes[1] - sizes[0], 38u * 2 * 200);
}

TEST(ExportGltf, GeometryOfMoreThan65535VerticesHas32BitIndices) {
    TempDir dir;
    for (const std::uint32_t count : {65535u, 65536u}) {
        auto geometry = std::make_shared<ExportGeometry>();
        for (std::uint32_t i = 0; i < count; ++i) {
            geometry->Positions.insert(geometry->Positions.end(), {float(i % 256), float(i / 256), 0});
            geometry->Uvs.insert(geometry->Uvs.end(), {0, 0});
        }
        geometry->Indices = {0, 1, count - 1};
        ExportScene scene;
        ExportMesh mesh;
        mesh.Name = "strip";
        mesh.Geometry = geometry;
        scene.Meshes.push_back(mesh);
        ExportReport report;
        const std::string file = dir.file(std::to_string(count) + ".glb");
        ASSERT_TRUE(writeGltf(scene, file, report, 1)) << report.Error;
        const tinygltf::Model model = load(file);
        const tinygltf::Accessor& indices =
            model.accessors.at(static_cast<std::size_t>(model.meshes.at(0).primitives.at(0).indices));
        EXPECT_EQ(indices.componentType, count > 65535 ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT
                                                        : TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
        EXPECT_EQ(model.meshes[0].primitives[0].attributes.count("NORMAL"), 0u);
        EXPECT_EQ(model.meshes[0].primitives[0].attributes.count("TEXCOORD_1"), 0u);
    }
}

TEST(ExportGltf, StagedFilesAppearOnlyWhenCommitted) {
    TempDir dir;
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    {
        StagedOutput staged;
        std::string error;
        ASSERT_TRUE(staged.begin(dir.file("a.gltf"), error)) << error;
        writeBytes(staged.stage("a.bin"), {1, 2, 3});
        writeBytes(staged.stage("a.gltf"), {4});
    } // given up: nothing stays
    EXPECT_EQ(entries(), std::vector<std::string>{});
    {
        // The second rename fails (a folder stands there): the first file goes again.
        fs::create_directories(dir.path() / "b.gltf" / "inside");
        StagedOutput staged;
        std::string error;
        ASSERT_TRUE(staged.begin(dir.file("b.gltf"), error));
        writeBytes(staged.stage("b.bin"), {1});
        writeBytes(staged.stage("b.gltf"), {2});
        ASSERT_TRUE(staged.seal("b.bin", 1, error)) << error;
        ASSERT_TRUE(staged.seal("b.gltf", 1, error)) << error;
        EXPECT_FALSE(staged.commit(error));
        EXPECT_NE(error.find("b.gltf"), std::string::npos) << error;
        EXPECT_EQ(entries(), std::vector<std::string>{"b.gltf"});
        fs::remove_all(dir.path() / "b.gltf");
    }
    {
        StagedOutput staged;
        std::string error;
        ASSERT_TRUE(staged.begin(dir.file("c.glb"), error));
        writeBytes(staged.stage("c.glb"), {7});
        ASSERT_TRUE(staged.seal("c.glb", 1, error)) << error;
        EXPECT_TRUE(staged.commit(error)) << error;
        EXPECT_EQ(entries(), std::vector<std::string>{"c.glb"});
    }
    {
        // A file that came out short of what was written to it is never put in place, nor is
        // one never checked; the others of the set go with them.
        StagedOutput staged;
        std::string error;
        ASSERT_TRUE(staged.begin(dir.file("e.gltf"), error));
        ASSERT_TRUE(staged.write("e.bin", "abc", 3, error)) << error;
        writeBytes(staged.stage("e.gltf"), {1});
        EXPECT_FALSE(staged.seal("e.gltf", 2, error));
        EXPECT_FALSE(staged.commit(error));
        EXPECT_EQ(entries(), std::vector<std::string>{"c.glb"});
    }
    // A process stopped while it writes leaves nothing either.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        installStagedOutputCleanup();
        StagedOutput staged;
        std::string error;
        if (!staged.begin(dir.file("d.glb"), error))
            _exit(3);
        writeBytes(staged.stage("d.glb"), std::vector<std::uint8_t>(1000, 1));
        std::raise(SIGTERM);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(entries(), std::vector<std::string>{"c.glb"});
}

} // namespace

namespace {

// The arm (skeletal_model.h) with other bones or motions, written to dir and exported to
// out.glb; the document read back.
tinygltf::Model exportArm(TempDir& dir, const ArmModelOptions& options, ExportReport& report) {
    writeBytes(dir.file("arm.ogf"), armModel(options));
    EXPECT_TRUE(exportFile(dir.file("arm.ogf"), dir.file("out.glb"), report)) << report.Error;
    return load(dir.file("out.glb"));
}

// A bone of the arm with no rotation, no translation and no motion of its own.
SkelBoneSpec plainBone(const std::string& name, const std::string& parent) {
    SkelBoneSpec bone;
    bone.Name = name;
    bone.Parent = parent;
    return bone;
}

} // namespace

// Names are the game's Windows-1251 bytes: the document gets them as UTF-8 text, and a name
// that is no UTF-8 does not stop the writer.
TEST(ExportGltf, NamesAreWrittenAsWindows1251Text) {
    TempDir dir;
    OgfFileSpec file;
    file.Meshes = {makeTriangleMesh(kOgfFormat64, "\xE0\xF0\xEC\x98")};
    writeBytes(dir.file("t.ogf"), buildOgf(file));
    ExportReport report;
    ASSERT_TRUE(exportFile(dir.file("t.ogf"), dir.file("t.gltf"), report)) << report.Error;
    const tinygltf::Model model = load(dir.file("t.gltf"));
    const std::string text = "\xD0\xB0\xD1\x80\xD0\xBC\xEF\xBF\xBD"; // арм and U+FFFD
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.meshes[0].name, text);
    EXPECT_EQ(model.nodes[0].name, text);
    EXPECT_EQ(model.materials[0].name, text);
}

// Every bone is a node with a name, unique among the bones: a repeated or empty name gets a
// ".001"-style suffix (an empty one is "bone" first), a name already unique is kept.
TEST(ExportGltf, EveryBoneIsANodeWithAUniqueName) {
    struct Case {
        std::vector<SkelBoneSpec> Bones;
        std::vector<std::string> Names; // of the bone nodes, in file order
    };
    const std::vector<Case> cases = {
        {{plainBone("", "shoulder"), plainBone("shoulder", "")}, {"bone", "shoulder"}},
        {{plainBone("", "bone"), plainBone("bone", "")}, {"bone.001", "bone"}},
        {{plainBone("", "shoulder"), plainBone("shoulder", ""), plainBone("", "shoulder")},
         {"bone", "shoulder", "bone.001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Names.front());
        TempDir dir;
        ArmModelOptions options;
        options.Bones = c.Bones;
        options.BindData = false;
        ExportReport report;
        const tinygltf::Model model = exportArm(dir, options, report);
        ASSERT_EQ(model.nodes.size(), 1 + c.Names.size());
        for (std::size_t b = 0; b < c.Names.size(); ++b)
            EXPECT_EQ(model.nodes[1 + b].name, c.Names[b]);
    }
}

// Bones of two roots hang under one node of their own, the skin's skeleton; one root stays the
// scene's own node.
TEST(ExportGltf, BonesOfSeveralRootsShareOneSkeletonNode) {
    TempDir dir;
    ArmModelOptions options;
    options.Bones = {plainBone("r_finger0_rig", ""), plainBone("bip01", "")};
    options.BindData = false;
    ExportReport report;
    const tinygltf::Model model = exportArm(dir, options, report);
    ASSERT_EQ(model.skins.size(), 1u);
    const int skeleton = model.skins[0].skeleton;
    ASSERT_GE(skeleton, 0);
    EXPECT_EQ(model.nodes[static_cast<std::size_t>(skeleton)].name, "skeleton");
    EXPECT_EQ(model.nodes[static_cast<std::size_t>(skeleton)].children, (std::vector<int>{1, 2}));
    EXPECT_EQ(model.scenes[0].nodes, (std::vector<int>{0, skeleton}));

    TempDir one;
    const tinygltf::Model arm = exportArm(one, ArmModelOptions(), report);
    EXPECT_EQ(arm.skins[0].skeleton, -1);
    EXPECT_EQ(arm.scenes[0].nodes, (std::vector<int>{0, 2}));
}

// A frame count is believed only as far as keys back it: a motion of one key a stream holds it
// for its whole length in two keys, whatever it claims; a keyed motion whose samples for every
// bone would pass the key budget is sampled at fewer frames over the same length, and told.
TEST(ExportGltf, MotionKeysAreBoundedByWhatTheFileStores) {
    {
        TempDir dir;
        MotionSetSpec set;
        set.Parts = {partOf({"shoulder", "elbow"})};
        MotionSpec still;
        still.Name = "still";
        still.Frames = 4294967295u;
        still.Tracks = {MotionTrackSpec(), MotionTrackSpec()};
        set.Motions = {still};
        ArmModelOptions options;
        options.Motions = set;
        ExportReport report;
        const tinygltf::Model model = exportArm(dir, options, report);
        ASSERT_EQ(model.animations.size(), 1u);
        const std::vector<float> times =
            values<float>(model, model.animations[0].samplers[0].input);
        ASSERT_EQ(times.size(), 2u);
        EXPECT_FLOAT_EQ(times[0], 0.0f);
        EXPECT_FLOAT_EQ(times[1], static_cast<float>(4294967294.0 / 30.0));
    }
    {
        // 200 bones, one stream keyed for 2,000 frames: 800,000 samples, past the budget.
        TempDir dir;
        std::vector<SkelBoneSpec> bones = {plainBone("elbow", "shoulder"),
                                           plainBone("shoulder", "")};
        for (int b = 0; b < 198; ++b)
            bones.push_back(plainBone("finger" + std::to_string(b), "shoulder"));
        MotionSetSpec set;
        set.Parts = {partOf({"shoulder"})};
        MotionSpec wave;
        wave.Name = "wave";
        wave.Frames = 2000;
        MotionTrackSpec track;
        track.Rotations.clear();
        for (int f = 0; f < 2000; ++f)
            track.Rotations.push_back(storedRotation(2, f * 1e-3));
        wave.Tracks = {track};
        set.Motions = {wave};
        ArmModelOptions options;
        options.Bones = bones;
        options.BindData = false;
        options.Motions = set;
        ExportReport report;
        const tinygltf::Model model = exportArm(dir, options, report);
        ASSERT_EQ(model.animations.size(), 1u);
        const std::vector<float> times =
            values<float>(model, model.animations[0].samplers[0].input);
        EXPECT_LT(times.size(), 2000u);
        EXPECT_GE(times.size(), 2u);
        EXPECT_FLOAT_EQ(times.back(), 1999.0f / 30.0f);
        bool told = false;
        for (const std::string& warning : report.Warnings)
            told = told || (warning.rfind("motion wave: 2000 frames cut to ", 0) == 0);
        EXPECT_TRUE(told);
    }
}

// A model whose meshes give no triangle writes nothing, and says it is the model's fault.
TEST(ExportGltf, NoTriangleIsNothingToWrite) {
    ExportScene scene;
    ExportMesh mesh;
    mesh.Name = "empty";
    mesh.Geometry = std::make_shared<ExportGeometry>();
    scene.Meshes = {mesh};
    TempDir dir;
    ExportReport report;
    EXPECT_FALSE(writeGltf(scene, dir.file("x.glb"), report));
    EXPECT_EQ(report.Error, "no mesh with a triangle to write");
    EXPECT_TRUE(report.NothingToWrite);
    std::string glb;
    EXPECT_FALSE(gltfBinaryInMemory(scene, glb, report));
    EXPECT_TRUE(report.NothingToWrite);
}
