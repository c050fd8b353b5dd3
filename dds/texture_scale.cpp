/*
 * Resizes 8-bit images by averaging the source area under each target pixel, turning the rows over
 * on request. scaleImage sends sides that shrink by powers of two through BoxReducer's integer
 * sums, and the rest through the float scaler scaleImageByArea. BoxReducer and AreaReducer are fed
 * source rows one at a time, first to last, and write each target row into the caller's buffer
 * once its last source row has come. Halving both sides is done by halveRowPair, which BoxReducer
 * and halveMipmapLevel share.
 */
#include "dds/texture_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/mman.h>

namespace {

// Which source pixels one target pixel covers along one axis, and how much of each.
struct Span {
    // weights[c] belongs to source pixel first + c.
    int first = 0;
    std::vector<float> weights; // sum to 1
};

// Target pixel o covers [o * step, (o + 1) * step) of the source axis, and each weight is the
// overlap with one source pixel over step. From 3 to 2, step is 1.5: pixel 0 takes 2/3 of source 0
// and 1/3 of source 1, pixel 1 takes 1/3 of source 1 and 2/3 of source 2. When enlarging 2 to 4,
// each target has one weight of 1.
std::vector<Span> spansFor(int from, int to) {
    std::vector<Span> spans(static_cast<std::size_t>(to));
    const double step = double(from) / double(to);
    for (int o = 0; o < to; ++o) {
        const double begin = o * step;
        const double end = std::min(double(from), (o + 1) * step);
        Span& span = spans[std::size_t(o)];
        span.first = std::min(from - 1, int(std::floor(begin)));
        for (int i = span.first; i < from && i < end; ++i) {
            const double overlap = std::min(end, double(i + 1)) - std::max(begin, double(i));
            span.weights.push_back(float(std::max(0.0, overlap) / step));
        }
    }
    return spans;
}

// n when ratio is 2^n (n <= 30), otherwise -1.
int powerOfTwoShift(int from, int to) {
    // The sign tests come first so that the remainder never divides by zero. Enlarging fails here
    // as well: 2 % 4 is 2, not 0.
    if (from <= 0 || to <= 0 || from % to != 0) {
        return -1;
    }
    const int ratio = from / to;
    // Clearing the lowest set bit leaves 0 only for a power of two: 8 to 2 has ratio 4 and gives
    // shift 2, while 6 to 2 has ratio 3 and gives -1.
    if ((ratio & (ratio - 1)) != 0) {
        return -1;
    }
    int shift = 0;
    while ((1 << shift) != ratio) {
        ++shift;
    }
    return shift;
}

// The means of the 2 x 2 blocks of two rows, rounded half up: (a + b + c + d + 2) / 4 for
// every channel; newWidth target pixels. out may be the start of above (nothing is read from
// where a pixel was already written).
void halveRowPair(const std::uint8_t* above, const std::uint8_t* below, int newWidth, int channels,
                  std::uint8_t* out) {
    if (channels == 4) {
        // Two pixels of a row in one 64-bit word, their channels 0 and 2 (and 1 and 3) in
        // 16-bit lanes, so four sums are formed at once.
        constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFull;
        for (int x = 0; x < newWidth; ++x) {
            std::uint64_t top = 0;
            std::uint64_t bottom = 0;
            // memcpy reads the two pixels whatever the alignment of the row.
            std::memcpy(&top, above + 8 * std::size_t(x), 8);
            std::memcpy(&bottom, below + 8 * std::size_t(x), 8);
            // Two bytes add up to at most 510, so no lane carries into its neighbour.
            const std::uint64_t even = (top & kLanes) + (bottom & kLanes);
            const std::uint64_t odd = ((top >> 8) & kLanes) + ((bottom >> 8) & kLanes);
            // Adding the upper half to the lower brings the right pixel onto the left one; a lane
            // then holds four bytes' sum, at most 1020.
            const std::uint32_t evenSum = std::uint32_t(even) + std::uint32_t(even >> 32);
            const std::uint32_t oddSum = std::uint32_t(odd) + std::uint32_t(odd >> 32);
            // Adds 2 to both lanes, then divides both by 4. The mask drops the low bits of the
            // upper lane that the shift pushed into the lower one. The largest lane gives (1020 +
            // 2) >> 2 = 255, so a channel never overflows its byte.
            const std::uint32_t pixel = (((evenSum + 0x00020002u) >> 2) & 0x00FF00FFu) |
                                        ((((oddSum + 0x00020002u) >> 2) & 0x00FF00FFu) << 8);
            std::memcpy(out + 4 * std::size_t(x), &pixel, 4);
        }
        return;
    }
    const std::size_t step = std::size_t(channels);
    for (int x = 0; x < newWidth; ++x) {
        const std::uint8_t* a = above + 2 * step * std::size_t(x);
        const std::uint8_t* b = below + 2 * step * std::size_t(x);
        std::uint8_t* target = out + step * std::size_t(x);
        for (std::size_t k = 0; k < step; ++k) {
            target[k] = std::uint8_t((a[k] + a[k + step] + b[k] + b[k + step] + 2) >> 2);
        }
    }
}

} // namespace

