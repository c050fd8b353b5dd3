// Writes a game-like tree of models for measuring the batch command line: models of realistic
// size (5,000 to 50,000 vertices in 1 to 10 meshes, mixed vertex formats) in folders of a
// hundred, and the textures they name, all made from a fixed seed, so a second run writes the
// same bytes.
//
//   make_tree DIR [MODELS]   writes DIR/meshes/fNN/mNNNN.ogf (MODELS of them, 2000 when not
//                            given) and DIR/textures/tex/tNN.dds (40 textures, 512 x 512 DXT5
//                            with their mip chains)
//
// Exit status 0 on success, 1 when a file could not be written, 64 for a bad command line.

#include "tests/support/dds_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/ogf_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kTextures = 40;
constexpr int kModelsPerFolder = 100;
constexpr std::uint32_t kFormats[] = {kOgfFormat60, kOgfFormat64, kOgfFormat70, kOgfFormat76,
                                      kOgfStaticFormat};

// A small fixed generator (xorshift), so that the tree is the same on every machine.
class Random {
public:
    std::uint32_t next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<std::uint32_t>(m_state >> 32);
    }
    int between(int low, int high) { return low + static_cast<int>(next() % (high - low + 1)); }

private:
    std::uint64_t m_state = 0x9E3779B97F4A7C15ull;
};

// A wavy grid of about vertices points with two triangles per cell.
OgfMeshSpec gridMesh(int vertices, std::uint32_t format, const std::string& texture, float lift) {
    OgfMeshSpec mesh;
    mesh.Format = format;
    mesh.TextureField = texture + std::string(1, '\0') + "models\\model" + std::string(1, '\0');
    int side = 2;
    while ((side + 1) * (side + 1) <= vertices)
        ++side;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            OgfVertex v;
            v.X = float(x) / float(side) - 0.5f;
            v.Z = float(y) / float(side) - 0.5f;
            v.Y = lift + 0.05f * float((x * 7 + y * 3) % 11) / 11.0f;
            v.U = float(x) / float(side - 1);
            v.V = float(y) / float(side - 1);
            v.NX = 0.0f;
            v.NY = 1.0f;
            v.NZ = 0.0f;
            mesh.Vertices.push_back(v);
        }
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const auto at = [side](int cx, int cy) { return std::uint16_t(cy * side + cx); };
            mesh.Indices.insert(mesh.Indices.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1),
                                                     at(x, y), at(x + 1, y + 1), at(x, y + 1)});
        }
    return mesh;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_tree DIR [MODELS]\n");
        return 64;
    }
    const std::filesystem::path root = argv[1];
    const int models = argc == 3 ? std::atoi(argv[2]) : 2000;
    if (models < 1) {
        std::fprintf(stderr, "make_tree: MODELS must be a positive number\n");
        return 64;
    }
    std::error_code error;
    std::filesystem::create_directories(root / "textures" / "tex", error);
    for (int t = 0; t < kTextures; ++t) {
        DdsImage image;
        image.kind = DdsKind::Dxt5;
        image.width = image.height = 512;
        image.top = {std::uint8_t(t * 6), 120, std::uint8_t(255 - t * 6), 255};
        image.bottom = {200, std::uint8_t(t * 5), 60, 255};
        image.levelsWritten = 10;
        char name[32];
        std::snprintf(name, sizeof name, "t%02d.dds", t);
        if (!writeBytes((root / "textures" / "tex" / name).string(), makeDds(image))) {
            std::fprintf(stderr, "make_tree: cannot write %s\n", name);
            return 1;
        }
    }
    Random random;
    for (int m = 0; m < models; ++m) {
        char folder[16];
        std::snprintf(folder, sizeof folder, "f%02d", m / kModelsPerFolder);
        char file[24];
        std::snprintf(file, sizeof file, "m%04d.ogf", m);
        const std::filesystem::path directory = root / "meshes" / folder;
        std::filesystem::create_directories(directory, error);
        const int meshes = random.between(1, 10);
        const int total = random.between(5000, 50000);
        OgfFileSpec layout;
        for (int k = 0; k < meshes; ++k) {
            char texture[24];
            std::snprintf(texture, sizeof texture, "tex\\t%02d", random.between(0, kTextures - 1));
            layout.Meshes.push_back(
                gridMesh(total / meshes, kFormats[random.next() % 5], texture, 0.1f * float(k)));
        }
        if (!writeBytes((directory / file).string(), buildOgf(layout))) {
            std::fprintf(stderr, "make_tree: cannot write %s\n", file);
            return 1;
        }
    }
    return 0;
}
