/*
 * Builds a small game tree under a given root, with .ogf models, .dds textures and one .omf, and
 * returns what a reader should find in each model. Each mesh spec serves twice: buildOgf turns it
 * into file bytes, and expected() measures its counts and bounds, so both sides come from the same
 * numbers. The static models are made of squares, while the skinned ones vary one generated arm in
 * its links and in where its motions are kept. The folders are made first, then each model is
 * written and recorded in turn.
 */
#include "tests/support/export_models.h"

#include "tests/support/dds_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/skeletal_model.h"
#include "tests/support/skeletal_writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Joins two zero-terminated strings in one field. The texture has to come first, because
// expected() takes the text up to the first zero.
std::string textureField(const std::string& texture, const std::string& shader) {
    return texture + std::string(1, '\0') + shader + std::string(1, '\0');
}

// A square face of half-size (hu, hv) around centre, spanned by u and v, facing u × v: the
// corners in the order whose first triangle's cross product points outward, as the game's
// files store them.
OgfMeshSpec face(std::array<float, 3> centre, std::array<float, 3> u, std::array<float, 3> v,
                 const std::string& texture, const std::string& shader = "models\\model") {
    OgfMeshSpec mesh;
    mesh.Format = kOgfStaticFormat;
    mesh.TextureField = textureField(texture, shader);
    const std::array<float, 3> n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                    u[0] * v[1] - u[1] * v[0]};
    // u and v are half extents, not unit vectors, so their cross product needs dividing by its
    // length: two of 0.5 give 0.25. Neither may be zero nor parallel to the other, or the length
    // is 0.
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Going from corner 0 to 1 adds 2u and from 0 to 2 adds 2u + 2v, so the first triangle's cross
    // product is 4(u × v), along the normal.
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& s : signs) {
        OgfVertex vertex;
        vertex.X = centre[0] + s[0] * u[0] + s[1] * v[0];
        vertex.Y = centre[1] + s[0] * u[1] + s[1] * v[1];
        vertex.Z = centre[2] + s[0] * u[2] + s[1] * v[2];
        vertex.U = (s[0] + 1) / 2;
        // V runs against v: the corners at -v get 1 and those at +v get 0.
        vertex.V = (1 - s[1]) / 2;
        vertex.NX = n[0] / length;
        vertex.NY = n[1] / length;
        vertex.NZ = n[2] / length;
        mesh.Vertices.push_back(vertex);
    }
    mesh.Indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

ExpectedMesh expected(const OgfMeshSpec& mesh) {
    ExpectedMesh out;
    out.Texture = mesh.TextureField.substr(0, mesh.TextureField.find('\0'));
    out.Vertices = mesh.Vertices.size();
    out.Triangles = mesh.Indices.size() / 3;
    for (std::size_t i = 0; i < mesh.Vertices.size(); ++i) {
        const OgfVertex& v = mesh.Vertices[i];
        const float p[3] = {v.X, v.Y, v.Z};
        for (int k = 0; k < 3; ++k) {
            // The first vertex sets the box. Starting from the zeroes in Min and Max would stretch
            // it to the origin: the cube, whose x begins at 0.2, would report 0.
            out.Min[k] = i == 0 ? p[k] : std::min(out.Min[k], p[k]);
            out.Max[k] = i == 0 ? p[k] : std::max(out.Max[k], p[k]);
        }
    }
    return out;
}

void writeTexture(const std::string& root, const std::string& name, DdsKind kind, DdsColour top,
                  DdsColour bottom) {
    DdsImage image;
    image.kind = kind;
    image.width = 16;
    image.height = 16;
    image.top = top;
    image.bottom = bottom;
    writeBytes((fs::path(exportTextureFolder(root)) / "export" / (name + ".dds")).string(),
               makeDds(image));
}