// Gives size zeroed bytes. The order matters: reserve obtains the memory, the advice is given on
// it, and only then does resize write to it, so the pages can be huge from their first touch.
std::vector<std::uint8_t> newPixelBuffer(std::size_t size) {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(size); // the pages are not touched yet
#ifdef MADV_HUGEPAGE
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    if (size >= 4 * kHugePage) {
        const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
        // The start is rounded up and the end down to 2 MiB, so the advice covers only whole huge
        // pages inside the buffer. A 10 MiB buffer starting at 3 MiB is advised from 4 to 12 MiB.
        const std::uintptr_t first = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
        const std::uintptr_t last = (start + size) & ~std::uintptr_t(kHugePage - 1);
        if (last > first) {
            // Only advice: where the kernel has no huge pages the buffer is filled as usual.
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        }
    }
#endif
    buffer.resize(size);
    return buffer;
}

// The nearest power of two, a tie going up: 5 gives 4, 6 lies midway between 4 and 8 and gives 8.
int powerOfTwoSide(int side) {
    if (side <= 1) {
        return 1;
    }
    int below = 1; // the largest power of two not above side
    // Compared with side / 2 so that doubling below cannot overflow.
    while (below <= side / 2) {
        below *= 2;
    }
    // Here below is 2^30, and twice that does not fit an int, so larger sides come down to 2^30.
    if (below > (1 << 29)) {
        return below;
    }
    return side - below >= below / 2 ? below * 2 : below;
}

// Works in two passes for each target row: every source row its span covers is scaled across into
// line, then added to sum with the row's weight. Bad arguments give an empty vector.
std::vector<std::uint8_t> scaleImageByArea(const std::uint8_t* pixels, int width, int height,
                                           int bytesPerPixel, int newWidth, int newHeight,
                                           bool flipRows) {
    if (pixels == nullptr || width <= 0 || height <= 0 || bytesPerPixel <= 0 || newWidth <= 0 ||
        newHeight <= 0) {
        return {};
    }
    const std::vector<Span> columns = spansFor(width, newWidth);
    const std::vector<Span> rows = spansFor(height, newHeight);
    const std::size_t channels = std::size_t(bytesPerPixel);
    const std::size_t rowOut = std::size_t(newWidth) * channels;
    std::vector<std::uint8_t> out(rowOut * std::size_t(newHeight));
    std::vector<float> line(rowOut);
    std::vector<float> sum(rowOut);

    for (int y = 0; y < newHeight; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const Span& rowSpan = rows[std::size_t(y)];
        for (std::size_t r = 0; r < rowSpan.weights.size(); ++r) {
            const int row = rowSpan.first + int(r);
            // With flipRows the rows are counted from the bottom, so target row 0 is made from the
            // last source rows.
            const std::uint8_t* source = pixels + std::size_t(flipRows ? height - 1 - row : row) *
                                                      std::size_t(width) * channels;
            std::fill(line.begin(), line.end(), 0.0f);
            for (int x = 0; x < newWidth; ++x) {
                const Span& column = columns[std::size_t(x)];
                float* target = &line[std::size_t(x) * channels];
                for (std::size_t c = 0; c < column.weights.size(); ++c) {
                    const std::uint8_t* pixel =
                        source + std::size_t(column.first + int(c)) * channels;
                    for (std::size_t k = 0; k < channels; ++k) {
                        target[k] += column.weights[c] * float(pixel[k]);
                    }
                }
            }
            for (std::size_t i = 0; i < rowOut; ++i) {
                sum[i] += rowSpan.weights[r] * line[i];
            }
        }
        std::uint8_t* target = &out[std::size_t(y) * rowOut];
        for (std::size_t i = 0; i < rowOut; ++i) {
            // The float weights may add up to slightly more than 1, so the rounded value is
            // clamped before it is narrowed to a byte.
            target[i] = std::uint8_t(std::clamp(std::lround(sum[i]), 0L, 255L));
        }
    }
    return out;
}

