#include "tests/support/dds_writer.h"

#include <algorithm>
#include <fstream>

namespace {

bool isDxt(DdsKind kind) {
    return kind == DdsKind::Dxt1 || kind == DdsKind::Dxt3 || kind == DdsKind::Dxt5;
}

std::uint16_t to565(DdsColour c) {
    return std::uint16_t((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

// One 4x4 block of a single colour: both end points the colour, every index 0.
void putBlock(std::vector<std::uint8_t>& out, DdsKind kind, DdsColour c) {
    if (kind == DdsKind::Dxt3) {
        const std::uint8_t nibble = c.a >> 4;
        out.insert(out.end(), 8, std::uint8_t(nibble << 4 | nibble));
    } else if (kind == DdsKind::Dxt5) {
        out.push_back(c.a);
        out.push_back(c.a);
        out.insert(out.end(), 6, 0);
    }
    put16(out, to565(c));
    put16(out, to565(c));
    out.insert(out.end(), 4, 0);
}

void putLevel(std::vector<std::uint8_t>& out, const DdsImage& image, std::uint32_t width,
              std::uint32_t height) {
    const std::uint32_t split = height / 2;
    if (isDxt(image.kind)) {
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
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
            if (image.kind == DdsKind::Rgba32) {
                out.push_back(c.a);
            }
        }
    }
}

} // namespace

void putU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    if (bytes.size() < offset + 4) {
        bytes.resize(offset + 4);
    }
    for (int i = 0; i < 4; ++i) {
        bytes[offset + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    }
}

std::size_t ddsLevelSize(DdsKind kind, std::uint32_t width, std::uint32_t height) {
    const std::size_t blocks = std::size_t((width + 3) / 4) * ((height + 3) / 4);
    switch (kind) {
    case DdsKind::Rgb24:
        return std::size_t(width) * height * 3;
    case DdsKind::Rgba32:
        return std::size_t(width) * height * 4;
    case DdsKind::Dxt1:
        return blocks * 8;
    case DdsKind::Dxt3:
    case DdsKind::Dxt5:
        return blocks * 16;
    }
    return 0;
}

DdsColour ddsStoredColour(DdsKind kind, DdsColour c) {
    switch (kind) {
    case DdsKind::Rgb24:
        return {c.r, c.g, c.b, 255};
    case DdsKind::Rgba32:
        return c;
    default:
        break;
    }
    const std::uint8_t r5 = c.r >> 3, g6 = c.g >> 2, b5 = c.b >> 3;
    DdsColour out{std::uint8_t(r5 << 3 | r5 >> 2), std::uint8_t(g6 << 2 | g6 >> 4),
                  std::uint8_t(b5 << 3 | b5 >> 2), 255};
    if (kind == DdsKind::Dxt3) {
        out.a = std::uint8_t((c.a >> 4) * 17);
    } else if (kind == DdsKind::Dxt5) {
        out.a = c.a;
    }
    return out;
}

std::vector<std::uint8_t> makeDds(const DdsImage& image) {
    std::vector<std::uint8_t> out(kDdsDataOffset, 0);
    out[0] = 'D';
    out[1] = 'D';
    out[2] = 'S';
    out[3] = ' ';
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
    putU32(out, kDdsMipCountOffset,
           image.mipCountField != 0 ? image.mipCountField : image.levelsWritten);
    putU32(out, 76, 32);
    switch (image.kind) {
    case DdsKind::Rgb24:
    case DdsKind::Rgba32: {
        const bool alpha = image.kind == DdsKind::Rgba32;
        putU32(out, kDdsPfFlagsOffset, 0x40 | (alpha ? 0x1 : 0));
        putU32(out, kDdsBitCountOffset, alpha ? 32 : 24);
        putU32(out, kDdsRedMaskOffset, 0x00FF0000);
        putU32(out, kDdsGreenMaskOffset, 0x0000FF00);
        putU32(out, kDdsBlueMaskOffset, 0x000000FF);
        putU32(out, kDdsAlphaMaskOffset, alpha ? 0xFF000000 : 0);
        break;
    }
    case DdsKind::Dxt1:
    case DdsKind::Dxt3:
    case DdsKind::Dxt5: {
        const char digit = image.kind == DdsKind::Dxt1   ? '1'
                           : image.kind == DdsKind::Dxt3 ? '3'
                                                         : '5';
        putU32(out, kDdsPfFlagsOffset, 0x4);
        out[kDdsFourCcOffset] = 'D';
        out[kDdsFourCcOffset + 1] = 'X';
        out[kDdsFourCcOffset + 2] = 'T';
        out[kDdsFourCcOffset + 3] = std::uint8_t(digit);
        break;
    }
    }
    putU32(out, 108, 0x1000 | (image.levelsWritten > 1 ? 0x400008 : 0)); // texture, mipmap
    std::uint32_t w = image.width, h = image.height;
    for (std::uint32_t level = 0; level < image.levelsWritten; ++level) {
        putLevel(out, image, w, h);
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return out;
}
