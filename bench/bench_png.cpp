// PNG encoding of textures with detail, four ways: the export's own run-length deflate
// (io/png_writer, PngCompression::Texture), libdeflate's zlib compressor behind a small chunk
// writer, libspng, and libpng with the settings of the picture writer and two faster ones. Each run encodes one image in memory; the
// counter png_bytes is the encoded size, bytes_per_second the rate over the image's raw pixels.
//
// The images (flat colours would flatter the run-length encoder): a generated 2048 x 2048 RGBA
// texture of layered value noise with a fine grain and a varying alpha (0), the same brought to
// DXT1's block palettes as a game texture decodes, opaque RGB (3), and the sample textures
// (samples/textures, 64 x 64, decoded as the export decodes them: 1 and 2).

#include "dds/texture_decoder.h"
#include "io/png_writer.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Measures how fast and how small several PNG encoders pack the same pixels. Every benchmark goes
// through runEncode, which picks an image by the first benchmark argument, then times only the
// calls to the encoder passed in. Images are built on first use and kept for the life of the
// process, so later runs share them and encoders get them as const. The encoders all fill a
// caller's byte vector and return false on failure, which ends that run as skipped.
struct BenchImage {
    // Rows are packed with no padding, so a row is Width * Channels bytes; the encoders compute
    // their offsets from that. Empty means the image could not be made, and runEncode then skips.
    std::vector<std::uint8_t> Pixels; // top row first
    int Width = 0;
    int Height = 0;
    // The encoders write RGBA for 4 and RGB for any other value, so 3 is the only other count that
    // fits.
    int Channels = 4;
};

// Deterministic pseudo-random bytes.
std::uint32_t nextRandom(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    // The low bits of a generator that wraps at a power of two repeat after a few steps, so the
    // lowest eight are dropped and 24 bits are returned.
    return state >> 8;
}

// Value noise: random values on a lattice of cell pixels, smoothly blended between.
std::vector<float> valueNoise(int side, int cell, std::uint32_t seed) {
    // Blending reads the point after the cell as well. With side 2048 and cell 128 the last pixel
    // lies in cell 15 and reads point 16, inside the 18 points per side.
    const int lattice = side / cell + 2;
    std::vector<float> points(static_cast<std::size_t>(lattice * lattice));
    for (float& p : points)
        p = static_cast<float>(nextRandom(seed) & 0xFFFF) / 65535.0f;
    std::vector<float> out(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int cx = x / cell, cy = y / cell;
            float fx = static_cast<float>(x % cell) / cell,
                  fy = static_cast<float>(y % cell) / cell;
            // Smooths the fraction so that its slope is zero at both ends and no crease shows
            // along the lattice lines: 0.25 becomes 0.0625 * 2.5 = 0.156, while 0.5 stays 0.5.
            fx = fx * fx * (3 - 2 * fx);
            fy = fy * fy * (3 - 2 * fy);
            const auto at = [&](int i, int j) { return points[j * lattice + i]; };
            const float top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * fx;
            const float bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * fx;
            out[static_cast<std::size_t>(y) * side + x] = top + (bottom - top) * fy;
        }
    return out;
}

