#include "model/texture_decoder.h"
#include "tests/support/dds_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr DdsColour kTop{200, 40, 16, 96};
constexpr DdsColour kBottom{16, 120, 232, 200};

// Every outcome other than Loaded comes with a reason for the user, a non-zero code for the
// callers that still pass one on, no pixels, and the path it is about.
TEST(TextureDecoder, SaysWhyATextureIsNotLoaded) {
    TempDir dir;
    const fs::path tex = dir.path() / "tex";
    fs::create_directories(tex / "sub.dds");
    const std::vector<std::uint8_t> good = makeDds({DdsKind::Rgb24, 8, 8, kTop, kBottom});
    std::vector<std::uint8_t> cube = good;
    putU32(cube, kDdsCaps2Offset, 0xFE00);
    std::vector<std::uint8_t> ati2 = makeDds({DdsKind::Dxt5, 8, 8, kTop, kBottom});
    putU32(ati2, kDdsFourCcOffset, 0x32495441);
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + 150);
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.resize(200); // past the size of a DDS header
    for (const auto& [name, bytes] : {std::pair{"a.dds", good},
                                      {"cube.dds", cube},
                                      {"ati2.dds", ati2},
                                      {"cut.dds", cut},
                                      {"png.dds", png},
                                      {"empty.dds", std::vector<std::uint8_t>()}}) {
        ASSERT_TRUE(writeBytes((tex / name).string(), bytes));
    }
    ASSERT_EQ(mkfifo((tex / "fifo.dds").c_str(), 0600), 0);
    const std::string huge = (tex / "huge.dds").string();
    ASSERT_TRUE(writeBytes(huge, good));
    ASSERT_EQ(::truncate(huge.c_str(), off_t(257) * 1024 * 1024), 0); // sparse
    const std::string folder = tex.string();
    const auto inFolder = [&](const std::string& name) { return (tex / name).string(); };

    struct Case {
        const char* what;
        std::function<TextureDecodeResult()> decode;
        TextureStatus status;
        const char* reasonHas;
    };
    const Case cases[] = {
        {"missing name", [&] { return decodeMeshTexture(folder, "missing.dds"); },
         TextureStatus::Missing, "not found"},
        {"missing folder", [&] { return decodeMeshTexture(folder + "/nope", "a.dds"); },
         TextureStatus::Missing, "no such texture folder"},
        {"missing file", [&] { return decodeTextureFile(inFolder("missing.dds")); },
         TextureStatus::Missing, "not found"},
        {"climbing name", [&] { return decodeMeshTexture(folder, "act\\..\\..\\a.dds"); },
         TextureStatus::Refused, "out of the texture folder"},
        {"fifo by name", [&] { return decodeMeshTexture(folder, "fifo.dds"); },
         TextureStatus::Refused, "not a regular file"},
        {"folder by path", [&] { return decodeTextureFile(inFolder("sub.dds")); },
         TextureStatus::Refused, "not a regular file"},
        {"over the size cap", [&] { return decodeTextureFile(huge); }, TextureStatus::Refused,
         "MiB"},
        {"empty", [&] { return decodeTextureFile(inFolder("empty.dds")); },
         TextureStatus::Undecodable, "too short"},
        {"not a dds", [&] { return decodeMeshTexture(folder, "PNG.DDS"); },
         TextureStatus::Undecodable, "not a DDS file"},
        {"cut short", [&] { return decodeTextureFile(inFolder("cut.dds")); },
         TextureStatus::Undecodable, "ends inside the first level"},
        {"cube map", [&] { return decodeTextureFile(inFolder("cube.dds")); },
         TextureStatus::Undecodable, "cube map"},
        {"unknown block format", [&] { return decodeTextureFile(inFolder("ati2.dds")); },
         TextureStatus::Undecodable, "FourCC 'ATI2'"},
    };
    for (const Case& c : cases) {
        const TextureDecodeResult result = c.decode();
        EXPECT_EQ(result.Status, c.status) << c.what;
        EXPECT_NE(result.Reason.find(c.reasonHas), std::string::npos)
            << c.what << ": " << result.Reason;
        EXPECT_NE(result.ErrorCode, 0) << c.what;
        EXPECT_TRUE(result.Image.Pixels.empty()) << c.what;
        EXPECT_FALSE(result.Path.empty()) << c.what;
    }

    const TextureDecodeResult loaded = decodeMeshTexture(folder + "\\", "A.DDS");
    EXPECT_EQ(loaded.Status, TextureStatus::Loaded) << loaded.Reason;
    EXPECT_EQ(loaded.Path, fs::canonical(tex / "a.dds").string());
    EXPECT_EQ(loaded.ErrorCode, 0);
    EXPECT_TRUE(loaded.Warnings.empty());
    EXPECT_EQ(loaded.Image.Pixels.size(), 8u * 8u * 3u);
}

