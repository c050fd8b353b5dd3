// Writes the bundled sample: a textured crate standing on a ground slab, as a two-mesh .ogf in
// the game's chunk layout, and the two .dds textures its meshes name.
//
//   make_sample [DIR]   writes DIR/sample.ogf, DIR/textures/sample/crate.dds and
//                       DIR/textures/sample/ground.dds (DIR: the source tree's samples/)
//
// The output depends on nothing but this file, so running it again gives the same bytes.
// Exit status 0 on success, 1 when a file could not be written (with a message on stderr).

#include "tests/support/dds_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/ogf_writer.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kTextureSize = 64;

struct Rgb {
    std::uint8_t r, g, b;
};

// A square picture, rows from the top, that becomes the pixel data of an uncompressed .dds.
class Picture {
public:
    Picture() : m_pixels(kTextureSize * kTextureSize, Rgb{0, 0, 0}) {}
    void set(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < kTextureSize && y < kTextureSize)
            m_pixels[std::size_t(y * kTextureSize + x)] = c;
    }
    void fill(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y, c);
    }

    // The header from the .dds writer, then the pixels in the B, G, R (, A) order its masks give.
    std::vector<std::uint8_t> toDds(DdsKind kind) const {
        DdsImage image;
        image.kind = kind;
        image.width = kTextureSize;
        image.height = kTextureSize;
        std::vector<std::uint8_t> bytes = makeDds(image);
        bytes.resize(kDdsDataOffset);
        for (const Rgb& c : m_pixels) {
            bytes.push_back(c.b);
            bytes.push_back(c.g);
            bytes.push_back(c.r);
            if (kind == DdsKind::Rgba32)
                bytes.push_back(255);
        }
        return bytes;
    }

private:
    std::vector<Rgb> m_pixels;
};

// A 5 x 7 "F", drawn at a scale: the one letter that reads wrong both mirrored and upside
// down, so a face shows at a glance whether its texture is the right way round.
void drawLetterF(Picture& picture, int left, int top, int scale, Rgb c) {
    static const std::array<const char*, 7> kGlyph = {"#####", "#....", "#....", "####.",
                                                      "#....", "#....", "#...."};
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
            if (kGlyph[std::size_t(row)][col] == '#')
                picture.fill(left + col * scale, top + row * scale, left + (col + 1) * scale,
                             top + (row + 1) * scale, c);
}

// Wooden planks in a dark frame with one diagonal brace, and a red F in the top-left corner.
Picture crateTexture() {
    const Rgb plank{176, 122, 64}, seam{120, 78, 38}, frame{96, 60, 28}, brace{140, 92, 46};
    Picture p;
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x)
            // A little grain so that the planks do not look flat.
            p.set(x, y,
                  (y % 16 == 15) ? seam
                                 : Rgb{std::uint8_t(plank.r - ((x * 7 + y * 3) % 11)),
                                       std::uint8_t(plank.g - ((x * 5 + y) % 9)), plank.b});
    for (int i = 0; i < kTextureSize; ++i)
        for (int w = -3; w <= 3; ++w)
            p.set(i + w, i, brace);
    p.fill(0, 0, kTextureSize, 6, frame);
    p.fill(0, kTextureSize - 6, kTextureSize, kTextureSize, frame);
    p.fill(0, 0, 6, kTextureSize, frame);
    p.fill(kTextureSize - 6, 0, kTextureSize, kTextureSize, frame);
    drawLetterF(p, 9, 9, 2, Rgb{200, 30, 30});
    return p;
}

// A grass-green checkerboard of 8 x 8 cells; the top-left cell red and the top-right cell blue,
// so that both the rows' and the columns' direction show.
Picture groundTexture() {
    const Rgb light{96, 150, 70}, dark{70, 118, 52};
    Picture p;
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x)
            p.set(x, y, ((x / 8 + y / 8) % 2 == 0) ? light : dark);
    p.fill(0, 0, 8, 8, Rgb{210, 40, 40});
    p.fill(kTextureSize - 8, 0, kTextureSize, 8, Rgb{40, 60, 210});
    return p;
}

struct Corner {
    float X, Y, Z;
};

