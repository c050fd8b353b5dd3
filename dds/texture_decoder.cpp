#include "dds/texture_decoder.h"

#include "common/basics.h"
#include "dds/dds_blocks.h"
#include "dds/dds_check.h"
#include "dds/texture_file.h"
#include "dds/texture_scale.h"

#include <IL/il.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace {

void clearImageErrors() {
    // DevIL keeps a stack of errors; a stale one would be taken for this load's result.
    for (int guard = 0; guard < 64 && ilGetError() != IL_NO_ERROR; ++guard) {
    }
}

void fail(TextureDecodeResult& result, ReadStatus::Code status, std::string reason) {
    result.Status = status;
    result.Reason = std::move(reason);
    result.Image = DecodedTexture();
}

std::string libraryFailure(DdsFormat format, ILenum error) {
    std::string text =
        std::string("the image library could not decode this ") + ddsFormatName(format) + " file";
    if (error == IL_OUT_OF_MEMORY) {
        return text + " (out of memory)";
    }
    if (error != IL_NO_ERROR) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", unsigned(error));
        text += std::string(" (error ") + code + ")";
    }
    return text;
}

// One image of the library's own, given back as soon as the pixels are out of it.
class LibraryImage {
public:
    LibraryImage() {
        ilGenImages(1, &m_name);
        ilBindImage(m_name);
    }
    ~LibraryImage() { release(); }
    LibraryImage(const LibraryImage&) = delete;
    LibraryImage& operator=(const LibraryImage&) = delete;

    void release() {
        if (m_name != 0) {
            ilBindImage(0);
            ilDeleteImages(1, &m_name);
            m_name = 0;
        }
    }

private:
    ILuint m_name = 0;
};

// Bits a channel has in the 16-bit layouts (red, green, blue, alpha); none for the others.
bool channelBits(DdsFormat format, std::array<int, 4>& bits) {
    switch (format) {
    case DdsFormat::R5G6B5:
        bits = {5, 6, 5, 8};
        return true;
    case DdsFormat::X1R5G5B5:
        bits = {5, 5, 5, 8};
        return true;
    case DdsFormat::A1R5G5B5:
        bits = {5, 5, 5, 1};
        return true;
    case DdsFormat::X4R4G4B4:
        bits = {4, 4, 4, 8};
        return true;
    case DdsFormat::A4R4G4B4:
        bits = {4, 4, 4, 4};
        return true;
    default:
        return false;
    }
}

// The library widens an n-bit channel by shifting it up (31 -> 248); the low bits are filled in
// by repeating the high ones, as it does for DXT colours, so the full range comes out (31 -> 255).
void widenChannels(std::uint8_t* pixels, std::size_t count, int channels,
                   const std::array<int, 4>& bits) {
    std::uint8_t table[4][256];
    for (int c = 0; c < channels; ++c) {
        const int n = bits[std::size_t(c)];
        for (int v = 0; v < 256; ++v) {
            const int top = (v >> (8 - n)) << (8 - n);
            int out = 0;
            for (int filled = 0; filled < 8; filled += n) {
                out |= top >> filled;
            }
            table[c][v] = std::uint8_t(out);
        }
    }
    for (std::size_t i = 0; i < count; ++i, pixels += channels) {
        for (int c = 0; c < channels; ++c) {
            pixels[c] = table[c][pixels[c]];
        }
    }
}

// DXT2 and DXT4 hold colour multiplied by alpha; the viewer draws with plain alpha.
void dividePremultipliedAlpha(std::uint8_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, pixels += 4) {
        const unsigned alpha = pixels[3];
        if (alpha == 0) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            const unsigned value = (pixels[c] * 255u + alpha / 2) / alpha;
            pixels[c] = std::uint8_t(std::min(255u, value));
        }
    }
}

void swapRedAndBlue(std::uint8_t* pixels, std::size_t count, int channels) {
    for (std::size_t i = 0; i < count; ++i, pixels += channels) {
        std::swap(pixels[0], pixels[2]);
    }
}

