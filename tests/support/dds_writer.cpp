/*
 * Builds small .dds files byte by byte and works out the colour a decoder should read back from
 * them. makeDds writes the header into a zeroed buffer by offset, then appends the pixel data of
 * each mip level, split into a top and a bottom colour. Block kinds and plain pixel kinds take
 * separate paths, chosen by isDxt. ddsStoredColour predicts the result with the same cutting and
 * premultiplying helpers the writer uses, so a change to one of those helpers shifts both the
 * files and the expected colours.
 */
#include "tests/support/dds_writer.h"

#include <algorithm>
#include <fstream>

namespace {

// Callers test this before using maskFormat or putPixel, whose default cases do not handle block
// kinds: maskFormat would give zero bits a pixel and putPixel would write 16-bit pixels.
bool isDxt(DdsKind kind) {
    switch (kind) {
    case DdsKind::Dxt1:
    case DdsKind::Dxt2:
    case DdsKind::Dxt3:
    case DdsKind::Dxt4:
    case DdsKind::Dxt5:
        return true;
    default:
        return false;
    }
}

bool hasExplicitAlpha(DdsKind kind) {
    return kind == DdsKind::Dxt2 || kind == DdsKind::Dxt3;
}

bool isPremultiplied(DdsKind kind) {
    return kind == DdsKind::Dxt2 || kind == DdsKind::Dxt4;
}

// The top bits of an 8-bit value.
unsigned cut(std::uint8_t value, int bits) {
    // bits must lie between 1 and 8; for 200 and 5 bits this gives 200 >> 3 = 25.
    return unsigned(value) >> (8 - bits);
}

// bits bits widened to 8 by repeating them from the top.
std::uint8_t widen(unsigned raw, int bits) {
    // For raw 25 in 5 bits, the first pass gives 200 and the second adds 200 >> 5 = 6, so the
    // result is 206. Full scale stays full: 31 becomes 248 | 7 = 255. bits must be above 0 or the
    // loop would not advance.
    unsigned out = 0;
    for (int filled = 0; filled < 8; filled += bits) {
        out |= (raw << (8 - bits)) >> filled;
    }
    return std::uint8_t(out);
}

std::uint8_t keep(std::uint8_t value, int bits) {
    return widen(cut(value, bits), bits);
}

// The alpha a block format decodes to.
std::uint8_t blockAlpha(DdsKind kind, std::uint8_t alpha) {
    if (kind == DdsKind::Dxt1) {
        return 255;
    }
    // Four stored bits widen by repetition, so alpha 128 becomes 0x88 = 136. The interpolated
    // kinds keep all 8 bits, as putBlock stores the alpha as an end point.
    return hasExplicitAlpha(kind) ? keep(alpha, 4) : alpha;
}

// The colour a block holds: premultiplied by the alpha it decodes to, for DXT2 and DXT4.
DdsColour blockColour(DdsKind kind, DdsColour c) {
    if (!isPremultiplied(kind)) {
        return c;
    }
    // Uses the decoded alpha rather than c.a, because a decoder can only divide by what the block
    // holds. For DXT2 with alpha 128 that is 136, so a channel of 200 is stored as (200 * 136 +
    // 127) / 255 = 107.
    const unsigned a = blockAlpha(kind, c.a);
    auto times = [a](std::uint8_t v) { return std::uint8_t((v * a + 127) / 255); };
    return {times(c.r), times(c.g), times(c.b), c.a};
}

std::uint16_t to565(DdsColour c) {
    // Red takes the top 5 bits, green the middle 6 and blue the low 5, so pure red gives 0xF800,
    // matching the R5G6B5 mask.
    return std::uint16_t(cut(c.r, 5) << 11 | cut(c.g, 6) << 5 | cut(c.b, 5));
}

std::uint16_t toSixteenBits(DdsKind kind, DdsColour c) {
    switch (kind) {
    case DdsKind::R5G6B5:
        return to565(c);
    case DdsKind::X1R5G5B5:
    case DdsKind::A1R5G5B5: {
        // One bit of alpha: 128 gives 1 and 127 gives 0. The X kind leaves the top bit clear.
        const unsigned alpha = kind == DdsKind::A1R5G5B5 && c.a >= 128 ? 1 : 0;
        return std::uint16_t(alpha << 15 | cut(c.r, 5) << 10 | cut(c.g, 5) << 5 | cut(c.b, 5));
    }
    // Reached for the two 4:4:4:4 kinds; putPixel handles the 24-bit, 32-bit and L8 kinds itself.
    default: {
        const unsigned alpha = kind == DdsKind::A4R4G4B4 ? cut(c.a, 4) : 0;
        return std::uint16_t(alpha << 12 | cut(c.r, 4) << 8 | cut(c.g, 4) << 4 | cut(c.b, 4));
    }
    }
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    // Low byte first, the order DDS data uses.
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

// One 4x4 block of a single colour: both end points the colour, every index 0.
void putBlock(std::vector<std::uint8_t>& out, DdsKind kind, DdsColour c) {
    if (hasExplicitAlpha(kind)) {
        // The same 4-bit alpha fills both halves of each byte, so 8 bytes cover the 16 pixels of
        // the block.
        const std::uint8_t nibble = std::uint8_t(cut(c.a, 4));
        out.insert(out.end(), 8, std::uint8_t(nibble << 4 | nibble));
    } else if (kind != DdsKind::Dxt1) {
        // Two equal alpha end points, then 6 bytes holding sixteen 3-bit indices, all 0, which
        // pick the first end point.
        out.push_back(c.a);
        out.push_back(c.a);
        out.insert(out.end(), 6, 0);
    }
    // Equal end points put a DXT1 block in its three-colour mode, where index 3 means transparent
    // black. Index 0 still picks the first colour, so the zero indices below keep the block
    // opaque.
    const std::uint16_t colour = to565(blockColour(kind, c));
    put16(out, colour);
    put16(out, colour);
    out.insert(out.end(), 4, 0);
}

void putPixel(std::vector<std::uint8_t>& out, DdsKind kind, DdsColour c) {
    switch (kind) {
    case DdsKind::Rgb24:
    case DdsKind::Rgba32:
        // Blue goes first because the masks in maskFormat read the pixel as a little-endian number
        // with blue in the lowest byte.
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        if (kind == DdsKind::Rgba32) {
            out.push_back(c.a);
        }
        return;
    case DdsKind::L8:
        out.push_back(c.r);
        return;
    default:
        put16(out, toSixteenBits(kind, c));
        return;
    }
}

void putLevel(std::vector<std::uint8_t>& out, const DdsImage& image, std::uint32_t width,
              std::uint32_t height) {
    // Rounds down, so a level one row high has split 0 and is all bottom colour.
    const std::uint32_t split = height / 2;
    if (isDxt(image.kind)) {
        // A block takes the colour of its first row even when the split falls inside it. At height
        // 12 the split is 6, so the blocks starting at rows 0 and 4 are top and the one at row 8
        // is bottom. Sizes that are not multiples of 4 still get whole blocks.
        for (std::uint32_t y = 0; y < height; y += 4) {
            for (std::uint32_t x = 0; x < width; x += 4) {
                putBlock(out, image.kind, y < split ? image.top : image.bottom);
            }
        }
        return;
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        const DdsColour c = y < split ? image.top : image.bottom;
        for (std::uint32_t x = 0; x < width; ++x) {
            putPixel(out, image.kind, c);
        }
    }
}

// Pixel format flags, bits a pixel and the red, green, blue and alpha masks.
struct MaskFormat {
    std::uint32_t flags, bits, red, green, blue, alpha;
};

// The masks must agree with the bit positions used in putPixel and toSixteenBits. Kinds with an
// alpha mask also carry flag 0x1. Block kinds fall to the default and get all zeros.
MaskFormat maskFormat(DdsKind kind) {
    switch (kind) {
    case DdsKind::Rgb24:
        return {0x40, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    case DdsKind::Rgba32:
        return {0x41, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    case DdsKind::R5G6B5:
        return {0x40, 16, 0xF800, 0x07E0, 0x001F, 0};
    case DdsKind::X1R5G5B5:
        return {0x40, 16, 0x7C00, 0x03E0, 0x001F, 0};
    case DdsKind::A1R5G5B5:
        return {0x41, 16, 0x7C00, 0x03E0, 0x001F, 0x8000};
    case DdsKind::X4R4G4B4:
        return {0x40, 16, 0x0F00, 0x00F0, 0x000F, 0};
    case DdsKind::A4R4G4B4:
        return {0x41, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
    case DdsKind::L8:
        return {0x20000, 8, 0xFF, 0, 0, 0};
    default:
        return {};
    }
}

char dxtDigit(DdsKind kind) {
    switch (kind) {
    case DdsKind::Dxt1:
        return '1';
    case DdsKind::Dxt2:
        return '2';
    case DdsKind::Dxt3:
        return '3';
    case DdsKind::Dxt4:
        return '4';
    default:
        return '5';
    }
}

} // namespace

void putU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    // Grows the buffer with zeros when the value would run past its end; bytes already there
    // outside the four written are kept.
    if (bytes.size() < offset + 4) {
        bytes.resize(offset + 4);
    }
    for (int i = 0; i < 4; ++i) {
        bytes[offset + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    }
}

std::size_t ddsLevelSize(DdsKind kind, std::uint32_t width, std::uint32_t height) {
    if (isDxt(kind)) {
        // Rounds each side up to whole blocks, so 5x3 takes 2 * 1 blocks: 16 bytes for DXT1, 32
        // for the others. Small mip levels never fall below one block.
        const std::size_t blocks = std::size_t((width + 3) / 4) * ((height + 3) / 4);
        return blocks * (kind == DdsKind::Dxt1 ? 8 : 16);
    }
    // Rows are packed without padding, just as putLevel writes them.
    return std::size_t(width) * height * (maskFormat(kind).bits / 8);
}

int ddsDecodedBytesPerPixel(DdsKind kind) {
    switch (kind) {
    case DdsKind::Rgb24:
    case DdsKind::R5G6B5:
    case DdsKind::X1R5G5B5:
    case DdsKind::X4R4G4B4:
    case DdsKind::L8:
        return 3;
    // Block kinds all count as RGBA here, DXT1 included, although its alpha is always 255 in these
    // files.
    default:
        return 4;
    }
}

DdsColour ddsStoredColour(DdsKind kind, DdsColour c) {
    switch (kind) {
    case DdsKind::Rgb24:
        return {c.r, c.g, c.b, 255};
    case DdsKind::Rgba32:
        return c;
    case DdsKind::L8:
        return {c.r, c.r, c.r, 255};
    case DdsKind::R5G6B5:
        return {keep(c.r, 5), keep(c.g, 6), keep(c.b, 5), 255};
    case DdsKind::X1R5G5B5:
        return {keep(c.r, 5), keep(c.g, 5), keep(c.b, 5), 255};
    case DdsKind::A1R5G5B5:
        return {keep(c.r, 5), keep(c.g, 5), keep(c.b, 5), std::uint8_t(c.a >= 128 ? 255 : 0)};
    case DdsKind::X4R4G4B4:
        return {keep(c.r, 4), keep(c.g, 4), keep(c.b, 4), 255};
    case DdsKind::A4R4G4B4:
        return {keep(c.r, 4), keep(c.g, 4), keep(c.b, 4), keep(c.a, 4)};
    default:
        break;
    }
    // Follows a block colour through storage in order: premultiply, cut to 5:6:5, widen, then
    // divide. For DXT4 with red 200 and alpha 128, 100 is stored, widens to 99 and divides back to
    // 197.
    const DdsColour stored = blockColour(kind, c);
    DdsColour out{keep(stored.r, 5), keep(stored.g, 6), keep(stored.b, 5), blockAlpha(kind, c.a)};
    // Zero alpha is left out to avoid dividing by zero; premultiplying has already made such a
    // colour black.
    if (isPremultiplied(kind) && out.a != 0) {
        auto divide = [a = unsigned(out.a)](std::uint8_t v) {
            // Adding a / 2 rounds to nearest. The clamp is needed because widening can lift a
            // channel above its alpha: 128 widens to 132, and with alpha 128 that would give 263.
            return std::uint8_t(std::min(255u, (v * 255u + a / 2) / a));
        };
        out = {divide(out.r), divide(out.g), divide(out.b), out.a};
    }
    return out;
}

std::vector<std::uint8_t> makeDds(const DdsImage& image) {
    std::vector<std::uint8_t> out(kDdsDataOffset, 0);
    out[0] = 'D';
    out[1] = 'D';
    out[2] = 'S';
    out[3] = ' ';
    // The header size without the 4 magic bytes; together they make the 128 bytes of
    // kDdsDataOffset.
    putU32(out, 4, 124);
    // caps, height, width, pixel format, mipmap count, and linear size or pitch
    const std::uint32_t flags =
        0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | (image.pitchFlag ? 0x8 : 0x80000);
    putU32(out, kDdsFlagsOffset, flags);
    putU32(out, kDdsHeightOffset, image.height);
    putU32(out, kDdsWidthOffset, image.width);
    putU32(out, kDdsLinearSizeOffset,
           image.linearSizeField != 0
               ? image.linearSizeField
               : std::uint32_t(ddsLevelSize(image.kind, image.width, image.height)));
    // A non-zero mipCountField changes only this header value. With 5 here and levelsWritten 1,
    // the header claims five levels while the data holds one.
    putU32(out, kDdsMipCountOffset,
           image.mipCountField != 0 ? image.mipCountField : image.levelsWritten);
    putU32(out, 76, 32);
    if (isDxt(image.kind)) {
        putU32(out, kDdsPfFlagsOffset, 0x4);
        out[kDdsFourCcOffset] = 'D';
        out[kDdsFourCcOffset + 1] = 'X';
        out[kDdsFourCcOffset + 2] = 'T';
        out[kDdsFourCcOffset + 3] = std::uint8_t(dxtDigit(image.kind));
    } else {
        const MaskFormat format = maskFormat(image.kind);
        putU32(out, kDdsPfFlagsOffset, format.flags);
        putU32(out, kDdsBitCountOffset, format.bits);
        putU32(out, kDdsRedMaskOffset, format.red);
        putU32(out, kDdsGreenMaskOffset, format.green);
        putU32(out, kDdsBlueMaskOffset, format.blue);
        putU32(out, kDdsAlphaMaskOffset, format.alpha);
    }
    putU32(out, 108, 0x1000 | (image.levelsWritten > 1 ? 0x400008 : 0)); // texture, mipmap
    std::uint32_t w = image.width, h = image.height;
    for (std::uint32_t level = 0; level < image.levelsWritten; ++level) {
        putLevel(out, image, w, h);
        // Each side halves rounding down but stops at 1, so 5x3 goes to 2x1 and then 1x1.
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return out;
}
