/*
 * Generates the models and textures that the benchmarks load, and owns the GL context they draw
 * in. Mesh and image specs are built in memory, turned into bytes by the test writers and saved to
 * disk. Each public function keeps its result in a local static, so the work is done at the first
 * call and later calls return the same object. A failed write is kept too, as an empty path or an
 * empty Model, which callers must test before use. Some files go to a temporary folder, others to
 * one the environment can name.
 */
#include "bench/bench_inputs.h"

#include "dds/texture_decoder.h"
#include "render/render_state.h"
#include "tests/support/dds_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/gl_context.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/temp_dir.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// A 132nd row would end at index 65,999, past the 65,535 a std::uint16_t holds, and the casts in
// gridMesh would wrap round to wrong vertices.
constexpr int kIndexedRows = 131; // 131 x 500 = 65,500 vertices: what 16-bit indices can reach

// Made at the first call, so a run that needs no temporary file makes no folder.
TempDir& inputFolder() {
    static TempDir folder;
    return folder;
}

// A gently waving sheet over X and Z in [-2, 2], lifted by height; rows past the indexed ones
// continue beyond the sheet and are read but never drawn.
OgfMeshSpec gridMesh(std::uint32_t format, const std::string& texture, float height) {
    OgfMeshSpec mesh;
    mesh.Format = format;
    // Two zero-terminated strings, the texture and then "default". The zeros are added as
    // one-character strings because a "\0" literal would append nothing.
    mesh.TextureField = texture + std::string(1, '\0') + "default" + std::string(1, '\0');
    mesh.Vertices.reserve(std::size_t(kBenchGridSide) * kBenchGridSide);
    for (int row = 0; row < kBenchGridSide; ++row) {
        for (int col = 0; col < kBenchGridSide; ++col) {
            const float x = -2.0f + 4.0f * float(col) / float(kBenchGridSide - 1);
            // The divisor is the last indexed row, not the last row: row 130 lands on z = 2, while
            // row 499 lies out at about 13.35.
            const float z = -2.0f + 4.0f * float(row) / float(kIndexedRows - 1);
            const float y = height + 0.1f * std::sin(3.0f * x) * std::cos(3.0f * z);
            mesh.Vertices.push_back({x, y, z, float(col) / 16.0f, float(row) / 16.0f});
        }
    }
    for (int row = 0; row + 1 < kIndexedRows; ++row) {
        for (int col = 0; col + 1 < kBenchGridSide; ++col) {
            const auto at = [](int r, int c) { return std::uint16_t(r * kBenchGridSide + c); };
            // Two triangles a cell, sharing the diagonal between its second and third corners: the
            // first cell gives 0, 500, 1 and 1, 500, 501.
            for (std::uint16_t index : {at(row, col), at(row + 1, col), at(row, col + 1),
                                        at(row, col + 1), at(row + 1, col), at(row + 1, col + 1)})
                mesh.Indices.push_back(index);
        }
    }
    return mesh;
}

// An empty string stands for a failed write.
std::string writeOnce(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = inputFolder().file(name);
    return writeBytes(path, bytes) ? path : std::string();
}

// Where the memory inputs go: the folder MOXTREL_BENCH_INPUTS names, or the temporary one.
std::filesystem::path memoryInputFolder() {
    const char* named = std::getenv("MOXTREL_BENCH_INPUTS");
    std::filesystem::path folder =
        named && *named ? std::filesystem::path(named) : inputFolder().path() / "memory";
    std::error_code ignored;
    // The error is dropped because a folder that could not be made shows up as a failed write
    // right after, which the callers do check.
    std::filesystem::create_directories(folder / "textures" / "bench", ignored);
    return folder;
}

