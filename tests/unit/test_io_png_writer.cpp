// The PNG writer read back by libpng, which checks every chunk's CRC and the zlib stream's
// Adler-32: with either compression the pixels come back exactly, whatever the image holds (runs
// longer than a deflate match, noise that fills several deflate blocks, counts skewed enough to
// need the code length limit), and the textures of an export are the viewer decoder's own pixels.
#include "dds/texture_decoder.h"
#include "export/gltf_export.h"
#include "io/png_writer.h"
#include "tests/support/dds_writer.h"
#include "tests/support/export_models.h"
#include "tests/support/file_bytes.h"
#include "tests/support/model_fakes.h"
#include "tests/support/temp_dir.h"
#include "viewer/export_shown.h"
#include "viewer/viewer_core.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace {

struct Decoded {
    int Width = 0, Height = 0, Channels = 0;
    std::vector<std::uint8_t> Pixels; // top row first
};

Decoded readPng(const std::vector<std::uint8_t>& bytes) {
    Decoded out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        ADD_FAILURE() << image.message;
        return out;
    }
    out.Channels = (image.format & PNG_FORMAT_FLAG_ALPHA) ? 4 : 3;
    image.format = out.Channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    out.Width = static_cast<int>(image.width);
    out.Height = static_cast<int>(image.height);
    out.Pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.Pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << image.message;
        out.Pixels.clear();
    }
    return out;
}

// Raw bytes whose "sub" filter (each byte less the one a pixel to its left) is filtered: the
// filter undone row by row.
std::vector<std::uint8_t> unfiltered(const std::vector<std::uint8_t>& filtered, int width,
                                     int channels) {
    std::vector<std::uint8_t> raw(filtered);
    const std::size_t row = static_cast<std::size_t>(width * channels);
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (i % row >= static_cast<std::size_t>(channels))
            raw[i] = static_cast<std::uint8_t>(raw[i] + raw[i - channels]);
    return raw;
}

struct Case {
    const char* Name;
    int Width, Height, Channels;
    std::vector<std::uint8_t> Pixels;
};

std::vector<Case> images() {
    std::mt19937 random(7);
    const auto noise = [&](int w, int h, int c) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w * h * c));
        for (std::uint8_t& b : bytes)
            b = static_cast<std::uint8_t>(random());
        return bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"one RGB pixel", 1, 1, 3, {10, 20, 30}});
    cases.push_back({"one RGBA pixel", 1, 1, 4, {10, 20, 30, 40}});
    cases.push_back({"narrower than a vector, RGBA", 5, 3, 4, noise(5, 3, 4)});
    cases.push_back({"odd width, RGB", 67, 9, 3, noise(67, 9, 3)});
    // Flat: runs far past a match's 258 bytes, across rows.
    cases.push_back({"flat", 1000, 300, 3, std::vector<std::uint8_t>(1000 * 300 * 3, 77)});
    // Noise: literals only, several deflate blocks.
    cases.push_back({"noise", 300, 300, 4, noise(300, 300, 4)});
    // Runs of every length from 1 to 300 of random bytes, after the filter.
    {
        std::vector<std::uint8_t> filtered;
        for (int length = 1; filtered.size() < 640 * 200 * 3; length = length % 300 + 1)
            filtered.insert(filtered.end(), static_cast<std::size_t>(length),
                            static_cast<std::uint8_t>(random()));
        filtered.resize(640 * 200 * 3);
        cases.push_back({"runs of 1 to 300", 640, 200, 3, unfiltered(filtered, 640, 3)});
    }
    // One row of filtered bytes (one deflate block) counted as 1.7 to the powers 0 to 19, in
    // random order but never three alike in a row (which would be a run): each count is above
    // the sum of the smaller ones, so an unlimited Huffman code for them would be about 19 bits
    // deep.
    {
        std::vector<std::uint32_t> left;
        for (int symbol = 0; symbol < 20; ++symbol)
            left.push_back(static_cast<std::uint32_t>(std::lround(std::pow(1.7, symbol))));
        std::vector<std::uint8_t> filtered;
        for (;;) {
            const std::size_t n = filtered.size();
            const int banned =
                n >= 2 && filtered[n - 1] == filtered[n - 2] ? filtered[n - 1] / 10 : -1;
            std::uint64_t total = 0;
            for (int s = 0; s < 20; ++s)
                total += s == banned ? 0 : left[s];
            if (total == 0)
                break;
            std::uint64_t pick = random() % total;
            int s = 0;
            for (;; ++s) {
                const std::uint64_t weight = s == banned ? 0 : left[s];
                if (pick < weight)
                    break;
                pick -= weight;
            }
            --left[s];
            filtered.push_back(static_cast<std::uint8_t>(s * 10));
        }
        for (std::size_t s = 0; s < left.size(); ++s) // what the rule above left over
            filtered.insert(filtered.end(), left[s], static_cast<std::uint8_t>(s * 10));
        filtered.resize((filtered.size() + 2) / 3 * 3, 255);
        const int width = static_cast<int>(filtered.size() / 3);
        cases.push_back({"skewed counts", width, 1, 3, unfiltered(filtered, width, 3)});
    }
    return cases;
}

