#include "io/png_writer.h"

// The textures (PngCompression::Texture) are deflated here rather than through a library, for
// speed: a texture of the export is tens of megabytes of pixels, and a general deflate spends most
// of its time looking for matches that a texture's rows, once filtered, rarely hold anywhere but in
// runs.
//
// - Every row is filtered with "sub" (each byte less the byte one pixel to its left): flat areas
//   and smooth ramps become runs of one byte.
// - The filtered rows are deflated with runs alone, the way zlib's Z_RLE strategy does it: a byte
//   repeated three times or more is written as a match of distance 1 (up to 258 bytes), every
//   other byte as a literal.
// - Each block of up to 64 Ki such symbols gets its own Huffman codes (deflate's dynamic block),
//   built from the symbols' counts and limited to deflate's code lengths.
// - The zlib stream's Adler-32 and the chunks' CRC-32 come from libdeflate, which computes them
//   with the processor's vector instructions.
// The result is a plain PNG (8 bits a channel, no interlace) that any reader takes. bench_png.cpp
// measures it against libdeflate, libspng and libpng on detailed textures (docs/performance.md).
//
// The pictures (PngCompression::Picture) go through libpng at its defaults.

#include "common/basics.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#include <tmmintrin.h>
#define MOXTREL_PNG_SSE_PATH 1
#endif

namespace {

// ---- Huffman codes -------------------------------------------------------------------------

// Code lengths for the symbols of freq (count of them: n), none longer than limit. Symbols of
// count 0 get length 0. At least two symbols must have a count above 0, so that the code is
// complete (every reader takes a complete code).
void buildLengths(const std::uint32_t* freq, int n, int limit, std::uint8_t* lengths) {
    std::vector<std::uint32_t> counts(freq, freq + n);
    std::vector<int> leaves;
    for (int s = 0; s < n; ++s)
        if (counts[s] > 0)
            leaves.push_back(s);
    std::fill(lengths, lengths + n, std::uint8_t(0));
    const int m = static_cast<int>(leaves.size());
    if (m == 0)
        return;
    if (m == 1) {
        lengths[leaves[0]] = 1;
        return;
    }
    struct Node {
        std::uint64_t Weight;
        int Left, Right; // children: leaves below m, merged nodes from m on; -1 for a leaf
    };
    std::vector<Node> nodes(static_cast<std::size_t>(2 * m - 1));
    std::vector<int> depth(static_cast<std::size_t>(2 * m - 1));
    for (;;) {
        std::stable_sort(leaves.begin(), leaves.end(),
                         [&](int a, int b) { return counts[a] < counts[b]; });
        for (int i = 0; i < m; ++i)
            nodes[i] = {counts[leaves[i]], -1, -1};
        // Two queues: the sorted leaves, and the merged nodes, made in rising weight.
        int nextLeaf = 0, nextMerged = m, made = m;
        const auto take = [&]() {
            if (nextLeaf < m &&
                (nextMerged >= made || nodes[nextLeaf].Weight <= nodes[nextMerged].Weight))
                return nextLeaf++;
            return nextMerged++;
        };
        while (made < 2 * m - 1) {
            const int a = take();
            const int b = take();
            nodes[made] = {nodes[a].Weight + nodes[b].Weight, a, b};
            ++made;
        }
        depth[2 * m - 2] = 0;
        int longest = 0;
        for (int i = 2 * m - 2; i >= m; --i) {
            depth[nodes[i].Left] = depth[i] + 1;
            depth[nodes[i].Right] = depth[i] + 1;
        }
        for (int i = 0; i < m; ++i)
            longest = std::max(longest, depth[i]);
        if (longest <= limit) {
            for (int i = 0; i < m; ++i)
                lengths[leaves[i]] = static_cast<std::uint8_t>(depth[i]);
            return;
        }
        // Too deep: flatten the counts and build again.
        for (int s : leaves)
            counts[s] = (counts[s] + 1) / 2;
    }
}

// Canonical codes for the lengths, bit-reversed: deflate sends a code's first bit first, and the
// bit writer sends the lowest bit first.
void buildCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes) {
    int count[16] = {};
    for (int s = 0; s < n; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    int next[16] = {};
    int code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int s = 0; s < n; ++s) {
        const int length = lengths[s];
        if (length == 0) {
            codes[s] = 0;
            continue;
        }
        int value = next[length]++;
        int reversed = 0;
        for (int b = 0; b < length; ++b, value >>= 1)
            reversed = (reversed << 1) | (value & 1);
        codes[s] = static_cast<std::uint16_t>(reversed);
    }
}

