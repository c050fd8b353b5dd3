/*
 * Writes small DDS files to a temporary folder, loads them through LoadTexture, through
 * decodeTextureFile and uploadTexture, or through TextureSet, and reads the textures back from GL
 * to compare sizes, formats, bytes and colours. Two paths are covered: DXT1/3/5 data handed to GL
 * as blocks, and pixels decoded first and uploaded with mipmaps. Refused files must leave the GL
 * state as it was. The fixture makes a context current and calls initTextureDecoder before a test
 * loads anything. Much of the checking queries whichever texture is bound, so the order of
 * uploads, binds and queries matters.
 */
#include "dds/texture_decoder.h"
#include "render/texture_set.h"
#include "render/texture_upload.h"
#include "tests/support/dds_writer.h"
#include "tests/support/gl_context.h"

#include "dds/dds_blocks.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <IL/il.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A value no load here is expected to hand out as a texture name, so the tests can tell an output
// that was left alone from one set to 0.
constexpr std::uint32_t kUntouched = 0xDEADBEEF;
// kTop and kBottom differ by at least 80 in all four channels, far more than the widest colour
// tolerance of 8, so an image that was not flipped cannot pass.
constexpr DdsColour kTop{200, 40, 16, 96};
constexpr DdsColour kBottom{16, 120, 232, 200};
constexpr DdsColour kFull{255, 0, 255, 255};
constexpr DdsColour kFullBehindAlpha{255, 136, 0, 136};

struct TextureImage {
    GLint width = 0;
    GLint height = 0;
    GLint internalFormat = 0;
    std::vector<std::uint8_t> rgba; // rows in GL order: row 0 is t = 0

