/*
 * Judges from a DDS header and the file's size whether the file holds a flat texture in a layout
 * the decoder takes, and how many mip levels its bytes really cover. The refusal tests sit in
 * inspect, which also sets up a Layout; measure runs it first and then walks the mip chain, so the
 * public checks and the refusal text rest on the same tests. checkDdsFile writes the measured
 * values back into the header, while checkDdsHeader leaves the header alone. narrowDdsForDecode
 * comes after a successful check, since it needs the format found there. No state is kept between
 * calls.
 */
#include "dds/dds_check.h"

#include "common/basics.h"

#include <algorithm>
#include <cstdio>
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
// The pixel format block starts here and is 32 bytes long, so its fields end before offset 108;
// inspect demands that size before layoutOf reads the rest.
constexpr std::size_t kOffPfSize = 76;
constexpr std::size_t kOffPfFlags = 80;
constexpr std::size_t kOffFourCc = 84;
constexpr std::size_t kOffBitCount = 88;
constexpr std::size_t kOffRedMask = 92;
constexpr std::size_t kOffGreenMask = 96;
constexpr std::size_t kOffBlueMask = 100;
constexpr std::size_t kOffAlphaMask = 104;
constexpr std::size_t kOffCaps2 = 112;

// Bits of the field at kOffFlags. Pitch and linear size describe the same field at kOffLinearSize,
// so only one of the two should be set.
constexpr std::uint32_t kFlagPitch = 0x8;
constexpr std::uint32_t kFlagMipMapCount = 0x20000;
constexpr std::uint32_t kFlagLinearSize = 0x80000;
constexpr std::uint32_t kFlagDepth = 0x800000;

// Bits of the field at kOffPfFlags. When several are set, the FourCC bit is tested first, then
// luminance.
constexpr std::uint32_t kPfAlphaPixels = 0x1;
constexpr std::uint32_t kPfFourCc = 0x4;
constexpr std::uint32_t kPfLuminance = 0x20000;

constexpr std::uint32_t kCaps2CubeMap = 0x200;
constexpr std::uint32_t kCaps2Volume = 0x200000;

