/*
 * Turns DDS texture data into upright-flipped RGB or RGBA pixels with power-of-two sides, or into
 * a result that carries a status, a reason and an error code. A mesh's texture name is resolved to
 * a path, the file is read into memory, its header is checked, and the output size is chosen
 * before any pixel is decoded. Block-compressed layouts are then unpacked directly, while the rest
 * go through DevIL. DevIL works on a currently bound image and a shared error stack, so that path
 * depends on the order of its calls: initialise, clear old errors, bind, load, read the error.
 */
#include "model/texture_decoder.h"

#include "model/dds_blocks.h"
#include "model/dds_check.h"
#include "model/texture_file.h"
#include "model/texture_path.h"
#include "model/texture_scale.h"

#include <IL/il.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <utility>

namespace {

// The count of 64 ends the loop even if the library goes on reporting an error.
void clearImageErrors() {
    // DevIL keeps a stack of errors; a stale one would be taken for this load's result.
    for (int guard = 0; guard < 64 && ilGetError() != IL_NO_ERROR; ++guard) {
    }
}

// Maps a header check to a DevIL code, so callers see one family of codes whichever stage failed.
int errorFor(DdsCheck check) {
    switch (check) {
    case DdsCheck::Ok:
        return IL_NO_ERROR;
    case DdsCheck::BadHeader:
        return IL_INVALID_FILE_HEADER;
    case DdsCheck::Unsupported:
        return IL_FORMAT_NOT_SUPPORTED;
    case DdsCheck::Truncated:
        return IL_FILE_READ_ERROR;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new one is not handled.
    return IL_INVALID_FILE_HEADER;
}

// Replaces the image with an empty one, so a failed result carries no pixels from an earlier step.
// Path and Warnings are left as they were.
void fail(TextureDecodeResult& result, TextureStatus status, std::string reason, int code) {
    result.Status = status;
    result.Reason = std::move(reason);
    result.ErrorCode = code;
    result.Image = DecodedTexture();
}

// Out of memory gets words instead of a number. With IL_NO_ERROR the text ends without a code,
// which covers a call that returned false but left nothing on the error stack.
std::string libraryFailure(DdsFormat format, ILenum error) {
    std::string text =
        std::string("the image library could not decode this ") + ddsFormatName(format) + " file";
    if (error == IL_OUT_OF_MEMORY) {
        return text + " (out of memory)";
    }
    if (error != IL_NO_ERROR) {
        // Sixteen bytes are enough: a 32-bit value prints as at most "0x" and eight digits, plus
        // the terminator.
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", unsigned(error));
        text += std::string(" (error ") + code + ")";
    }
    return text;
}

// One image of the library's own, given back as soon as the pixels are out of it.
class LibraryImage {
public:
    // Binding matters as much as creating: the ilLoadL, ilGetInteger, ilConvertImage and ilGetData
    // calls name no image and act on the bound one.
    LibraryImage() {
        ilGenImages(1, &m_name);
        ilBindImage(m_name);
    }
    ~LibraryImage() { release(); }
    // Not copyable, since two owners of one name would both delete it.
    LibraryImage(const LibraryImage&) = delete;
    LibraryImage& operator=(const LibraryImage&) = delete;

    // Any pointer obtained from ilGetData is dead after this call. Zeroing m_name makes a second
    // call do nothing, so the destructor can follow an early release.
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
        // An alpha of 8 bits leaves that channel unchanged in widenChannels, which suits layouts
        // that store no alpha.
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
    // One lookup table per channel, built once, so the pixel loop does no bit work. Room for four
    // channels is the limit on the channels argument.
    std::uint8_t table[4][256];
    for (int c = 0; c < channels; ++c) {
        // Must be from 1 to 8: zero would keep the filling loop below from ever advancing.
        const int n = bits[std::size_t(c)];
        for (int v = 0; v < 256; ++v) {
            // Keeps just the n significant high bits. For n = 5 and v = 248, top is 248; the loop
            // then ORs in 248 >> 5 = 7 and gives 255. For n = 1, 128 is repeated through all eight
            // positions, also giving 255. For n = 8 the value comes out as it went in.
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
        // Fully transparent pixels keep their stored colour, since there is nothing to divide by.
        if (alpha == 0) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            // Adding alpha / 2 rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128
            // = 128. A colour larger than its alpha would pass 255, for example 200 at alpha 100
            // gives 510, hence the clamp below.
            const unsigned value = (pixels[c] * 255u + alpha / 2) / alpha;
            pixels[c] = std::uint8_t(std::min(255u, value));
        }
    }
}

// Needs at least three channels, as it touches pixels[2]; alpha, if present, stays in place.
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
        // With equal channel counts a row is copied whole. The loop below handles just one channel
        // in and three out, so no other unequal pair may be passed.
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

// Used after scaling, so that the scaling itself works on one channel instead of three equal ones.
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

// Where the name points in the folder, for the report when it resolves to nothing: the game's
// backslashes read as this system's separator.
std::string lookupPath(const std::string& folder, const std::string& fileName) {
    return textureLookupPath(folder, fileName);
}

bool isFolder(const std::string& path) {
    // An empty folder means the current directory, because stat on an empty string fails.
    std::string local = path.empty() ? std::string(".") : path;
    std::replace(local.begin(), local.end(), '\\', '/');
    struct stat info {};
    return ::stat(local.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Why readTextureFile could not open path.
void describeUnopened(const std::string& path, TextureDecodeResult& result) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        fail(result, TextureStatus::Missing, "not found", IL_COULD_NOT_OPEN_FILE);
    } else if (!S_ISREG(info.st_mode)) {
        fail(result, TextureStatus::Refused, "not a regular file", IL_COULD_NOT_OPEN_FILE);
    } else {
        fail(result, TextureStatus::Missing, "cannot be opened", IL_COULD_NOT_OPEN_FILE);
    }
}

void outOfMemory(TextureDecodeResult& result, const DdsImageInfo& info) {
    fail(result, TextureStatus::Undecodable,
         "out of memory for a " + sizeText(int(info.width), int(info.height)) + " texture",
         IL_OUT_OF_MEMORY);
}

// A block layout, decoded here without the image library (dds_blocks.h gives the same bytes),
// straight into the turned-over result: row by row into place when the size stays, through a
// BoxReducer four rows at a time when it is halved, so the whole image is never held at its
// full size; only other scalings decode the whole image first. file is freed once decoded.
bool decodeBlocks(std::vector<std::uint8_t>& file, const DdsImageInfo& info, int targetWidth,
                  int targetHeight, TextureDecodeResult& result) {
    const int width = int(info.width);
    const int height = int(info.height);
    const bool premultiplied = info.format == DdsFormat::Dxt2 || info.format == DdsFormat::Dxt4;
    const std::uint8_t* blocks = file.data() + kDdsHeaderSize;
    // Partial blocks at the right edge are stored whole, so the width is rounded up: 5 pixels take
    // (5 + 3) / 4 = 2 blocks. Nothing here compares the offsets with file.size(), so checkDdsFile
    // must have accepted the file first.
    const std::size_t blockRowBytes = std::size_t((width + 3) / 4) * blockBytes(info.format);
    const std::size_t row = std::size_t(width) * 4;
    try {
        std::vector<std::uint8_t> out;
        if (targetWidth == width && targetHeight == height) {
            out = newPixelBuffer(row * std::size_t(height));
            for (int y = 0; y < height; y += 4, blocks += blockRowBytes) {
                std::uint8_t* rows[4] = {};
                // Rows past the bottom edge stay null. For height 6, the first pass writes output
                // rows 5, 4, 3 and 2; the second writes rows 1 and 0 and leaves rows[2] and
                // rows[3] null.
                for (int j = 0; j < 4 && y + j < height; ++j) {
                    rows[j] = out.data() + std::size_t(height - 1 - y - j) * row;
                }
                decodeBlockRow(info.format, blocks, width, std::min(4, height - y), rows);
            }
            if (premultiplied) {
                dividePremultipliedAlpha(out.data(), std::size_t(width) * std::size_t(height));
            }
        } else if (BoxReducer::takes(width, height, targetWidth, targetHeight)) {
            out = newPixelBuffer(std::size_t(targetWidth) * std::size_t(targetHeight) * 4);
            // Four full-width rows, overwritten on each pass, so they must be handed to the
            // reducer before the next block row is decoded.
            std::vector<std::uint8_t> strip(row * 4);
            std::uint8_t* rows[4] = {strip.data(), strip.data() + row, strip.data() + 2 * row,
                                     strip.data() + 3 * row};
            BoxReducer reducer(width, height, 4, targetWidth, targetHeight, true, out.data());
            for (int y = 0; y < height; y += 4, blocks += blockRowBytes) {
                const int count = std::min(4, height - y);
                decodeBlockRow(info.format, blocks, width, count, rows);
                // Division comes before the reduction, so the reducer gets plain colours, as
                // scaleImage does in the branch below. Only count rows are divided and added, as
                // the last strip may be short.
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
                    // Rows stay in file order here, unlike the first branch; turning them over is
                    // left to the scaling call.
                    rows[j] = whole.data() + std::size_t(y + j) * row;
                }
                decodeBlockRow(info.format, blocks, width, std::min(4, height - y), rows);
            }
            // Swapping with an empty vector gives the memory back, which clear() need not do. It
            // happens before scaleImage needs its own buffers, and leaves blocks dangling, so
            // decoding must be finished.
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
    // Works on the file's bytes in place, so it has to come before the load.
    narrowDdsForDecode(file.data(), info);
    // Clearing before the image is created means an error from creating or binding it is still
    // there for the ilGetError after the load. From here on, each return gives the image back
    // through its destructor.
    clearImageErrors();
    LibraryImage image;
    const ILboolean loaded = ilLoadL(IL_DDS, file.data(), ILuint(file.size()));
    const ILenum error = ilGetError();
    std::vector<std::uint8_t>().swap(file);
    // Either sign of failure is enough. If the library gave no code, IL_ILLEGAL_FILE_VALUE stands
    // in, so a failed result does not carry IL_NO_ERROR.
    if (error != IL_NO_ERROR || !loaded) {
        fail(result, TextureStatus::Undecodable, libraryFailure(info.format, error),
             error != IL_NO_ERROR ? int(error) : IL_ILLEGAL_FILE_VALUE);
        return false;
    }

    const int width = ilGetInteger(IL_IMAGE_WIDTH);
    const int height = ilGetInteger(IL_IMAGE_HEIGHT);
    // The target size was worked out from the header, and the pixel count and row lengths below
    // come from the library's size, so the two must agree before anything is copied.
    if (width != int(info.width) || height != int(info.height) || ilGetData() == nullptr) {
        fail(result, TextureStatus::Undecodable,
             "the image library gave " + sizeText(width, height) + " for a " +
                 sizeText(int(info.width), int(info.height)) + " header",
             IL_ILLEGAL_FILE_VALUE);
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
        // A converted image already has the output's channel count, so the one-channel expansion
        // further down is skipped, even for L8.
        format = info.bytesPerPixel == 4 ? IL_RGBA : IL_RGB;
        if (!ilConvertImage(ILenum(format), IL_UNSIGNED_BYTE) ||
            ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) != info.bytesPerPixel) {
            const ILenum convertError = ilGetError();
            fail(result, TextureStatus::Undecodable, libraryFailure(info.format, convertError),
                 convertError != IL_NO_ERROR ? int(convertError) : IL_ILLEGAL_FILE_VALUE);
            return false;
        }
    }
    // Channel count and data pointer are read only now, because a conversion may have changed
    // both.
    const int channels = ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL);
    std::uint8_t* pixels = ilGetData();
    const std::size_t count = std::size_t(width) * std::size_t(height);
    if (format == IL_BGR || format == IL_BGRA) {
        swapRedAndBlue(pixels, count, channels);
    }
    std::array<int, 4> bits{};
    // Widening must come before scaling, because it drops the low bits. Averaging unwidened 248
    // and 240 gives 244, which a 5-bit table would cut back to 240 before filling.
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
            // The pixels have been copied into out, so the library's image can go before the
            // luminance expansion allocates another buffer.
            image.release();
            // True only for unconverted L8, whose single channel still has to become three.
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
    // The comma expression runs ilInit and yields true. As a function-local static it is evaluated
    // once, even when several threads arrive together, so repeated calls cost little.
    static const bool started = (ilInit(), true);
    (void)started;
}

// Takes the file by value so that the decoders can free it partway; callers that no longer need
// their buffer should move it in.
TextureDecodeResult decodeDdsBytes(std::vector<std::uint8_t> file, int maxSide) {
    initTextureDecoder();
    TextureDecodeResult result;
    DdsImageInfo info;
    const DdsCheck check = checkDdsFile(file.data(), file.size(), info);
    if (check != DdsCheck::Ok) {
        fail(result, TextureStatus::Undecodable, describeDdsRefusal(file.data(), file.size()),
             errorFor(check));
        return result;
    }
    const int width = int(info.width);
    const int height = int(info.height);
    // A limit of zero or less becomes 1. Without that the loop below would not end, since the
    // target sides stop shrinking at 1.
    const int side = std::max(1, maxSide);
    int targetWidth = powerOfTwoSide(width);
    int targetHeight = powerOfTwoSide(height);
    // Both sides are halved together to keep the proportions until one reaches 1. Starting from
    // 4096 x 2 with a limit of 1024, the sizes go to 2048 x 1 and then 1024 x 1.
    while (targetWidth > side || targetHeight > side) {
        targetWidth = std::max(1, targetWidth / 2);
        targetHeight = std::max(1, targetHeight / 2);
    }
    const bool decoded = isBlockFormat(info.format)
                             ? decodeBlocks(file, info, targetWidth, targetHeight, result)
                             : decodeWithLibrary(file, info, targetWidth, targetHeight, result);
    if (!decoded) {
        return result;
    }
    // Compares with the power-of-two size, not the header's, so a change made only to reach a
    // power of two gives no warning.
    if (targetWidth < powerOfTwoSide(width) || targetHeight < powerOfTwoSide(height)) {
        result.Warnings.push_back("texture is " + sizeText(width, height) +
                                  ", over the largest side " + std::to_string(side) +
                                  "; scaled down to " + sizeText(targetWidth, targetHeight));
    }
    // Set only after a decoder has succeeded and put the pixels in place; the size recorded is the
    // target, not the header's.
    result.Status = TextureStatus::Loaded;
    result.Image.Width = targetWidth;
    result.Image.Height = targetHeight;
    result.Image.BytesPerPixel = info.bytesPerPixel;
    return result;
}

TextureDecodeResult decodeTextureFile(const std::string& path, int maxSide) {
    TextureDecodeResult result;
    std::vector<std::uint8_t> bytes;
    switch (readTextureFile(path, true, bytes)) {
    case TextureFileRead::Ok:
        result = decodeDdsBytes(std::move(bytes), maxSide);
        break;
    case TextureFileRead::CannotOpen:
        describeUnopened(path, result);
        break;
    case TextureFileRead::TooLarge:
        fail(result, TextureStatus::Refused,
             "larger than " + std::to_string(kMaxTextureFileSize / (1024 * 1024)) + " MiB",
             IL_ILLEGAL_FILE_VALUE);
        break;
    case TextureFileRead::ReadError:
        fail(result, TextureStatus::Missing, "cannot be read", IL_FILE_READ_ERROR);
        break;
    }
    // Set after the switch because the Ok case assigns a whole new result, which would overwrite
    // an earlier path. Failures therefore carry the path too.
    result.Path = path;
    return result;
}

// Meant for a lookup other than Found: anything that is not Refused is reported as Missing. A
// refused name is tested again to tell an unacceptable name from one that leads to something other
// than a regular file.
TextureDecodeResult textureLookupFailure(TexturePathResult lookup, const std::string& folder,
                                         const std::string& fileName) {
    TextureDecodeResult result;
    if (lookup == TexturePathResult::Refused)
        fail(result, TextureStatus::Refused,
             isSafeTextureName(fileName) ? "not a regular file"
                                         : "the name could lead out of the texture folder",
             IL_COULD_NOT_OPEN_FILE);
    else
        fail(result, TextureStatus::Missing,
             isFolder(folder) ? "not found" : "no such texture folder", IL_COULD_NOT_OPEN_FILE);
    result.Path = lookupPath(folder, fileName);
    return result;
}

// Reads the disk only for a name that resolved; otherwise the lookup's outcome becomes the failed
// result, with the path that was tried.
TextureDecodeResult decodeMeshTexture(const std::string& folder, const std::string& fileName,
                                      int maxSide) {
    std::string resolved;
    const TexturePathResult lookup = resolveTexturePath(folder, fileName, resolved);
    if (lookup == TexturePathResult::Found)
        return decodeTextureFile(resolved, maxSide);
    return textureLookupFailure(lookup, folder, fileName);
}
