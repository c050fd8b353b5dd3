#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Encodes an 8-bit image as PNG bytes in memory. rows holds height rows of width * channels
// bytes (3: RGB, 4: RGBA), tightly packed; bottomUp says the first row in memory is the image's
// bottom one (as a decoded texture holds it), so the PNG's first row is the last in memory. The
// encoding favours speed over size (see png_encode.cpp). Returns false with the reason in error
// when the arguments do not describe such an image or the encoder fails.
bool encodePng(const std::uint8_t* rows, int width, int height, int channels, bool bottomUp,
               std::vector<std::uint8_t>& out, std::string& error);

// The same with the rows handed over one at a time, top row first: row(r) gives row r's
// width * channels bytes, valid until the next call. False, with the reason, when row gives
// null or the encoder fails.
bool encodePngRows(int width, int height, int channels,
                   const std::function<const std::uint8_t*(int row)>& row,
                   std::vector<std::uint8_t>& out, std::string& error);

// The same with RGBA rows (width * 4 bytes each) whatever channels says: with 3, each pixel's
// alpha is left out on the way.
bool encodePngFromRgbaRows(int width, int height, int channels,
                           const std::function<const std::uint8_t*(int row)>& row,
                           std::vector<std::uint8_t>& out, std::string& error);