const BenchImage& noiseTexture() {
    // Built once, on the first call, from fixed seeds, so each run encodes identical pixels and
    // encoded sizes can be compared.
    static const BenchImage image = [] {
        BenchImage made;
        const int side = 2048;
        made.Width = made.Height = side;
        // Three sizes of feature, 128, 32 and 8 pixels, each from its own seed so that the layers
        // do not start from the same random sequence.
        const std::vector<float> coarse = valueNoise(side, 128, 1);
        const std::vector<float> middle = valueNoise(side, 32, 2);
        const std::vector<float> fine = valueNoise(side, 8, 3);
        made.Pixels.resize(static_cast<std::size_t>(side) * side * 4);
        std::uint32_t grain = 7;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * side + x;
                // The weights add up to 1, which keeps v in 0..1; the alpha threshold and the
                // colour ranges below rely on that.
                const float v = 0.55f * coarse[i] + 0.3f * middle[i] + 0.15f * fine[i];
                const float ramp = static_cast<float>(y) / side;
                const auto channel = [&](float base, float spread) {
                    // A grain of -4..4 is drawn anew for each colour channel, so neighbouring
                    // bytes seldom repeat in long runs. Each call advances the shared state, so
                    // changing the order of the calls changes the image.
                    const int noise = static_cast<int>(nextRandom(grain) % 9) - 4;
                    const int value = static_cast<int>(base + spread * v) + noise;
                    // The clamp is needed: near the bottom row red can reach about 60 + 80 + 140 =
                    // 280, which would wrap to a dark value when cast to a byte.
                    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
                };
                std::uint8_t* p = made.Pixels.data() + i * 4;
                p[0] = channel(60 + 80 * ramp, 140);
                p[1] = channel(50, 120);
                p[2] = channel(30 + 40 * (1 - ramp), 90);
                // Opaque where v is above 0.35, otherwise falling with v: 0.2 gives 140. Alpha
                // gets no grain, so it has large flat areas beside the noisy colours.
                p[3] = static_cast<std::uint8_t>(v > 0.35f ? 255 : static_cast<int>(v * 700));
            }
        return made;
    }();
    return image;
}

// The noise texture as a DXT1 texture of the game decodes: each 4 x 4 block's colours brought
// to the four of its palette (its two 5:6:5 end colours and the two between), opaque, as RGB
// (the export leaves an opaque texture's alpha out).
const BenchImage& dxt1Texture() {
    static const BenchImage image = [] {
        const BenchImage& source = noiseTexture();
        BenchImage made;
        made.Width = source.Width;
        made.Height = source.Height;
        made.Channels = 3;
        made.Pixels.resize(static_cast<std::size_t>(made.Width) * made.Height * 3);
        const auto pixel = [&](int x, int y) {
            return source.Pixels.data() + (static_cast<std::size_t>(y) * source.Width + x) * 4;
        };
        // Brightness as a weighted integer sum, 0..2040. It is only compared with other such sums,
        // so it is not divided back to 0..255.
        const auto luma = [](const std::uint8_t* p) { return 2 * p[0] + 5 * p[1] + p[2]; };
        const auto to565 = [](const std::uint8_t* p, int* out) {
            const int r = p[0] >> 3, g = p[1] >> 2, b = p[2] >> 3;
            // Copies the top bits into the freed low bits so that the full range survives the
            // rounding: 200 becomes 25 and then 200 | 6 = 206, and 255 comes back as 255, not 248.
            out[0] = (r << 3) | (r >> 2);
            out[1] = (g << 2) | (g >> 4);
            out[2] = (b << 3) | (b >> 2);
        };
        // Steps by whole blocks and reads all 16 pixels without a bounds check, so both sides must
        // be multiples of 4, as 2048 is.
        for (int by = 0; by < made.Height; by += 4)
            for (int bx = 0; bx < made.Width; bx += 4) {
                const std::uint8_t* low = pixel(bx, by);
                // Both ends start at the block's first pixel. In a block of one colour neither
                // moves, and all four palette entries come out equal.
                const std::uint8_t* high = low;
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x) {
                        const std::uint8_t* p = pixel(bx + x, by + y);
                        if (luma(p) < luma(low))
                            low = p;
                        if (luma(p) > luma(high))
                            high = p;
                    }
                int palette[4][3];
                to565(high, palette[0]);
                to565(low, palette[1]);
                for (int c = 0; c < 3; ++c) {
                    // The two colours a third of the way from either end, in integer division:
                    // ends of 255 and 0 give 170 and 85.
                    palette[2][c] = (2 * palette[0][c] + palette[1][c]) / 3;
                    palette[3][c] = (palette[0][c] + 2 * palette[1][c]) / 3;
                }
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x) {
                        const std::uint8_t* p = pixel(bx + x, by + y);
                        // The starting distance is above the largest possible one, 3 * 255 * 255 =
                        // 195,075, so some entry is always taken. On a tie the lower index stays.
                        int best = 0, bestDistance = 1 << 30;
                        for (int i = 0; i < 4; ++i) {
                            int distance = 0;
                            for (int c = 0; c < 3; ++c)
                                distance += (p[c] - palette[i][c]) * (p[c] - palette[i][c]);
                            if (distance < bestDistance) {
                                bestDistance = distance;
                                best = i;
                            }
                        }
                        std::uint8_t* out =
                            made.Pixels.data() +
                            (static_cast<std::size_t>(by + y) * made.Width + bx + x) * 3;
                        for (int c = 0; c < 3; ++c)
                            out[c] = static_cast<std::uint8_t>(palette[best][c]);
                    }
            }
        return made;
    }();
    return image;
}