std::vector<std::uint8_t> scaleImage(const std::uint8_t* pixels, int width, int height,
                                     int bytesPerPixel, int newWidth, int newHeight,
                                     bool flipRows) {
    // Arguments the integer path cannot take, a null image among them, go to the area scaler,
    // which answers unusable ones with an empty vector.
    if (pixels == nullptr || bytesPerPixel <= 0 || bytesPerPixel > 4 ||
        !BoxReducer::takes(width, height, newWidth, newHeight)) {
        return scaleImageByArea(pixels, width, height, bytesPerPixel, newWidth, newHeight,
                                flipRows);
    }
    const std::size_t rowIn = std::size_t(width) * std::size_t(bytesPerPixel);
    std::vector<std::uint8_t> out =
        newPixelBuffer(std::size_t(newWidth) * std::size_t(newHeight) * std::size_t(bytesPerPixel));
    BoxReducer reducer(width, height, bytesPerPixel, newWidth, newHeight, flipRows, out.data());
    for (int y = 0; y < height; ++y) {
        reducer.addRow(pixels + std::size_t(y) * rowIn);
    }
    return out;
}

// Each block's sum is exact in the area scaler's floats as long as it needs at most 24 bits:
// 8 for a channel and one for every halving.
bool BoxReducer::takes(int width, int height, int newWidth, int newHeight) {
    const int shiftX = powerOfTwoShift(width, newWidth);
    const int shiftY = powerOfTwoShift(height, newHeight);
    // An unchanged side has shift 0 and is accepted. 1024 x 1024 to 4 x 4 gives 8 + 8 = 16 and
    // passes; to 4 x 2 gives 17 and does not.
    return shiftX >= 0 && shiftY >= 0 && shiftX + shiftY <= 16;
}

// The sizes must have passed takes, since addRow uses both shifts as shift counts. out must have
// room for the whole target image and stay valid until the last row is in.
BoxReducer::BoxReducer(int width, int height, int bytesPerPixel, int newWidth, int newHeight,
                       bool flipRows, std::uint8_t* out)
    : m_height(height), m_channels(bytesPerPixel), m_newWidth(newWidth), m_newHeight(newHeight),
      m_shiftX(powerOfTwoShift(width, newWidth)), m_shiftY(powerOfTwoShift(height, newHeight)),
      m_flip(flipRows), m_out(out) {
    // Halving both sides needs no running sums: halveRowPair works straight from the two source
    // rows.
    if (m_shiftX != 1 || m_shiftY != 1) {
        m_sums.assign(std::size_t(newWidth) * std::size_t(bytesPerPixel), 0);
    }
}

