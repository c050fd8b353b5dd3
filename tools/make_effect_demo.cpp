// Writes the manual's picture model: a rifle-like body with a glass lens, a laser beam and a
// torch cone, as one .ogf under a game tree (meshes/ and textures/ side by side), with its
// plain-colour textures.
//
//   make_effect_demo DIR   writes DIR/gamedata/meshes/demo/wpn_demo.ogf and its textures under
//                          DIR/gamedata/textures/demo/
//
// Exit status 0 on success, 1 when a file could not be written.

#include "tests/support/dds_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/ogf_writer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A box from (x0, y0, z0) to (x1, y1, z1), its twelve triangles all textured.
OgfMeshSpec box(float x0, float y0, float z0, float x1, float y1, float z1,
                const std::string& texture, const std::string& shader) {
    OgfMeshSpec mesh;
    mesh.Format = kOgfFormat64;
    mesh.TextureField = texture + std::string(1, '\0') + shader + std::string(1, '\0');
    const float xs[2] = {x0, x1};
    const float ys[2] = {y0, y1};
    const float zs[2] = {z0, z1};
    for (int i = 0; i < 8; ++i)
        mesh.Vertices.push_back(
            {xs[i & 1], ys[(i >> 1) & 1], zs[(i >> 2) & 1], float(i & 1), float((i >> 1) & 1)});
    const std::uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces)
        mesh.Indices.insert(mesh.Indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
    return mesh;
}

// A cone as a fan of thin triangles from the apex (x, y, z) along +X, length long, radius wide.
OgfMeshSpec cone(float x, float y, float z, float length, float radius, const std::string& texture,
                 const std::string& shader) {
    OgfMeshSpec mesh;
    mesh.Format = kOgfFormat64;
    mesh.TextureField = texture + std::string(1, '\0') + shader + std::string(1, '\0');
    constexpr int kSides = 16;
    mesh.Vertices.push_back({x, y, z, 0.5f, 0.5f});
    for (int i = 0; i < kSides; ++i) {
        const float a = 6.2831853f * float(i) / kSides;
        mesh.Vertices.push_back(
            {x + length, y + radius * std::sin(a), z + radius * std::cos(a), 0.5f, 0.5f});
    }
    for (int i = 0; i < kSides; ++i)
        mesh.Indices.insert(mesh.Indices.end(),
                            {0, std::uint16_t(1 + i), std::uint16_t(1 + (i + 1) % kSides)});
    return mesh;
}

bool texture(const std::filesystem::path& path, DdsColour colour) {
    DdsImage image;
    image.kind = DdsKind::Rgba32;
    image.top = image.bottom = colour;
    return writeBytes(path.string(), makeDds(image));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_effect_demo DIR\n");
        return 1;
    }
    const std::filesystem::path root = std::filesystem::path(argv[1]) / "gamedata";
    std::error_code error;
    std::filesystem::create_directories(root / "meshes" / "demo", error);
    std::filesystem::create_directories(root / "textures" / "demo", error);
    OgfFileSpec file;
    file.Meshes = {
        box(-1.2f, -0.1f, -0.08f, 1.0f, 0.15f, 0.08f, "demo\\body", "models\\weapons"),
        box(-0.3f, 0.15f, -0.05f, 0.4f, 0.3f, 0.05f, "demo\\body", "models\\weapons"),
        box(-1.0f, -0.6f, -0.06f, -0.8f, -0.1f, 0.06f, "demo\\grip", "models\\model"),
        box(0.38f, 0.16f, -0.045f, 0.42f, 0.29f, 0.045f, "demo\\glass", "models\\window"),
        box(1.0f, 0.0f, -0.01f, 4.0f, 0.02f, 0.01f, "demo\\laser", "models\\laserray"),
        cone(1.0f, 0.05f, 0.0f, 2.5f, 0.9f, "demo\\cone", "models\\lightplanes"),
    };
    bool ok = writeBytes((root / "meshes" / "demo" / "wpn_demo.ogf").string(), buildOgf(file));
    ok = texture(root / "textures" / "demo" / "body.dds", {70, 78, 70, 60}) && ok;
    ok = texture(root / "textures" / "demo" / "grip.dds", {110, 80, 50, 255}) && ok;
    ok = texture(root / "textures" / "demo" / "glass.dds", {90, 160, 255, 110}) && ok;
    ok = texture(root / "textures" / "demo" / "laser.dds", {255, 30, 30, 200}) && ok;
    ok = texture(root / "textures" / "demo" / "cone.dds", {255, 240, 180, 70}) && ok;
    if (!ok) {
        std::fprintf(stderr, "make_effect_demo: a file could not be written\n");
        return 1;
    }
    return 0;
}
