/*
 * Checks how DDS files turn into textures: the status and reason given for a bad file, the pixels
 * after rounding, turning over and shrinking, and the block data that is kept or streamed to a
 * sink. Files are built with makeDds, changed by overwriting header fields or filling the data
 * from a seeded generator, then decoded from memory or written to a TempDir and decoded by path.
 * Expected bytes come from a second route to the same result, such as DevIL, flipBlockLevel, a
 * whole decode or scaleImageByArea, the reference for both reducers. Decoded images hold the
 * bottom row first, and the row arithmetic depends on that.
 */
#include "dds/dds_blocks.h"
#include "dds/texture_decoder.h"
#include "render/texture_set.h"
#include "dds/texture_scale.h"
#include "tests/support/dds_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The two colours lie far apart in red and blue, and in opposite directions: red is 200 against
// 16, blue 16 against 232. An image with its rows or its red and blue swapped therefore misses by
// far more than the tolerance of 8 used below.
constexpr DdsColour kTop{200, 40, 16, 96};
constexpr DdsColour kBottom{16, 120, 232, 200};

// Every outcome other than Loaded comes with a reason for the user, a non-zero code for the
// callers that still pass one on, no pixels, and the path it is about.
TEST(TextureDecoder, SaysWhyATextureIsNotLoaded) {
    TempDir dir;
    const fs::path tex = dir.path() / "tex";
    fs::create_directories(tex / "sub.dds");
    // The valid file that the broken ones are derived from, so each of them fails for the one
    // thing changed. It also sits in the folder as a.dds and must load at the end.
    const std::vector<std::uint8_t> good = makeDds({DdsKind::Rgb24, 8, 8, kTop, kBottom});
    std::vector<std::uint8_t> cube = good;
    putU32(cube, kDdsCaps2Offset, 0xFE00);
    std::vector<std::uint8_t> ati2 = makeDds({DdsKind::Dxt5, 8, 8, kTop, kBottom});
    // Stored low byte first, this is 0x41 0x54 0x49 0x32, the letters ATI2 that the expected
    // reason quotes. The rest of the file stays a valid DXT5, so only the FourCC can be the cause.
    putU32(ati2, kDdsFourCcOffset, 0x32495441);
    // An 8 x 8 RGB24 level takes 192 bytes after the 128 bytes of magic and header. Cutting at 150
    // leaves the header whole and 22 bytes of pixels, which gives the reason about the first level
    // and not the one about a file that is too short.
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
    // Opening a fifo for reading normally blocks until a writer turns up, and none ever does here.
    // The decoder has to find out that it is no regular file without waiting on it, or the test
    // hangs.
    ASSERT_EQ(mkfifo((tex / "fifo.dds").c_str(), 0600), 0);
    // Each link points at the other, so following either never reaches a file. The names do exist,
    // which is why the case expects CannotOpen and not NotFound.
    fs::create_symlink("loop_b.dds", tex / "loop_a.dds");
    fs::create_symlink("loop_a.dds", tex / "loop_b.dds");
    const std::string huge = (tex / "huge.dds").string();
    ASSERT_TRUE(writeBytes(huge, good));
    // The first bytes are still the good DDS, so only the length can be at fault. Growing the file
    // with truncate stores no data for the new part, so the 257 MiB cost next to no disk space or
    // time.
    ASSERT_EQ(::truncate(huge.c_str(), off_t(257) * 1024 * 1024), 0); // sparse
    const std::string folder = tex.string();
    const auto inFolder = [&](const std::string& name) { return (tex / name).string(); };

    // The call is held as a std::function so that decoding by folder and name and decoding by path
    // fit in one table. The lambdas capture the locals above by reference and must run before this
    // test returns.
    struct Case {
        const char* what;
        std::function<TextureDecodeResult()> decode;
        ReadStatus::Code status;
        const char* reasonHas;
    };
    // The climbing name goes down one folder and up two, so it ends above the texture folder
    // although a file of that name is not even looked for there. It also shows that backslashes
    // count as separators, and PNG.DDS reaching png.dds shows that names match in any letter case.
    const Case cases[] = {
        {"missing name", [&] { return decodeMeshTexture(folder, "missing.dds"); },
         ReadStatus::NotFound, "not found"},
        {"missing folder", [&] { return decodeMeshTexture(folder + "/nope", "a.dds"); },
         ReadStatus::NotFound, "no such texture folder"},
        {"missing file", [&] { return decodeTextureFile(inFolder("missing.dds")); },
         ReadStatus::NotFound, "not found"},
        {"climbing name", [&] { return decodeMeshTexture(folder, "act\\..\\..\\a.dds"); },
         ReadStatus::Refused, "out of the texture folder"},
        {"fifo by name", [&] { return decodeMeshTexture(folder, "fifo.dds"); },
         ReadStatus::Refused, "not a regular file"},
        {"folder by path", [&] { return decodeTextureFile(inFolder("sub.dds")); },
         ReadStatus::Refused, "not a regular file"},
        // There, but the system will not open it: not to be told as missing.
        {"links in a loop", [&] { return decodeTextureFile(inFolder("loop_a.dds")); },
         ReadStatus::CannotOpen, "cannot be opened"},
        {"over the size cap", [&] { return decodeTextureFile(huge); }, ReadStatus::TooLarge,
         "MiB"},
        {"empty", [&] { return decodeTextureFile(inFolder("empty.dds")); },
         ReadStatus::Malformed, "too short"},
        {"not a dds", [&] { return decodeMeshTexture(folder, "PNG.DDS"); },
         ReadStatus::Malformed, "not a DDS file"},
        {"cut short", [&] { return decodeTextureFile(inFolder("cut.dds")); },
         ReadStatus::Malformed, "ends inside the first level"},
        {"cube map", [&] { return decodeTextureFile(inFolder("cube.dds")); },
         ReadStatus::Malformed, "cube map"},
        {"unknown block format", [&] { return decodeTextureFile(inFolder("ati2.dds")); },
         ReadStatus::Malformed, "FourCC 'ATI2'"},
    };
    for (const Case& c : cases) {
        const TextureDecodeResult result = c.decode();
        EXPECT_EQ(result.Status, c.status) << c.what;
        // Only a fragment of the reason is matched, so the wording around it may change freely,
        // but the fragments in the table must survive a rewording.
        EXPECT_NE(result.Reason.find(c.reasonHas), std::string::npos)
            << c.what << ": " << result.Reason;
        EXPECT_TRUE(result.Image.Pixels.empty()) << c.what;
        EXPECT_FALSE(result.Path.empty()) << c.what;
    }

    // The folder ends in a backslash and the name is in capitals, yet the lookup has to reach
    // a.dds.
    const TextureDecodeResult loaded = decodeMeshTexture(folder + "\\", "A.DDS");
    EXPECT_EQ(loaded.Status, ReadStatus::Ok) << loaded.Reason;
    // The path comes back in the spelling found on disk with links resolved, hence the comparison
    // with fs::canonical and not with the joined names.
    EXPECT_EQ(loaded.Path, fs::canonical(tex / "a.dds").string());
    EXPECT_TRUE(loaded.Warnings.empty());
    // RGB24 keeps three bytes a pixel and gains no alpha, so 8 x 8 gives 192 bytes.
    EXPECT_EQ(loaded.Image.Pixels.size(), 8u * 8u * 3u);
}

