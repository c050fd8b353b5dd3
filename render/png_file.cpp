#include "render/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// libpng reports an error by calling this and expects it not to return.
void pngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error)
        *error = message ? message : "libpng error";
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Everything after the file is open. False with error set when libpng gave up.
bool writeImage(std::FILE* file, const std::vector<std::uint8_t>& pixels, int width, int height,
                int channels, std::string& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
    if (!png) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
        png_write_row(png, const_cast<png_bytep>(pixels.data() + y * row));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePng(const std::string& path, const std::vector<std::uint8_t>& pixels, int width,
              int height, int channels, std::string& error) {
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) ||
        pixels.size() / static_cast<std::size_t>(channels) / static_cast<std::size_t>(width) !=
            static_cast<std::size_t>(height) ||
        pixels.size() % (static_cast<std::size_t>(channels) * static_cast<std::size_t>(width)) !=
            0) {
        error = "the pixels do not make a " + std::to_string(width) + " x " +
                std::to_string(height) + " image";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    // Only a regular file is taken back after a failure: the path may name a device.
    struct stat status {};
    const bool regular = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
    bool ok = writeImage(file, pixels, width, height, channels, error);
    // A full disk may only show when the buffered bytes are flushed.
    if (std::fflush(file) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok && regular)
        std::remove(path.c_str());
    return ok;
}