// Deflate's match lengths 3 to 258: the length symbol (257 to 285), its extra bits and their
// value.
struct LengthCodes {
    std::array<std::uint16_t, 259> Symbol{};
    std::array<std::uint8_t, 259> ExtraBits{};
    std::array<std::uint8_t, 259> ExtraValue{};
    LengthCodes() {
        static const int base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                     15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                     67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (int code = 0; code < 29; ++code) {
            const int last = code == 28 ? 258 : base[code] + (1 << extra[code]) - 1;
            for (int length = base[code]; length <= last && length <= 258; ++length) {
                Symbol[length] = static_cast<std::uint16_t>(257 + code);
                ExtraBits[length] = static_cast<std::uint8_t>(extra[code]);
                ExtraValue[length] = static_cast<std::uint8_t>(length - base[code]);
            }
        }
    }
};

const LengthCodes& lengthCodes() {
    static const LengthCodes codes;
    return codes;
}

// ---- Bits ----------------------------------------------------------------------------------

// Bytes that are not zeroed when the buffer grows: they are about to be written.
using StreamBytes = RawVector<std::uint8_t>;

// Writes bits lowest first into a byte vector, eight bytes at a time. It is small enough to be
// copied into a local for a run of puts, so that its state stays in registers: the bytes it
// stores could otherwise alias any member.
class BitWriter {
public:
    BitWriter(StreamBytes& out, std::size_t start) : m_out(&out), m_base(out.data()), m_at(start) {}
    // Room for at least bytes more bytes (and the slack of a whole word).
    void reserve(std::size_t bytes) {
        if (m_out->size() < m_at + bytes + 16)
            m_out->resize(std::max(m_out->size() * 3 / 2, m_at + bytes + 16));
        m_base = m_out->data();
    }
    void put(std::uint32_t bits, int count) { // count at most 32
        m_acc |= static_cast<std::uint64_t>(bits) << m_count;
        m_count += count;
        if (m_count >= 32) {
            std::memcpy(m_base + m_at, &m_acc, 8);
            const int whole = m_count >> 3;
            m_at += static_cast<std::size_t>(whole);
            m_acc >>= whole * 8; // whole is 4 to 7
            m_count &= 7;
        }
    }
    // Pads to a whole byte and gives the bytes written.
    std::size_t finish() {
        reserve(8);
        while (m_count > 0) {
            m_base[m_at++] = static_cast<std::uint8_t>(m_acc);
            m_acc >>= 8;
            m_count = std::max(0, m_count - 8);
        }
        return m_at;
    }

private:
    StreamBytes* m_out;
    std::uint8_t* m_base; // m_out's bytes, as of the last reserve
    std::size_t m_at;
    std::uint64_t m_acc = 0;
    int m_count = 0;
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the bit writer stores words as they lie");

// ---- Deflate with runs ---------------------------------------------------------------------

constexpr int kLiteralLengthCodes = 286;
constexpr int kEndOfBlock = 256;
constexpr std::size_t kBlockSymbols = 1u << 16;

class RunDeflater {
public:
    // Writes into out from byte start on.
    RunDeflater(StreamBytes& out, std::size_t start) : m_bits(out, start) {
        m_symbols.resize(kBlockSymbols);
    }

