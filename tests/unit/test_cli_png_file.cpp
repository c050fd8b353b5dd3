// The PNG writer that --render and the GL tests share: what it writes reads back pixel for
// pixel, and a failure leaves no half-written file, never removes what is not a file, and never
// takes away the picture that was there.
#include "render/png_file.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads path with libpng's own reader, as RGBA. Empty when it is not a PNG.
std::vector<std::uint8_t> readRgba(const std::string& path, int& width, int& height) {
    // libpng's simplified reader wants the structure zeroed and its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    // libpng converts to this format while reading, so a file without alpha comes back with alpha
    // 255. It has to be set before PNG_IMAGE_SIZE, which works out the buffer from it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without gaps, which matches the size of the buffer.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    // Set only on success; after a failure the caller's values stand, which is why the tests start
    // them at 0.
    width = int(image.width);
    height = int(image.height);
    return pixels;
}

// The bytes run 11, 48, 85 and so on, cut to 8 bits. Neighbours differ, and since 37 is odd the
// sequence repeats only after 256 bytes, so swapped channels or shifted rows show up.
std::vector<std::uint8_t> pattern(int width, int height, int channels) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height * channels; ++i)
        pixels.push_back(std::uint8_t(i * 37 + 11));
    return pixels;
}

TEST(PngFile, RgbAndRgbaReadBackExactly) {
    TempDir dir;
    for (const int channels : {3, 4}) {
        SCOPED_TRACE(channels);
        // 5 x 3: rows whose length is no multiple of 4, and a width unlike the height.
        const std::vector<std::uint8_t> written = pattern(5, 3, channels);
        const std::string path = dir.file("image" + std::to_string(channels) + ".png");
        std::string error;
        ASSERT_TRUE(writePng(path, written, 5, 3, channels, error)) << error;
        int width = 0, height = 0;
        const std::vector<std::uint8_t> read = readRgba(path, width, height);
        // Also guards the loop below: a failed read leaves the width at 0 and the pixels empty,
        // and the test must stop before indexing them.
        ASSERT_EQ(width, 5);
        ASSERT_EQ(height, 3);
        for (int p = 0; p < 15; ++p)
            for (int c = 0; c < 4; ++c) {
                // The written data has 3 or 4 bytes a pixel and the read data 4. For pixel 1,
                // channel 2 of an RGB picture, written[5] is compared with read[6]; the missing
                // alpha is expected to be 255.
                const int want = c < channels ? written[std::size_t(p * channels + c)] : 255;
                ASSERT_EQ(read[std::size_t(p * 4 + c)], want) << "pixel " << p << " channel " << c;
            }
    }
}

TEST(PngFile, PixelsThatDoNotMatchTheSizeWriteNothing) {
    TempDir dir;
    struct Bad {
        int width, height, channels;
        std::size_t bytes;
    };
    // A 2 x 2 RGB picture takes 12 bytes, so 11 and 13 miss by one on either side. The byte counts
    // for zero width and for 2 and 5 channels do match their sizes, so those must be refused for
    // the width or the channels themselves.
    for (const Bad& bad : {Bad{2, 2, 3, 11}, Bad{2, 2, 3, 13}, Bad{0, 2, 3, 0}, Bad{2, -1, 3, 6},
                           Bad{2, 2, 2, 8}, Bad{2, 2, 5, 20}}) {
        const std::string path = dir.file("bad.png");
        std::string error;
        EXPECT_FALSE(writePng(path, std::vector<std::uint8_t>(bad.bytes), bad.width, bad.height,
                              bad.channels, error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(PngFile, UncreatableFileFailsWithTheSystemsReason) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(writePng(dir.file("missing/x.png"), pattern(1, 1, 3), 1, 1, 3, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(PngFile, FullDeviceFailsWithTheSystemsReasonAndIsNotRemoved) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    std::string error;
    // /dev/full opens normally and fails each write for want of space, so the error comes from
    // writing the data and not from creating the file.
    EXPECT_FALSE(writePng("/dev/full", pattern(64, 64, 3), 64, 64, 3, error));
    EXPECT_EQ(error, "No space left on device");
    // With enough rights, a cleanup that removed its target after a failure would delete the
    // device itself.
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

// Noise, which does not compress: a picture of it needs about its own size on disk.
std::vector<std::uint8_t> noise(int width, int height) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 3);
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : pixels) {
        // A linear congruential step that wraps modulo 2^32. The fixed start gives the same bytes
        // on each run, and the top byte is taken because the low bits of such a generator repeat
        // quickly.
        state = state * 1664525u + 1013904223u;
        byte = std::uint8_t(state >> 24);
    }
    return pixels;
}

// Names in folder other than the given ones: what a write left behind.
std::vector<std::string> othersIn(const std::string& folder, const std::vector<std::string>& known) {
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            others.push_back(name);
    }
    return others;
}

TEST(PngFile, APictureThatCannotBeFinishedLeavesTheOldOneAsItWas) {
    SmallDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.error();
    const std::string path = disk.file("old.png");
    std::string error;
    ASSERT_TRUE(writePng(path, pattern(8, 8, 3), 8, 8, 3, error)) << error;
    std::ifstream before(path, std::ios::binary);
    const std::string oldBytes((std::istreambuf_iterator<char>(before)), {});
    // The disk is filled only after the first picture is written and its bytes are kept for the
    // comparison.
    ASSERT_TRUE(disk.fill());

    // 200 x 200 x 3 is 120,000 bytes that do not compress, so the picture cannot squeeze into a
    // little space left over.
    EXPECT_FALSE(writePng(path, noise(200, 200), 200, 200, 3, error));
    EXPECT_EQ(error, "No space left on device");
    std::ifstream after(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), oldBytes);
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // Any other name would be a temporary file that the failed write left behind.
    EXPECT_TRUE(othersIn(folder, {"old.png", "filler"}).empty());
}

TEST(PngFile, WritingOverAPictureKeepsItsPermissionsAndItsLink) {
    TempDir dir;
    const std::string real = dir.file("real.png");
    const std::string link = dir.file("link.png");
    std::string error;
    ASSERT_TRUE(writePng(real, pattern(2, 2, 3), 2, 2, 3, error)) << error;
    // Mode 0604 is one that a usual umask does not give to a new file, so it cannot come back by
    // chance.
    std::filesystem::permissions(real, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::others_read);
    // The target is relative and so resolves against the link's own folder.
    std::filesystem::create_symlink("real.png", link);

    ASSERT_TRUE(writePng(link, pattern(3, 1, 3), 3, 1, 3, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    int width = 0, height = 0;
    // Reading the real file shows that the write went through the link: 3 x 1 pixels take 12
    // bytes, where the old 2 x 2 picture would give 16.
    EXPECT_EQ(readRgba(real, width, height).size(), 12u);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(std::filesystem::status(real).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::others_read);
    EXPECT_TRUE(othersIn(dir.path().string(), {"real.png", "link.png"}).empty());
}

} // namespace