// A flat square of two triangles over X and Z at height, fully textured once.
OgfMeshSpec squareMesh(const std::string& texture, float height) {
    OgfMeshSpec mesh;
    mesh.Format = kOgfFormat64;
    mesh.TextureField = texture + std::string(1, '\0') + "default" + std::string(1, '\0');
    mesh.Vertices = {{-2.0f, height, -2.0f, 0.0f, 0.0f},
                     {2.0f, height, -2.0f, 1.0f, 0.0f},
                     {2.0f, height, 2.0f, 1.0f, 1.0f},
                     {-2.0f, height, 2.0f, 0.0f, 1.0f}};
    mesh.Indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

// Writes the model with one square mesh for each texture name in meshes (under bench\), and
// each texture in images that is given as bench\<name>.dds.
TexturedModelInput writeTexturedModel(const std::string& name,
                                      const std::vector<std::pair<std::string, DdsImage>>& images,
                                      const std::vector<std::string>& meshes) {
    // Every failure below returns an empty input; Model is filled in only once all files are
    // written, so a non-empty Model means a complete set.
    const std::filesystem::path folder = memoryInputFolder();
    TexturedModelInput input;
    for (const auto& [textureName, image] : images) {
        const std::string path = (folder / "textures" / "bench" / (textureName + ".dds")).string();
        if (!writeBytes(path, makeDds(image)))
            return TexturedModelInput();
        // DecodedBytes counts one level of each image, shrunk in proportion until its longer side
        // is at most 8192. A 16384 square counts as 8192 x 8192; a 12000 x 11000 image has its
        // height cut to 7509 (7509.33 truncated).
        const int side = std::min<int>(8192, int(std::max(image.width, image.height)));
        const double scale = double(side) / double(std::max(image.width, image.height));
        input.DecodedBytes += std::int64_t(image.width * scale) *
                              std::int64_t(image.height * scale) *
                              ddsDecodedBytesPerPixel(image.kind);
        // The size on disk, so the header and every written mip level count here, unlike in
        // DecodedBytes.
        input.FileBytes += std::int64_t(std::filesystem::file_size(path));
    }
    OgfFileSpec layout;
    // Each square gets its own height, so that no two lie in one plane: two meshes sit at 0.25 and
    // 0, twenty go from 0.25 down to -0.225 in steps of 0.025.
    for (std::size_t i = 0; i < meshes.size(); ++i)
        layout.Meshes.push_back(squareMesh("bench\\" + meshes[i],
                                           0.25f - 0.5f * float(i) / float(meshes.size())));
    const std::string model = (folder / name).string();
    if (!writeBytes(model, buildOgf(layout)))
        return TexturedModelInput();
    input.Model = model;
    input.TextureFolder = (folder / "textures").string();
    return input;
}

DdsImage blockImage(DdsKind kind, std::uint32_t side) {
    DdsImage image;
    image.kind = kind;
    image.width = side;
    image.height = side;
    image.top = {200, 120, 40, 255};
    image.bottom = {40, 90, 200, 128};
    // Counts the levels down to 1 x 1 by halving: 2048 gives 12, 4096 gives 13. Callers that want
    // the top level alone set the count back to 1.
    image.levelsWritten = 1;
    while ((side >> (image.levelsWritten - 1)) > 1)
        ++image.levelsWritten;
    return image;
}

} // namespace

const TexturedModelInput& twoTextureModel() {
    static const TexturedModelInput input = writeTexturedModel(
        "two_textures.ogf",
        {{"first", blockImage(DdsKind::Dxt5, 4096)}, {"second", blockImage(DdsKind::Dxt5, 4096)}},
        {"first", "second"});
    return input;
}

// The second mesh names a texture that no image is given for, so the model has one huge texture
// and one it does not supply.
const TexturedModelInput& hugeTextureModel() {
    static const TexturedModelInput input = writeTexturedModel(
        "huge_texture.ogf", {{"huge", blockImage(DdsKind::Dxt1, 16384)}}, {"huge", "absent"});
    return input;
}

const TexturedModelInput& twentyTextureModel() {
    static const TexturedModelInput input = [] {
        std::vector<std::pair<std::string, DdsImage>> images;
        std::vector<std::string> meshes;
        for (int i = 0; i < 20; ++i) {
            const std::string name = "dxt1_" + std::to_string(i);
            DdsImage image = blockImage(DdsKind::Dxt1, 2048);
            // Red runs from 0 to 190, so the twenty files differ in content as well as in name.
            image.top.r = std::uint8_t(10 * i);
            images.push_back({name, image});
            meshes.push_back(name);
        }
        return writeTexturedModel("twenty_textures.ogf", images, meshes);
    }();
    return input;
}

// Sides that are not powers of two and exceed 8192, with blocks choosing DXT1 over A4R4G4B4. The
// second file is written only once a call passes false.
const TexturedModelInput& hugeOddTextureModel(bool blocks) {
    static const TexturedModelInput dxt1 = [] {
        DdsImage image = blockImage(DdsKind::Dxt1, 13000);
        image.levelsWritten = 1;
        return writeTexturedModel("odd_dxt1.ogf", {{"odd_dxt1", image}}, {"odd_dxt1"});
    }();
    if (blocks)
        return dxt1;
    static const TexturedModelInput pixels = [] {
        DdsImage image = blockImage(DdsKind::A4R4G4B4, 12000);
        // blockImage makes squares only, so the height is changed afterwards; the width stays the
        // longer side and sets the scale in DecodedBytes.
        image.height = 11000;
        image.levelsWritten = 1;
        return writeTexturedModel("odd_a4r4g4b4.ogf", {{"odd_a4r4g4b4", image}},
                                  {"odd_a4r4g4b4"});
    }();
    return pixels;
}