DdsColour pixelAt(const DecodedTexture& image, int x, int y) {
    // Rows are packed without padding. In a 16 x 4 image of four bytes a pixel, the pixel at 15, 3
    // starts at (3 * 16 + 15) * 4 = 252. The caller must keep x and y inside the image, and a
    // pixel must have at least three bytes, since three are read whatever the size.
    const std::size_t i = (std::size_t(y) * std::size_t(image.Width) + std::size_t(x)) *
                          std::size_t(image.BytesPerPixel);
    const std::uint8_t* p = &image.Pixels[i];
    // A pixel without alpha reads as fully opaque.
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
    // Rounding comes first: 48 x 12 becomes 64 x 16, and two halvings bring that to 16 x 4. 20 x
    // 12 becomes 16 x 16, which already fits, so nothing is halved and no warning is due although
    // the file's own width was over 16. The last case shows the rounding alone, with no reduction
    // after it.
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
        ASSERT_EQ(result.Status, ReadStatus::Ok) << c.what << ": " << result.Reason;
        const DecodedTexture& image = result.Image;
        EXPECT_EQ(image.Width, c.width) << c.what;
        EXPECT_EQ(image.Height, c.height) << c.what;
        ASSERT_EQ(image.BytesPerPixel, ddsDecodedBytesPerPixel(c.image.kind)) << c.what;
        ASSERT_EQ(image.Pixels.size(), std::size_t(c.width * c.height * image.BytesPerPixel))
            << c.what;
        // Exactly one warning, however many halvings were needed. It names the final size, which
        // is what the search below looks for.
        ASSERT_EQ(result.Warnings.size(), c.warned ? 1u : 0u) << c.what;
        if (c.warned) {
            const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
            EXPECT_NE(result.Warnings[0].find(size), std::string::npos) << result.Warnings[0];
        }
        // Still upside down: the file's bottom rows first.
        const DdsColour first = pixelAt(image, 0, 0);
        const DdsColour last = pixelAt(image, c.width - 1, c.height - 1);
        // The file may hold a colour less exactly than kTop and kBottom state it, depending on the
        // layout, so the corners are compared with what ddsStoredColour gives for that layout.
        const DdsColour bottom = ddsStoredColour(c.image.kind, kBottom);
        const DdsColour top = ddsStoredColour(c.image.kind, kTop);
        // With one row left, as in the 64 x 4 case that ends at 16 x 1, the top and bottom colours
        // have been averaged together and neither can be expected.
        if (c.height > 1) {
            EXPECT_NEAR(first.r, bottom.r, 8) << c.what;
            EXPECT_NEAR(first.b, bottom.b, 8) << c.what;
            EXPECT_NEAR(last.r, top.r, 8) << c.what;
            EXPECT_NEAR(last.b, top.b, 8) << c.what;
        }
    }
}