    // The next bytes of the stream.
    void add(const std::uint8_t* bytes, std::size_t size) {
        const LengthCodes& lengths = lengthCodes();
        std::size_t i = 0;
        while (i < size) {
            // As many bytes as can go without filling the block (each is one symbol at most).
            const std::size_t end = std::min(size, i + (kBlockSymbols - m_used));
            std::uint16_t* symbols = m_symbols.data();
            std::size_t used = m_used;
            if (!m_havePrevious) {
                m_previous = bytes[i++];
                m_havePrevious = true;
                symbols[used++] = m_previous;
                ++m_counts[m_previous];
            }
            while (i < end) {
                const std::uint8_t byte = bytes[i];
                if (byte == m_previous) {
                    const std::size_t run = runOf(bytes + i, std::min<std::size_t>(258, size - i));
                    if (run >= 3) {
                        symbols[used++] = static_cast<std::uint16_t>(256 + run);
                        ++m_counts[lengths.Symbol[run]];
                        i += run;
                        continue;
                    }
                }
                m_previous = byte;
                symbols[used++] = byte;
                ++m_counts[byte];
                ++i;
            }
            m_used = used;
            if (m_used >= kBlockSymbols)
                writeBlock(false);
        }
    }

    // Ends the stream; gives its size in bytes.
    std::size_t finish() {
        writeBlock(true);
        return m_bits.finish();
    }

private:
    // How many of the first limit bytes equal m_previous.
    std::size_t runOf(const std::uint8_t* bytes, std::size_t limit) const {
        const std::uint64_t pattern = 0x0101010101010101ull * m_previous;
        std::size_t n = 0;
        while (n + 8 <= limit) {
            std::uint64_t word;
            std::memcpy(&word, bytes + n, 8);
            const std::uint64_t differ = word ^ pattern;
            if (differ)
                return n + static_cast<std::size_t>(__builtin_ctzll(differ) >> 3);
            n += 8;
        }
        while (n < limit && bytes[n] == m_previous)
            ++n;
        return n;
    }

    void writeBlock(bool last) {
        const LengthCodes& lengths = lengthCodes();
        // Every code complete: the end of the block and at least one literal; distances 1 and 2
        // (only 1 is used) one bit each.
        m_counts[kEndOfBlock] = 1;
        bool anyLiteral = false;
        for (int s = 0; s < 256 && !anyLiteral; ++s)
            anyLiteral = m_counts[s] > 0;
        if (!anyLiteral)
            m_counts[0] = 1;
        std::uint8_t litLengths[kLiteralLengthCodes];
        buildLengths(m_counts.data(), kLiteralLengthCodes, 15, litLengths);
        std::uint16_t litCodes[kLiteralLengthCodes];
        buildCodes(litLengths, kLiteralLengthCodes, litCodes);
        int literalCodes = kLiteralLengthCodes;
        while (literalCodes > 257 && litLengths[literalCodes - 1] == 0)
            --literalCodes;
        const int distanceCodes = 2;

        // The code lengths of both codes, as one sequence with deflate's repeat symbols 16 to 18.
        std::uint8_t all[kLiteralLengthCodes + distanceCodes];
        std::copy(litLengths, litLengths + literalCodes, all);
        all[literalCodes] = 1;
        all[literalCodes + 1] = 1;
        const int total = literalCodes + distanceCodes;
        struct Item {
            std::uint8_t Symbol, Extra;
        };
        std::vector<Item> items;
        std::uint32_t clCounts[19] = {};
        for (int i = 0; i < total;) {
            const std::uint8_t value = all[i];
            int run = 1;
            while (i + run < total && all[i + run] == value)
                ++run;
            i += run;
            if (value == 0) {
                while (run >= 11) {
                    const int r = std::min(run, 138);
                    items.push_back({18, static_cast<std::uint8_t>(r - 11)});
                    run -= r;
                }
                if (run >= 3) {
                    items.push_back({17, static_cast<std::uint8_t>(run - 3)});
                    run = 0;
                }
            } else {
                items.push_back({value, 0});
                --run;
                while (run >= 3) {
                    const int r = std::min(run, 6);
                    items.push_back({16, static_cast<std::uint8_t>(r - 3)});
                    run -= r;
                }
            }
            for (; run > 0; --run)
                items.push_back({value, 0});
        }
        for (const Item& item : items)
            ++clCounts[item.Symbol];
        int usedCl = 0;
        for (std::uint32_t c : clCounts)
            usedCl += c > 0;
        if (usedCl < 2)
            ++clCounts[clCounts[0] > 0 ? 1 : 0];
        std::uint8_t clLengths[19];
        buildLengths(clCounts, 19, 7, clLengths);
        std::uint16_t clCodes[19];
        buildCodes(clLengths, 19, clCodes);
        static const int order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};
        int clSent = 19;
        while (clSent > 4 && clLengths[order[clSent - 1]] == 0)
            --clSent;