    // x and y must lie inside the image; nothing checks them. Pixel (3, 2) of an 8-wide image
    // starts at byte (2 * 8 + 3) * 4 = 76.
    DdsColour at(int x, int y) const {
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

// Leaves the texture bound, and callers go on to query it. Reading as GL_RGBA makes GL unpack
// compressed levels and fill in alpha 255 for RGB textures, so one comparison serves the different
// formats.
TextureImage readTexture(GLuint texture) {
    TextureImage image;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &image.internalFormat);
    image.rgba.resize(std::size_t(image.width) * std::size_t(image.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    return image;
}

::testing::AssertionResult sameColour(DdsColour got, DdsColour want, int tolerance) {
    // Kept as int, since a byte would wrap: 16 against 200 is -184, and abs makes it 184. The
    // channels are printed as int for a like reason: a byte would come out as a character.
    const int d[4] = {got.r - want.r, got.g - want.g, got.b - want.b, got.a - want.a};
    for (int v : d) {
        if (std::abs(v) > tolerance) {
            return ::testing::AssertionFailure()
                   << "got (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b) << ", "
                   << int(got.a) << "), want (" << int(want.r) << ", " << int(want.g) << ", "
                   << int(want.b) << ", " << int(want.a) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

class TextureLoaderTest : public ::testing::Test {
protected:
    // The steps build on one another, and the first failed assertion returns at once. mkdtemp
    // writes the chosen name over the six X characters, which is why pattern is a writable array
    // and not a pointer to a literal.
    void SetUp() override {
        m_context = std::make_unique<GlContext>(16, 16);
        ASSERT_TRUE(m_context->ok()) << m_context->error();
        ASSERT_TRUE(m_context->makeCurrent());
        initTextureDecoder();
        char pattern[] = "/tmp/moxtrel_textures_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, and m_dir is still empty if that was before
        // mkdtemp. remove_all deletes the symlinks the tests make without following them.
        if (!m_dir.empty()) {
            fs::remove_all(m_dir);
        }
    }

    // name may hold folders, as in tex/act/act_stalker_bandit.dds; they are made on the way. Loops
    // write t.dds again for each case and count on its being replaced. A failed write is reported,
    // but the path is still returned.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path path = m_dir / name;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(writeBytes(path.string(), bytes));
        return path.string();
    }

    // A failed load must leave GL alone: no texture object, nothing enabled or bound.
    void expectNoGlWork(const std::function<int(std::uint32_t&)>& load, int expectedCode,
                        const std::string& what) {
        // glGenTextures reserves a name here and again after the load; the second is probe + 1
        // unless the load took one in between. This counts on a driver that numbers names in
        // sequence, and probe is not deleted, since its number could then be given out again.
        GLuint probe = 0;
        glGenTextures(1, &probe);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        std::uint32_t texture = kUntouched;
        EXPECT_EQ(load(texture), expectedCode) << what;
        EXPECT_EQ(texture, kUntouched) << what;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << what;
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, 0) << what;
        GLuint next = 0;
        glGenTextures(1, &next);
        EXPECT_EQ(next, probe + 1) << what << ": a texture name was taken";
    }

    std::unique_ptr<GlContext> m_context;
    fs::path m_dir;
};

TEST_F(TextureLoaderTest, UploadsFlippedImagesInTheirColours) {
    struct Case {
        const char* what;
        DdsImage image;
        GLint textureWidth; // as GLU scales it to powers of two
        GLint textureHeight;
    };
    // GLU takes the nearest power of two and rounds the midpoint up: 5 becomes 4 and 10 becomes 8,
    // but 6 becomes 8, 12 becomes 16 and 24 becomes 32. In the longer initialisers the numbers
    // after the colours are the levels held, the levels the header claims and the size or pitch
    // field. A 2-wide RGB row has 6 bytes, so an upload that assumed 4-byte alignment would shift
    // its rows.
    const Case cases[] = {
        {"rgb 8x8", {DdsKind::Rgb24, 8, 8, kTop, kBottom}, 8, 8},
        {"rgba 16x8", {DdsKind::Rgba32, 16, 8, kTop, kBottom}, 16, 8},
        {"rgb 2x8, rows not 4-byte aligned", {DdsKind::Rgb24, 2, 8, kTop, kBottom}, 2, 8},
        {"rgb 5x6", {DdsKind::Rgb24, 5, 6, kTop, kBottom}, 4, 8},
        {"rgb 6x4, only the width scaled", {DdsKind::Rgb24, 6, 4, kTop, kBottom}, 8, 4},
        {"rgba 6x10", {DdsKind::Rgba32, 6, 10, kTop, kBottom}, 8, 8},
        {"dxt1 8x8", {DdsKind::Dxt1, 8, 8, kTop, kBottom}, 8, 8},
        {"dxt3 16x8", {DdsKind::Dxt3, 16, 8, kTop, kBottom}, 16, 8},
        {"dxt5 8x16", {DdsKind::Dxt5, 8, 16, kTop, kBottom}, 8, 16},
        {"dxt5 12x24", {DdsKind::Dxt5, 12, 24, kTop, kBottom}, 16, 32},
        {"dxt1 6x8, partial blocks", {DdsKind::Dxt1, 6, 8, kTop, kBottom}, 8, 8},
        // headers that do not match their data
        {"rgb claims 10 levels, holds 1", {DdsKind::Rgb24, 8, 8, kTop, kBottom, 1, 10}, 8, 8},
        {"dxt1 claims 1 level, holds 4", {DdsKind::Dxt1, 8, 8, kTop, kBottom, 4, 1}, 8, 8},
        {"dxt5 claims 5 levels, holds 2", {DdsKind::Dxt5, 16, 16, kTop, kBottom, 2, 5}, 16, 16},
        {"rgba wrong linear size", {DdsKind::Rgba32, 8, 8, kTop, kBottom, 1, 0, 0x7FFFFFF0u}, 8, 8},
        {"rgb row pitch", {DdsKind::Rgb24, 6, 4, kTop, kBottom, 1, 0, 7, true}, 8, 4},
        // 16-bit layouts, luminance and premultiplied alpha; full channels (255) must stay full
        {"r5g6b5 8x8", {DdsKind::R5G6B5, 8, 8, kTop, kFull}, 8, 8},
        {"x1r5g5b5 6x4", {DdsKind::X1R5G5B5, 6, 4, kTop, kFull}, 8, 4},
        {"a1r5g5b5 8x8", {DdsKind::A1R5G5B5, 8, 8, kTop, kFull}, 8, 8},
        {"x4r4g4b4 8x8", {DdsKind::X4R4G4B4, 8, 8, kTop, kFull}, 8, 8},
        {"a4r4g4b4 8x16", {DdsKind::A4R4G4B4, 8, 16, kTop, kFull}, 8, 16},
        {"l8 8x4", {DdsKind::L8, 8, 4, kTop, kFull}, 8, 4},
        // colour as high as its alpha: the library's own division would wrap it to near black
        {"dxt2 8x8", {DdsKind::Dxt2, 8, 8, kTop, kFullBehindAlpha}, 8, 8},
        {"dxt4 8x8", {DdsKind::Dxt4, 8, 8, kTop, kFullBehindAlpha}, 8, 8},
    };
    for (const Case& c : cases) {
        const std::string path = write("t.dds", makeDds(c.image));
        std::uint32_t texture = kUntouched;
        ASSERT_EQ(LoadTexture(path, texture), 0) << c.what;
        ASSERT_NE(texture, kUntouched) << c.what;
        EXPECT_TRUE(glIsTexture(texture)) << c.what;

        const TextureImage image = readTexture(texture);
        EXPECT_EQ(image.width, c.textureWidth) << c.what;
        EXPECT_EQ(image.height, c.textureHeight) << c.what;
        // Flipped: GL's first row is the file's last.
        const DdsKind kind = c.image.kind;
        // DXT1/3/5 whose sides are powers of two go to GL as their blocks (Mesa offers S3TC).
        const bool stored = (kind == DdsKind::Dxt1 || kind == DdsKind::Dxt3 ||
                             kind == DdsKind::Dxt5) &&
                            (c.image.width & (c.image.width - 1)) == 0 &&
                            (c.image.height & (c.image.height - 1)) == 0;
        // n & (n - 1) is 0 for powers of two: 16 & 15 is 0, 12 & 11 is 8. So dxt5 8x16 must come
        // back compressed, while dxt5 12x24 and dxt1 6x8 are decoded and scaled.
        if (stored) {
            GLint compressed = GL_FALSE;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
            EXPECT_EQ(compressed, GL_TRUE) << c.what;
        } else {
            EXPECT_EQ(image.internalFormat,
                      ddsDecodedBytesPerPixel(c.image.kind) == 3 ? GL_RGB : GL_RGBA)
                << c.what;
        }
        const bool blocks = kind == DdsKind::Dxt1 || kind == DdsKind::Dxt2 ||
                            kind == DdsKind::Dxt3 || kind == DdsKind::Dxt4 || kind == DdsKind::Dxt5;
        const int tolerance = blocks ? 8 : 1; // DevIL's DXT colour expansion is a few steps off
        const DdsColour first = ddsStoredColour(kind, c.image.bottom);
        const DdsColour last = ddsStoredColour(kind, c.image.top);
        for (int x = 0; x < image.width; ++x) {
            EXPECT_TRUE(sameColour(image.at(x, 0), first, tolerance)) << c.what << " x " << x;
            EXPECT_TRUE(sameColour(image.at(x, image.height - 1), last, tolerance))
                << c.what << " x " << x;
        }
    }
}

TEST_F(TextureLoaderTest, LeavesTheTextureBoundWithLinearFilterAndRepeat) {
    const std::string path = write("t.dds", makeDds({DdsKind::Rgb24, 8, 4, kTop, kBottom}));
    std::uint32_t texture = 0;
    glDisable(GL_TEXTURE_2D);
    ASSERT_EQ(LoadTexture(path, texture), 0);

    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), texture);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_REPEAT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_REPEAT);
    // the whole mipmap chain down to 1 x 1
    GLint width = 0;
    // 8 x 4 halves to 4 x 2, 2 x 1 and 1 x 1, so level 3 is the last. A level GL does not hold
    // would report width 0.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1);
    // the caller's row alignment is left as it was
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 4);
}