// A block texture of random blocks; some blocks get equal end colours or equal end alphas,
// where the layouts switch to their other mode.
std::vector<std::uint8_t> randomBlocks(DdsKind kind, std::uint32_t width, std::uint32_t height,
                                       std::mt19937& random) {
    // makeDds supplies a valid header and the right length. The loop below replaces everything
    // from kDdsDataOffset on, so the two colours do not survive.
    std::vector<std::uint8_t> file = makeDds({kind, width, height, kTop, kBottom});
    const std::size_t blockSize = kind == DdsKind::Dxt1 ? 8 : 16;
    // 0 for DXT1, whose blocks are colour only, and 8 for the other kinds, which put eight bytes
    // of alpha first.
    const std::size_t colour = blockSize - 8; // where the colour half of a block starts
    for (std::size_t i = kDdsDataOffset; i < file.size(); ++i) {
        file[i] = std::uint8_t(random());
    }
    for (std::size_t block = 0; kDdsDataOffset + (block + 1) * blockSize <= file.size(); ++block) {
        std::uint8_t* at = &file[kDdsDataOffset + block * blockSize];
        // The colour half starts with two 16-bit end colours, and copying the first over the
        // second makes them equal. In DXT1 the order of the two picks between four colours and
        // three plus transparent, and random data would almost never hit the equal case.
        if (block % 5 == 0) {
            std::memcpy(at + colour + 2, at + colour, 2);
        }
        // In a DXT5 block bytes 0 and 1 are the two end alphas, and equal ones select the mode
        // with six alphas plus 0 and 255. In DXT1 these bytes belong to the first end colour and
        // in DXT3 to the explicit alphas, where the change merely gives another valid block.
        if (block % 7 == 0) {
            at[1] = at[0];
        }
    }
    return file;
}

// What the decoder used to hand on for a block texture: the image library's own decoding,
// turned upside down, or scaled by scaleImageByArea when the size changes. Empty when the
// library does not load it.
std::vector<std::uint8_t> throughTheLibrary(std::vector<std::uint8_t> file, int targetWidth,
                                            int targetHeight) {
    // Must stay ahead of the first IL call, as DevIL needs to be initialised before it is used.
    initTextureDecoder();
    ILuint name = 0;
    ilGenImages(1, &name);
    ilBindImage(name);
    std::vector<std::uint8_t> out;
    // The size and pixels are asked for only after a successful load, and only RGBA in unsigned
    // bytes is accepted because the row length below assumes four bytes a pixel. Otherwise the
    // result stays empty, which the caller treats as a failure.
    if (ilLoadL(IL_DDS, file.data(), ILuint(file.size())) &&
        ilGetInteger(IL_IMAGE_FORMAT) == IL_RGBA &&
        ilGetInteger(IL_IMAGE_TYPE) == IL_UNSIGNED_BYTE) {
        const int width = ilGetInteger(IL_IMAGE_WIDTH);
        const int height = ilGetInteger(IL_IMAGE_HEIGHT);
        const std::uint8_t* pixels = ilGetData();
        const std::size_t row = std::size_t(width) * 4;
        // At an unchanged size the rows are copied from last to first, which turns the image over
        // exactly. The other branch leaves the turning to the scaler through its last argument, so
        // both branches return the bottom row first.
        if (width == targetWidth && height == targetHeight) {
            for (int y = height - 1; y >= 0; --y) {
                out.insert(out.end(), pixels + std::size_t(y) * row,
                           pixels + std::size_t(y + 1) * row);
            }
        } else {
            out = scaleImageByArea(pixels, width, height, 4, targetWidth, targetHeight, true);
        }
    }
    // Reached whether or not the load worked, so the image name is always given back. The pixels
    // belong to the library's image, so they must be copied into out before this.
    ilBindImage(0);
    ilDeleteImages(1, &name);
    return out;
}

// The block layouts are decoded without the image library, into the same bytes it gives:
// every colour and alpha mode, partial blocks at the edges, and the sizes that are kept, halved
// or scaled on the way.
TEST(TextureDecoder, DecodesBlockTexturesAsTheImageLibraryDoes) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        int maxSide;
    };
    // Sides such as 1, 6, 7 and 13 leave blocks only partly covered by the image, and 12 x 24 has
    // to be scaled to powers of two. A small maxSide forces halving during the decode, down to a
    // single pixel of width for 256 x 4.
    const Case cases[] = {
        {64, 64, kMaxTextureSide},
        {1, 1, kMaxTextureSide},
        {6, 10, kMaxTextureSide},
        {2, 7, kMaxTextureSide},
        {13, 5, kMaxTextureSide},
        {12, 24, kMaxTextureSide},
        {64, 32, 16},
        {64, 32, 32},
        {128, 8, 4},
        {256, 4, 1},
        {48, 12, 16},
        {8, 128, 64},
        {256, 256, kMaxTextureSide},
    };
    // One generator with a fixed seed runs through all the loops, so every run sees the same files
    // and each round gets new blocks. Adding a case changes the data of the ones after it.
    std::mt19937 random(7);
    for (const DdsKind kind : {DdsKind::Dxt1, DdsKind::Dxt3, DdsKind::Dxt5}) {
        for (const Case& c : cases) {
            for (int round = 0; round < 3; ++round) {
                const std::string what = std::to_string(int(kind)) + " " + std::to_string(c.width) +
                                         "x" + std::to_string(c.height) + " max " +
                                         std::to_string(c.maxSide) + " round " +
                                         std::to_string(round);
                const std::vector<std::uint8_t> file =
                    randomBlocks(kind, c.width, c.height, random);
                const TextureDecodeResult result = decodeDdsBytes(file, c.maxSide);
                ASSERT_EQ(result.Status, ReadStatus::Ok) << what << ": " << result.Reason;
                // The target size is taken from the result, so this test judges only the bytes.
                // The sizes themselves are checked in BringsLargeTexturesDownToTheLargestSide.
                const std::vector<std::uint8_t> expected =
                    throughTheLibrary(file, result.Image.Width, result.Image.Height);
                ASSERT_FALSE(expected.empty()) << what;
                // Compared inside EXPECT_TRUE so that a mismatch prints the label and not two
                // vectors of up to 262144 bytes.
                EXPECT_TRUE(result.Image.Pixels == expected) << what;
            }
        }
    }
}