// The rows in reverse order; one channel (luminance) becomes three.
std::vector<std::uint8_t> copyFlipped(const std::uint8_t* pixels, int width, int height,
                                      int channels, int outChannels) {
    const std::size_t rowIn = std::size_t(width) * std::size_t(channels);
    const std::size_t rowOut = std::size_t(width) * std::size_t(outChannels);
    std::vector<std::uint8_t> out = newPixelBuffer(rowOut * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = pixels + std::size_t(height - 1 - y) * rowIn;
        std::uint8_t* target = out.data() + std::size_t(y) * rowOut;
        if (channels == outChannels) {
            std::memcpy(target, source, rowIn);
            continue;
        }
        for (int x = 0; x < width; ++x, target += 3) {
            target[0] = target[1] = target[2] = source[x];
        }
    }
    return out;
}

std::vector<std::uint8_t> luminanceToRgb(const std::vector<std::uint8_t>& luminance) {
    std::vector<std::uint8_t> out(luminance.size() * 3);
    for (std::size_t i = 0; i < luminance.size(); ++i) {
        out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = luminance[i];
    }
    return out;
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

void outOfMemory(TextureDecodeResult& result, const DdsImageInfo& info) {
    fail(result, ReadStatus::Malformed,
         "out of memory for a " + sizeText(int(info.width), int(info.height)) + " texture");
}

// A texture over the largest side whose size changes by other than whole powers of two: it is
// brought down by AreaReducer as its rows are decoded, so neither it nor a float copy of it is
// ever held whole; time and memory follow the size drawn, not the file's. Smaller textures keep
// scaleImageByArea's bytes.
bool reducesWhileDecoding(const DdsImageInfo& info, int targetWidth, int targetHeight,
                          int maxSide) {
    const int side = std::max(1, maxSide);
    return (int(info.width) > side || int(info.height) > side) &&
           AreaReducer::takes(int(info.width), int(info.height), targetWidth, targetHeight);
}

// BoxReducer where it takes the sizes, AreaReducer otherwise; rows given top to bottom, the
// result turned over.
class RowReducer {
public:
    RowReducer(int width, int height, int channels, int targetWidth, int targetHeight,
               std::uint8_t* out) {
        if (BoxReducer::takes(width, height, targetWidth, targetHeight)) {
            m_box.emplace(width, height, channels, targetWidth, targetHeight, true, out);
        } else {
            m_area.emplace(width, height, channels, targetWidth, targetHeight, true, out);
        }
    }
    void addRow(const std::uint8_t* row) {
        if (m_box) {
            m_box->addRow(row);
        } else {
            m_area->addRow(row);
        }
    }

private:
    std::optional<BoxReducer> m_box;
    std::optional<AreaReducer> m_area;
};

// The pixel layouts decoded here one row at a time, for textures brought down while they are
// decoded: the bytes the image library path gives (channels by their masks, n-bit channels
// widened by repeating their bits, luminance copied to R, G and B).
class PixelRowDecoder {
public:
    PixelRowDecoder(const std::uint8_t* header, const DdsImageInfo& info)
        : m_channels(info.bytesPerPixel) {
        std::array<int, 4> bits{};
        switch (info.format) {
        case DdsFormat::L8:
            m_pixelBytes = 1;
            m_masks = {0xFF, 0xFF, 0xFF, 0};
            return;
        case DdsFormat::R5G6B5:
            m_masks = {0xF800, 0x07E0, 0x001F, 0};
            break;
        case DdsFormat::X1R5G5B5:
        case DdsFormat::A1R5G5B5:
            m_masks = {0x7C00, 0x03E0, 0x001F, 0x8000};
            break;
        case DdsFormat::X4R4G4B4:
        case DdsFormat::A4R4G4B4:
            m_masks = {0x0F00, 0x00F0, 0x000F, 0xF000};
            break;
        default:
            m_pixelBytes = info.format == DdsFormat::Rgb24 ? 3 : 4;
            for (int c = 0; c < 4; ++c) {
                m_masks[std::size_t(c)] = decodeUint32(header + 92 + 4 * c);
            }
            break;
        }
        if (channelBits(info.format, bits)) {
            m_pixelBytes = 2;
            // Every 16-bit pixel's bytes, worked out once.
            m_table.resize(std::size_t(65536) * std::size_t(m_channels));
            for (std::uint32_t pixel = 0; pixel < 65536; ++pixel) {
                for (int c = 0; c < m_channels; ++c) {
                    m_table[pixel * std::size_t(m_channels) + std::size_t(c)] =
                        widen(pixel, m_masks[std::size_t(c)]);
                }
            }
        }
        // The other layouts take each channel from one whole byte of the pixel.
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t mask = m_masks[std::size_t(c)];
            int shift = 0;
            while (mask != 0 && ((mask >> shift) & 1u) == 0) {
                ++shift;
            }
            m_byte[std::size_t(c)] = mask == 0 ? -1 : shift / 8;
        }
    }
    std::size_t rowBytes(int width) const { return std::size_t(width) * m_pixelBytes; }
    // One row of width pixels from source to out (width * channels bytes).
    void decode(const std::uint8_t* source, int width, std::uint8_t* out) const {
        const std::size_t channels = std::size_t(m_channels);
        if (!m_table.empty()) {
            for (int x = 0; x < width; ++x, source += 2, out += channels) {
                const std::size_t pixel = std::size_t(source[0]) | (std::size_t(source[1]) << 8);
                std::memcpy(out, &m_table[pixel * channels], channels);
            }
            return;
        }
        for (int x = 0; x < width; ++x, source += m_pixelBytes, out += channels) {
            for (std::size_t c = 0; c < channels; ++c) {
                out[c] = m_byte[c] < 0 ? 255 : source[m_byte[c]];
            }
        }
    }

private:
    // The channel under mask widened to 8 bits by repeating its bits from the top.
    static std::uint8_t widen(std::uint32_t pixel, std::uint32_t mask) {
        if (mask == 0) {
            return 255;
        }
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) {
            ++shift;
        }
        int bits = 0;
        while (bits < 32 - shift && ((mask >> (shift + bits)) & 1u) != 0) {
            ++bits;
        }
        const std::uint32_t value = (pixel & mask) >> shift;
        if (bits >= 8) {
            return std::uint8_t(value >> (bits - 8));
        }
        std::uint32_t out = 0;
        for (int filled = 0; filled < 8; filled += bits) {
            out = (out << bits) | value;
        }
        return std::uint8_t(out >> ((8 + bits - 1) / bits * bits - 8));
    }

    int m_channels;
    std::size_t m_pixelBytes = 0;
    std::array<std::uint32_t, 4> m_masks{};
    std::array<int, 4> m_byte{};       // the byte of the pixel each channel is; -1: 255
    std::vector<std::uint8_t> m_table; // 16-bit layouts: every pixel's channels
};