// The first character lands in the lowest byte, so the result compares directly with a code read
// from the file: 'D', 'X', 'T', '1' gives 0x31545844. The inner casts keep a negative char from
// spreading its sign into the higher bytes.
constexpr std::uint32_t fourCc(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

// No bounds check here: inspect makes sure of kDdsHeaderSize bytes before the first read.
std::uint32_t readU32(const std::uint8_t* data, std::size_t offset) {
    return decodeUint32(data + offset);
}

// Stores the lowest byte first whatever the host's byte order, and needs no alignment of data.
void writeU32(std::uint8_t* data, std::size_t offset, std::uint32_t value) {
    const std::uint8_t b[4] = {std::uint8_t(value), std::uint8_t(value >> 8),
                               std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
    std::memcpy(data + offset, b, 4);
}

// True only for 0xFF on a byte boundary inside the pixel: 0xFF000000 passes at 32 bits but not at
// 24, and 0xFF0 or 0 never passes.
bool isByteMask(std::uint32_t mask, int bitCount) {
    for (int shift = 0; shift < bitCount; shift += 8) {
        if (mask == 0xFFu << shift) {
            return true;
        }
    }
    return false;
}

// The 16-bit layouts, by their masks; without the alpha flag the alpha mask is not looked at,
// as the library does not look at it either.
struct SixteenBitLayout {
    DdsFormat format;
    // Compared with the header's alpha flag, which is what separates X1R5G5B5 from A1R5G5B5, their
    // colour masks being equal.
    bool alpha;
    std::uint32_t red, green, blue, alphaMask;
};
constexpr SixteenBitLayout kSixteenBitLayouts[] = {
    {DdsFormat::R5G6B5, false, 0xF800, 0x07E0, 0x001F, 0},
    {DdsFormat::X1R5G5B5, false, 0x7C00, 0x03E0, 0x001F, 0},
    {DdsFormat::A1R5G5B5, true, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {DdsFormat::X4R4G4B4, false, 0x0F00, 0x00F0, 0x000F, 0},
    {DdsFormat::A4R4G4B4, true, 0x0F00, 0x00F0, 0x000F, 0xF000},
};

// How one level is stored: in 4x4 blocks of blockBytes, or in whole pixels of pixelBytes.
struct Layout {
    DdsFormat format = DdsFormat::Dxt1;
    // After layoutOf succeeds exactly one of blockBytes and pixelBytes is non-zero, and levelSize
    // chooses its formula by that.
    std::uint64_t blockBytes = 0;
    std::uint64_t pixelBytes = 0;
    // Describes the decoder's output, not the file: R5G6B5 is stored in 2 bytes a pixel but
    // decodes to 3.
    int decodedBytesPerPixel = 0;

    // A partly covered block counts whole: 5 x 5 in DXT1 is 2 * 2 blocks * 8 = 32 bytes, and 1 x 1
    // still takes 8. Whole-pixel rows are counted without padding, so 5 x 5 at 24 bits is 75
    // bytes.
    std::uint64_t levelSize(std::uint64_t width, std::uint64_t height) const {
        if (blockBytes != 0) {
            return ((width + 3) / 4) * ((height + 3) / 4) * blockBytes;
        }
        return width * height * pixelBytes;
    }
};

// An unknown code leaves layout untouched. DXT1 also gets 4 decoded bytes, because its blocks can
// hold transparent pixels.
bool blockLayoutOf(std::uint32_t code, Layout& layout) {
    struct Known {
        std::uint32_t code;
        DdsFormat format;
        std::uint64_t blockBytes;
    };
    static const Known known[] = {
        {fourCc('D', 'X', 'T', '1'), DdsFormat::Dxt1, 8},
        {fourCc('D', 'X', 'T', '2'), DdsFormat::Dxt2, 16},
        {fourCc('D', 'X', 'T', '3'), DdsFormat::Dxt3, 16},
        {fourCc('D', 'X', 'T', '4'), DdsFormat::Dxt4, 16},
        {fourCc('D', 'X', 'T', '5'), DdsFormat::Dxt5, 16},
    };
    for (const Known& k : known) {
        if (k.code == code) {
            layout.format = k.format;
            layout.blockBytes = k.blockBytes;
            layout.decodedBytesPerPixel = 4;
            return true;
        }
    }
    return false;
}

// Writes to layout only when it returns true. With the FourCC flag set, the bit count and masks
// are not consulted at all.
bool layoutOf(const std::uint8_t* data, Layout& layout) {
    const std::uint32_t pfFlags = readU32(data, kOffPfFlags);
    if (pfFlags & kPfFourCc) {
        return blockLayoutOf(readU32(data, kOffFourCc), layout);
    }
    const std::uint32_t bitCount = readU32(data, kOffBitCount);
    const bool hasAlpha = (pfFlags & kPfAlphaPixels) != 0;
    const std::uint32_t masks[4] = {readU32(data, kOffRedMask), readU32(data, kOffGreenMask),
                                    readU32(data, kOffBlueMask), readU32(data, kOffAlphaMask)};
    if (pfFlags & kPfLuminance) {
        // The library takes the level from the red mask; it hands on one byte a pixel, which
        // the decoder widens to RGB.
        if (hasAlpha || bitCount != 8 || masks[0] != 0xFF) {
            return false;
        }
        layout.format = DdsFormat::L8;
        layout.pixelBytes = 1;
        layout.decodedBytesPerPixel = 3;
        return true;
    }
    if (bitCount == 16) {
        // All masks must match exactly, so red and blue swapped is refused, and so is the alpha
        // flag with an alpha mask of 0.
        for (const SixteenBitLayout& known : kSixteenBitLayouts) {
            if (known.alpha == hasAlpha && known.red == masks[0] && known.green == masks[1] &&
                known.blue == masks[2] && (!hasAlpha || known.alphaMask == masks[3])) {
                layout.format = known.format;
                layout.pixelBytes = 2;
                layout.decodedBytesPerPixel = hasAlpha ? 4 : 3;
                return true;
            }
        }
        return false;
    }
    if (bitCount != 24 && bitCount != 32) {
        return false;
    }
    // Three colours already fill 24 bits, leaving no whole byte for alpha.
    if (hasAlpha && bitCount != 32) {
        return false;
    }
    // Each colour must be one whole byte of the pixel, no two the same: the library shifts
    // by the mask, and anything else decodes to garbage or to 16-bit channels.
    const int channels = hasAlpha ? 4 : 3;
    // Without the alpha flag the loop stops before masks[3], so a leftover alpha mask does not
    // cause a refusal.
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
    // The channel order is not recorded: red at 0xFF and red at 0xFF0000 give the same format, and
    // the order remains only in the header's masks.
    layout.format = hasAlpha         ? DdsFormat::Rgba32
                    : bitCount == 24 ? DdsFormat::Rgb24
                                     : DdsFormat::Rgb32;
    layout.pixelBytes = bitCount / 8;
    layout.decodedBytesPerPixel = channels;
    return true;
}

// The longest result, 0x and eight digits with the terminator, takes 11 of the 16 bytes.
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Takes the lowest byte first, undoing fourCc. One unprintable byte turns the whole code into a
// number: 0x74 is 't' followed by zeros, so it is shown as 0x74. Bytes above 0x7E fail the test
// whether char is signed or not.
std::string fourCcText(std::uint32_t code) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((code >> (8 * i)) & 0xFF);
        if (c < 0x20 || c > 0x7E) {
            return hex(code);
        }
        text += c;
    }
    return "'" + text + "'";
}

// Tests the flags in the same order as layoutOf, so the text shows the fields that led to the
// refusal. It reads the header without a length check, so inspect's size test must come first.
std::string unsupportedFormatText(const std::uint8_t* data) {
    const std::uint32_t pfFlags = readU32(data, kOffPfFlags);
    if (pfFlags & kPfFourCc) {
        return "unsupported pixel format (FourCC " + fourCcText(readU32(data, kOffFourCc)) + ")";
    }
    const std::string bits = std::to_string(readU32(data, kOffBitCount)) + "-bit";
    if (pfFlags & kPfLuminance) {
        return "unsupported pixel format (" + bits + " luminance" +
               ((pfFlags & kPfAlphaPixels) ? " with alpha" : "") + ", mask " +
               hex(readU32(data, kOffRedMask)) + ")";
    }
    std::string text = "unsupported pixel format (" + bits + ", masks R " +
                       hex(readU32(data, kOffRedMask)) + " G " + hex(readU32(data, kOffGreenMask)) +
                       " B " + hex(readU32(data, kOffBlueMask));
    // Shown only with the flag set, since layoutOf ignores the alpha mask otherwise.
    if (pfFlags & kPfAlphaPixels) {
        text += " A " + hex(readU32(data, kOffAlphaMask));
    }
    return text + ")";
}

// The header checks shared by checkDdsFile and describeDdsRefusal; only the first
// kDdsHeaderSize bytes are read, size is the file's. On Ok, layout and firstLevel
// are filled; otherwise, when reason is given, it is set to why.
DdsCheck inspect(const std::uint8_t* data, std::size_t size, Layout& layout,
                 std::uint64_t& firstLevel, std::string* reason) {
    // Must stay the first test: everything after it reads fixed offsets, and the subtraction of
    // kDdsHeaderSize below relies on it not to wrap.
    if (data == nullptr || size < kDdsHeaderSize) {
        if (reason) {
            *reason = "too short for a DDS header (" + std::to_string(size) + " bytes)";
        }
        return DdsCheck::BadHeader;
    }
    // The header block is always 124 bytes; a size field of 24 is a known slip of some texture
    // tools that the game reads past, as this does when every other field holds.
    const std::uint32_t headerSize = readU32(data, kOffSize);
    if (std::memcmp(data, "DDS ", 4) != 0 || (headerSize != 124 && headerSize != 24) ||
        readU32(data, kOffPfSize) != 32) {
        if (reason) {
            *reason = "not a DDS file";
        }
        return DdsCheck::BadHeader;
    }
    const std::uint32_t width = readU32(data, kOffWidth);
    const std::uint32_t height = readU32(data, kOffHeight);
    // A zero side has to be caught here, as it would give a level of 0 bytes that passes the
    // length test below.
    if (width == 0 || height == 0 || width > kDdsMaxSide || height > kDdsMaxSide) {
        if (reason) {
            *reason = "bad size " + std::to_string(width) + " x " + std::to_string(height) +
                      " (each side 1 to " + std::to_string(kDdsMaxSide) + ")";
        }
        return DdsCheck::BadHeader;
    }
    const std::uint32_t caps2 = readU32(data, kOffCaps2);
    if (caps2 & (kCaps2CubeMap | kCaps2Volume)) {
        if (reason) {
            *reason = (caps2 & kCaps2CubeMap) ? "a cube map, not a flat texture"
                                              : "a volume texture, not a flat texture";
        }
        return DdsCheck::Unsupported;
    }
    if (!layoutOf(data, layout)) {
        if (reason) {
            *reason = unsupportedFormatText(data);
        }
        return DdsCheck::Unsupported;
    }
    const std::uint64_t available = size - kDdsHeaderSize;
    firstLevel = layout.levelSize(width, height);
    // Only the first level must be complete; missing smaller levels are left for measure to count.
    // A 4 x 4 DXT1 file with 7 bytes after the header is refused as 7 of 8 bytes, while 8 bytes
    // pass.
    if (firstLevel > available) {
        if (reason) {
            *reason = "file ends inside the first level (" + std::to_string(available) + " of " +
                      std::to_string(firstLevel) + " bytes)";
        }
        return DdsCheck::Truncated;
    }
    return DdsCheck::Ok;
}

// The checks of the header against a file of size bytes, from the header alone: data holds at
// least min(size, kDdsHeaderSize) bytes and nothing past them is read. Fills info on Ok.
DdsCheck measure(const std::uint8_t* data, std::uint64_t size, DdsImageInfo& info,
                 std::uint64_t& firstLevel, std::string* reason) {
    Layout layout;
    // inspect reads the header only, whatever size says.
    const DdsCheck check = inspect(data, std::size_t(size), layout, firstLevel, reason);
    if (check != DdsCheck::Ok) {
        return check;
    }
    const std::uint32_t width = readU32(data, kOffWidth);
    const std::uint32_t height = readU32(data, kOffHeight);
    const std::uint64_t available = size - kDdsHeaderSize;
    const std::uint32_t flags = readU32(data, kOffFlags);
    const std::uint32_t claimedCount = readU32(data, kOffMipMapCount);
    // A missing flag and a count of 0 both mean the first level alone.
    const std::uint32_t claimed = (flags & kFlagMipMapCount) && claimedCount > 0 ? claimedCount : 1;
    std::uint32_t levels = 0;
    std::uint32_t chain = 0; // levels the claim comes to, at most the whole chain
    std::uint64_t used = 0;
    bool fits = true;
    // Example: 8 x 2 in DXT1 claiming 10 levels with 24 bytes of data. The sizes are 16, 8, 8 and
    // 8 bytes down to 1 x 1, so levels ends at 2 and chain at 4.
    for (std::uint32_t w = width, h = height; chain < claimed;
         w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
        const std::uint64_t levelSize = layout.levelSize(w, h);
        ++chain;
        // used grows only by what fitted, so the subtraction cannot wrap. Levels lie one after
        // another, so once one is cut short, later ones do not count even if they are small enough
        // for the bytes left.
        if (fits && levelSize <= available - used) {
            used += levelSize;
            ++levels;
        } else {
            fits = false;
        }
        // 1 x 1 halves to itself, so without this stop an inflated claim would keep the loop
        // going.
        if (w == 1 && h == 1) {
            break;
        }
    }
    info.width = width;
    info.height = height;
    info.bytesPerPixel = layout.decodedBytesPerPixel;
    // At least 1 here, because inspect has already found room for the first level.
    info.mipLevels = levels;
    info.claimedLevels = chain;
    info.format = layout.format;
    return DdsCheck::Ok;
}

} // namespace