// A level turned over as blocks decodes to the level's pixels turned over: every layout, levels
// under four rows high, odd counts of block rows.
TEST(TextureDecoder, BlocksTurnedOverDecodeToTheImageTurnedOver) {
    std::mt19937 random(5);
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {8, 1},  {4, 2},  {16, 4},
                                                             {8, 8}, {4, 12}, {32, 16}, {12, 20}};
    for (const DdsKind kind : {DdsKind::Dxt1, DdsKind::Dxt3, DdsKind::Dxt5}) {
        const DdsFormat format = kind == DdsKind::Dxt1   ? DdsFormat::Dxt1
                                 : kind == DdsKind::Dxt3 ? DdsFormat::Dxt3
                                                         : DdsFormat::Dxt5;
        for (const auto& [width, height] : sizes) {
            const std::string what =
                std::to_string(int(kind)) + " " + std::to_string(width) + "x" + std::to_string(height);
            const std::vector<std::uint8_t> file = randomBlocks(kind, width, height, random);
            std::vector<std::uint8_t> turned = file;
            // The data must be exactly one level long, because flipBlockLevel turns over a single
            // level in place and would leave any further ones as they were.
            ASSERT_EQ(turned.size() - kDdsDataOffset,
                      blockLevelBytes(format, int(width), int(height)))
                << what;
            flipBlockLevel(format, turned.data() + kDdsDataOffset, int(width), int(height));
            const TextureDecodeResult plain = decodeDdsBytes(file);
            const TextureDecodeResult flipped = decodeDdsBytes(turned);
            ASSERT_EQ(plain.Status, ReadStatus::Ok) << what;
            ASSERT_EQ(flipped.Status, ReadStatus::Ok) << what;
            // Only sizes kept as they are: rows map one to one.
            if (plain.Image.Width != int(width) || plain.Image.Height != int(height))
                continue;
            const std::size_t row = std::size_t(width) * 4;
            for (std::uint32_t y = 0; y < height; ++y) {
                // Row y must equal row height - 1 - y, so at a height of 16 row 0 is held against
                // row 15. Both images come out of the decoder bottom row first, so that turning
                // cancels out.
                EXPECT_EQ(std::memcmp(&plain.Image.Pixels[y * row],
                                      &flipped.Image.Pixels[(height - 1 - y) * row], row),
                          0)
                    << what << " row " << y;
            }
        }
    }
}