// A pixel layout over the largest side, decoded a row at a time straight into the reducer,
// without the image library and without the image whole at its own size.
bool decodePixelsReduced(std::vector<std::uint8_t>& file, const DdsImageInfo& info,
                         int targetWidth, int targetHeight, TextureDecodeResult& result) {
    const int width = int(info.width);
    const int height = int(info.height);
    const PixelRowDecoder decoder(file.data(), info);
    const std::size_t sourceRow = decoder.rowBytes(width);
    try {
        std::vector<std::uint8_t> out =
            newPixelBuffer(std::size_t(targetWidth) * std::size_t(targetHeight) *
                           std::size_t(info.bytesPerPixel));
        // Two rows, taken in turn: the reducer keeps the one before for its 2 x 2 blocks.
        const std::size_t rowBytes = std::size_t(width) * std::size_t(info.bytesPerPixel);
        std::vector<std::uint8_t> rows(2 * rowBytes);
        RowReducer reducer(width, height, info.bytesPerPixel, targetWidth, targetHeight,
                           out.data());
        const std::uint8_t* source = file.data() + kDdsHeaderSize;
        for (int y = 0; y < height; ++y, source += sourceRow) {
            std::uint8_t* row = rows.data() + std::size_t(y & 1) * rowBytes;
            decoder.decode(source, width, row);
            reducer.addRow(row);
        }
        std::vector<std::uint8_t>().swap(file);
        result.Image.Pixels = std::move(out);
    } catch (const std::bad_alloc&) {
        outOfMemory(result, info);
        return false;
    }
    return true;
}

