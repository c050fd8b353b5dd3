/*
 * Resizes a packed 8-bit image by area averaging and picks the power-of-two side to resize to.
 * scaleImage first has spansFor work out, for columns and rows separately, which source pixels a
 * target pixel covers and with what weight. It then builds one target row at a time: each covering
 * source row is resampled across into line, weighted into sum, and sum is rounded to bytes.
 */
#include "model/texture_scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Which source pixels one target pixel covers along one axis, and how much of each.
struct Span {
    int first = 0;
    std::vector<float> weights; // sum to 1
};

std::vector<Span> spansFor(int from, int to) {
    std::vector<Span> spans(static_cast<std::size_t>(to));
    // From 3 to 4, step is 0.75: target 1 covers 0.75 to 1.5, so first is 0 and the weights are
    // 1/3 and 2/3.
    const double step = double(from) / double(to);
    for (int o = 0; o < to; ++o) {
        const double begin = o * step;
        const double end = std::min(double(from), (o + 1) * step);
        Span& span = spans[std::size_t(o)];
        // The clamp keeps first a valid index should rounding bring begin up to from.
        span.first = std::min(from - 1, int(std::floor(begin)));
        for (int i = span.first; i < from && i < end; ++i) {
            const double overlap = std::min(end, double(i + 1)) - std::max(begin, double(i));
            span.weights.push_back(float(std::max(0.0, overlap) / step));
        }
    }
    return spans;
}

} // namespace

int powerOfTwoSide(int side) {
    // A side of 1 has to leave here: below / 2 would be 0 and the last test would give 2.
    if (side <= 1) {
        return 1;
    }
    int below = 1; // the largest power of two not above side
    while (below <= side / 2) {
        below *= 2;
    }
    // Doubling 2^30 would overflow int, so sides from there up round down.
    if (below > (1 << 29)) {
        return below;
    }
    return side - below >= below / 2 ? below * 2 : below;
}

std::vector<std::uint8_t> scaleImage(const std::uint8_t* pixels, int width, int height,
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
            // When flipped, the spans count rows from the bottom, so the weights need no change.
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
            // Rounding waits until both axes are summed; the clamp absorbs float weights adding to
            // slightly over 1.
            target[i] = std::uint8_t(std::clamp(std::lround(sum[i]), 0L, 255L));
        }
    }
    return out;
}