// A sample texture, decoded as the export decodes it and turned top row first.
const BenchImage& sampleTexture(const std::string& name) {
    // Keeps each decoded image by name. Adding a new name may move the entries, so a returned
    // reference holds only until the next new name is decoded; runEncode uses one image per run.
    static std::vector<std::pair<std::string, BenchImage>> decoded;
    for (const auto& [have, image] : decoded)
        if (have == name)
            return image;
    BenchImage made;
    const TextureDecodeResult result =
        decodeTextureFile(std::string(MOXTREL_SOURCE_DIR) + "/samples/textures/sample/" + name);
    const DecodedTexture& texture = result.Image;
    made.Width = texture.Width;
    made.Height = texture.Height;
    made.Channels = texture.BytesPerPixel;
    const std::size_t row = static_cast<std::size_t>(made.Width) * made.Channels;
    // The decoder's rows are taken from last to first to turn the picture over. With no pixels the
    // loop does not run, and the empty image is kept like the others, so a failed decode is not
    // tried again.
    for (int y = made.Height - 1; y >= 0 && !texture.Pixels.empty(); --y)
        made.Pixels.insert(made.Pixels.end(), texture.Pixels.begin() + y * row,
                           texture.Pixels.begin() + (y + 1) * row);
    decoded.emplace_back(name, std::move(made));
    return decoded.back().second;
}

// The numbers are the first argument of the registered benchmarks, 0 to 3; imageName must keep the
// same mapping or results get the wrong label.
const BenchImage& imageFor(int which) {
    switch (which) {
    case 0:
        return noiseTexture();
    case 3:
        return dxt1Texture();
    case 1:
        return sampleTexture("crate.dds");
    default:
        return sampleTexture("ground.dds");
    }
}

const char* imageName(int which) {
    switch (which) {
    case 0:
        return "noise_2048_rgba";
    case 3:
        return "dxt1_2048_rgb";
    case 1:
        return "crate_64";
    default:
        return "ground_64";
    }
}