// Every level of the texture bound now, read back from GL; level 0 first, down to the last one
// GL holds.
std::vector<std::vector<std::uint8_t>> readLevels(GLenum format, int bytesPerPixel) {
    std::vector<std::vector<std::uint8_t>> levels;
    // A 2 x 2 RGB level has 6-byte rows, which alignment 4 would pad to 8, and GL would then write
    // past the 12 bytes allotted. format and bytesPerPixel must agree for the same reason: 3 for
    // GL_RGB, 4 for GL_RGBA.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // There is no fixed end: GL reports size 0 for a level without an image, which stops the loop.
    // width and height start at 0 again in each round, so a query that fails stops it too.
    for (GLint level = 0;; ++level) {
        GLint width = 0;
        GLint height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        if (width == 0 || height == 0) {
            break;
        }
        std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) *
                                         std::size_t(bytesPerPixel));
        glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, pixels.data());
        levels.push_back(std::move(pixels));
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return levels;
}

// The mip chain the upload builds itself is gluBuild2DMipmaps' own, byte for byte, level for
// level: the 2 x 2 means rounded half up, the pairs of a single row or column rounded down.
TEST_F(TextureLoaderTest, MipmapsAreTheOnesGluBuilds) {
    std::mt19937 random(20240611);
    // Sides are powers of two, because GLU scales others before it builds the chain. The single
    // rows and columns, and the long shapes that shrink to one, reach the pair averaging: there 0
    // and 1 give 0, while a 2 x 2 block of 255, 255, 254, 254 has mean 254.5 and gives 255.
    const std::pair<int, int> sizes[] = {{1, 1},   {2, 2},   {1, 8},     {16, 1},
                                         {2, 1},   {16, 16}, {32, 8},    {4, 64},
                                         {128, 2}, {1, 256}, {256, 256}, {512, 64}};
    for (const int bytesPerPixel : {3, 4}) {
        const GLenum format = bytesPerPixel == 4 ? GL_RGBA : GL_RGB;
        for (const auto& [width, height] : sizes) {
            const std::string what = std::to_string(width) + " x " + std::to_string(height) +
                                     " x " + std::to_string(bytesPerPixel);
            DecodedTexture image;
            image.Width = width;
            image.Height = height;
            image.BytesPerPixel = bytesPerPixel;
            image.Pixels.resize(std::size_t(width) * std::size_t(height) *
                                std::size_t(bytesPerPixel));
            for (std::uint8_t& byte : image.Pixels) {
                byte = std::uint8_t(random());
            }
            // Extremes too, where a rounding slip shows: a run of 255s and one of 0s and 1s.
            for (std::size_t i = 0; i < image.Pixels.size() / 4; ++i) {
                // The first quarter of the bytes becomes 255 and the last quarter alternates 1 and
                // 0, ending in 0; the middle half stays random. A 1 x 1 RGB image has 3 bytes, 3 /
                // 4 is 0, and it is left as it was.
                image.Pixels[i] = 255;
                image.Pixels[image.Pixels.size() - 1 - i] = std::uint8_t(i % 2);
            }

            GLuint glu = 0;
            glGenTextures(1, &glu);
            glBindTexture(GL_TEXTURE_2D, glu);
            // GLU reads tightly packed pixels, so the alignment must be 1 here, and it goes back
            // to 4 before uploadTexture runs so that the upload meets GL's default state.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(format), width, height, format,
                                        GL_UNSIGNED_BYTE, image.Pixels.data()),
                      0)
                << what;
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            const auto expected = readLevels(format, bytesPerPixel);

            // Both readLevels calls read what is bound: first glu from the bind above, then own,
            // because uploadTexture leaves its texture bound.
            const GLuint own = uploadTexture(image);
            const auto levels = readLevels(format, bytesPerPixel);
            ASSERT_EQ(levels.size(), expected.size()) << what;
            for (std::size_t level = 0; level < levels.size(); ++level) {
                EXPECT_TRUE(levels[level] == expected[level]) << what << ", level " << level;
            }
            glDeleteTextures(1, &glu);
            glDeleteTextures(1, &own);
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureLoaderTest, EveryLoadMakesANewTexture) {
    const std::string path = write("t.dds", makeDds({DdsKind::Dxt1, 4, 4, kTop, kBottom}));
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    // LoadTexture does not share textures between calls, so two loads of one path leave two live
    // objects, and a caller has to delete both.
    ASSERT_EQ(LoadTexture(path, first), 0);
    ASSERT_EQ(LoadTexture(path, second), 0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(glIsTexture(first));
    EXPECT_TRUE(glIsTexture(second));
}

TEST_F(TextureLoaderTest, AnEarlierImageLibraryErrorDoesNotFailALoad) {
    const std::string path = write("t.dds", makeDds({DdsKind::Rgb24, 4, 4, kTop, kBottom}));
    ilLoad(IL_DDS, (m_dir / "missing.dds").c_str()); // leaves an error on DevIL's stack
    std::uint32_t texture = kUntouched;
    EXPECT_EQ(LoadTexture(path, texture), 0);
    EXPECT_NE(texture, kUntouched);
}

TEST_F(TextureLoaderTest, RefusedFilesGiveTheirStatusAndNoGlWork) {
    const std::vector<std::uint8_t> good = makeDds({DdsKind::Rgb24, 8, 8, kTop, kBottom});
    // A DDS header takes 128 bytes, so 22 of the 192 pixel bytes remain: the header can be read in
    // full and the level cannot.
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + 150);
    std::vector<std::uint8_t> bait = makeDds({DdsKind::Dxt1, 4, 4, kTop, kBottom});
    // 136 bytes are the header and one 8-byte DXT1 block. A side of 65536 is refused for its size
    // alone; 16384 passes that check and fails because its first level would need 4096 * 4096 * 8
    // bytes, 128 MiB, that the file does not have.
    bait.resize(136);
    putU32(bait, kDdsWidthOffset, 65536);
    putU32(bait, kDdsHeightOffset, 65536);
    std::vector<std::uint8_t> bigButEmpty = bait;
    putU32(bigButEmpty, kDdsWidthOffset, 16384);
    putU32(bigButEmpty, kDdsHeightOffset, 16384);
    std::vector<std::uint8_t> luminance = good; // the level in the third byte of an 8-bit pixel
    putU32(luminance, kDdsPfFlagsOffset, 0x20000);
    putU32(luminance, kDdsBitCountOffset, 8);
    std::vector<std::uint8_t> bgr565 = good;
    putU32(bgr565, kDdsBitCountOffset, 16);
    putU32(bgr565, kDdsRedMaskOffset, 0x001F);
    putU32(bgr565, kDdsGreenMaskOffset, 0x07E0);
    putU32(bgr565, kDdsBlueMaskOffset, 0xF800);
    std::vector<std::uint8_t> cube = good;
    putU32(cube, kDdsCaps2Offset, 0xFE00);
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};

    struct Case {
        const char* what;
        std::string path;
        ReadStatus::Code status;
        const char* reasonHas; // what the decoder's reason says
    };
    const std::string fifo = (m_dir / "fifo.dds").string();
    // Opening a fifo for reading normally waits for a writer, and there is none here, so the
    // decoder has to refuse it without a blocking open or the test would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = (m_dir / "huge.dds").string();
    ASSERT_TRUE(writeBytes(huge, good));
    // Grows the file to 257 MiB, one above the cap, without filling the disk. Its header and
    // pixels are still good, so the size is the one thing that can refuse it.
    ASSERT_EQ(::truncate(huge.c_str(), off_t(257) * 1024 * 1024), 0); // sparse
    const Case cases[] = {
        {"missing", (m_dir / "missing.dds").string(), ReadStatus::NotFound, "not found"},
        {"empty", write("empty.dds", {}), ReadStatus::Malformed, "too short for a DDS header"},
        {"truncated", write("truncated.dds", truncated), ReadStatus::Malformed,
         "ends inside the first level"},
        {"65536 x 65536 in 136 bytes", write("bait.dds", bait), ReadStatus::Malformed,
         "bad size 65536 x 65536"},
        {"16384 x 16384 in 136 bytes", write("big.dds", bigButEmpty), ReadStatus::Malformed,
         "ends inside the first level"},
        {"not a dds", write("png.dds", png), ReadStatus::Malformed,
         "too short for a DDS header"},
        {"8-bit luminance, wrong mask", write("lum.dds", luminance), ReadStatus::Malformed,
         "unsupported pixel format"},
        {"16-bit, blue in the top bits", write("565.dds", bgr565), ReadStatus::Malformed,
         "unsupported pixel format"},
        {"cube map", write("cube.dds", cube), ReadStatus::Malformed, "cube map"},
        {"fifo", fifo, ReadStatus::Refused, "not a regular file"},
        {"folder", m_dir.string(), ReadStatus::Refused, "not a regular file"},
        {"over the size cap", huge, ReadStatus::TooLarge, "larger than 256 MiB"},
    };
    for (const Case& c : cases) {
        expectNoGlWork([&](std::uint32_t& t) { return LoadTexture(c.path, t); }, int(c.status),
                       c.what);
        const TextureDecodeResult result = decodeTextureFile(c.path);
        EXPECT_EQ(result.Status, c.status) << c.what;
        EXPECT_NE(result.Reason.find(c.reasonHas), std::string::npos)
            << c.what << ": " << result.Reason;
    }
}