DdsColour pixelAt(const DecodedTexture& image, int x, int y) {
    const std::size_t i = (std::size_t(y) * std::size_t(image.Width) + std::size_t(x)) *
                          std::size_t(image.BytesPerPixel);
    const std::uint8_t* p = &image.Pixels[i];
    return {p[0], p[1], p[2], image.BytesPerPixel == 4 ? p[3] : std::uint8_t(255)};
}

// Past the largest side both sides are halved together, after the power-of-two rounding, and a
// warning says so; up to it nothing is scaled down.
TEST(TextureDecoder, BringsLargeTexturesDownToTheLargestSide) {
    struct Case {
        const char* what;
        DdsImage image;
        int maxSide;
        int width;
        int height;
        bool warned;
    };
    const Case cases[] = {
        {"rgba 48x12 to 16", {DdsKind::Rgba32, 48, 12, kTop, kBottom}, 16, 16, 4, true},
        {"l8 32x32 to 8", {DdsKind::L8, 32, 32, kTop, kBottom}, 8, 8, 8, true},
        {"dxt1 64x4 to 16", {DdsKind::Dxt1, 64, 4, kTop, kBottom}, 16, 16, 1, true},
        {"rgb 16x16 at 16", {DdsKind::Rgb24, 16, 16, kTop, kBottom}, 16, 16, 16, false},
        {"rgb 20x12 to 16", {DdsKind::Rgb24, 20, 12, kTop, kBottom}, 16, 16, 16, false},
        {"rgba 48x12 by default",
         {DdsKind::Rgba32, 48, 12, kTop, kBottom},
         kMaxTextureSide,
         64,
         16,
         false},
    };
    for (const Case& c : cases) {
        const TextureDecodeResult result = decodeDdsBytes(makeDds(c.image), c.maxSide);
        ASSERT_EQ(result.Status, TextureStatus::Loaded) << c.what << ": " << result.Reason;
        const DecodedTexture& image = result.Image;
        EXPECT_EQ(image.Width, c.width) << c.what;
        EXPECT_EQ(image.Height, c.height) << c.what;
        ASSERT_EQ(image.BytesPerPixel, ddsDecodedBytesPerPixel(c.image.kind)) << c.what;
        ASSERT_EQ(image.Pixels.size(), std::size_t(c.width * c.height * image.BytesPerPixel))
            << c.what;
        ASSERT_EQ(result.Warnings.size(), c.warned ? 1u : 0u) << c.what;
        if (c.warned) {
            const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
            EXPECT_NE(result.Warnings[0].find(size), std::string::npos) << result.Warnings[0];
        }
        // Still upside down: the file's bottom rows first.
        const DdsColour first = pixelAt(image, 0, 0);
        const DdsColour last = pixelAt(image, c.width - 1, c.height - 1);
        const DdsColour bottom = ddsStoredColour(c.image.kind, kBottom);
        const DdsColour top = ddsStoredColour(c.image.kind, kTop);
        if (c.height > 1) {
            EXPECT_NEAR(first.r, bottom.r, 8) << c.what;
            EXPECT_NEAR(first.b, bottom.b, 8) << c.what;
            EXPECT_NEAR(last.r, top.r, 8) << c.what;
            EXPECT_NEAR(last.b, top.b, 8) << c.what;
        }
    }
}

} // namespace