        // Worst case: every symbol a 15-bit code with 5 extra bits and a distance bit.
        BitWriter bits = m_bits;
        bits.reserve(m_used * 3 + 1024);
        bits.put(last ? 1 : 0, 1);
        bits.put(2, 2); // dynamic Huffman codes
        bits.put(static_cast<std::uint32_t>(literalCodes - 257), 5);
        bits.put(static_cast<std::uint32_t>(distanceCodes - 1), 5);
        bits.put(static_cast<std::uint32_t>(clSent - 4), 4);
        for (int i = 0; i < clSent; ++i)
            bits.put(clLengths[order[i]], 3);
        static const int repeatBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
        for (const Item& item : items) {
            bits.put(clCodes[item.Symbol], clLengths[item.Symbol]);
            if (repeatBits[item.Symbol])
                bits.put(item.Extra, repeatBits[item.Symbol]);
        }
        // Each symbol's bits whole: a literal's code; a run's length code, its extra bits and
        // distance 1 (code 0: one bit, 0, no extra bits). At most 21 bits.
        std::uint32_t symbolBits[256 + 259];
        std::uint8_t symbolLengths[256 + 259];
        for (int literal = 0; literal < 256; ++literal) {
            symbolBits[literal] = litCodes[literal];
            symbolLengths[literal] = litLengths[literal];
        }
        for (unsigned run = 3; run <= 258; ++run) {
            const unsigned code = lengths.Symbol[run];
            symbolBits[256 + run] =
                litCodes[code] | (std::uint32_t(lengths.ExtraValue[run]) << litLengths[code]);
            symbolLengths[256 + run] =
                static_cast<std::uint8_t>(litLengths[code] + lengths.ExtraBits[run] + 1);
        }
        for (std::size_t i = 0; i < m_used; ++i) {
            const std::uint16_t symbol = m_symbols[i];
            bits.put(symbolBits[symbol], symbolLengths[symbol]);
        }
        bits.put(litCodes[kEndOfBlock], litLengths[kEndOfBlock]);
        m_bits = bits;
        m_used = 0;
        m_counts.fill(0);
    }

    BitWriter m_bits;
    // The block's symbols: literals below 256, runs as 256 + length; m_used of them.
    RawVector<std::uint16_t> m_symbols;
    std::size_t m_used = 0;
    std::array<std::uint32_t, kLiteralLengthCodes> m_counts{};
    std::uint8_t m_previous = 0;
    bool m_havePrevious = false;
};

// ---- Filtering -----------------------------------------------------------------------------

// The "sub" filter of one row of bytesPerPixel-byte pixels (size bytes) into out.
void subFilter(const std::uint8_t* row, std::size_t size, int bytesPerPixel, std::uint8_t* out) {
    const std::size_t step = static_cast<std::size_t>(bytesPerPixel);
    std::size_t i = 0;
    for (; i < step && i < size; ++i)
        out[i] = row[i];
#ifdef MOXTREL_PNG_SSE_PATH
    for (; i + 16 <= size; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - step));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(here, left));
    }
#endif
    for (; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - row[i - step]);
}

#ifdef MOXTREL_PNG_SSE_PATH
bool haveByteShuffle() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