// Links the user made are followed wherever they lead (a linked file, a linked-in folder, a
// texture folder that is a link); the model's name still may not climb out.
TEST_F(TextureLoaderTest, ProviderFindsGameNamesFollowsLinksAndRefusesEscapes) {
    write("tex/act/act_stalker_bandit.dds", makeDds({DdsKind::Dxt5, 8, 8, kTop, kBottom}));
    // This file lies beside tex, where the climbing names further down would lead. It really
    // exists, so a name that got out of the folder would load and fail the test.
    write("outside.dds", makeDds({DdsKind::Dxt5, 8, 8, kTop, kBottom}));
    write("shared/Wood.dds", makeDds({DdsKind::Dxt1, 8, 8, kTop, kBottom}));
    ASSERT_EQ(mkfifo((m_dir / "tex" / "fifo.dds").c_str(), 0600), 0);
    fs::create_symlink("../outside.dds", m_dir / "tex" / "link_out.dds");
    fs::create_directory_symlink("../shared", m_dir / "tex" / "shared");
    fs::create_directory_symlink("tex", m_dir / "tex_link");
    const std::string folder = (m_dir / "tex").string();
    const std::string linkedFolder = (m_dir / "tex_link").string();

    // Names use backslashes and may differ from the file in letter case: wood.dds has to find
    // Wood.dds. The folder may end in a backslash or not.
    const std::pair<std::string, std::string> found[] = {
        {folder + "\\", "act\\act_stalker_bandit.dds"},
        {folder + "\\", "ACT\\Act_Stalker_Bandit.DDS"},
        {folder, "link_out.dds"},
        {folder, "shared\\wood.dds"},
        {linkedFolder, "act\\act_stalker_bandit.dds"},
    };
    for (const auto& [where, name] : found) {
        TextureSet textures;
        const std::uint32_t texture = textures.meshTexture(where, name);
        EXPECT_TRUE(glIsTexture(texture)) << where << " + " << name;
        textures.releaseAll();
        EXPECT_FALSE(glIsTexture(texture)) << "a released texture is gone: " << name;
    }
    // Read as plain text, shared\..\..\outside.dds steps up twice from tex/shared and lands on the
    // existing outside.dds. The last three do not climb: a fifo, a missing file and a bare
    // extension, which must fail in the same way.
    const std::string escaping[] = {"..\\outside.dds",
                                    (m_dir / "outside.dds").string(),
                                    "shared\\..\\..\\outside.dds",
                                    "fifo.dds",
                                    "missing.dds",
                                    ".dds"};
    for (const std::string& name : escaping) {
        TextureSet textures;
        // No texture is handed out (0, the texture left as it was) and no GL work is done.
        expectNoGlWork(
            [&](std::uint32_t&) { return static_cast<int>(textures.meshTexture(folder, name)); }, 0,
            name);
        // A failed lookup still leaves a record in the set, so the status and reason can be asked
        // for after meshTexture has returned 0.
        const TextureRecord* record = textures.find(folder, name);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_NE(record->Status, ReadStatus::Ok) << name;
        EXPECT_FALSE(record->Reason.empty()) << name;
    }
}

