/*
 * Turns rows of 8-bit pixels into a PNG held in a byte vector, with libpng's output and errors
 * routed to callbacks. encodePng adapts an image in one block of memory, in either row order, to a
 * row supplier and hands it to encodePngRows, which does the encoding. Finished bytes arrive
 * through appendBytes, while a failure inside libpng goes through recordError, which jumps back to
 * the setjmp point in encodePngRows. Once the arguments are accepted, a failure leaves the output
 * vector empty.
 */
#include "export/png_encode.h"

#include <png.h>

#include <csetjmp>
#include <cstddef>

namespace {

struct PngSink {
    std::vector<std::uint8_t>* Out;
};

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->Out->insert(sink->Out->end(), data, data + length);
}

// The bytes are already in memory. A null callback would make libpng fall back to its own flush,
// which treats the sink pointer as a FILE.
void flushNothing(png_structp) {}

// libpng requires an error handler not to return, hence the jump. The text is stored first because
// the setjmp branch sets no reason itself.
void recordError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error)
        *error = message ? message : "the PNG encoder failed";
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

} // namespace

bool encodePngRows(int width, int height, int channels,
                   const std::function<const std::uint8_t*(int row)>& row,
                   std::vector<std::uint8_t>& out, std::string& error) {
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4)) {
        error = "not an 8-bit RGB or RGBA image";
        return false;
    }
    out.clear();
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, recordError, ignoreWarning);
    if (!png) {
        error = "the PNG encoder could not be started";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "the PNG encoder could not be started";
        return false;
    }
    PngSink sink{&out};
    // Reached a second time when recordError jumps. png, info and sink are set before this point,
    // so their values are still defined here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return false;
    }
    png_set_write_fn(png, &sink, appendBytes, flushNothing);
    // Speed first: a texture is encoded once per export, and the programs that read the file do
    // not care how tightly it is packed. Runs of equal bytes after the "sub" filter are what
    // textures mostly hold; RLE finds them at a fraction of the cost of a full search.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, 3 /* Z_RLE */);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* bytes = row(r);
        if (!bytes) {
            // A reason the row supplier left in error is kept; the general text only fills an
            // empty one.
            if (error.empty())
                error = "the image's rows could not be read";
            png_destroy_write_struct(&png, &info);
            out.clear();
            return false;
        }
        png_write_row(png, const_cast<png_bytep>(bytes));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool encodePng(const std::uint8_t* rows, int width, int height, int channels, bool bottomUp,
               std::vector<std::uint8_t>& out, std::string& error) {
    if (!rows) {
        error = "not an 8-bit RGB or RGBA image";
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    return encodePngRows(
        width, height, channels,
        [&](int r) {
            // With height 4 and bottomUp, r = 0 reads memory row 3 and r = 3 reads row 0.
            const std::size_t at = bottomUp ? static_cast<std::size_t>(height - 1 - r)
                                            : static_cast<std::size_t>(r);
            return rows + at * stride;
        },
        out, error);
}
