#include "dds/dds_blocks.h"

#include "common/basics.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define MOXTREL_HAVE_SSSE3_PATH 1
#endif

// Pixels are put together as 32-bit words and copied out whole, red in the lowest byte.
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the block decoder assumes a little-endian machine"
#endif

namespace {

// One RGBA pixel as it lies in memory: red in the lowest byte.
std::uint32_t rgba(unsigned r, unsigned g, unsigned b, unsigned a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

unsigned red(std::uint32_t pixel) {
    return pixel & 0xFF;
}
unsigned green(std::uint32_t pixel) {
    return (pixel >> 8) & 0xFF;
}
unsigned blue(std::uint32_t pixel) {
    return (pixel >> 16) & 0xFF;
}

// A 5:6:5 colour widened to 8 bits a channel, alpha 255. blueFromRed: the DXT1 reading, whose
// blue takes its low bits from red.
std::uint32_t widen565(std::uint16_t colour, bool blueFromRed) {
    const unsigned r = colour >> 11;
    const unsigned g = (colour >> 5) & 0x3F;
    const unsigned b = colour & 0x1F;
    const unsigned low = blueFromRed ? r >> 2 : b >> 2;
    return rgba((r << 3) | (r >> 2), (g << 2) | (g >> 3), ((b << 3) | low) & 0xFF, 255);
}

// (wa * a + wb * b + bias) / divisor for each colour channel, with the given alpha.
std::uint32_t mix(std::uint32_t a, unsigned wa, std::uint32_t b, unsigned wb, unsigned bias,
                  unsigned divisor, unsigned alpha) {
    return rgba((wa * red(a) + wb * red(b) + bias) / divisor,
                (wa * green(a) + wb * green(b) + bias) / divisor,
                (wa * blue(a) + wb * blue(b) + bias) / divisor, alpha);
}

// The four colours of a colour block (its first four bytes).
inline __attribute__((always_inline)) void colourTable(const std::uint8_t* block, bool dxt1,
                                                       std::uint32_t table[4]) {
    const std::uint16_t first = decodeUint16(block);
    const std::uint16_t second = decodeUint16(block + 2);
    table[0] = widen565(first, dxt1);
    table[1] = widen565(second, dxt1);
    if (!dxt1 || first > second) {
        table[2] = mix(table[0], 2, table[1], 1, 1, 3, 255);
        table[3] = mix(table[0], 1, table[1], 2, 1, 3, 255);
    } else {
        table[2] = mix(table[0], 1, table[1], 1, 0, 2, 255);
        table[3] = mix(table[0], 1, table[1], 2, 1, 3, 0);
    }
}

// The eight alphas of a DXT5 alpha block (its first two bytes), each in the top byte of a
// pixel.
void alphaTable(const std::uint8_t* block, std::uint32_t table[8]) {
    const unsigned a0 = block[0];
    const unsigned a1 = block[1];
    table[0] = a0 << 24;
    table[1] = a1 << 24;
    if (a0 > a1) {
        for (unsigned i = 1; i <= 6; ++i) {
            table[i + 1] = (((7 - i) * a0 + i * a1 + 3) / 7) << 24;
        }
    } else {
        for (unsigned i = 1; i <= 4; ++i) {
            table[i + 1] = (((5 - i) * a0 + i * a1 + 2) / 5) << 24;
        }
        table[6] = 0;
        table[7] = 255u << 24;
    }
}

// Writes the pixels of one block, row j of it to rowOut[j] + 4 * x, the first columns of it.
template <DdsFormat kFormat>
void decodeBlock(const std::uint8_t* block, std::size_t x, int rows, int columns,
                 std::uint8_t* const rowOut[4]) {
    std::uint32_t colours[4];
    std::uint32_t alphas[8];
    std::uint64_t alphaBits = 0; // DXT3: 4 bits a pixel; DXT5: 3 bits a pixel
    const std::uint8_t* colourBlock = block;
    if constexpr (kFormat == DdsFormat::Dxt1) {
        colourTable(block, true, colours);
    } else {
        colourBlock = block + 8;
        colourTable(colourBlock, false, colours);
        for (std::uint32_t& colour : colours) {
            colour &= 0x00FFFFFFu;
        }
        for (int i = 7; i >= 0; --i) {
            alphaBits = (alphaBits << 8) | block[i];
        }
        if constexpr (kFormat == DdsFormat::Dxt5) {
            alphaTable(block, alphas);
            alphaBits >>= 16;
        }
    }
    const std::uint32_t indices = decodeUint32(colourBlock + 4);
    for (int j = 0; j < rows; ++j) {
        std::uint8_t* out = rowOut[j] + 4 * x;
        for (int i = 0; i < columns; ++i) {
            const int k = 4 * j + i;
            std::uint32_t pixel = colours[(indices >> (2 * k)) & 3];
            if constexpr (kFormat == DdsFormat::Dxt3) {
                const std::uint32_t alpha = std::uint32_t(alphaBits >> (4 * k)) & 0x0F;
                pixel |= (alpha | (alpha << 4)) << 24;
            } else if constexpr (kFormat == DdsFormat::Dxt5) {
                pixel |= alphas[(alphaBits >> (3 * k)) & 7];
            }
            std::memcpy(out + 4 * i, &pixel, 4);
        }
    }
}

#ifdef MOXTREL_HAVE_SSSE3_PATH
// Every x86-64 processor since 2006 has the byte shuffle; the others take the plain paths.
bool haveByteShuffle() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

// For each index byte of a colour block (one pixel row, 2 bits a pixel, the first pixel in the
// lowest bits), the byte shuffle that puts each pixel's colour of the four in its place.
struct RowShuffles {
    alignas(16) std::uint8_t Order[256][16];
    RowShuffles() {
        for (int byte = 0; byte < 256; ++byte)
            for (int i = 0; i < 4; ++i)
                for (int c = 0; c < 4; ++c)
                    Order[byte][4 * i + c] = std::uint8_t(4 * ((byte >> (2 * i)) & 3) + c);
    }
};

const RowShuffles& rowShuffles() {
    static const RowShuffles shuffles;
    return shuffles;
}

// Whole blocks of a row of blocks, four pixel rows each, a pixel row of a block at a time: the
// four colours picked by one byte shuffle, the alphas (DXT3, DXT5) put in after. Returns how
// many pixels across it decoded, a multiple of 4.
template <DdsFormat kFormat>
__attribute__((target("ssse3"))) int
decodeWholeBlocksShuffled(const std::uint8_t* blocks, int width, std::uint8_t* const rowOut[4]) {
    constexpr std::size_t kStep = kFormat == DdsFormat::Dxt1 ? 8 : 16;
    const RowShuffles& shuffles = rowShuffles();
    int x = 0;
    for (; x + 4 <= width; x += 4, blocks += kStep) {
        std::uint32_t colours[4];
        const std::uint8_t* colourBlock = kFormat == DdsFormat::Dxt1 ? blocks : blocks + 8;
        colourTable(colourBlock, kFormat == DdsFormat::Dxt1, colours);
        if constexpr (kFormat != DdsFormat::Dxt1) {
            for (std::uint32_t& colour : colours)
                colour &= 0x00FFFFFFu;
        }
        // Put together in registers: a load of what was just stored as four words would wait
        // for the stores.
        const __m128i table =
            _mm_setr_epi32(int(colours[0]), int(colours[1]), int(colours[2]), int(colours[3]));
        std::uint64_t alphaBits = 0;
        std::uint32_t alphas[8];
        if constexpr (kFormat != DdsFormat::Dxt1) {
            for (int i = 7; i >= 0; --i)
                alphaBits = (alphaBits << 8) | blocks[i];
            if constexpr (kFormat == DdsFormat::Dxt5) {
                alphaTable(blocks, alphas);
                alphaBits >>= 16;
            }
        }
        for (int j = 0; j < 4; ++j) {
            const __m128i order = _mm_load_si128(
                reinterpret_cast<const __m128i*>(shuffles.Order[colourBlock[4 + j]]));
            __m128i pixels = _mm_shuffle_epi8(table, order);
            if constexpr (kFormat == DdsFormat::Dxt3) {
                std::uint32_t a[4];
                for (int i = 0; i < 4; ++i) {
                    const std::uint32_t alpha =
                        std::uint32_t(alphaBits >> (4 * (4 * j + i))) & 0x0F;
                    a[i] = (alpha | (alpha << 4)) << 24;
                }
                pixels = _mm_or_si128(pixels, _mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
            } else if constexpr (kFormat == DdsFormat::Dxt5) {
                std::uint32_t a[4];
                for (int i = 0; i < 4; ++i)
                    a[i] = alphas[(alphaBits >> (3 * (4 * j + i))) & 7];
                pixels = _mm_or_si128(pixels, _mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rowOut[j] + 4 * std::size_t(x)), pixels);
        }
    }
    return x;
}
#endif

template <DdsFormat kFormat>
void decodeRow(const std::uint8_t* blocks, int width, int rows, std::uint8_t* const rowOut[4]) {
    constexpr std::size_t kStep = kFormat == DdsFormat::Dxt1 ? 8 : 16;
    int x = 0;
#ifdef MOXTREL_HAVE_SSSE3_PATH
    if (rows == 4 && haveByteShuffle()) {
        x = decodeWholeBlocksShuffled<kFormat>(blocks, width, rowOut);
        blocks += kStep * std::size_t(x / 4);
    }
#endif
    for (; x + 4 <= width; x += 4, blocks += kStep) {
        decodeBlock<kFormat>(blocks, std::size_t(x), rows, 4, rowOut);
    }
    if (x < width) {
        decodeBlock<kFormat>(blocks, std::size_t(x), rows, width - x, rowOut);
    }
}

} // namespace

bool isBlockFormat(DdsFormat format) {
    switch (format) {
    case DdsFormat::Dxt1:
    case DdsFormat::Dxt2:
    case DdsFormat::Dxt3:
    case DdsFormat::Dxt4:
    case DdsFormat::Dxt5:
        return true;
    default:
        return false;
    }
}

std::size_t blockBytes(DdsFormat format) {
    return format == DdsFormat::Dxt1 ? 8 : 16;
}

void decodeBlockRow(DdsFormat format, const std::uint8_t* blocks, int width, int rows,
                    std::uint8_t* const rowOut[4]) {
    rows = std::clamp(rows, 0, 4);
    switch (format) {
    case DdsFormat::Dxt1:
        decodeRow<DdsFormat::Dxt1>(blocks, width, rows, rowOut);
        break;
    case DdsFormat::Dxt2:
    case DdsFormat::Dxt3:
        decodeRow<DdsFormat::Dxt3>(blocks, width, rows, rowOut);
        break;
    case DdsFormat::Dxt4:
    case DdsFormat::Dxt5:
        decodeRow<DdsFormat::Dxt5>(blocks, width, rows, rowOut);
        break;
    default:
        break;
    }
}

namespace {

// The colour block's four index bytes (one a pixel row) in reverse order of the rows in use.
void flipIndexBytes(std::uint8_t* indices, int rows) {
    std::reverse(indices, indices + rows);
}

// DXT3 alpha: four 16-bit pixel rows.
void flipExplicitAlpha(std::uint8_t* alpha, int rows) {
    for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
        std::swap(alpha[2 * top], alpha[2 * bottom]);
        std::swap(alpha[2 * top + 1], alpha[2 * bottom + 1]);
    }
}

// DXT5 alpha: two end values, then 48 bits of 3-bit indices, 12 bits a pixel row.
void flipInterpolatedAlpha(std::uint8_t* alpha, int rows) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) {
        bits |= std::uint64_t(alpha[2 + i]) << (8 * i);
    }
    std::uint64_t flipped = bits;
    for (int row = 0; row < rows; ++row) {
        const std::uint64_t value = (bits >> (12 * row)) & 0xFFF;
        const int target = rows - 1 - row;
        flipped &= ~(std::uint64_t(0xFFF) << (12 * target));
        flipped |= value << (12 * target);
    }
    for (int i = 0; i < 6; ++i) {
        alpha[2 + i] = std::uint8_t(flipped >> (8 * i));
    }
}

