#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The program's one PNG writer: every picture and texture it writes is encoded here, in memory,
// as a plain PNG (8 bits a channel, RGB or RGBA, no interlace) that any reader takes. Writing the
// bytes to a file is the caller's.
//
// How hard it compresses is the caller's choice:
// - Picture: libpng at its defaults (zlib's level 6, a filter chosen for each row). The smaller
//   file, at about 60 ns a pixel; what --render and Save Image write, and the bytes of their
//   files depend on it.
// - Texture: the "sub" filter on every row and a deflate of runs alone, written here (see
//   png_writer.cpp). Several times faster than any general deflate at about the size of the
//   fastest one's, for the export's tens of megabytes of texture pixels.
enum class PngCompression { Picture, Texture };

// Encodes an 8-bit image as PNG bytes into out. rows holds height rows of width * channels bytes
// (3: RGB, 4: RGBA), tightly packed; bottomUp says the first row in memory is the image's bottom
// one (as a decoded texture holds it), so the PNG's first row is the last in memory. Returns
// false with the reason in error (out then empty) when the arguments do not describe such an
// image or the encoder fails.
bool encodePng(const std::uint8_t* rows, int width, int height, int channels, bool bottomUp,
               PngCompression compression, std::vector<std::uint8_t>& out, std::string& error);

// The same with the rows handed over one at a time, top row first: row(r) gives row r's
// width * channels bytes, valid until the next call. False, with the reason, when row gives
// null or the encoder fails.
bool encodePngRows(int width, int height, int channels,
                   const std::function<const std::uint8_t*(int row)>& row,
                   PngCompression compression, std::vector<std::uint8_t>& out, std::string& error);

// The same with RGBA rows (width * 4 bytes each) whatever channels says: with 3, each pixel's
// alpha is left out on the way.
bool encodePngFromRgbaRows(int width, int height, int channels,
                           const std::function<const std::uint8_t*(int row)>& row,
                           PngCompression compression, std::vector<std::uint8_t>& out,
                           std::string& error);