// A block texture of random blocks: every colour and alpha mode shows up.
std::vector<std::uint8_t> randomBlockFile(DdsKind kind, std::uint32_t width, std::uint32_t height,
                                          std::uint32_t levels, std::mt19937& random) {
    // makeDds supplies the header and the right length; the bytes after the header are replaced.
    // Any bit pattern is a valid DXT block, so random bytes cannot make the file malformed.
    std::vector<std::uint8_t> file = makeDds({kind, width, height, kTop, kBottom, levels});
    for (std::size_t i = kDdsDataOffset; i < file.size(); ++i) {
        file[i] = std::uint8_t(random());
    }
    return file;
}

// Reads the texture bound now, so callers must bind or upload the one they mean first. Gives 0
// when GL writes nothing.
GLint levelParameter(GLint level, GLenum name) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

// Where the context offers S3TC, DXT1/3/5 go to GL as the file holds them (the level's blocks,
// turned over, every level of the file, put together from the pieces they were read in), and
// level 0 shows the colours the decoded path gives.
TEST_F(TextureLoaderTest, DxtGoesToGlAsStoredWhenS3tcIsOffered) {
    const TextureCapabilities capabilities = currentTextureCapabilities();
    ASSERT_TRUE(capabilities.S3tc) << "Mesa offers GL_EXT_texture_compression_s3tc";
    ASSERT_TRUE(capabilities.MaxLevel);
    std::mt19937 random(3);
    struct Case {
        DdsKind kind;
        DdsFormat format;
        GLenum internalFormat;
        std::uint32_t width, height, levels;
    };
    // The level counts are whole chains: 32 x 8 has six, through 16 x 4, 8 x 2, 4 x 1 and 2 x 1 to
    // 1 x 1. The smallest levels, and the 2 x 1 image itself, do not fill a block. Level 0 of each
    // of the last two cases takes 262144 bytes.
    const Case cases[] = {
        {DdsKind::Dxt1, DdsFormat::Dxt1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 64, 64, 7},
        {DdsKind::Dxt3, DdsFormat::Dxt3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 32, 8, 6},
        {DdsKind::Dxt5, DdsFormat::Dxt5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16, 64, 7},
        {DdsKind::Dxt5, DdsFormat::Dxt5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 2, 1, 2},
        // Levels larger than the pieces the file is read and uploaded in.
        {DdsKind::Dxt1, DdsFormat::Dxt1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 1024, 512, 11},
        {DdsKind::Dxt5, DdsFormat::Dxt5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 512, 512, 10},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(int(c.kind)) + " " + std::to_string(c.width) +
                                 "x" + std::to_string(c.height);
        const std::vector<std::uint8_t> file =
            randomBlockFile(c.kind, c.width, c.height, c.levels, random);
        const std::string path = write("t.dds", file);
        std::uint32_t stored = 0;
        ASSERT_EQ(LoadTexture(path, stored), 0) << what;
        glBindTexture(GL_TEXTURE_2D, stored);
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_INTERNAL_FORMAT), GLint(c.internalFormat)) << what;
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_COMPRESSED), GL_TRUE) << what;
        // Every level is the file's own, turned over, byte for byte.
        std::vector<std::uint8_t> turned = file;
        // offset walks the levels, which lie one after another behind the header. Sizes count
        // whole blocks: a 64 x 64 DXT1 level takes 16 * 16 * 8 = 2048 bytes, and 2 x 2 and 1 x 1
        // still take 8.
        std::size_t offset = kDdsDataOffset;
        int width = int(c.width);
        int height = int(c.height);
        for (GLint level = 0; level < GLint(c.levels); ++level) {
            const std::size_t size = blockLevelBytes(c.format, width, height);
            flipBlockLevel(c.format, turned.data() + offset, width, height);
            // Has to hold before the read: glGetCompressedTexImage writes as many bytes as GL has
            // for the level, and held is sized from blockLevelBytes.
            ASSERT_EQ(levelParameter(level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), GLint(size))
                << what << " level " << level;
            std::vector<std::uint8_t> held(size);
            glGetCompressedTexImage(GL_TEXTURE_2D, level, held.data());
            EXPECT_EQ(std::memcmp(held.data(), turned.data() + offset, size), 0)
                << what << " level " << level;
            offset += size;
            width = std::max(1, width / 2);
            height = std::max(1, height / 2);
        }

        // The decoded path: the same level 0, up to S3TC's rounding (and the image library's
        // blue in DXT1, which takes its low bits from red). DXT1's transparent texels are
        // black to GL; only their alpha is compared.
        TextureRequest plain;
        // A default request, unlike one made by textureRequestFor with S3TC, gives unpacked
        // pixels. The next line stops the test if it did not, as blocks would then be compared
        // with blocks.
        const TextureDecodeResult decoded = decodeTextureFile(path, plain);
        ASSERT_FALSE(decoded.Image.keptAsBlocks()) << what;
        const GLuint unpacked = uploadTexture(decoded.Image);
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA) << what;
        const TextureImage fromDecoder = readTexture(unpacked);
        const TextureImage fromBlocks = readTexture(stored);
        ASSERT_EQ(fromBlocks.width, fromDecoder.width) << what;
        ASSERT_EQ(fromBlocks.height, fromDecoder.height) << what;
        int differing = 0;
        for (int y = 0; y < fromBlocks.height; ++y) {
            for (int x = 0; x < fromBlocks.width; ++x) {
                DdsColour want = fromDecoder.at(x, y);
                if (c.kind == DdsKind::Dxt1 && want.a == 0) {
                    want = {0, 0, 0, 0};
                }
                const auto same = sameColour(fromBlocks.at(x, y), want, 8);
                // The count goes up for each mismatch but the first alone is printed, as a 512 x
                // 512 image could otherwise give 262144 messages.
                if (!same && differing++ == 0) {
                    ADD_FAILURE() << what << " at " << x << ", " << y << ": " << same.message();
                }
            }
        }
        EXPECT_EQ(differing, 0) << what;
        glDeleteTextures(1, &unpacked);
        glDeleteTextures(1, &stored);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// On the stored path, what the file holds decides: a chain cut short is capped at its last