void flipBlock(DdsFormat format, std::uint8_t* block, int rows) {
    switch (format) {
    case DdsFormat::Dxt1:
        flipIndexBytes(block + 4, rows);
        return;
    case DdsFormat::Dxt2:
    case DdsFormat::Dxt3:
        flipExplicitAlpha(block, rows);
        flipIndexBytes(block + 12, rows);
        return;
    case DdsFormat::Dxt4:
    case DdsFormat::Dxt5:
        flipInterpolatedAlpha(block, rows);
        flipIndexBytes(block + 12, rows);
        return;
    default:
        return;
    }
}

// A full DXT1 block turned over: the four index bytes (the high word) reversed.
std::uint64_t flippedDxt1(std::uint64_t block) {
    // The byte-reversed word's low half is the index bytes reversed.
    return (block & 0xFFFFFFFFull) | (__builtin_bswap64(block) << 32);
}

// The alpha half of a full DXT3 block turned over: its four 16-bit rows in reverse order.
std::uint64_t flippedExplicitAlpha(std::uint64_t alpha) {
    return ((alpha & 0xFFFF) << 48) | ((alpha & 0xFFFF0000ull) << 16) |
           ((alpha >> 16) & 0xFFFF0000ull) | (alpha >> 48);
}

// The alpha half of a full DXT5 block turned over: the two end points kept, the four 12-bit
// rows of indices above them in reverse order.
std::uint64_t flippedInterpolatedAlpha(std::uint64_t alpha) {
    const std::uint64_t bits = alpha >> 16;
    const std::uint64_t flipped = ((bits & 0xFFF) << 36) | ((bits & 0xFFF000) << 12) |
                                  ((bits >> 12) & 0xFFF000) | ((bits >> 36) & 0xFFF);
    return (alpha & 0xFFFF) | (flipped << 16);
}