// Kept as blocks, a DXT file is its own bytes with each level turned over; what is not kept
// (DXT2/DXT4, sides that are not powers of two or over the bound, a chain cut short that the
// caller cannot cap) is decoded as before. Checking the header alone says what a decode says.
TEST(TextureDecoder, KeepsBlocksWhereTheRequestAllows) {
    struct Case {
        const char* what;
        DdsImage image;
        bool capChain;
        int blockMaxSide;
        bool kept;
        std::size_t levels; // kept
        bool warned;
    };
    // A whole chain runs down to 1 x 1: five levels for 16 x 16, six for 32 x 8, four for 8 x 8. A
    // shorter chain is kept only when capChain is set. Claiming 40 levels with four present gives
    // no warning, since four already complete an 8 x 8 chain, while two of a claimed five do. A
    // blockMaxSide of 0 sets no bound here.
    const Case cases[] = {
        {"dxt1 16x16, whole chain", {DdsKind::Dxt1, 16, 16, kTop, kBottom, 5}, false, 0, true, 5,
         false},
        {"dxt5 32x8, whole chain", {DdsKind::Dxt5, 32, 8, kTop, kBottom, 6}, false, 0, true, 6,
         false},
        {"dxt3 8x8, level 0 only", {DdsKind::Dxt3, 8, 8, kTop, kBottom}, true, 0, true, 1, false},
        {"dxt3 8x8, level 0 only, no cap", {DdsKind::Dxt3, 8, 8, kTop, kBottom}, false, 0, false,
         0, false},
        {"dxt5 claims 5 levels, holds 2",
         {DdsKind::Dxt5, 16, 16, kTop, kBottom, 2, 5},
         true,
         0,
         true,
         2,
         true},
        {"dxt1 claims 40 levels, holds 4",
         {DdsKind::Dxt1, 8, 8, kTop, kBottom, 4, 40},
         false,
         0,
         true,
         4,
         false},
        {"dxt1 wrong linear size", {DdsKind::Dxt1, 8, 8, kTop, kBottom, 4, 0, 0x7FFFFFF0u}, false,
         0, true, 4, false},
        {"dxt1 over the bound", {DdsKind::Dxt1, 16, 16, kTop, kBottom, 5}, true, 8, false, 0,
         false},
        {"dxt1 12x12", {DdsKind::Dxt1, 12, 12, kTop, kBottom, 4}, true, 0, false, 0, false},
        {"dxt4 8x8", {DdsKind::Dxt4, 8, 8, kTop, kBottom, 4}, true, 0, false, 0, false},
        {"rgba 8x8", {DdsKind::Rgba32, 8, 8, kTop, kBottom, 4}, true, 0, false, 0, false},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> file = makeDds(c.image);
        TextureRequest request;
        request.KeepBlocks = true;
        request.CapChain = c.capChain;
        request.BlockMaxSide = c.blockMaxSide;
        const TextureDecodeResult result = decodeDdsBytes(file, request);
        ASSERT_EQ(result.Status, ReadStatus::Ok) << c.what << ": " << result.Reason;
        EXPECT_EQ(result.Image.keptAsBlocks(), c.kept) << c.what;
        EXPECT_EQ(result.Image.Levels.size(), c.levels) << c.what;
        EXPECT_EQ(!result.Warnings.empty(), c.warned) << c.what;
        if (c.kept) {
            EXPECT_TRUE(result.Image.Pixels.empty()) << c.what;
            // The last level ends the buffer, so Blocks holds nothing after it.
            EXPECT_EQ(result.Image.Blocks.size(),
                      result.Image.Levels.back().Offset + result.Image.Levels.back().Size)
                << c.what;
            // Level by level, the file's blocks turned over, never past the file's end.
            const DdsFormat format = c.image.kind == DdsKind::Dxt1   ? DdsFormat::Dxt1
                                     : c.image.kind == DdsKind::Dxt3 ? DdsFormat::Dxt3
                                                                     : DdsFormat::Dxt5;
            // Level offsets count from the start of the file, header included, and the same offset
            // is valid in Blocks. That is why the expected bytes start as a copy of the whole file
            // and each level is turned over where it lies.
            std::vector<std::uint8_t> expected = file;
            for (const StoredLevel& level : result.Image.Levels) {
                ASSERT_LE(level.Offset + level.Size, file.size()) << c.what;
                ASSERT_EQ(level.Size, blockLevelBytes(format, level.Width, level.Height));
                flipBlockLevel(format, expected.data() + level.Offset, level.Width, level.Height);
                EXPECT_EQ(std::memcmp(result.Image.Blocks.data() + level.Offset,
                                      expected.data() + level.Offset, level.Size),
                          0)
                    << c.what;
            }
            EXPECT_EQ(result.Image.Levels.front().Width, int(c.image.width)) << c.what;
        } else {
            EXPECT_EQ(result.Image.Pixels.size(),
                      std::size_t(result.Image.Width) * std::size_t(result.Image.Height) *
                          std::size_t(result.Image.BytesPerPixel))
                << c.what;
        }
    }
}