DdsCheck checkDdsFile(std::uint8_t* data, std::size_t size, DdsImageInfo& info) {
    DdsImageInfo measured;
    std::uint64_t firstLevel = 0;
    if (data == nullptr) {
        return DdsCheck::BadHeader;
    }
    const DdsCheck check = measure(data, size, measured, firstLevel, nullptr);
    if (check != DdsCheck::Ok) {
        return check;
    }
    // Writing starts only after every check has passed, so a refused file keeps its bytes and info
    // keeps its old values. A size field of 24 becomes 124 here.
    writeU32(data, kOffSize, 124);
    const std::uint32_t flags = readU32(data, kOffFlags);
    // The pitch flag goes because the shared field now holds the byte size of the whole first
    // level, for whole-pixel layouts too.
    writeU32(data, kOffFlags,
             (flags & ~(kFlagPitch | kFlagDepth)) | kFlagLinearSize | kFlagMipMapCount);
    writeU32(data, kOffLinearSize, std::uint32_t(firstLevel));
    writeU32(data, kOffDepth, 1);
    // Lowers the claim to the levels whose bytes are present, so a reader following the count
    // stays inside the file.
    writeU32(data, kOffMipMapCount, measured.mipLevels);
    info = measured;
    return DdsCheck::Ok;
}