// whole level, and said so when the header promised more; sides that are not powers of two,
// DXT2/DXT4 and a context without S3TC take the decoded path. Nothing is read past the file.
TEST_F(TextureLoaderTest, StoredPathCapsOrDeclinesWhatTheFileDoesNotHold) {
    std::mt19937 random(9);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        bool s3tc;
        bool compressed;
        GLint maxLevel; // 1000 (GL's default) when not capped
        bool warned;
    };
    std::vector<std::uint8_t> secondLevelCut = randomBlockFile(DdsKind::Dxt1, 16, 16, 5, random);
    // Level 0 of 16 x 16 DXT1 has 16 blocks of 8 bytes, 128 together, and the 8 x 8 level has 32
    // bytes, of which 16 are kept. Level 0 is the last whole one, so the expected cap is 0.
    secondLevelCut.resize(kDdsDataOffset + 128 + 16); // level 0 whole, level 1 half there
    std::vector<std::uint8_t> lying = randomBlockFile(DdsKind::Dxt5, 16, 16, 5, random);
    putU32(lying, kDdsLinearSizeOffset, 0x7FFFFFF0u);
    // A full chain for 16 x 16 has five levels and needs no cap. One level without a count is
    // capped at 0 but gives no warning, since the header promised no more.
    const Case cases[] = {
        {"whole chain", randomBlockFile(DdsKind::Dxt1, 16, 16, 5, random), true, true, 1000,
         false},
        {"level 0 alone, no count", randomBlockFile(DdsKind::Dxt3, 16, 16, 1, random), true,
         true, 0, false},
        {"claims 5, second level cut", secondLevelCut, true, true, 0, true},
        {"linear size past the file", lying, true, true, 1000, false},
        {"12 x 12", randomBlockFile(DdsKind::Dxt1, 12, 12, 1, random), true, false, 1000, false},
        {"dxt4", randomBlockFile(DdsKind::Dxt4, 8, 8, 4, random), true, false, 1000, false},
        {"no s3tc", randomBlockFile(DdsKind::Dxt5, 8, 8, 4, random), false, false, 1000, false},
    };
    for (const Case& c : cases) {
        const std::string path = write("t.dds", c.file);
        // S3tc is overwritten per case so that one context can test both paths. Decoding and
        // uploading are called apart because LoadTexture takes no request.
        TextureCapabilities capabilities = currentTextureCapabilities();
        capabilities.S3tc = c.s3tc;
        const TextureDecodeResult result =
            decodeTextureFile(path, textureRequestFor(capabilities));
        ASSERT_EQ(result.Status, ReadStatus::Ok) << c.what << ": " << result.Reason;
        EXPECT_EQ(!result.Warnings.empty(), c.warned) << c.what;
        const GLuint texture = uploadTexture(result.Image);
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_COMPRESSED), c.compressed ? GL_TRUE : GL_FALSE)
            << c.what;
        GLint maxLevel = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        EXPECT_EQ(maxLevel, c.maxLevel) << c.what;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
        glDeleteTextures(1, &texture);
    }
}