// Full blocks (four rows) copied turned over, eight bytes at a time; turn(at, word) turns the
// word at byte at of the row.
template <typename Turn>
void copyTurnedWords(const std::uint8_t* from, std::uint8_t* into, std::size_t bytes, Turn turn) {
    for (std::size_t i = 0; i < bytes; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, from + i, 8);
        word = turn(i, word);
        std::memcpy(into + i, &word, 8);
    }
}

#ifdef MOXTREL_HAVE_SSSE3_PATH
// DXT1 and DXT3 blocks turn over by moving bytes alone: sixteen at a time with one byte shuffle.
// Returns how many bytes it turned: a multiple of 16, the rest left to the caller.
__attribute__((target("ssse3"))) std::size_t
copyTurnedShuffled(const std::uint8_t* from, std::uint8_t* into, std::size_t bytes,
                   bool explicitAlpha) {
    // Two DXT1 blocks: colours kept, index bytes reversed. One DXT3 block: the alpha rows (two
    // bytes each) reversed, colours kept, index bytes reversed.
    const __m128i order =
        explicitAlpha ? _mm_setr_epi8(6, 7, 4, 5, 2, 3, 0, 1, 8, 9, 10, 11, 15, 14, 13, 12)
                      : _mm_setr_epi8(0, 1, 2, 3, 7, 6, 5, 4, 8, 9, 10, 11, 15, 14, 13, 12);
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(into + i), _mm_shuffle_epi8(block, order));
    }
    return i;
}
#endif

} // namespace

