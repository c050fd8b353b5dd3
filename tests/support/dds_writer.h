#pragma once

#include "tests/support/file_bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Builds small .dds files in memory for the texture tests.

enum class DdsKind {
    Rgb24,
    Rgba32,
    Dxt1,
    Dxt3,
    Dxt5,
    Dxt2, // DXT3 blocks, colour premultiplied by the stored alpha
    Dxt4, // DXT5 blocks, colour premultiplied by the stored alpha
    R5G6B5,
    X1R5G5B5,
    A1R5G5B5, // alpha set from 128 up
    X4R4G4B4,
    A4R4G4B4,
    L8, // the colour's red as the level
};

struct DdsColour {
    std::uint8_t r, g, b, a;
};

struct DdsImage {
    DdsKind kind = DdsKind::Rgb24;
    std::uint32_t width = 4;
    std::uint32_t height = 4;
    // Rows above the middle of each level (row < height / 2, rows counted from the top as the
    // file stores them) are top, the rest bottom. DXT files colour whole 4x4 blocks by their
    // first row.
    DdsColour top{255, 255, 255, 255};
    DdsColour bottom{255, 255, 255, 255};
    std::uint32_t levelsWritten = 1; // mip levels whose data the file holds
    // Header fields; 0 means "as the data says" (mip count: levelsWritten).
    std::uint32_t mipCountField = 0;
    std::uint32_t linearSizeField = 0;
    bool pitchFlag = false; // flag the linear size field as a row pitch
};

// Byte offsets of header fields (magic included), for tests that damage a header.
constexpr std::size_t kDdsFlagsOffset = 8;
constexpr std::size_t kDdsHeightOffset = 12;
constexpr std::size_t kDdsWidthOffset = 16;
constexpr std::size_t kDdsLinearSizeOffset = 20;
constexpr std::size_t kDdsMipCountOffset = 28;
constexpr std::size_t kDdsPfFlagsOffset = 80;
constexpr std::size_t kDdsFourCcOffset = 84;
constexpr std::size_t kDdsBitCountOffset = 88;
constexpr std::size_t kDdsRedMaskOffset = 92;
constexpr std::size_t kDdsGreenMaskOffset = 96;
constexpr std::size_t kDdsBlueMaskOffset = 100;
constexpr std::size_t kDdsAlphaMaskOffset = 104;
constexpr std::size_t kDdsCaps2Offset = 112;
constexpr std::size_t kDdsDataOffset = 128;

std::vector<std::uint8_t> makeDds(const DdsImage& image);

// Size in bytes of one level of the given kind and size.
std::size_t ddsLevelSize(DdsKind kind, std::uint32_t width, std::uint32_t height);

// The colour a decoder gives for colour stored as kind: each channel cut to the bits the layout
// keeps and widened back by repeating its top bits (DXT colours go through RGB 5:6:5, DXT2/DXT3
// alpha through 4 bits); DXT2/DXT4 colour divided by alpha again; L8 gives (r, r, r); layouts
// without alpha give 255.
DdsColour ddsStoredColour(DdsKind kind, DdsColour colour);

// 3 when kind decodes to RGB, 4 when to RGBA.
int ddsDecodedBytesPerPixel(DdsKind kind);

void putU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);