void BoxReducer::addRow(const std::uint8_t* row) {
    if (m_rowsIn >= m_height) {
        return;
    }
    const int index = m_rowsIn++;
    // With m_shiftY 2, source rows 0 to 3 go to target row 0 and rows 4 to 7 to row 1.
    const int targetRow = index >> m_shiftY;
    std::uint8_t* target = m_out + std::size_t(m_flip ? m_newHeight - 1 - targetRow : targetRow) *
                                       std::size_t(m_newWidth) * std::size_t(m_channels);
    if (m_shiftX == 1 && m_shiftY == 1) {
        if ((index & 1) == 0) {
            // Only the pointer is kept, so the caller must leave an even row in place and
            // unchanged until the row after it has been added.
            m_pending = row;
        } else {
            halveRowPair(m_pending, row, m_newWidth, m_channels, target);
        }
        return;
    }
    const std::size_t channels = std::size_t(m_channels);
    const int across = 1 << m_shiftX;
    if (across == 1) {
        for (std::size_t i = 0; i < m_sums.size(); ++i) {
            m_sums[i] += row[i];
        }
    } else {
        for (int x = 0; x < m_newWidth; ++x) {
            const std::uint8_t* block = row + std::size_t(x) * std::size_t(across) * channels;
            std::uint32_t* sums = &m_sums[std::size_t(x) * channels];
            for (int c = 0; c < across; ++c, block += channels) {
                for (std::size_t k = 0; k < channels; ++k) {
                    sums[k] += block[k];
                }
            }
        }
    }
    // The sums are kept until the block's last row: with m_shiftY 2, index 3 gives 4 & 3 = 0 and
    // goes on to write.
    if (((index + 1) & ((1 << m_shiftY) - 1)) != 0) {
        return;
    }
    const int shift = m_shiftX + m_shiftY;
    // Half the divisor makes the shift round half up. With equal sizes the shift is 0 and there is
    // no half to add, as shifting by -1 is undefined.
    const std::uint32_t half = shift > 0 ? 1u << (shift - 1) : 0u;
    for (std::size_t i = 0; i < m_sums.size(); ++i) {
        target[i] = std::uint8_t((m_sums[i] + half) >> shift);
        m_sums[i] = 0;
    }
}

bool AreaReducer::takes(int width, int height, int newWidth, int newHeight) {
    // The shares of one target column add up to width, so with sides up to 32768 a value in
    // m_rowSums reaches at most 255 * 32768 = 8355840, well inside 32 bits.
    constexpr int kLargest = 1 << 15;
    return newWidth > 0 && newHeight > 0 && newWidth <= width && newHeight <= height &&
           width <= kLargest && height <= kLargest;
}

AreaReducer::AreaReducer(int width, int height, int bytesPerPixel, int newWidth, int newHeight,
                         bool flipRows, std::uint8_t* out)
    : m_width(width), m_height(height), m_channels(bytesPerPixel), m_newWidth(newWidth),
      m_newHeight(newHeight), m_flip(flipRows), m_out(out) {
    // On a line of width * newWidth units, source column i covers [i * newWidth, (i + 1) *
    // newWidth) and target column o covers [o * width, (o + 1) * width): every overlap is a whole
    // number, and a source column, never longer than a target one, meets at most two.
    m_column.resize(std::size_t(width));
    m_columnShare.resize(std::size_t(width));
    // From 3 to 2 columns, each source column is 2 units long and each target 3. Column 0 gives
    // both units to target 0, column 1 gives one unit to each target, and column 2 gives both to
    // target 1.
    for (int i = 0; i < width; ++i) {
        const std::uint64_t begin = std::uint64_t(i) * std::uint64_t(newWidth);
        const std::uint64_t target = begin / std::uint64_t(width);
        const std::uint64_t boundary = (target + 1) * std::uint64_t(width);
        m_column[std::size_t(i)] = std::uint32_t(target);
        m_columnShare[std::size_t(i)] =
            std::uint32_t(std::min<std::uint64_t>(std::uint64_t(newWidth), boundary - begin));
    }
    const std::size_t values = std::size_t(newWidth) * std::size_t(bytesPerPixel);
    // One pixel longer than a target row, because addRow adds to the pixel after the target
    // without testing for the last column.
    m_rowSums.assign(values + std::size_t(bytesPerPixel), 0);
    m_current.assign(values, 0);
    m_next.assign(values, 0);
}