void copyBlockRowTurned(DdsFormat format, const std::uint8_t* from, std::uint8_t* into, int width,
                        int rows) {
    const std::size_t rowBytes = std::size_t((width + 3) / 4) * blockBytes(format);
    if (rows == 4) {
        // Full blocks: each layout's own quick way.
        switch (format) {
        case DdsFormat::Dxt1:
        case DdsFormat::Dxt2:
        case DdsFormat::Dxt3: {
            const bool explicitAlpha = format != DdsFormat::Dxt1;
            std::size_t done = 0;
#ifdef MOXTREL_HAVE_SSSE3_PATH
            if (haveByteShuffle())
                done = copyTurnedShuffled(from, into, rowBytes, explicitAlpha);
#endif
            copyTurnedWords(from + done, into + done, rowBytes - done,
                            [explicitAlpha](std::size_t at, std::uint64_t word) {
                                return explicitAlpha && at % 16 == 0 ? flippedExplicitAlpha(word)
                                                                     : flippedDxt1(word);
                            });
            return;
        }
        case DdsFormat::Dxt4:
        case DdsFormat::Dxt5:
            copyTurnedWords(from, into, rowBytes, [](std::size_t at, std::uint64_t word) {
                return at % 16 == 0 ? flippedInterpolatedAlpha(word) : flippedDxt1(word);
            });
            return;
        default:
            break;
        }
    }
    std::memcpy(into, from, rowBytes);
    const std::size_t size = blockBytes(format);
    for (std::size_t offset = 0; offset < rowBytes; offset += size) {
        flipBlock(format, into + offset, rows);
    }
}