// Handed to a sink, a file kept as its blocks comes in pieces, level 0 first, that put together
// where GL puts them give the same levels as keeping the blocks whole, read from memory or from
// the file; a sink that refuses the texture at the start gets no rows and a Refused result.
TEST(TextureDecoder, SendsKeptBlocksToASinkPieceByPiece) {
    // A sink that rebuilds the levels from the pieces and counts the calls, so the result can be
    // compared with a decode that kept the blocks whole.
    struct Recorder : BlockSink {
        bool refuse = false;
        int begins = 0;
        bool abandoned = false;
        std::vector<StoredLevel> levels;
        std::vector<std::vector<std::uint8_t>> assembled;
        std::vector<int> pieces;
        DdsFormat format = DdsFormat::Dxt1;
        bool begin(DdsFormat f, const std::vector<StoredLevel>& l, std::string& reason) override {
            ++begins;
            if (refuse) {
                reason = "over the budget";
                return false;
            }
            format = f;
            levels = l;
            // Each level gets a buffer of its full size filled with 0xEE, so a stretch that rows
            // never delivers shows up in the later comparison.
            for (const StoredLevel& level : l)
                assembled.emplace_back(level.Size, std::uint8_t(0xEE));
            pieces.assign(l.size(), 0);
            return true;
        }
        void rows(std::size_t level, int firstRow, int rowCount, const std::uint8_t* blocks,
                  std::size_t size) override {
            // These assertions guard the memcpy against writing outside the buffer. A failing
            // ASSERT leaves only this method, so the decode carries on and the piece is not
            // counted.
            ASSERT_LT(level, levels.size());
            const StoredLevel& at = levels[level];
            // The height of 1 still takes a full row of blocks, so this is the byte length of one
            // block row. Rows are counted in pixels: for DXT1 at a width of 1024 a block row is
            // 256 * 8 = 2048 bytes, and a piece with firstRow 8 goes to 8 / 4 * 2048 = 4096.
            const std::size_t rowBytes = blockLevelBytes(format, at.Width, 1);
            ASSERT_EQ(firstRow % 4, 0);
            ASSERT_EQ(size, blockLevelBytes(format, at.Width, rowCount));
            ASSERT_LE(std::size_t(firstRow / 4) * rowBytes + size, at.Size);
            std::memcpy(assembled[level].data() + std::size_t(firstRow / 4) * rowBytes, blocks,
                        size);
            ++pieces[level];
        }
        void abandon() override { abandoned = true; }
    };
    TempDir dir;
    std::mt19937 random(11);
    const struct {
        DdsKind kind;
        std::uint32_t width, height;
    } files[] = {{DdsKind::Dxt1, 1024, 512}, {DdsKind::Dxt3, 512, 512}, {DdsKind::Dxt5, 1024, 256}};
    for (const auto& f : files) {
        DdsImage image{f.kind, f.width, f.height, kTop, kBottom};
        image.levelsWritten = 1;
        // Counts one level per halving of the longer side: 1024 x 512 takes ten halvings, so
        // eleven levels. A chain that stops early may be decoded to pixels, and then there would
        // be no blocks to send.
        for (std::uint32_t side = std::max(f.width, f.height); side > 1; side /= 2)
            ++image.levelsWritten; // the whole chain
        std::vector<std::uint8_t> file = makeDds(image);
        // Random bytes make every block row different, so a piece put in the wrong place is
        // noticed. The two flat colours from makeDds would hide that.
        for (std::size_t i = kDdsDataOffset; i < file.size(); ++i)
            file[i] = std::uint8_t(random());
        const std::string path = (dir.path() / "t.dds").string();
        ASSERT_TRUE(writeBytes(path, file));
        TextureRequest request;
        request.KeepBlocks = true;
        // Done before any sink is set in the request, so this result holds the blocks itself and
        // can serve as the reference for both sources.
        const TextureDecodeResult whole = decodeDdsBytes(file, request);
        ASSERT_TRUE(whole.Image.keptAsBlocks()) << whole.Reason;
        for (const bool fromFile : {false, true}) {
            const std::string what = std::to_string(int(f.kind)) + (fromFile ? " file" : " memory");
            Recorder sink;
            request.Sink = &sink;
            const TextureDecodeResult sent =
                fromFile ? decodeTextureFile(path, request) : decodeDdsBytes(file, request);
            ASSERT_EQ(sent.Status, ReadStatus::Ok) << what << ": " << sent.Reason;
            EXPECT_TRUE(sent.Image.SentToSink) << what;
            EXPECT_TRUE(sent.Image.Blocks.empty()) << what;
            EXPECT_EQ(sink.begins, 1) << what;
            EXPECT_FALSE(sink.abandoned) << what;
            ASSERT_EQ(sink.levels.size(), whole.Image.Levels.size()) << what;
            EXPECT_GT(sink.pieces[0], 1) << what << ": level 0 in one piece";
            for (std::size_t level = 0; level < sink.levels.size(); ++level) {
                const StoredLevel& kept = whole.Image.Levels[level];
                EXPECT_EQ(std::memcmp(sink.assembled[level].data(),
                                      whole.Image.Blocks.data() + kept.Offset, kept.Size),
                          0)
                    << what << " level " << level;
            }

            Recorder refusing;
            refusing.refuse = true;
            request.Sink = &refusing;
            const TextureDecodeResult refused =
                fromFile ? decodeTextureFile(path, request) : decodeDdsBytes(file, request);
            EXPECT_EQ(refused.Status, ReadStatus::Refused) << what;
            EXPECT_EQ(refused.Reason, "over the budget") << what;
            EXPECT_TRUE(refusing.assembled.empty()) << what;
            // The request outlives this pass of the loop but both recorders do not, so the pointer
            // is cleared before they are destroyed.
            request.Sink = nullptr;
        }
    }
}

// Runs each file twice, once with HeaderOnly and once in full, and wants the same status, reason,
// warnings and width. The expected values are not spelled out, so the full decode is the measure,
// for the files that fail as well as for those that load.
TEST(TextureDecoder, CheckingTheHeaderAloneSaysWhatADecodeSays) {
    TempDir dir;
    const std::vector<std::uint8_t> good = makeDds({DdsKind::Dxt5, 16, 16, kTop, kBottom, 5});
    std::vector<std::uint8_t> cube = good;
    putU32(cube, kDdsCaps2Offset, 0xFE00);
    // A small valid file relabelled as 16384 x 6. That is 4096 blocks across and two block rows,
    // since six pixel rows need a second one, at eight bytes a block: 65536 bytes after the
    // header. The resize supplies them as zeros, so the size is the only unusual thing about it.
    std::vector<std::uint8_t> huge = makeDds({DdsKind::Dxt1, 4, 4, kTop, kBottom});
    putU32(huge, kDdsWidthOffset, 16384);
    putU32(huge, kDdsHeightOffset, 6);
    huge.resize(kDdsDataOffset + std::size_t(16384 / 4) * 2 * 8);
    const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
        {"good", good},
        {"cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 150)},
        {"short", std::vector<std::uint8_t>(good.begin(), good.begin() + 60)},
        {"empty", {}},
        {"cube", cube},
        {"over the largest side", huge},
        {"rgb 20x12", makeDds({DdsKind::Rgb24, 20, 12, kTop, kBottom})},
    };
    for (const auto& [name, bytes] : files) {
        const std::string path = (dir.path() / name).string();
        ASSERT_TRUE(writeBytes(path, bytes));
        TextureRequest request;
        request.HeaderOnly = true;
        const TextureDecodeResult checked = decodeTextureFile(path, request);
        const TextureDecodeResult decoded = decodeTextureFile(path);
        // For the file cut at 150 bytes the header is intact, so the check can agree with the
        // decode only by weighing the file's length against the size of the first level too.
        EXPECT_EQ(checked.Status, decoded.Status) << name;
        EXPECT_EQ(checked.Reason, decoded.Reason) << name;
        EXPECT_EQ(checked.Warnings, decoded.Warnings) << name;
        EXPECT_EQ(checked.Image.Width, decoded.Image.Width) << name;
        EXPECT_TRUE(checked.Image.Pixels.empty()) << name;
    }
}