// Splits the row across into m_rowSums, then down between m_current, the target row being filled,
// and m_next, the one after it. The source row is not needed once the call returns.
void AreaReducer::addRow(const std::uint8_t* row) {
    if (m_rowsIn >= m_height) {
        return;
    }
    const int index = m_rowsIn++;
    const std::size_t channels = std::size_t(m_channels);
    const std::uint32_t fullColumn = std::uint32_t(m_newWidth);
    std::fill(m_rowSums.begin(), m_rowSums.end(), 0u);
    for (int i = 0; i < m_width; ++i) {
        const std::uint8_t* pixel = row + std::size_t(i) * channels;
        std::uint32_t* first = &m_rowSums[std::size_t(m_column[std::size_t(i)]) * channels];
        const std::uint32_t share = m_columnShare[std::size_t(i)];
        const std::uint32_t rest = fullColumn - share;
        for (std::size_t k = 0; k < channels; ++k) {
            first[k] += share * pixel[k];
            first[channels + k] += rest * pixel[k]; // the spare pixel at the end takes the last 0s
        }
    }
    // The same split down the rows.
    const std::uint64_t begin = std::uint64_t(index) * std::uint64_t(m_newHeight);
    const std::uint64_t end = begin + std::uint64_t(m_newHeight);
    // Where the current target row ends, in units of m_height * m_newHeight. From 3 rows to 2 it
    // is 3 at first: source row 1 covers 2 to 4, so one unit goes to m_current and one to m_next.
    const std::uint64_t boundary = std::uint64_t(m_targetRow + 1) * std::uint64_t(m_height);
    const std::uint64_t share = std::min(end, boundary) - begin;
    const std::uint64_t rest = std::uint64_t(m_newHeight) - share;
    const std::size_t values = m_current.size();
    for (std::size_t v = 0; v < values; ++v) {
        m_current[v] += share * m_rowSums[v];
    }
    if (rest > 0) {
        for (std::size_t v = 0; v < values; ++v) {
            m_next[v] += rest * m_rowSums[v];
        }
    }
    if (end < boundary && m_rowsIn < m_height) {
        return;
    }
    // The target row is whole: each sum over width * height, rounded half up.
    const std::uint64_t divisor = std::uint64_t(m_width) * std::uint64_t(m_height);
    const std::uint64_t half = divisor / 2;
    const double inverse = 1.0 / double(divisor);
    const int outRow = m_flip ? m_newHeight - 1 - m_targetRow : m_targetRow;
    std::uint8_t* target = m_out + std::size_t(outRow) * values;
    for (std::size_t v = 0; v < values; ++v) {
        const std::uint64_t sum = m_current[v] + half;
        // Multiplying by the inverse replaces a division for each value. The estimate may be one
        // off through rounding, and the two tests below bring it to the exact integer quotient.
        // For 3 x 3 to 2 x 2 the divisor is 9 and half is 4: a sum of 14 gives 18 / 9 = 2.
        std::uint64_t q = std::uint64_t(double(sum) * inverse);
        if (q * divisor > sum) {
            --q;
        } else if ((q + 1) * divisor <= sum) {
            ++q;
        }
        target[v] = std::uint8_t(std::min<std::uint64_t>(q, 255));
    }
    // What was already gathered for the following target row becomes the current one, and the sums
    // just written out are cleared to serve as the next.
    m_current.swap(m_next);
    std::fill(m_next.begin(), m_next.end(), 0u);
    ++m_targetRow;
}

// An odd last row or column is left out when both sides are above 1: 5 x 5 gives 2 x 2. A 1 x 1
// level has no pairs, so nothing is written.
void halveMipmapLevel(const std::uint8_t* pixels, int width, int height, int bytesPerPixel,
                      std::uint8_t* out) {
    if (pixels == nullptr || out == nullptr || width < 1 || height < 1 || bytesPerPixel < 1) {
        return;
    }
    const std::size_t channels = std::size_t(bytesPerPixel);
    if (width > 1 && height > 1) {
        const int newWidth = width / 2;
        const std::size_t rowIn = std::size_t(width) * channels;
        const std::size_t rowOut = std::size_t(newWidth) * channels;
        for (int y = 0; y < height / 2; ++y) {
            const std::uint8_t* above = pixels + 2 * std::size_t(y) * rowIn;
            halveRowPair(above, above + rowIn, newWidth, bytesPerPixel,
                         out + std::size_t(y) * rowOut);
        }
        return;
    }
    // A single row or column: its pixels follow each other either way.
    const std::size_t pairs = std::size_t(std::max(width, height) / 2);
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::uint8_t* pair = pixels + 2 * i * channels;
        for (std::size_t k = 0; k < channels; ++k) {
            // The mean of two is rounded down here, unlike in halveRowPair: 1 and 2 give 1.
            out[i * channels + k] = std::uint8_t((pair[k] + pair[k + channels]) >> 1);
        }
    }
}