std::size_t blockLevelBytes(DdsFormat format, int width, int height) {
    return std::size_t((width + 3) / 4) * std::size_t((height + 3) / 4) * blockBytes(format);
}

void flipBlockLevel(DdsFormat format, std::uint8_t* blocks, int width, int height) {
    const int blockRows = (height + 3) / 4;
    const std::size_t rowBytes = std::size_t((width + 3) / 4) * blockBytes(format);
    const int rows = std::min(4, height);
    if (format == DdsFormat::Dxt1 && rows == 4) {
        // The common case, eight bytes at a time, two rows of blocks swapped in one pass.
        const std::size_t count = rowBytes / 8;
        const auto turnRow = [count](std::uint8_t* into, const std::uint8_t* from) {
            for (std::size_t i = 0; i < count; ++i) {
                std::uint64_t block = 0;
                std::memcpy(&block, from + 8 * i, 8);
                block = flippedDxt1(block);
                std::memcpy(into + 8 * i, &block, 8);
            }
        };
        std::vector<std::uint8_t> spare(rowBytes);
        int top = 0;
        for (int bottom = blockRows - 1; top < bottom; ++top, --bottom) {
            std::uint8_t* a = blocks + std::size_t(top) * rowBytes;
            std::uint8_t* b = blocks + std::size_t(bottom) * rowBytes;
            std::memcpy(spare.data(), a, rowBytes);
            turnRow(a, b);
            turnRow(b, spare.data());
        }
        if (top == blockRows - 1 - top) {
            std::uint8_t* middle = blocks + std::size_t(top) * rowBytes;
            turnRow(middle, middle);
        }
        return;
    }
    const std::size_t size = blockBytes(format);
    for (int top = 0, bottom = blockRows - 1; top <= bottom; ++top, --bottom) {
        std::uint8_t* a = blocks + std::size_t(top) * rowBytes;
        std::uint8_t* b = blocks + std::size_t(bottom) * rowBytes;
        if (top != bottom) {
            std::swap_ranges(a, a + rowBytes, b);
        }
        for (std::size_t offset = 0; offset < rowBytes; offset += size) {
            flipBlock(format, a + offset, rows);
            if (top != bottom) {
                flipBlock(format, b + offset, rows);
            }
        }
    }
}