// DXT2 and DXT4 colour is divided by alpha before a texture is brought down, as it is when it
// keeps its size.
TEST(TextureDecoder, HalvesPremultipliedTexturesAfterDividingThem) {
    std::mt19937 random(11);
    for (const DdsKind kind : {DdsKind::Dxt2, DdsKind::Dxt4}) {
        const std::vector<std::uint8_t> file = randomBlocks(kind, 64, 32, random);
        const TextureDecodeResult whole = decodeDdsBytes(file);
        const TextureDecodeResult halved = decodeDdsBytes(file, 16);
        ASSERT_EQ(whole.Status, ReadStatus::Ok) << whole.Reason;
        ASSERT_EQ(halved.Status, ReadStatus::Ok) << halved.Reason;
        // The order matters. Take a plain average of an opaque pixel of 200 and one with alpha 51
        // and stored colour 51, which divides out to 255. Dividing first gives about 228, while
        // averaging first and dividing by the mean alpha of 153 gives about 209. The whole image
        // is already bottom row first, so the scaler is not asked to turn it.
        EXPECT_TRUE(halved.Image.Pixels ==
                    scaleImageByArea(whole.Image.Pixels.data(), 64, 32, 4, 16, 8));
    }
}

// Shrinking by whole powers of two gives the bytes of the area scaler, in either row order,
// for every pixel size, up to 2^16 pixels averaged into one.
TEST(TextureScale, HalvingGivesTheAreaScalersBytes) {
    std::mt19937 random(3);
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 1},   {1, 4},    {4, 4},
                                         {8, 2}, {16, 32}, {256, 256}};
    for (const auto& [width, height] : sizes) {
        for (int channels = 1; channels <= 4; ++channels) {
            std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) *
                                             std::size_t(channels));
            for (std::uint8_t& byte : pixels) {
                // At least a third of the bytes are 255, which pushes the sums towards their
                // largest values, where overflow or a different rounding would show.
                byte = std::uint8_t(random() % 3 == 0 ? 255 : random());
            }
            // Width and height shrink independently, so uneven reductions such as 16 x 32 to 16 x
            // 1 are covered along with even ones. Halving 1 gives 0, which ends each loop.
            for (int newWidth = width; newWidth >= 1; newWidth /= 2) {
                for (int newHeight = height; newHeight >= 1; newHeight /= 2) {
                    for (const bool flip : {false, true}) {
                        const std::string what =
                            std::to_string(width) + "x" + std::to_string(height) + " to " +
                            std::to_string(newWidth) + "x" + std::to_string(newHeight) + " x " +
                            std::to_string(channels) + (flip ? " flipped" : "");
                        ASSERT_TRUE(BoxReducer::takes(width, height, newWidth, newHeight)) << what;
                        EXPECT_TRUE(scaleImage(pixels.data(), width, height, channels, newWidth,
                                               newHeight, flip) ==
                                    scaleImageByArea(pixels.data(), width, height, channels,
                                                     newWidth, newHeight, flip))
                            << what;
                    }
                }
            }
        }
    }
    // Past 2^16 pixels to one, or a ratio that is no power of two, the area scaler does it all.
    EXPECT_FALSE(BoxReducer::takes(512, 256, 1, 1));
    // 12 to 4 is a factor of three, and the line after it would enlarge the image.
    EXPECT_FALSE(BoxReducer::takes(12, 4, 4, 4));
    EXPECT_FALSE(BoxReducer::takes(4, 4, 8, 8));
    // Exactly 2^16 pixels into one is still accepted, while 512 x 256 into one is 2^17 and is not.
    EXPECT_TRUE(BoxReducer::takes(65536, 1, 1, 1));
}

} // namespace

namespace {

::testing::AssertionResult withinOneStep(const std::vector<std::uint8_t>& got,
                                         const std::vector<std::uint8_t>& want) {
    // The sizes are compared first because the loop indexes both vectors by the length of the
    // first. The result then stops at the first byte that is off by more than one: 127 against 128
    // passes, 127 against 129 does not.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " bytes, want " << want.size();
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (std::abs(int(got[i]) - int(want[i])) > 1)
            return ::testing::AssertionFailure()
                   << "byte " << i << ": " << int(got[i]) << ", want " << int(want[i]);
    }
    return ::testing::AssertionSuccess();
}