// The arm with `links` links a vertex: each vertex follows the shoulder (bone 1) and the elbow
// (bone 0) as the two-link arm does, its weights spread over the links as the format stores
// them.
OgfMeshSpec armWithLinks(int links) {
    OgfMeshSpec mesh = armMesh("export\\arm");
    const std::uint32_t formats[] = {kOgfFormat60, kOgfFormat64, kOgfFormat70, kOgfFormat76};
    // links must be 1 to 4, since it picks from a table of four.
    mesh.Format = formats[links - 1];
    for (OgfVertex& v : mesh.Vertices) {
        const float shoulder = v.Weights.front();
        const float elbow = 1.0f - shoulder;
        switch (links) {
        // With one link there is no weight to store, so the vertex goes wholly to the heavier
        // bone; an even 0.5 goes to the shoulder.
        case 1:
            v.Bones = {shoulder >= 0.5f ? 1u : 0u};
            v.Weights = {};
            break;
        case 2:
            break;
        case 3: // elbow, shoulder, elbow: the elbow named twice
            // Three bones take two weights, and the last bone gets what is left of 1. A shoulder
            // of 0.6 stores 0.2 and 0.6; the remaining 0.2 brings the elbow back to 0.4.
            v.Bones = {0, 1, 0};
            v.Weights = {elbow / 2, shoulder};
            break;
        case 4: // elbow, shoulder, shoulder, elbow
            // The last weight is implied here too: a shoulder of 0.6 stores 0.2, 0.3 and 0.3,
            // leaving 0.2 as the elbow's other half.
            v.Bones = {0, 1, 1, 0};
            v.Weights = {elbow / 2, shoulder / 2, shoulder / 2};
            break;
        }
    }
    return mesh;
}

// Puts the skeleton's chunks behind the mesh as the file's trailer. Motions go in only when
// embedded is set, and empty refs leaves the reference chunk out.
std::vector<std::uint8_t> armFile(const OgfMeshSpec& mesh, bool embedded,
                                  const std::string& refs) {
    OgfFileSpec file;
    file.Meshes = {mesh};
    const std::vector<SkelBoneSpec> bones = armBones();
    std::vector<std::uint8_t> trailer = boneNamesChunk(bones);
    const auto append = [&trailer](const std::vector<std::uint8_t>& chunk) {
        trailer.insert(trailer.end(), chunk.begin(), chunk.end());
    };
    append(ikChunk(bones));
    if (embedded) {
        append(motionParamsChunk(armMotions()));
        append(motionsChunk(armMotions()));
    }
    if (!refs.empty())
        append(motionRefs19(refs));
    file.Trailer = trailer;
    return buildOgf(file);
}

} // namespace

std::string exportTextureFolder(const std::string& root) {
    return (fs::path(root) / "gamedata" / "textures").string();
}