const std::string& largeModelPath() {
    static const std::string path = [] {
        OgfFileSpec layout;
        // The same sheet in both formats, one unit apart in height; each has 250,000 vertices to
        // read but draws only 129,740 triangles.
        layout.Meshes = {gridMesh(kOgfFormat64, "bench\\upper", 0.5f),
                         gridMesh(kOgfFormat60, "bench\\lower", -0.5f)};
        return writeOnce("large.ogf", buildOgf(layout));
    }();
    return path;
}

const std::string& fitGridModelPath() {
    static const std::string path = [] {
        OgfFileSpec layout;
        // Two sheets side by side, each a wavy grid of 255 x 255 vertices that every 16-bit
        // index reaches, all drawn.
        for (int half = 0; half < 2; ++half) {
            OgfMeshSpec mesh;
            mesh.Format = kOgfFormat60;
            mesh.TextureField = std::string(half ? "bench\\right" : "bench\\left") +
                                std::string(1, '\0') + "default" + std::string(1, '\0');
            mesh.Vertices.reserve(std::size_t(kFitGridSide) * kFitGridSide);
            for (int row = 0; row < kFitGridSide; ++row) {
                for (int col = 0; col < kFitGridSide; ++col) {
                    // The left sheet covers x from -2 to 0 and the right one 0 to 2. They meet
                    // without a step, as y depends on x and z alone.
                    const float x = -2.0f + 2.0f * float(half) +
                                    2.0f * float(col) / float(kFitGridSide - 1);
                    const float z = -1.0f + 2.0f * float(row) / float(kFitGridSide - 1);
                    const float y = 0.2f * std::sin(2.0f * x) * std::cos(3.0f * z) + 0.05f * x;
                    mesh.Vertices.push_back({x, y, z, float(col) / 16.0f, float(row) / 16.0f});
                }
            }
            for (int row = 0; row + 1 < kFitGridSide; ++row) {
                for (int col = 0; col + 1 < kFitGridSide; ++col) {
                    // The largest index is 254 x 255 + 254 = 65,024, which still fits 16 bits; a
                    // side above 256 would not.
                    const auto at = [](int r, int c) { return std::uint16_t(r * kFitGridSide + c); };
                    for (std::uint16_t index :
                         {at(row, col), at(row + 1, col), at(row, col + 1), at(row, col + 1),
                          at(row + 1, col), at(row + 1, col + 1)})
                        mesh.Indices.push_back(index);
                }
            }
            layout.Meshes.push_back(std::move(mesh));
        }
        const std::string file = (memoryInputFolder() / "fit_grid.ogf").string();
        return writeBytes(file, buildOgf(layout)) ? file : std::string();
    }();
    return path;
}

const std::string& largeDxt1TexturePath() {
    static const std::string path = [] {
        DdsImage image = blockImage(DdsKind::Dxt1, kBenchTextureSide);
        return writeOnce("large_dxt1.dds", makeDds(image));
    }();
    return path;
}

const std::string& largeTexturePath() {
    static const std::string path = [] {
        DdsImage image;
        image.kind = DdsKind::Dxt5;
        image.width = kBenchTextureSide;
        image.height = kBenchTextureSide;
        image.top = {200, 120, 40, 255};
        image.bottom = {40, 90, 200, 128};
        // Set by hand for kBenchTextureSide and must change with it, whereas blockImage works the
        // count out.
        image.levelsWritten = 12; // 2048 down to 1
        return writeOnce("large.dds", makeDds(image));
    }();
    return path;
}

// The static keeps ownership, so callers must not delete the pointer. On null, error holds the
// reason; otherwise it is left untouched.
GlContext* benchContext(std::string& error) {
    static const std::unique_ptr<GlContext> context = [] {
        auto made = std::make_unique<GlContext>(kBenchViewSide, kBenchViewSide);
        if (made->ok() && made->makeCurrent()) {
            // Done once, and only after makeCurrent, since GL calls need a current context.
            initTextureDecoder();
            startRenderState(kBenchViewSide, kBenchViewSide, false);
        }
        return made;
    }();
    if (!context->ok()) {
        error = context->error();
        return nullptr;
    }
    // A benchmark that runs the command line (--render, --export) makes and ends contexts of its
    // own, leaving none current: every benchmark that asks for this one gets it current again.
    if (!context->makeCurrent()) {
        error = "cannot make the benchmark context current";
        return nullptr;
    }
    return context.get();
}
