/*
 * Decides whether a DDS file in memory may be decoded, and corrects its header to match the bytes
 * present. The checks run from header sizes and dimensions to texture kind, pixel format and
 * first-level size, each relying on the ones before it. layoutOf turns the pixel format into a
 * Layout, whose levelSize then measures every mip level against the bytes behind the header. The
 * header is written only after the last check that can fail.
 */
#include "model/dds_check.h"

#include "model/byte_source.h"

#include <algorithm>
#include <cstring>

namespace {

// Byte offsets inside the file (magic included).
constexpr std::size_t kOffSize = 4;
constexpr std::size_t kOffFlags = 8;
constexpr std::size_t kOffHeight = 12;
constexpr std::size_t kOffWidth = 16;
constexpr std::size_t kOffLinearSize = 20;
constexpr std::size_t kOffDepth = 24;
constexpr std::size_t kOffMipMapCount = 28;
constexpr std::size_t kOffPfSize = 76;
constexpr std::size_t kOffPfFlags = 80;
constexpr std::size_t kOffFourCc = 84;
constexpr std::size_t kOffBitCount = 88;
constexpr std::size_t kOffRedMask = 92;
constexpr std::size_t kOffGreenMask = 96;
constexpr std::size_t kOffBlueMask = 100;
constexpr std::size_t kOffAlphaMask = 104;
constexpr std::size_t kOffCaps2 = 112;

constexpr std::uint32_t kFlagPitch = 0x8;
constexpr std::uint32_t kFlagMipMapCount = 0x20000;
constexpr std::uint32_t kFlagLinearSize = 0x80000;
constexpr std::uint32_t kFlagDepth = 0x800000;

constexpr std::uint32_t kPfAlphaPixels = 0x1;
constexpr std::uint32_t kPfFourCc = 0x4;
constexpr std::uint32_t kPfLuminance = 0x20000;

constexpr std::uint32_t kCaps2CubeMap = 0x200;
constexpr std::uint32_t kCaps2Volume = 0x200000;

// Packs the first character into the lowest byte, matching readU32 on the same four bytes. The
// inner casts to uint8_t keep a negative char from spreading its sign into the higher bytes.
constexpr std::uint32_t fourCc(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

std::uint32_t readU32(const std::uint8_t* data, std::size_t offset) {
    return decodeUint32(data + offset);
}

void writeU32(std::uint8_t* data, std::size_t offset, std::uint32_t value) {
    const std::uint8_t b[4] = {std::uint8_t(value), std::uint8_t(value >> 8),
                               std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
    std::memcpy(data + offset, b, 4);
}

// The shift stays below bitCount, so 0xFF000000 passes for 32 bits but not for 24, where that byte
// lies outside the pixel.
bool isByteMask(std::uint32_t mask, int bitCount) {
    for (int shift = 0; shift < bitCount; shift += 8) {
        if (mask == 0xFFu << shift) {
            return true;
        }
    }
    return false;
}

// How one level is stored: in 4x4 blocks of blockBytes, or in whole pixels of pixelBytes.
struct Layout {
    std::uint64_t blockBytes = 0;
    std::uint64_t pixelBytes = 0;
    int decodedBytesPerPixel = 0;

    // Block counts round up, since a partly covered block is stored whole: a 5x5 level with 8-byte
    // blocks takes 2 * 2 * 8 = 32 bytes, and a 1x1 level still takes 8.
    std::uint64_t levelSize(std::uint64_t width, std::uint64_t height) const {
        if (blockBytes != 0) {
            return ((width + 3) / 4) * ((height + 3) / 4) * blockBytes;
        }
        return width * height * pixelBytes;
    }
};

bool layoutOf(const std::uint8_t* data, Layout& layout) {
    const std::uint32_t pfFlags = readU32(data, kOffPfFlags);
    // A four-character code settles the layout alone; the bit count and masks are not looked at.
    if (pfFlags & kPfFourCc) {
        const std::uint32_t code = readU32(data, kOffFourCc);
        if (code == fourCc('D', 'X', 'T', '1')) {
            layout.blockBytes = 8;
        } else if (code == fourCc('D', 'X', 'T', '3') || code == fourCc('D', 'X', 'T', '5')) {
            layout.blockBytes = 16;
        } else {
            return false;
        }
        layout.decodedBytesPerPixel = 4;
        return true;
    }
    if (pfFlags & kPfLuminance) {
        return false;
    }
    const std::uint32_t bitCount = readU32(data, kOffBitCount);
    if (bitCount != 24 && bitCount != 32) {
        return false;
    }
    const bool hasAlpha = (pfFlags & kPfAlphaPixels) != 0;
    if (hasAlpha && bitCount != 32) {
        return false;
    }
    // Each colour must be one whole byte of the pixel, no two the same: the library shifts
    // by the mask, and anything else decodes to garbage or to 16-bit channels.
    std::uint32_t masks[4] = {readU32(data, kOffRedMask), readU32(data, kOffGreenMask),
                              readU32(data, kOffBlueMask), readU32(data, kOffAlphaMask)};
    const int channels = hasAlpha ? 4 : 3;
    for (int i = 0; i < channels; ++i) {
        if (!isByteMask(masks[i], int(bitCount))) {
            return false;
        }
        for (int j = 0; j < i; ++j) {
            if (masks[i] == masks[j]) {
                return false;
            }
        }
    }
    // The two sizes can differ: 32-bit pixels without the alpha flag take 4 bytes in the file but
    // decode to 3.
    layout.pixelBytes = bitCount / 8;
    layout.decodedBytesPerPixel = channels;
    return true;
}

} // namespace

DdsCheck checkDdsFile(std::uint8_t* data, std::size_t size, DdsImageInfo& info) {
    // The size test must come before the reads: the furthest field used ends at byte 116, inside
    // the 128 required.
    if (data == nullptr || size < kDdsHeaderSize || std::memcmp(data, "DDS ", 4) != 0 ||
        readU32(data, kOffSize) != 124 || readU32(data, kOffPfSize) != 32) {
        return DdsCheck::BadHeader;
    }
    const std::uint32_t width = readU32(data, kOffWidth);
    const std::uint32_t height = readU32(data, kOffHeight);
    // With both sides at most 16384, the first level is at most 2^30 bytes, so the later cast to
    // 32 bits loses nothing.
    if (width == 0 || height == 0 || width > kDdsMaxSide || height > kDdsMaxSide) {
        return DdsCheck::BadHeader;
    }
    if (readU32(data, kOffCaps2) & (kCaps2CubeMap | kCaps2Volume)) {
        return DdsCheck::Unsupported;
    }
    Layout layout;
    if (!layoutOf(data, layout)) {
        return DdsCheck::Unsupported;
    }

    const std::uint64_t available = size - kDdsHeaderSize;
    const std::uint64_t firstLevel = layout.levelSize(width, height);
    // Passing this also guarantees that the loop below counts at least one level.
    if (firstLevel > available) {
        return DdsCheck::Truncated;
    }

    const std::uint32_t flags = readU32(data, kOffFlags);
    const std::uint32_t claimedCount = readU32(data, kOffMipMapCount);
    const std::uint32_t claimed = (flags & kFlagMipMapCount) && claimedCount > 0 ? claimedCount : 1;
    std::uint32_t levels = 0;
    std::uint64_t used = 0;
    // Counts the claimed levels that fit whole. For 8x4 DXT1 with 30 bytes available, the levels
    // need 16, 8 and 8 bytes: two fit, and the third finds only 6 left.
    for (std::uint32_t w = width, h = height; levels < claimed;
         w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
        const std::uint64_t levelSize = layout.levelSize(w, h);
        // Since used never exceeds available, this subtraction cannot wrap.
        if (levelSize > available - used) {
            break;
        }
        used += levelSize;
        ++levels;
        // Sides never drop below 1, so without this stop an inflated count would go on adding 1x1
        // levels.
        if (w == 1 && h == 1) {
            break;
        }
    }

    // Pitch and linear size share one header field, so the flag for one is cleared as the other's
    // is set.
    writeU32(data, kOffFlags,
             (flags & ~(kFlagPitch | kFlagDepth)) | kFlagLinearSize | kFlagMipMapCount);
    writeU32(data, kOffLinearSize, std::uint32_t(firstLevel));
    writeU32(data, kOffDepth, 1);
    writeU32(data, kOffMipMapCount, levels);

    info.width = width;
    info.height = height;
    info.bytesPerPixel = layout.decodedBytesPerPixel;
    info.mipLevels = levels;
    return DdsCheck::Ok;
}