// The header is only read, and fileSize is passed apart from it, so a caller can check a file
// having loaded just its first kDdsHeaderSize bytes. info changes only on Ok, reason only on a
// refusal.
DdsCheck checkDdsHeader(const std::uint8_t* header, std::uint64_t fileSize, DdsImageInfo& info,
                        std::string* reason) {
    if (header == nullptr) {
        if (reason) {
            *reason = "too short for a DDS header (0 bytes)";
        }
        return DdsCheck::BadHeader;
    }
    std::uint64_t firstLevel = 0;
    DdsImageInfo measured;
    const DdsCheck check = measure(header, fileSize, measured, firstLevel, reason);
    if (check == DdsCheck::Ok) {
        info = measured;
    }
    return check;
}

// Needs a header that passed a check, and the info from it. DXT2 and DXT4 share their block
// layouts with DXT3 and DXT5, so changing the code is enough and the blocks stay as they are. info
// still names the original format, which tells the caller that the colours are multiplied by
// alpha.
void narrowDdsForDecode(std::uint8_t* data, const DdsImageInfo& info) {
    writeU32(data, kOffMipMapCount, 1);
    if (info.format == DdsFormat::Dxt2) {
        writeU32(data, kOffFourCc, fourCc('D', 'X', 'T', '3'));
    } else if (info.format == DdsFormat::Dxt4) {
        writeU32(data, kOffFourCc, fourCc('D', 'X', 'T', '5'));
    }
}

