/*
 * Feeds DDS files built in memory by makeDds to checkDdsFile and compares the verdict, the
 * DdsImageInfo it fills and the bytes it leaves behind. The check works in place on a writable
 * buffer, so the tests read header fields back after the call, and copy the bytes first where they
 * must stay as they were. Accepted files cover header rewriting and the tolerated size field of
 * 24; the rest separate BadHeader, Truncated and Unsupported, mostly by patching a single field of
 * a good file with putU32.
 */
#include "dds/dds_check.h"
#include "tests/support/dds_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reads a little-endian 32-bit value by starting from the highest byte: 18 00 00 00 gives 0x18,
// which is 24. There is no bounds check, so offset + 4 must not pass the end of bytes.
std::uint32_t field(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | bytes[offset + std::size_t(i)];
    }
    return v;
}

// The library reads exactly the levels the header names: the count and the linear size are
// rewritten to what the file holds.
TEST(DdsCheck, RewritesMipCountAndLinearSizeToTheData) {
    struct Case {
        const char* what;
        DdsImage image;
        std::uint32_t expectedLevels;
    };
    // The last four values of each image are the levels stored, the count claimed, the size field
    // and the pitch flag. The smaller of claim and data wins: 10 claimed over 1 stored gives 1,
    // and 1 claimed over 5 stored gives 1 too. The 8 x 2 chain ends after 8x2, 4x1, 2x1 and 1x1,
    // so a claim of 40 comes down to 4.
    const Case cases[] = {
        {"claims 10, holds 1", {DdsKind::Rgb24, 8, 8, {}, {}, 1, 10, 0, false}, 1},
        {"claims 4, holds 2", {DdsKind::Dxt5, 16, 16, {}, {}, 2, 4, 0, false}, 2},
        {"claims 1, holds 5", {DdsKind::Dxt1, 16, 16, {}, {}, 5, 1, 0, false}, 1},
        {"claims 40, holds the chain", {DdsKind::Rgba32, 8, 2, {}, {}, 4, 40, 0, false}, 4},
        {"wrong linear size", {DdsKind::Rgb24, 5, 3, {}, {}, 1, 0, 0x7FFFFFF0u, false}, 1},
        {"pitch flag", {DdsKind::Rgba32, 6, 4, {}, {}, 1, 0, 7, true}, 1},
        // two bytes a pixel, one for luminance
        {"r5g6b5 claims 4, holds 3", {DdsKind::R5G6B5, 5, 3, {}, {}, 3, 4, 0, false}, 3},
        {"a1r5g5b5 pitch flag", {DdsKind::A1R5G5B5, 6, 4, {}, {}, 1, 0, 12, true}, 1},
        {"x4r4g4b4 claims 1, holds 2", {DdsKind::X4R4G4B4, 8, 8, {}, {}, 2, 1, 0, false}, 1},
        {"a4r4g4b4 wrong linear size", {DdsKind::A4R4G4B4, 7, 7, {}, {}, 1, 0, 9, false}, 1},
        {"x1r5g5b5", {DdsKind::X1R5G5B5, 3, 9, {}, {}, 1, 0, 0, false}, 1},
        {"l8 claims 9, holds the chain", {DdsKind::L8, 5, 8, {}, {}, 4, 9, 0, false}, 4},
        {"dxt2", {DdsKind::Dxt2, 8, 8, {}, {}, 2, 0, 0, false}, 2},
        {"dxt4 claims 3, holds 2", {DdsKind::Dxt4, 12, 4, {}, {}, 2, 3, 0, false}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = makeDds(c.image);
        DdsImageInfo info;
        // Must run before the field() reads below, which look at the header as the check rewrote
        // it. A failed ASSERT leaves the whole test, so later cases do not run.
        ASSERT_EQ(checkDdsFile(bytes.data(), bytes.size(), info), DdsCheck::Ok) << c.what;
        EXPECT_EQ(info.mipLevels, c.expectedLevels) << c.what;
        EXPECT_EQ(field(bytes, kDdsMipCountOffset), c.expectedLevels) << c.what;
        // The linear size covers the top level alone, however many levels follow it.
        EXPECT_EQ(field(bytes, kDdsLinearSizeOffset),
                  ddsLevelSize(c.image.kind, c.image.width, c.image.height))
            << c.what;
        // Pitch and linear size share one header field and the flags tell which it holds, so once
        // a linear size is written the pitch flag has to go.
        EXPECT_EQ(field(bytes, kDdsFlagsOffset) & 0x8u, 0u) << c.what; // no pitch left
        EXPECT_EQ(info.width, c.image.width);
        EXPECT_EQ(info.height, c.image.height);
        EXPECT_EQ(info.bytesPerPixel, ddsDecodedBytesPerPixel(c.image.kind)) << c.what;
    }
}

TEST(DdsCheck, EveryCutOfTheFirstLevelIsRefusedUntouched) {
    for (DdsKind kind : {DdsKind::Rgb24, DdsKind::Rgba32, DdsKind::Dxt1, DdsKind::Dxt5,
                         DdsKind::R5G6B5, DdsKind::L8}) {
        // One level only: with a second one, a cut near the end would still leave a complete first
        // level.
        const std::vector<std::uint8_t> whole = makeDds({kind, 12, 8, {}, {}, 1, 0, 0, false});
        for (std::size_t size = 0; size < whole.size(); ++size) {
            // Size 0 is included, where the vector is empty and data() may be null.
            std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
            const std::vector<std::uint8_t> before = cut;
            DdsImageInfo info;
            const DdsCheck result = checkDdsFile(cut.data(), cut.size(), info);
            // The verdict changes exactly at kDdsHeaderSize: one byte less is BadHeader, while a
            // full header with no pixel data is already Truncated.
            EXPECT_EQ(result, size < kDdsHeaderSize ? DdsCheck::BadHeader : DdsCheck::Truncated)
                << size;
            EXPECT_EQ(cut, before);
            // info is new for each cut, so a width of 0 shows that a refusal left it unfilled.
            EXPECT_EQ(info.width, 0u);
        }
    }
}

// Some texture tools write 24 in the header's size field; the block is 124 bytes all the same,
// and such a file is read as one that says 124 when every other field agrees with the file.
TEST(DdsCheck, AHeaderSizeFieldOf24IsReadAsTheGameReadsIt) {
    for (DdsKind kind : {DdsKind::Dxt1, DdsKind::Dxt5, DdsKind::Rgba32, DdsKind::R5G6B5}) {
        const std::vector<std::uint8_t> good = makeDds({kind, 8, 4, {}, {}, 2, 2, 0, false});
        std::vector<std::uint8_t> slip = good;
        // Offset 4 is the header's size field, right after the four magic bytes.
        putU32(slip, 4, 24);
        // The reference copy goes through the check as well, since that may rewrite other fields;
        // comparing slip with good could then fail for reasons unrelated to the size field.
        std::vector<std::uint8_t> fixed = good;
        DdsImageInfo slipInfo;
        DdsImageInfo goodInfo;
        ASSERT_EQ(checkDdsFile(slip.data(), slip.size(), slipInfo), DdsCheck::Ok);
        ASSERT_EQ(checkDdsFile(fixed.data(), fixed.size(), goodInfo), DdsCheck::Ok);
        EXPECT_EQ(slip, fixed) << "read as the same file, its size field put right";
        EXPECT_EQ(slipInfo.mipLevels, 2u);
        EXPECT_EQ(slipInfo.width, 8u);
        // A field that disagrees with the file is still refused.
        std::vector<std::uint8_t> cut(good.begin(), good.end() - 1);
        // Dropping one byte only shortens the second level, so the file is cut further, to one
        // byte less than the first level needs. For Dxt1 at 8 x 4 that level is two blocks of 8
        // bytes, leaving 15 bytes after the header.
        cut.resize(kDdsHeaderSize + ddsLevelSize(kind, 8, 4) - 1);
        putU32(cut, 4, 24);
        EXPECT_EQ(checkDdsFile(cut.data(), cut.size(), slipInfo), DdsCheck::Truncated);
        std::vector<std::uint8_t> tall = slip;
        // slip has been through the check, which replaced its 24, so the value must be written
        // again.
        putU32(tall, 4, 24);
        putU32(tall, kDdsHeightOffset, 4096);
        EXPECT_EQ(checkDdsFile(tall.data(), tall.size(), slipInfo), DdsCheck::Truncated);
    }
    // 23 and 25 show that 24 is a single exception and not the edge of a tolerated range.
    for (std::uint32_t size : {0u, 23u, 25u, 32u, 120u, 128u}) {
        std::vector<std::uint8_t> bytes = makeDds({DdsKind::Rgb24, 8, 8, {}, {}, 1, 0, 0, false});
        putU32(bytes, 4, size);
        DdsImageInfo info;
        EXPECT_EQ(checkDdsFile(bytes.data(), bytes.size(), info), DdsCheck::BadHeader) << size;
    }
}

// Each row spoils one field of a file that is otherwise good, so the verdict can be put down to
// that field. Bit count, flags and masks have to agree as a set: 8 bits is valid for L8 but
// refused on the Rgb24 base.
TEST(DdsCheck, RefusesHeadersAndLayoutsItCannotVouchFor) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
        DdsCheck expected;
        DdsKind base = DdsKind::Rgb24; // the 8 x 8 file the field is written into
    };
    // The width rows bracket the size limit: 16384 is still a plausible header that merely lacks
    // data, while 65536 is refused as a header.
    const Case cases[] = {
        {"magic", 0, 0x20534444u + 1, DdsCheck::BadHeader},
        {"header size", 4, 128, DdsCheck::BadHeader},
        {"pixel format size", 76, 24, DdsCheck::BadHeader},
        {"zero width", kDdsWidthOffset, 0, DdsCheck::BadHeader},
        {"zero height", kDdsHeightOffset, 0, DdsCheck::BadHeader},
        {"65536 wide", kDdsWidthOffset, 65536, DdsCheck::BadHeader},
        {"huge height", kDdsHeightOffset, 0xFFFFFFFFu, DdsCheck::BadHeader},
        {"16384 wide, no data", kDdsWidthOffset, 16384, DdsCheck::Truncated},
        {"cube map", kDdsCaps2Offset, 0xFE00, DdsCheck::Unsupported},
        {"volume", kDdsCaps2Offset, 0x200000, DdsCheck::Unsupported},
        {"8 bits per pixel", kDdsBitCountOffset, 8, DdsCheck::Unsupported},
        {"16 bits per pixel", kDdsBitCountOffset, 16, DdsCheck::Unsupported},
        {"luminance", kDdsPfFlagsOffset, 0x20000, DdsCheck::Unsupported},
        {"24 bits with alpha", kDdsPfFlagsOffset, 0x41, DdsCheck::Unsupported},
        {"5-bit red", kDdsRedMaskOffset, 0xF800, DdsCheck::Unsupported},
        {"red twice", kDdsGreenMaskOffset, 0x00FF0000, DdsCheck::Unsupported},
        {"other fourcc", kDdsPfFlagsOffset, 0x4, DdsCheck::Unsupported}, // fourcc 0
        {"ATI2", kDdsFourCcOffset, 0x32495441, DdsCheck::Unsupported, DdsKind::Dxt5},
        // 16-bit layouts other than the five known ones
        {"5:6:5 flagged with alpha", kDdsPfFlagsOffset, 0x41, DdsCheck::Unsupported,
         DdsKind::R5G6B5},
        {"blue in the top bits", kDdsRedMaskOffset, 0x001F, DdsCheck::Unsupported, DdsKind::R5G6B5},
        {"1:5:5:5 without alpha mask", kDdsAlphaMaskOffset, 0, DdsCheck::Unsupported,
         DdsKind::A1R5G5B5},
        {"4:4:4:4 alpha mask twice", kDdsAlphaMaskOffset, 0x0F00, DdsCheck::Unsupported,
         DdsKind::A4R4G4B4},
        {"luminance with alpha", kDdsPfFlagsOffset, 0x20001, DdsCheck::Unsupported, DdsKind::L8},
        {"16-bit luminance", kDdsBitCountOffset, 16, DdsCheck::Unsupported, DdsKind::L8},
        {"luminance in the high bits", kDdsRedMaskOffset, 0xF0, DdsCheck::Unsupported, DdsKind::L8},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = makeDds({c.base, 8, 8, {}, {}, 1, 0, 0, false});
        putU32(bytes, c.offset, c.value);
        DdsImageInfo info;
        EXPECT_EQ(checkDdsFile(bytes.data(), bytes.size(), info), c.expected) << c.what;
        // Checks only that some text comes back for every kind of refusal, not its wording.
        EXPECT_FALSE(describeDdsRefusal(bytes.data(), bytes.size()).empty()) << c.what;
    }
    // A 65536 x 65536 claim in a 136-byte file, the classic overflow bait.
    std::vector<std::uint8_t> bait = makeDds({DdsKind::Dxt1, 4, 4, {}, {}, 1, 0, 0, false});
    // 128 bytes of magic and header plus one 8-byte Dxt1 block make 136. The claimed 65536 x 65536
    // pixels are 2^32, which wraps to 0 in 32 bits and would seem to fit any file; BadHeader
    // rather than Truncated shows that the dimensions themselves are refused.
    bait.resize(136);
    putU32(bait, kDdsWidthOffset, 65536);
    putU32(bait, kDdsHeightOffset, 65536);
    DdsImageInfo info;
    EXPECT_EQ(checkDdsFile(bait.data(), bait.size(), info), DdsCheck::BadHeader);
}

} // namespace