// Adds one quad, corners given top-left, top-right, bottom-right, bottom-left as seen from
// outside; the texture's top row (V 0 in the file) runs along the top edge. uScale and vScale
// repeat the texture across the face.
void addQuad(OgfMeshSpec& mesh, const std::array<Corner, 4>& corners, float uScale, float vScale) {
    const std::uint16_t first = std::uint16_t(mesh.Vertices.size());
    const float u[4] = {0.0f, uScale, uScale, 0.0f};
    const float v[4] = {0.0f, 0.0f, vScale, vScale};
    for (int i = 0; i < 4; ++i) {
        const Corner& c = corners[std::size_t(i)];
        mesh.Vertices.push_back({c.X, c.Y, c.Z, u[i], v[i]});
    }
    for (int i : {0, 1, 2, 0, 2, 3})
        mesh.Indices.push_back(std::uint16_t(first + i));
}

// The six faces of the box between lo and hi; the sides repeat the texture sideScale times
// across and heightScale times down, the top and bottom topScale times each way.
void addBox(OgfMeshSpec& mesh, Corner lo, Corner hi, float sideScale, float heightScale,
            float topScale) {
    const float x0 = lo.X, y0 = lo.Y, z0 = lo.Z, x1 = hi.X, y1 = hi.Y, z1 = hi.Z;
    addQuad(mesh, {{{x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}, {x0, y0, z1}}}, sideScale,
            heightScale); // +Z
    addQuad(mesh, {{{x1, y1, z0}, {x0, y1, z0}, {x0, y0, z0}, {x1, y0, z0}}}, sideScale,
            heightScale); // -Z
    addQuad(mesh, {{{x1, y1, z1}, {x1, y1, z0}, {x1, y0, z0}, {x1, y0, z1}}}, sideScale,
            heightScale); // +X
    addQuad(mesh, {{{x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}, {x0, y0, z0}}}, sideScale,
            heightScale); // -X
    addQuad(mesh, {{{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}}, topScale,
            topScale); // +Y
    addQuad(mesh, {{{x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0}}}, topScale,
            topScale); // -Y
}

std::string textureField(const std::string& texture, const std::string& shader) {
    return texture + std::string(1, '\0') + shader + std::string(1, '\0');
}

OgfFileSpec sampleModel() {
    OgfFileSpec file;
    const std::string description("samples\\sample.object\0make_sample\0", 34);
    file.Description.assign(description.begin(), description.end());

    // The crate: 1.6 units on a side, standing on the slab between the X and Z axes and
    // behind them as the default camera sees it, so that it hides neither; in the 64-byte vertex
    // format.
    OgfMeshSpec crate;
    crate.Format = kOgfFormat64;
    crate.TextureField = textureField("sample\\crate", "models\\model");
    addBox(crate, {0.5f, -0.02f, 0.5f}, {2.1f, 1.58f, 2.1f}, 1.0f, 1.0f, 1.0f);

    // The slab: 5 units square and 0.2 thick, its top just under the axes so that they stay
    // visible on it, in the 60-byte vertex format.
    OgfMeshSpec ground;
    ground.Format = kOgfFormat60;
    ground.TextureField = textureField("sample\\ground", "default");
    addBox(ground, {-2.5f, -0.22f, -2.5f}, {2.5f, -0.02f, 2.5f}, 2.0f, 0.08f, 2.0f);

    file.Meshes = {crate, ground};
    return file;
}

bool write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error || !writeBytes(path.string(), bytes)) {
        std::fprintf(stderr, "make_sample: cannot write %s\n", path.string().c_str());
        return false;
    }
    std::printf("%s (%zu bytes)\n", path.string().c_str(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: make_sample [DIR]\n");
        return 1;
    }
    const std::filesystem::path dir = argc == 2
                                          ? std::filesystem::path(argv[1])
                                          : std::filesystem::path(MOXTREL_SOURCE_DIR) / "samples";
    const bool ok =
        write(dir / "sample.ogf", buildOgf(sampleModel())) &&
        write(dir / "textures" / "sample" / "crate.dds", crateTexture().toDds(DdsKind::Rgb24)) &&
        write(dir / "textures" / "sample" / "ground.dds", groundTexture().toDds(DdsKind::Rgba32));
    return ok ? 0 : 1;
}