// Runs the tests again to get the text, and returns an empty string when the header passes. It
// does not alter data, and null is allowed.
std::string describeDdsRefusal(const std::uint8_t* data, std::size_t size) {
    Layout layout;
    std::uint64_t firstLevel = 0;
    std::string reason;
    inspect(data, size, layout, firstLevel, &reason);
    return reason;
}

const char* ddsFormatName(DdsFormat format) {
    switch (format) {
    case DdsFormat::Dxt1:
        return "DXT1";
    case DdsFormat::Dxt2:
        return "DXT2";
    case DdsFormat::Dxt3:
        return "DXT3";
    case DdsFormat::Dxt4:
        return "DXT4";
    case DdsFormat::Dxt5:
        return "DXT5";
    case DdsFormat::Rgb24:
        return "RGB 24-bit";
    case DdsFormat::Rgb32:
        return "RGB 32-bit";
    case DdsFormat::Rgba32:
        return "RGBA 32-bit";
    case DdsFormat::R5G6B5:
        return "R5G6B5";
    case DdsFormat::X1R5G5B5:
        return "X1R5G5B5";
    case DdsFormat::A1R5G5B5:
        return "A1R5G5B5";
    case DdsFormat::X4R4G4B4:
        return "X4R4G4B4";
    case DdsFormat::A4R4G4B4:
        return "A4R4G4B4";
    case DdsFormat::L8:
        return "L8";
    }
    // Reached only by a value outside the cases above; like the names, it is a literal the caller
    // must not free.
    return "?";
}