// ---- (b) libdeflate behind a chunk writer --------------------------------------------------

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // Highest byte first, the order PNG uses for its integers: 13 is written as 0, 0, 0, 13.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// type must point to at least four characters; data may be null when size is 0, as for IEND.
void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data,
              std::size_t size) {
    put32(out, static_cast<std::uint32_t>(size));
    // Taken after the length is written, because a chunk's checksum covers its type and data but
    // not its length.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size)
        out.insert(out.end(), data, data + size);
    put32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

// filter: 1 "sub" on every row, 4 "paeth" on every row.
bool encodeLibdeflate(const BenchImage& image, int level, int filter,
                      std::vector<std::uint8_t>& out) {
    const std::size_t row = static_cast<std::size_t>(image.Width) * image.Channels;
    const std::size_t bpp = static_cast<std::size_t>(image.Channels);
    // One extra byte per row holds the number of the filter used on it, which a decoder needs to
    // undo the filtering.
    std::vector<std::uint8_t> filtered((row + 1) * image.Height);
    for (int y = 0; y < image.Height; ++y) {
        const std::uint8_t* here = image.Pixels.data() + y * row;
        const std::uint8_t* above = y ? here - row : nullptr;
        std::uint8_t* dst = filtered.data() + y * (row + 1);
        dst[0] = static_cast<std::uint8_t>(filter);
        if (filter == 1) { // two plain loops, which the compiler vectorises
            for (std::size_t i = 0; i < bpp; ++i)
                dst[i + 1] = here[i];
            // Subtracts the unfiltered byte one pixel to the left, so the same channel is
            // compared.
            for (std::size_t i = bpp; i < row; ++i)
                dst[i + 1] = static_cast<std::uint8_t>(here[i] - here[i - bpp]);
            continue;
        }
        for (std::size_t i = 0; i < row; ++i) {
            const int a = i >= bpp ? here[i - bpp] : 0;
            int predicted = a;
            if (filter == 4) {
                // Neighbours outside the image count as 0. On the first row the prediction
                // therefore comes down to the left byte, the same as "sub".
                const int b = above ? above[i] : 0;
                const int c = above && i >= bpp ? above[i - bpp] : 0;
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                // Takes the neighbour closest to a + b - c, with ties going to a, then b, as PNG
                // requires. With a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2
                // and 6, and b is chosen.
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            // The difference wraps to a byte, and the decoder's addition wraps back: 5 minus a
            // prediction of 250 is stored as 11, and 250 + 11 gives 5 again.
            dst[i + 1] = static_cast<std::uint8_t>(here[i] - predicted);
        }
    }
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    if (!compressor)
        return false;
    // Sized for the worst case, so compression does not run out of room; only the first size bytes
    // are used afterwards.
    std::vector<std::uint8_t> stream(libdeflate_zlib_compress_bound(compressor, filtered.size()));
    const std::size_t size = libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(),
                                                      stream.data(), stream.size());
    libdeflate_free_compressor(compressor);
    if (size == 0)
        return false;
    // Emptied without giving up its memory, so later runs need not grow it again.
    out.clear();
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), signature, signature + 8);
    std::uint8_t ihdr[13] = {};
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = static_cast<std::uint8_t>(image.Width >> (24 - 8 * i));
        ihdr[4 + i] = static_cast<std::uint8_t>(image.Height >> (24 - 8 * i));
    }
    // Eight bits per channel, then colour type 6 for RGBA or 2 for RGB. The last three bytes stay
    // zero: standard compression, standard filtering and no interlacing.
    ihdr[8] = 8;
    ihdr[9] = image.Channels == 4 ? 6 : 2;
    putChunk(out, "IHDR", ihdr, sizeof ihdr);
    putChunk(out, "IDAT", stream.data(), size);
    putChunk(out, "IEND", nullptr, 0);
    return true;
}

// ---- (c) libspng ---------------------------------------------------------------------------

// level -1: libspng's default (zlib's default level, adaptive filters).
bool encodeSpng(const BenchImage& image, int level, std::vector<std::uint8_t>& out) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx)
        return false;
    // Has libspng collect the file in a buffer of its own, which spng_get_png_buffer hands over
    // below.
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    if (level >= 0)
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.Width);
    ihdr.height = static_cast<std::uint32_t>(image.Height);
    ihdr.bit_depth = 8;
    ihdr.color_type =
        image.Channels == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    // SPNG_FMT_PNG means the pixels are already laid out as the header says, so the colour type
    // above must agree with Channels. Finalizing also writes the closing chunk.
    int error = spng_encode_image(ctx, image.Pixels.data(), image.Pixels.size(), SPNG_FMT_PNG,
                                  SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    // Fetching the buffer passes its ownership to this function, so it outlives the context and
    // must be released with free.
    void* buffer = error ? nullptr : spng_get_png_buffer(ctx, &size, &error);
    spng_ctx_free(ctx);
    if (!buffer)
        return false;
    out.assign(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
    std::free(buffer);
    return true;
}

// ---- (d) libpng as the picture writer sets it up -------------------------------------------

void libpngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    // Called many times per image, each call appending a piece, so the vector must be empty before
    // encoding starts.
    out->insert(out->end(), data, data + length);
}

// Nothing to flush in memory, but a function is given because libpng would otherwise use its
// default, which treats the io pointer as a FILE.
void libpngFlush(png_structp) {}