// Any reduction, fed row by row: the area scaler's bytes up to its float rounding, in either row
// order, for every pixel size; exact where every target pixel is one whole source block.
TEST(TextureScale, AreaReducerGivesTheAreaScalersBytes) {
    std::mt19937 random(17);
    struct Case {
        int width, height, newWidth, newHeight;
    };
    // Mixes uneven ratios, an unchanged size, a reduction to a single pixel and the whole-number
    // ratio of 64 x 48 to 16 x 12, so both the exact and the tolerant comparison below are used.
    const Case cases[] = {{13, 11, 8, 8}, {12, 11, 8, 8},  {300, 7, 256, 4},
                          {5, 97, 4, 64}, {9, 9, 9, 9},    {17, 33, 1, 1},
                          {64, 48, 16, 12}, {1000, 3, 512, 2}};
    for (const Case& c : cases) {
        for (int channels = 1; channels <= 4; ++channels) {
            std::vector<std::uint8_t> image(std::size_t(c.width) * std::size_t(c.height) *
                                            std::size_t(channels));
            for (std::uint8_t& byte : image)
                byte = std::uint8_t(random() % 4 == 0 ? 255 : random());
            for (const bool flip : {false, true}) {
                const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                         " to " + std::to_string(c.newWidth) + "x" +
                                         std::to_string(c.newHeight) + " x" +
                                         std::to_string(channels) + (flip ? " flipped" : "");
                ASSERT_TRUE(AreaReducer::takes(c.width, c.height, c.newWidth, c.newHeight));
                std::vector<std::uint8_t> out(std::size_t(c.newWidth) *
                                              std::size_t(c.newHeight) * std::size_t(channels));
                // The reducer writes straight into out, which must already have its final size and
                // stay in place until the last row has gone in.
                AreaReducer reducer(c.width, c.height, channels, c.newWidth, c.newHeight, flip,
                                    out.data());
                const std::size_t row = std::size_t(c.width) * std::size_t(channels);
                // Rows go in from first to last for both values of flip, as the reducer places
                // them itself. After the last of the c.height rows the output is read with no
                // closing call.
                for (int y = 0; y < c.height; ++y)
                    reducer.addRow(image.data() + std::size_t(y) * row);
                const std::vector<std::uint8_t> want = scaleImageByArea(
                    image.data(), c.width, c.height, channels, c.newWidth, c.newHeight, flip);
                // 64 x 48 to 16 x 12 divides evenly, so each target pixel averages whole source
                // pixels and the bytes must match. With 12 to 8 a target pixel covers one and a
                // half source pixels, and the fractional weights may round one step apart.
                if (c.width % c.newWidth == 0 && c.height % c.newHeight == 0)
                    EXPECT_TRUE(out == want) << what;
                else
                    EXPECT_TRUE(withinOneStep(out, want)) << what;
            }
        }
    }
    // One growing side is enough to be turned down, and so is a target side of zero.
    EXPECT_FALSE(AreaReducer::takes(8, 8, 16, 8));
    EXPECT_FALSE(AreaReducer::takes(8, 8, 0, 8));
}

// Over the largest side every layout is brought down while it is decoded, rows straight into the
// reducer: the bytes of the whole decode (the image library's, for the pixel layouts) scaled
// down; and sides that are not powers of two take the same road.
TEST(TextureDecoder, BringsLargeTexturesDownWhileDecoding) {
    std::mt19937 random(23);
    const DdsKind kinds[] = {DdsKind::Rgb24,    DdsKind::Rgba32,   DdsKind::R5G6B5,
                             DdsKind::X1R5G5B5, DdsKind::A1R5G5B5, DdsKind::X4R4G4B4,
                             DdsKind::A4R4G4B4, DdsKind::L8,       DdsKind::Dxt1,
                             DdsKind::Dxt5,     DdsKind::Dxt4};
    for (const DdsKind kind : kinds) {
        std::vector<std::uint8_t> file = makeDds({kind, 64, 32, kTop, kBottom});
        for (std::size_t i = kDdsDataOffset; i < file.size(); ++i)
            file[i] = std::uint8_t(random());
        // Both sides are powers of two within the default limit, so this decode keeps 64 x 32 and
        // can be scaled afterwards as the reference. The limit of 32 then asks for a single
        // halving.
        const TextureDecodeResult whole = decodeDdsBytes(file);
        const TextureDecodeResult reduced = decodeDdsBytes(file, 32);
        ASSERT_EQ(whole.Status, ReadStatus::Ok) << int(kind) << whole.Reason;
        ASSERT_EQ(reduced.Status, ReadStatus::Ok) << int(kind) << reduced.Reason;
        ASSERT_EQ(reduced.Image.Width, 32);
        ASSERT_EQ(reduced.Image.Height, 16);
        EXPECT_EQ(reduced.Warnings.size(), 1u);
        // Uses the pixel size of the whole decode, so the same line serves layouts that decode to
        // different numbers of bytes per pixel.
        EXPECT_TRUE(reduced.Image.Pixels == scaleImageByArea(whole.Image.Pixels.data(), 64, 32,
                                                              whole.Image.BytesPerPixel, 32, 16))
            << int(kind);

        // This file keeps its two flat colours, as only the size and the length of the result are
        // checked for it.
        std::vector<std::uint8_t> odd = makeDds({kind, 52, 44, kTop, kBottom});
        const TextureDecodeResult oddReduced = decodeDdsBytes(odd, 32);
        ASSERT_EQ(oddReduced.Status, ReadStatus::Ok) << int(kind);
        EXPECT_EQ(oddReduced.Image.Width, 32); // 52 x 44 rounds to 64 x 32, halved to 32 x 16
        EXPECT_EQ(oddReduced.Image.Height, 16);
        EXPECT_EQ(oddReduced.Image.Pixels.size(),
                  32u * 16u * std::size_t(oddReduced.Image.BytesPerPixel));
    }
}

} // namespace