std::vector<ExportModel> writeExportModels(const std::string& root) {
    const fs::path meshes = fs::path(root) / "gamedata" / "meshes";
    fs::create_directories(meshes);
    fs::create_directories(fs::path(exportTextureFolder(root)) / "export");
    std::vector<ExportModel> models;
    // Records a model from its first `drawn` specs. The returned pointer holds only until the next
    // add, as push_back may move the elements, so callers fill in the rest at once.
    const auto add = [&](const std::string& name, const std::vector<OgfMeshSpec>& specs,
                         std::size_t drawn) {
        ExportModel model;
        model.Name = name;
        model.Path = (meshes / (name + ".ogf")).string();
        for (std::size_t i = 0; i < drawn; ++i)
            model.Meshes.push_back(expected(specs[i]));
        models.push_back(model);
        return &models.back();
    };

    // The cube, each face its own colour.
    struct Side {
        std::array<float, 3> Centre, U, V;
        const char* Texture;
        DdsColour Colour;
    };
    const std::array<float, 3> c = {0.7f, 0.5f, 0.1f};
    const float h = 0.5f;
    // U and V are ordered so that U × V points out of the box: for red, (0, h, 0) × (h, 0, 0) is
    // (0, 0, -h²), which faces -Z.
    const Side sides[] = {
        {{c[0], c[1], c[2] - h}, {0, h, 0}, {h, 0, 0}, "export\\red", {220, 30, 30, 255}},
        {{c[0], c[1], c[2] + h}, {h, 0, 0}, {0, h, 0}, "export\\blue", {30, 30, 220, 255}},
        {{c[0] - h, c[1], c[2]}, {0, 0, h}, {0, h, 0}, "export\\green", {30, 200, 30, 255}},
        {{c[0] + h, c[1], c[2]}, {0, h, 0}, {0, 0, h}, "export\\yellow", {220, 220, 30, 255}},
        {{c[0], c[1] + h, c[2]}, {0, 0, h}, {h, 0, 0}, "export\\white", {230, 230, 230, 255}},
        {{c[0], c[1] - h, c[2]}, {h, 0, 0}, {0, 0, h}, "export\\grey", {110, 110, 110, 255}},
    };
    OgfFileSpec cube;
    for (const Side& side : sides) {
        cube.Meshes.push_back(face(side.Centre, side.U, side.V, side.Texture));
        // Drops the seven characters of "export\\", since writeTexture adds that folder itself.
        writeTexture(root, std::string(side.Texture).substr(7), DdsKind::Dxt1, side.Colour,
                     side.Colour);
    }
    writeBytes((meshes / "cube.ogf").string(), buildOgf(cube));
    add("cube", cube.Meshes, cube.Meshes.size());

    // The arm with one to four links a vertex, and with its motions in an .omf.
    writeTexture(root, "arm", DdsKind::Dxt1, {200, 150, 120, 255}, {120, 90, 70, 255});
    std::vector<ExpectedBone> bones;
    for (const SkelBoneSpec& bone : armBones())
        bones.push_back({bone.Name, bone.Parent});
    std::vector<ExpectedMotion> motions;
    for (const MotionSpec& motion : armMotions().Motions)
        motions.push_back({motion.Name, motion.Frames});
    for (int links = 1; links <= 4; ++links) {
        const OgfMeshSpec mesh = armWithLinks(links);
        const std::string name = "skin" + std::to_string(links);
        writeBytes((meshes / (name + ".ogf")).string(), armFile(mesh, true, ""));
        ExportModel* model = add(name, {mesh}, 1);
        model->Bones = bones;
        model->Motions = motions;
    }
    {
        const OgfMeshSpec mesh = armWithLinks(2);
        // The reference must equal the .omf file's name without its extension, written next.
        writeBytes((meshes / "omf_motions.ogf").string(), armFile(mesh, false, "arm_moves"));
        writeBytes((meshes / "arm_moves.omf").string(), buildOmf(armMotions()));
        ExportModel* model = add("omf_motions", {mesh}, 1);
        model->Bones = bones;
        model->Motions = motions;
    }

    // One square per draw mode, side by side along X; the effect last.
    const char* shaders[][2] = {{"export\\opaque", "models\\model"},
                                {"export\\cutout", "models\\model_aref"},
                                {"export\\glass", "models\\window"},
                                {"export\\glow", "models\\condition"},
                                {"export\\screen", "models\\selflight"},
                                {"export\\laser", "models\\laserray"}};
    OgfFileSpec modes;
    for (std::size_t i = 0; i < std::size(shaders); ++i) {
        // Squares one unit wide stand 1.5 apart, leaving gaps of 0.5: x -0.5..0.5, then 1..2, and
        // so on.
        modes.Meshes.push_back(face({static_cast<float>(i) * 1.5f, 0.5f, 0.0f}, {0.5f, 0, 0},
                                    {0, 0.5f, 0}, shaders[i][0], shaders[i][1]));
        writeTexture(root, std::string(shaders[i][0]).substr(7), DdsKind::Rgba32,
                     {200, 60, 60, 255}, {60, 60, 200, 40});
    }
    writeBytes((meshes / "draw_modes.ogf").string(), buildOgf(modes));
    // Leaves the last square out of the expected meshes, so the effect shader has to stay last in
    // the table.
    add("draw_modes", modes.Meshes, modes.Meshes.size() - 1);

    OgfFileSpec missing;
    // No writeTexture call is made for this name, which is what makes the texture missing.
    missing.Meshes = {face({0, 0.5f, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, "export\\nowhere")};
    writeBytes((meshes / "missing.ogf").string(), buildOgf(missing));
    add("missing", missing.Meshes, 1)->MissingTextures = 1;
    return models;
}