// A set with a byte budget makes the textures that fit, the first one always; the rest are
// Refused with a reason, and releasing the set gives the budget back.
TEST_F(TextureLoaderTest, ASetKeepsWithinItsByteBudget) {
    std::mt19937 random(4);
    // 64 x 64 DXT1 with its chain: 2048 + 512 + 128 + 32 + 8 + 8 + 8 bytes as blocks.
    for (const char* name : {"a.dds", "b.dds", "c.dds"})
        write(std::string("tex/") + name, randomBlockFile(DdsKind::Dxt1, 64, 64, 7, random));
    const std::string folder = (m_dir / "tex").string();
    TextureSet textures;
    // One texture takes 2744 bytes, so two fit exactly and a third does not. This holds for
    // blocks: unpacked to RGBA, level 0 alone would need 16384 bytes.
    textures.setByteBudget(2744 * 2);
    EXPECT_NE(textures.meshTexture(folder, "a.dds"), 0u);
    EXPECT_NE(textures.meshTexture(folder, "b.dds"), 0u);
    EXPECT_EQ(textures.meshTexture(folder, "c.dds"), 0u);
    const TextureRecord* refused = textures.find(folder, "c.dds");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->Status, ReadStatus::Refused);
    EXPECT_NE(refused->Reason.find("MiB a worker holds"), std::string::npos) << refused->Reason;
    textures.releaseAll();

    textures.setByteBudget(100); // below one texture: the first is still made
    // c.dds was refused before releaseAll and is made now, so releasing has to drop refused
    // records as well as give the bytes back.
    EXPECT_NE(textures.meshTexture(folder, "c.dds"), 0u);
    EXPECT_EQ(textures.meshTexture(folder, "a.dds"), 0u);
    textures.releaseAll();
}

} // namespace