// A block layout, decoded here without the image library (dds_blocks.h gives the same bytes),
// straight into the turned-over result: row by row into place when the size stays, through a
// BoxReducer four rows at a time when it is halved, so the whole image is never held at its
// full size; only other scalings decode the whole image first. file is freed once decoded.
bool decodeBlocks(std::vector<std::uint8_t>& file, const DdsImageInfo& info, int targetWidth,
                  int targetHeight, int maxSide, TextureDecodeResult& result) {
    const int width = int(info.width);
    const int height = int(info.height);
    const bool premultiplied = info.format == DdsFormat::Dxt2 || info.format == DdsFormat::Dxt4;
    const std::uint8_t* blocks = file.data() + kDdsHeaderSize;
    const std::size_t blockRowBytes = std::size_t((width + 3) / 4) * blockBytes(info.format);
    const std::size_t row = std::size_t(width) * 4;
    try {
        std::vector<std::uint8_t> out;
        if (targetWidth == width && targetHeight == height) {
            out = newPixelBuffer(row * std::size_t(height));
            for (int y = 0; y < height; y += 4, blocks += blockRowBytes) {
                std::uint8_t* rows[4] = {};
                for (int j = 0; j < 4 && y + j < height; ++j) {
                    rows[j] = out.data() + std::size_t(height - 1 - y - j) * row;
                }
                decodeBlockRow(info.format, blocks, width, std::min(4, height - y), rows);
            }
            if (premultiplied) {
                dividePremultipliedAlpha(out.data(), std::size_t(width) * std::size_t(height));
            }
        } else if (BoxReducer::takes(width, height, targetWidth, targetHeight) ||
                   reducesWhileDecoding(info, targetWidth, targetHeight, maxSide)) {
            out = newPixelBuffer(std::size_t(targetWidth) * std::size_t(targetHeight) * 4);
            std::vector<std::uint8_t> strip(row * 4);
            std::uint8_t* rows[4] = {strip.data(), strip.data() + row, strip.data() + 2 * row,
                                     strip.data() + 3 * row};
            RowReducer reducer(width, height, 4, targetWidth, targetHeight, out.data());
            for (int y = 0; y < height; y += 4, blocks += blockRowBytes) {
                const int count = std::min(4, height - y);
                decodeBlockRow(info.format, blocks, width, count, rows);
                if (premultiplied) {
                    dividePremultipliedAlpha(strip.data(), std::size_t(width) * std::size_t(count));
                }
                for (int j = 0; j < count; ++j) {
                    reducer.addRow(rows[j]);
                }
            }
        } else {
            std::vector<std::uint8_t> whole = newPixelBuffer(row * std::size_t(height));
            for (int y = 0; y < height; y += 4, blocks += blockRowBytes) {
                std::uint8_t* rows[4] = {};
                for (int j = 0; j < 4 && y + j < height; ++j) {
                    rows[j] = whole.data() + std::size_t(y + j) * row;
                }
                decodeBlockRow(info.format, blocks, width, std::min(4, height - y), rows);
            }
            std::vector<std::uint8_t>().swap(file);
            if (premultiplied) {
                dividePremultipliedAlpha(whole.data(), std::size_t(width) * std::size_t(height));
            }
            out = scaleImage(whole.data(), width, height, 4, targetWidth, targetHeight, true);
        }
        std::vector<std::uint8_t>().swap(file);
        result.Image.Pixels = std::move(out);
    } catch (const std::bad_alloc&) {
        outOfMemory(result, info);
        return false;
    }
    return true;
}