// tuning 0: the picture writer's settings (libpng's defaults: zlib level 6, filters chosen row
// by row); 1: zlib level 1, "sub" on every row; 2: zlib's run-length strategy, "sub" on every
// row (what the export's own encoder does by hand).
bool encodeLibpng(const BenchImage& image, int tuning, std::vector<std::uint8_t>& out) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failures: png may be null here, and png_destroy_write_struct accepts that.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // With no error handler given, libpng reports errors by jumping back here, so this must
    // precede the calls that can fail. png and info are not reassigned afterwards and so are still
    // valid for the clean-up. out may then hold part of a file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, libpngWrite, libpngFlush);
    if (tuning != 0) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        if (tuning == 1)
            png_set_compression_level(png, 1);
        else
            png_set_compression_strategy(png, Z_RLE);
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width),
                 static_cast<png_uint_32>(image.Height), 8,
                 image.Channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t row = static_cast<std::size_t>(image.Width) * image.Channels;
    for (int y = 0; y < image.Height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.Pixels.data() + y * row));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- The benchmarks ------------------------------------------------------------------------

template <typename Encode> void runEncode(benchmark::State& state, Encode encode) {
    // Fetched before the loop so that generating or decoding the image is not timed.
    const BenchImage& image = imageFor(static_cast<int>(state.range(0)));
    if (image.Pixels.empty()) {
        state.SkipWithError("the image could not be made");
        return;
    }
    state.SetLabel(imageName(static_cast<int>(state.range(0))));
    // Shared by all iterations; encoders that append to it pay for its growth mainly in the first
    // one.
    std::vector<std::uint8_t> png;
    for (auto _ : state) {
        if (!encode(image, png)) {
            state.SkipWithError("the encoder failed");
            return;
        }
        benchmark::DoNotOptimize(png.data());
    }
    // Counts raw pixel bytes, not encoded ones, so an encoder gains no speed on paper by writing a
    // larger file.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.Pixels.size()));
    state.counters["png_bytes"] = static_cast<double>(png.size());
    // Encoded size over raw size, so smaller is better and a value above 1 means the file outgrew
    // the pixels.
    state.counters["ratio"] = static_cast<double>(png.size()) / image.Pixels.size();
}

void BM_PngOwnRunDeflate(benchmark::State& state) {
    runEncode(state, [](const BenchImage& image, std::vector<std::uint8_t>& out) {
        std::string error;
        return encodePng(image.Pixels.data(), image.Width, image.Height, image.Channels, false,
                         PngCompression::Texture, out, error);
    });
}

void BM_PngLibdeflate(benchmark::State& state) {
    const int level = static_cast<int>(state.range(1));
    const int filter = static_cast<int>(state.range(2));
    // The settings are captured by reference, which holds because runEncode finishes before this
    // function returns.
    runEncode(state, [&](const BenchImage& image, std::vector<std::uint8_t>& out) {
        return encodeLibdeflate(image, level, filter, out);
    });
}

void BM_PngSpng(benchmark::State& state) {
    const int level = static_cast<int>(state.range(1));
    runEncode(state, [&](const BenchImage& image, std::vector<std::uint8_t>& out) {
        return encodeSpng(image, level, out);
    });
}

void BM_PngLibpng(benchmark::State& state) {
    const int tuning = static_cast<int>(state.range(1));
    runEncode(state, [&](const BenchImage& image, std::vector<std::uint8_t>& out) {
        return encodeLibpng(image, tuning, out);
    });
}

} // namespace

BENCHMARK(BM_PngOwnRunDeflate)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
// Levels 1 (fastest), 6 (zlib's default) and 9; "sub" or "paeth" on every row.
BENCHMARK(BM_PngLibdeflate)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 6, 9}, {1, 4}})
    ->Unit(benchmark::kMillisecond);
// Each image at libspng's default (-1) and at level 1, eight runs in all; the image number must
// come first, since runEncode reads it from there.
BENCHMARK(BM_PngSpng)->ArgsProduct({{0, 1, 2, 3}, {-1, 1}})->Unit(benchmark::kMillisecond);
// Each image with each of the three tunings of encodeLibpng, twelve runs.
BENCHMARK(BM_PngLibpng)->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