// RGBA pixels 1 to width - 1, less their left neighbours, with alpha left out: out gets 3 bytes
// a pixel and may be written up to 4 bytes past the last. Returns the pixel it stopped at.
__attribute__((target("ssse3"))) int subFilterRgbaToRgbShuffled(const std::uint8_t* row, int width,
                                                                std::uint8_t* out) {
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 1;
    for (; x + 4 <= width; x += 4) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x - 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x),
                         _mm_shuffle_epi8(_mm_sub_epi8(here, left), pack));
    }
    return x;
}
#endif

// The "sub" filter of one row of RGBA pixels, alpha left out; out must have 4 bytes to spare.
void subFilterRgbaToRgb(const std::uint8_t* row, int width, std::uint8_t* out) {
    out[0] = row[0];
    out[1] = row[1];
    out[2] = row[2];
    int x = 1;
#ifdef MOXTREL_PNG_SSE_PATH
    if (haveByteShuffle())
        x = subFilterRgbaToRgbShuffled(row, width, out);
#endif
    for (; x < width; ++x)
        for (int c = 0; c < 3; ++c)
            out[3 * x + c] = static_cast<std::uint8_t>(row[4 * x + c] - row[4 * x - 4 + c]);
}

// ---- The file ------------------------------------------------------------------------------

void be32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data,
              std::size_t size) {
    put32(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    put32(out,
          static_cast<std::uint32_t>(libdeflate_crc32(0, out.data() + start, out.size() - start)));
}

bool encodeTexture(int width, int height, int channels, bool fromRgba,
                   const std::function<const std::uint8_t*(int row)>& row,
                   std::vector<std::uint8_t>& out, std::string& error) {
    const std::size_t rowBytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    // The filtered row: the filter's byte, then the row; room to spare for whole-word stores.
    thread_local std::vector<std::uint8_t> filtered;
    filtered.assign(rowBytes + 1 + 16, 0);
    filtered[0] = 1; // "sub"
    // The zlib stream, kept from one image to the next on the thread: its header (deflate with
    // a 32 KiB window, the fastest level), the deflate blocks, the Adler-32 of what they hold.
    thread_local StreamBytes stream;
    stream.resize(std::max<std::size_t>(stream.size(), 1u << 16));
    stream[0] = 0x78;
    stream[1] = 0x01;
    std::uint32_t adler = 1;
    std::size_t streamBytes = 0;
    {
        RunDeflater deflater(stream, 2);
        for (int r = 0; r < height; ++r) {
            const std::uint8_t* bytes = row(r);
            if (!bytes) {
                if (error.empty())
                    error = "the image's rows could not be read";
                out.clear();
                return false;
            }
            if (fromRgba && channels == 3)
                subFilterRgbaToRgb(bytes, width, filtered.data() + 1);
            else
                subFilter(bytes, rowBytes, channels, filtered.data() + 1);
            adler = libdeflate_adler32(adler, filtered.data(), rowBytes + 1);
            deflater.add(filtered.data(), rowBytes + 1);
        }
        streamBytes = deflater.finish();
    }
    stream.resize(std::max(stream.size(), streamBytes + 4));
    be32(stream.data() + streamBytes, adler);
    streamBytes += 4;

    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr std::size_t kChunk = 1u << 20; // IDAT chunks of up to 1 MiB
    out.reserve(8 + 25 + streamBytes + (streamBytes / kChunk + 1) * 12 + 12);
    out.insert(out.end(), signature, signature + 8);
    std::uint8_t ihdr[13];
    be32(ihdr, static_cast<std::uint32_t>(width));
    be32(ihdr + 4, static_cast<std::uint32_t>(height));
    ihdr[8] = 8;                        // bits a channel
    ihdr[9] = channels == 4 ? 6 : 2;    // RGBA or RGB
    ihdr[10] = ihdr[11] = ihdr[12] = 0; // deflate, adaptive filtering, no interlace
    putChunk(out, "IHDR", ihdr, sizeof ihdr);
    for (std::size_t done = 0; done < streamBytes; done += kChunk)
        putChunk(out, "IDAT", stream.data() + done, std::min(kChunk, streamBytes - done));
    putChunk(out, "IEND", nullptr, 0);
    return true;
}

// ---- Pictures through libpng ---------------------------------------------------------------

// What libpng's callbacks hand on: the bytes so far and the reason of a failure.
struct PictureTarget {
    std::vector<std::uint8_t>* Out = nullptr;
    std::string* Error = nullptr;
};

// libpng reports an error by calling this and expects it not to return.
void pictureError(png_structp png, png_const_charp message) {
    auto* target = static_cast<PictureTarget*>(png_get_error_ptr(png));
    if (target && target->Error && target->Error->empty())
        *target->Error = message ? message : "libpng error";
    png_longjmp(png, 1);
}

void pictureWarning(png_structp, png_const_charp) {}

void pictureWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* target = static_cast<PictureTarget*>(png_get_io_ptr(png));
    target->Out->insert(target->Out->end(), data, data + length);
}