// Every other layout, through the image library. Its image is given back as soon as the pixels
// are copied out of it (turned over, and scaled when the size changes).
bool decodeWithLibrary(std::vector<std::uint8_t>& file, const DdsImageInfo& info, int targetWidth,
                       int targetHeight, TextureDecodeResult& result) {
    // The library has one current image for all threads: one decode at a time in the process.
    static std::mutex imageLibrary;
    const std::lock_guard<std::mutex> lock(imageLibrary);
    narrowDdsForDecode(file.data(), info);
    clearImageErrors();
    LibraryImage image;
    const ILboolean loaded = ilLoadL(IL_DDS, file.data(), ILuint(file.size()));
    const ILenum error = ilGetError();
    std::vector<std::uint8_t>().swap(file);
    if (error != IL_NO_ERROR || !loaded) {
        fail(result, ReadStatus::Malformed, libraryFailure(info.format, error));
        return false;
    }

    const int width = ilGetInteger(IL_IMAGE_WIDTH);
    const int height = ilGetInteger(IL_IMAGE_HEIGHT);
    if (width != int(info.width) || height != int(info.height) || ilGetData() == nullptr) {
        fail(result, ReadStatus::Malformed,
             "the image library gave " + sizeText(width, height) + " for a " +
                 sizeText(int(info.width), int(info.height)) + " header");
        return false;
    }
    // What the library hands back for each layout: the 16-bit ones as RGB or RGBA with
    // shifted-up channels, L8 as one luminance byte, 24/32-bit as RGB(A). Anything else it is
    // asked to convert.
    const int libraryChannels = info.format == DdsFormat::L8 ? 1 : info.bytesPerPixel;
    ILint format = ilGetInteger(IL_IMAGE_FORMAT);
    const bool usable = ilGetInteger(IL_IMAGE_TYPE) == IL_UNSIGNED_BYTE &&
                        ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) == libraryChannels &&
                        (libraryChannels == 1   ? format == IL_LUMINANCE
                         : libraryChannels == 3 ? format == IL_RGB || format == IL_BGR
                                                : format == IL_RGBA || format == IL_BGRA);
    if (!usable) {
        format = info.bytesPerPixel == 4 ? IL_RGBA : IL_RGB;
        if (!ilConvertImage(ILenum(format), IL_UNSIGNED_BYTE) ||
            ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) != info.bytesPerPixel) {
            const ILenum convertError = ilGetError();
            fail(result, ReadStatus::Malformed, libraryFailure(info.format, convertError));
            return false;
        }
    }
    const int channels = ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL);
    std::uint8_t* pixels = ilGetData();
    const std::size_t count = std::size_t(width) * std::size_t(height);
    if (format == IL_BGR || format == IL_BGRA) {
        swapRedAndBlue(pixels, count, channels);
    }
    std::array<int, 4> bits{};
    if (channelBits(info.format, bits)) {
        widenChannels(pixels, count, channels, bits);
    }

    try {
        std::vector<std::uint8_t> out;
        if (targetWidth == width && targetHeight == height) {
            out = copyFlipped(pixels, width, height, channels, info.bytesPerPixel);
            image.release();
        } else {
            out = scaleImage(pixels, width, height, channels, targetWidth, targetHeight, true);
            image.release();
            if (channels != info.bytesPerPixel) {
                out = luminanceToRgb(out);
            }
        }
        result.Image.Pixels = std::move(out);
    } catch (const std::bad_alloc&) {
        outOfMemory(result, info);
        return false;
    }
    return true;
}

} // namespace

void initTextureDecoder() {
    static const bool started = (ilInit(), true);
    (void)started;
}