constexpr PngCompression kCompressions[] = {PngCompression::Picture, PngCompression::Texture};

TEST(PngWriter, EveryImageReadsBackExactly) {
    for (const PngCompression compression : kCompressions)
        for (const Case& c : images()) {
            SCOPED_TRACE(std::string(c.Name) +
                         (compression == PngCompression::Picture ? " (picture)" : " (texture)"));
            std::vector<std::uint8_t> png;
            std::string error;
            ASSERT_TRUE(encodePng(c.Pixels.data(), c.Width, c.Height, c.Channels, false,
                                  compression, png, error))
                << error;
            const Decoded back = readPng(png);
            EXPECT_EQ(back.Width, c.Width);
            EXPECT_EQ(back.Height, c.Height);
            EXPECT_EQ(back.Channels, c.Channels);
            EXPECT_TRUE(back.Pixels == c.Pixels);
        }
}

TEST(PngWriter, RowsBottomUpAndRgbaRowsWithoutTheirAlpha) {
    for (const PngCompression compression : kCompressions) {
        SCOPED_TRACE(compression == PngCompression::Picture ? "picture" : "texture");
        std::mt19937 random(3);
        const int width = 37, height = 11;
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4));
        for (std::uint8_t& b : rgba)
            b = static_cast<std::uint8_t>(random() % 4); // short runs and literals mixed
        std::vector<std::uint8_t> rgb;
        for (std::size_t i = 0; i < rgba.size(); ++i)
            if (i % 4 != 3)
                rgb.push_back(rgba[i]);
        const std::size_t rgbRow = static_cast<std::size_t>(width) * 3;

        std::vector<std::uint8_t> png;
        std::string error;
        ASSERT_TRUE(encodePngFromRgbaRows(
            width, height, 3,
            [&](int r) { return rgba.data() + static_cast<std::size_t>(r) * width * 4; },
            compression, png, error));
        EXPECT_TRUE(readPng(png).Pixels == rgb);
        ASSERT_TRUE(encodePngFromRgbaRows(
            width, height, 4,
            [&](int r) { return rgba.data() + static_cast<std::size_t>(r) * width * 4; },
            compression, png, error));
        EXPECT_TRUE(readPng(png).Pixels == rgba);

        // Bottom up: the last row in memory is the PNG's first.
        ASSERT_TRUE(encodePng(rgb.data(), width, height, 3, true, compression, png, error));
        const Decoded back = readPng(png);
        ASSERT_EQ(back.Pixels.size(), rgb.size());
        for (int r = 0; r < height; ++r)
            EXPECT_TRUE(std::equal(back.Pixels.begin() + r * rgbRow,
                                   back.Pixels.begin() + (r + 1) * rgbRow,
                                   rgb.begin() + (height - 1 - r) * rgbRow))
                << "row " << r;

        // What is not such an image, and rows that cannot be had.
        EXPECT_FALSE(encodePng(rgb.data(), 0, 1, 3, false, compression, png, error));
        EXPECT_FALSE(encodePng(rgb.data(), 1, 1, 2, false, compression, png, error));
        error.clear();
        EXPECT_FALSE(encodePngRows(
            width, height, 3, [](int) -> const std::uint8_t* { return nullptr; }, compression, png,
            error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(png.empty());
    }
}