void pictureFlush(png_structp) {}

// The rows through libpng at its defaults. stripped, when not null, has room for an RGB row: the
// RGBA rows are narrowed into it. Nothing here has a destructor, so that libpng's longjmp back to
// the setjmp skips none.
bool writePictureRows(int width, int height, int channels,
                      const std::function<const std::uint8_t*(int row)>& row,
                      std::uint8_t* stripped, PictureTarget& target) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &target, pictureError, pictureWarning);
    if (!png) {
        *target.Error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *target.Error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &target, pictureWrite, pictureFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* bytes = row(r);
        if (!bytes) {
            if (target.Error->empty())
                *target.Error = "the image's rows could not be read";
            png_error(png, "no row");
        }
        if (stripped) {
            for (int x = 0; x < width; ++x)
                std::memcpy(stripped + static_cast<std::size_t>(x) * 3, bytes + 4 * x, 3);
            bytes = stripped;
        }
        png_write_row(png, const_cast<png_bytep>(bytes));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool encodePicture(int width, int height, int channels, bool fromRgba,
                   const std::function<const std::uint8_t*(int row)>& row,
                   std::vector<std::uint8_t>& out, std::string& error) {
    PictureTarget target{&out, &error};
    std::vector<std::uint8_t> stripped(
        fromRgba && channels == 3 ? static_cast<std::size_t>(width) * 3 : 0);
    if (writePictureRows(width, height, channels, row, stripped.empty() ? nullptr : stripped.data(),
                         target))
        return true;
    out.clear();
    return false;
}

bool encode(int width, int height, int channels, bool fromRgba,
            const std::function<const std::uint8_t*(int row)>& row, PngCompression compression,
            std::vector<std::uint8_t>& out, std::string& error) {
    out.clear();
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(channels) + 1 >
            std::numeric_limits<std::uint32_t>::max() / 2) {
        error = "not an 8-bit RGB or RGBA image";
        return false;
    }
    if (compression == PngCompression::Picture)
        return encodePicture(width, height, channels, fromRgba, row, out, error);
    return encodeTexture(width, height, channels, fromRgba, row, out, error);
}

} // namespace

bool encodePngRows(int width, int height, int channels,
                   const std::function<const std::uint8_t*(int row)>& row,
                   PngCompression compression, std::vector<std::uint8_t>& out, std::string& error) {
    return encode(width, height, channels, false, row, compression, out, error);
}

bool encodePngFromRgbaRows(int width, int height, int channels,
                           const std::function<const std::uint8_t*(int row)>& row,
                           PngCompression compression, std::vector<std::uint8_t>& out,
                           std::string& error) {
    return encode(width, height, channels, true, row, compression, out, error);
}

bool encodePng(const std::uint8_t* rows, int width, int height, int channels, bool bottomUp,
               PngCompression compression, std::vector<std::uint8_t>& out, std::string& error) {
    if (!rows) {
        out.clear();
        error = "not an 8-bit RGB or RGBA image";
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    return encodePngRows(
        width, height, channels,
        [&](int r) {
            const std::size_t at =
                bottomUp ? static_cast<std::size_t>(height - 1 - r) : static_cast<std::size_t>(r);
            return rows + at * stride;
        },
        compression, out, error);
}