namespace {

// The size the decoder brings a texture to: the nearest powers of two, halved together until
// neither side is above maxSide (below 1 counts as 1).
void targetSize(const DdsImageInfo& info, int maxSide, int& targetWidth, int& targetHeight) {
    const int side = std::max(1, maxSide);
    targetWidth = powerOfTwoSide(int(info.width));
    targetHeight = powerOfTwoSide(int(info.height));
    while (targetWidth > side || targetHeight > side) {
        targetWidth = std::max(1, targetWidth / 2);
        targetHeight = std::max(1, targetHeight / 2);
    }
}

// A Loaded result's warnings and size; the pixels are the caller's.
void loaded(const DdsImageInfo& info, int maxSide, int targetWidth, int targetHeight,
            TextureDecodeResult& result) {
    const int width = int(info.width);
    const int height = int(info.height);
    if (targetWidth < powerOfTwoSide(width) || targetHeight < powerOfTwoSide(height)) {
        result.Warnings.push_back("texture is " + sizeText(width, height) +
                                  ", over the largest side " + std::to_string(std::max(1, maxSide)) +
                                  "; scaled down to " + sizeText(targetWidth, targetHeight));
    }
    result.Status = ReadStatus::Ok;
    result.Image.Width = targetWidth;
    result.Image.Height = targetHeight;
    result.Image.BytesPerPixel = info.bytesPerPixel;
}

bool isPowerOfTwo(std::uint32_t side) {
    return side > 0 && (side & (side - 1)) == 0;
}

std::uint32_t fullChainLevels(std::uint32_t width, std::uint32_t height) {
    std::uint32_t levels = 1;
    for (std::uint32_t side = std::max(width, height); side > 1; side /= 2) {
        ++levels;
    }
    return levels;
}

// Whether the request takes this file as its own blocks.
bool keepsBlocks(const DdsImageInfo& info, const TextureRequest& request) {
    if (!request.KeepBlocks || (info.format != DdsFormat::Dxt1 && info.format != DdsFormat::Dxt3 &&
                                info.format != DdsFormat::Dxt5)) {
        return false;
    }
    std::uint32_t side = std::uint32_t(std::max(1, request.MaxSide));
    if (request.BlockMaxSide > 0) {
        side = std::min(side, std::uint32_t(request.BlockMaxSide));
    }
    if (!isPowerOfTwo(info.width) || !isPowerOfTwo(info.height) || info.width > side ||
        info.height > side) {
        return false;
    }
    return request.CapChain || info.mipLevels == fullChainLevels(info.width, info.height);
}

// The file handed on as its blocks: its header, then every level it holds in full, each row of
// blocks copied turned over into its place as it comes; or, with a sink, each piece of rows
// turned over and handed to it. next(into, count) gives the file's next count bytes after the
// header, false when it cannot. They are asked for 128 KiB at a time, so each piece is
// turned while it is still in the cache.
bool keepBlocks(const std::uint8_t* header, const DdsImageInfo& info, BlockSink* sink,
                const std::function<bool(std::uint8_t*, std::size_t)>& next,
                TextureDecodeResult& result) {
    DecodedTexture& image = result.Image;
    std::size_t total = kDdsHeaderSize;
    for (std::uint32_t level = 0, w = info.width, h = info.height; level < info.mipLevels;
         ++level, w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
        const std::size_t size = blockLevelBytes(info.format, int(w), int(h));
        image.Levels.push_back({int(w), int(h), total, size});
        total += size;
    }
    constexpr std::size_t kPiece = 128 * 1024;
    try {
        if (sink != nullptr) {
            std::string reason;
            if (!sink->begin(info.format, image.Levels, reason)) {
                fail(result, ReadStatus::Refused, reason);
                return false;
            }
        } else {
            image.Blocks.resize(total);
            std::memcpy(image.Blocks.data(), header, kDdsHeaderSize);
        }
        BlockBytes piece;
        BlockBytes turned;
        for (std::size_t level = 0; level < image.Levels.size(); ++level) {
            const StoredLevel& at = image.Levels[level];
            const std::size_t rowBytes = std::size_t((at.Width + 3) / 4) * blockBytes(info.format);
            const int blockRows = (at.Height + 3) / 4;
            const int rowsAtOnce = int(std::max<std::size_t>(1, kPiece / rowBytes));
            const std::size_t pieceBytes = std::min(at.Size, std::size_t(rowsAtOnce) * rowBytes);
            piece.resize(std::max(piece.size(), pieceBytes));
            if (sink != nullptr)
                turned.resize(std::max(turned.size(), pieceBytes));
            for (int row = 0; row < blockRows; row += rowsAtOnce) {
                const int count = std::min(rowsAtOnce, blockRows - row);
                if (!next(piece.data(), std::size_t(count) * rowBytes)) {
                    if (sink != nullptr)
                        sink->abandon();
                    return false;
                }
                // File rows row .. row + count - 1 are GL's rows blockRows - row - count up to
                // blockRows - row - 1, the other way round.
                std::uint8_t* into = sink != nullptr
                                         ? turned.data()
                                         : image.Blocks.data() + at.Offset +
                                               std::size_t(blockRows - row - count) * rowBytes;
                for (int j = 0; j < count; ++j)
                    copyBlockRowTurned(info.format, piece.data() + std::size_t(j) * rowBytes,
                                       into + std::size_t(count - 1 - j) * rowBytes, at.Width,
                                       std::min(4, at.Height));
                if (sink != nullptr) {
                    const int firstRow = (blockRows - row - count) * 4;
                    sink->rows(level, firstRow, std::min(count * 4, at.Height - firstRow),
                               turned.data(), std::size_t(count) * rowBytes);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        if (sink != nullptr)
            sink->abandon();
        outOfMemory(result, info);
        return false;
    }
    image.SentToSink = sink != nullptr;
    const std::uint32_t whole = fullChainLevels(info.width, info.height);
    if (info.mipLevels < whole && info.claimedLevels > info.mipLevels) {
        result.Warnings.push_back("the file ends inside its mip chain (" +
                                  std::to_string(info.mipLevels) + " of " +
                                  std::to_string(info.claimedLevels) +
                                  " levels held); drawn from the levels it holds");
    }
    image.BlockFormat = info.format;
    result.Status = ReadStatus::Ok;
    image.Width = int(info.width);
    image.Height = int(info.height);
    image.BytesPerPixel = 4;
    return true;
}

} // namespace

TextureDecodeResult decodeDdsBytes(std::vector<std::uint8_t> file, int maxSide) {
    TextureRequest request;
    request.MaxSide = maxSide;
    return decodeDdsBytes(std::move(file), request);
}

TextureDecodeResult decodeDdsBytes(std::vector<std::uint8_t> file, const TextureRequest& request) {
    TextureDecodeResult result;
    DdsImageInfo info;
    const DdsCheck check = checkDdsFile(file.data(), file.size(), info);
    if (check != DdsCheck::Ok) {
        fail(result, ReadStatus::Malformed, describeDdsRefusal(file.data(), file.size()));
        return result;
    }
    int targetWidth = 0;
    int targetHeight = 0;
    targetSize(info, request.MaxSide, targetWidth, targetHeight);
    if (request.HeaderOnly) {
        loaded(info, request.MaxSide, targetWidth, targetHeight, result);
        return result;
    }
    if (keepsBlocks(info, request)) {
        std::size_t at = kDdsHeaderSize;
        keepBlocks(file.data(), info, request.Sink,
                   [&](std::uint8_t* into, std::size_t count) {
                       std::memcpy(into, file.data() + at, count); // checked to be there
                       at += count;
                       return true;
                   },
                   result);
        return result;
    }
    if (!isBlockFormat(info.format) &&
        reducesWhileDecoding(info, targetWidth, targetHeight, request.MaxSide)) {
        if (decodePixelsReduced(file, info, targetWidth, targetHeight, result)) {
            loaded(info, request.MaxSide, targetWidth, targetHeight, result);
        }
        return result;
    }
    initTextureDecoder();
    const bool decoded = isBlockFormat(info.format)
                             ? decodeBlocks(file, info, targetWidth, targetHeight, request.MaxSide, result)
                             : decodeWithLibrary(file, info, targetWidth, targetHeight, result);
    if (!decoded) {
        return result;
    }
    loaded(info, request.MaxSide, targetWidth, targetHeight, result);
    return result;
}

TextureDecodeResult decodeTextureFile(const std::string& path, int maxSide) {
    TextureRequest request;
    request.MaxSide = maxSide;
    return decodeTextureFile(path, request);
}

namespace {

// For a request that keeps blocks: reads the header and, when the file is kept as its blocks,
// the levels into result (Ok, or a failure); otherwise the whole file into bytes, result left
// as it is. False when the file ends before what its size promised.
bool readKeptOrWhole(TextureFileReader& file, const TextureRequest& request,
                     std::vector<std::uint8_t>& bytes, TextureDecodeResult& result) {
    const std::size_t size = std::size_t(file.size());
    std::uint8_t header[kDdsHeaderSize] = {};
    const std::size_t headerBytes = std::min(size, kDdsHeaderSize);
    if (file.read(header, headerBytes) != static_cast<long long>(headerBytes)) {
        return false;
    }
    DdsImageInfo info;
    if (checkDdsHeader(header, size, info) == DdsCheck::Ok && keepsBlocks(info, request)) {
        bool complete = true;
        const bool kept = keepBlocks(header, info, request.Sink,
                                     [&](std::uint8_t* into, std::size_t count) {
                                         complete = file.read(into, count) ==
                                                    static_cast<long long>(count);
                                         return complete;
                                     },
                                     result);
        if (!kept && !complete) {
            result = TextureDecodeResult();
            return false;
        }
        return true;
    }
    std::vector<std::uint8_t> whole(size);
    std::memcpy(whole.data(), header, headerBytes);
    const long long rest = file.read(whole.data() + headerBytes, size - headerBytes);
    if (rest < 0) {
        return false;
    }
    whole.resize(headerBytes + std::size_t(rest));
    bytes.swap(whole);
    return true;
}

} // namespace

TextureDecodeResult decodeTextureFile(const std::string& path, const TextureRequest& request) {
    TextureDecodeResult result;
    std::vector<std::uint8_t> bytes;
    std::uint64_t fileSize = 0;
    ReadStatus read;
    if (request.HeaderOnly) {
        read = readTextureHeader(path, true, bytes, fileSize, kDdsHeaderSize);
    } else if (request.KeepBlocks) {
        // The header first: a file kept as its blocks is read straight into its turned-over
        // place, anything else whole as before.
        TextureFileReader file;
        read = file.open(path, true);
        if (read.ok()) {
            if (!readKeptOrWhole(file, request, bytes, result)) {
                setFailure(read, ReadStatus::CannotOpen, "cannot be read");
            } else if (result.Status == ReadStatus::Ok || !result.Reason.empty()) {
                // Kept, or kept and failed (out of memory): nothing more to read.
                result.Path = path;
                return result;
            }
        }
    } else {
        read = readTextureFile(path, true, bytes);
    }
    if (!read.ok()) {
        fail(result, read.Status, read.Reason);
    } else if (request.HeaderOnly) {
        DdsImageInfo info;
        std::string reason;
        const DdsCheck check = checkDdsHeader(bytes.data(), fileSize, info, &reason);
        if (check != DdsCheck::Ok) {
            fail(result, ReadStatus::Malformed, reason);
        } else {
            int targetWidth = 0;
            int targetHeight = 0;
            targetSize(info, request.MaxSide, targetWidth, targetHeight);
            loaded(info, request.MaxSide, targetWidth, targetHeight, result);
        }
    } else {
        result = decodeDdsBytes(std::move(bytes), request);
    }
    result.Path = path;
    return result;
}

const char* textureStatusWord(ReadStatus::Code status) {
    switch (status) {
    case ReadStatus::Ok:
        return "loaded";
    case ReadStatus::NotFound:
    case ReadStatus::CannotOpen:
        return "missing";
    case ReadStatus::Refused:
    case ReadStatus::TooLarge:
        return "refused";
    case ReadStatus::Malformed:
        return "undecodable";
    }
    return "missing";
}