// A DDS of the kind and size whose every block (or pixel) byte is random.
void writeNoiseTexture(const std::string& path, DdsKind kind, std::uint32_t width,
                       std::uint32_t height, unsigned seed) {
    DdsImage image;
    image.kind = kind;
    image.width = width;
    image.height = height;
    std::vector<std::uint8_t> bytes = makeDds(image);
    std::mt19937 random(seed);
    for (std::size_t i = 128; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(random());
    ASSERT_TRUE(writeBytes(path, bytes));
}

TEST(PngWriter, TexturesOfAnExportAreTheDecodersPixels) {
    TempDir dir;
    const std::vector<ExportModel> models = writeExportModels(dir.path().string());
    const auto drawModes = std::find_if(
        models.begin(), models.end(), [](const ExportModel& m) { return m.Name == "draw_modes"; });
    ASSERT_NE(drawModes, models.end());
    // Opaque: DXT1 written as RGB; alpha-tested: DXT5 with its alpha; blended: DXT3, not a power
    // of two wide (the whole decode); the glow keeps its 32-bit pixels.
    const fs::path textures = fs::path(exportTextureFolder(dir.path().string())) / "export";
    writeNoiseTexture((textures / "opaque.dds").string(), DdsKind::Dxt1, 64, 32, 1);
    writeNoiseTexture((textures / "cutout.dds").string(), DdsKind::Dxt5, 128, 64, 2);
    writeNoiseTexture((textures / "glass.dds").string(), DdsKind::Dxt3, 24, 16, 3);

    RecordingMessageSink messages;
    ViewerSession session;
    session.UploadTextures = false;
    ViewerCore core(messages, session);
    core.openFile(drawModes->Path);
    const std::string out = dir.file("modes.gltf");
    ExportReport report;
    ASSERT_TRUE(exportShownModel(core, out, "test", report, 2)) << report.Error;

    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    ASSERT_TRUE(loader.LoadASCIIFromFile(&model, &error, &warning, out)) << error;
    std::size_t compared = 0;
    for (const tinygltf::Texture& texture : model.textures) {
        const std::string name = texture.name.substr(texture.name.find('\\') + 1);
        SCOPED_TRACE(name);
        const std::string uri = model.images.at(static_cast<std::size_t>(texture.source)).uri;
        std::ifstream file(dir.file(uri), std::ios::binary);
        const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(file), {}};
        const Decoded exported = readPng(png);
        const TextureDecodeResult viewer = decodeTextureFile((textures / (name + ".dds")).string());
        ASSERT_TRUE(viewer.ok()) << viewer.Reason;
        const DecodedTexture& image = viewer.Image;
        ASSERT_EQ(exported.Width, image.Width);
        ASSERT_EQ(exported.Height, image.Height);
        // A texture that only opaque materials use loses its alpha.
        bool opaque = true;
        for (const tinygltf::Material& material : model.materials)
            if (material.pbrMetallicRoughness.baseColorTexture.index ==
                static_cast<int>(&texture - model.textures.data()))
                opaque = opaque && material.alphaMode == "OPAQUE";
        EXPECT_EQ(exported.Channels, opaque ? 3 : image.BytesPerPixel);
        const std::size_t width = static_cast<std::size_t>(image.Width);
        std::size_t differing = 0;
        for (std::size_t y = 0; y < static_cast<std::size_t>(image.Height); ++y)
            for (std::size_t x = 0; x < width; ++x)
                for (int c = 0; c < exported.Channels; ++c) {
                    // The decoder's rows are bottom row first.
                    const std::uint8_t want =
                        image
                            .Pixels[((image.Height - 1 - y) * width + x) * image.BytesPerPixel + c];
                    differing += exported.Pixels[(y * width + x) * exported.Channels + c] != want;
                }
        EXPECT_EQ(differing, 0u);
        ++compared;
    }
    EXPECT_EQ(compared, 5u); // the effect's texture is not exported
}

} // namespace
