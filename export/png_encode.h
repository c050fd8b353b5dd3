#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes an 8-bit image as PNG bytes in memory. rows holds height rows of width * channels
// bytes (3: RGB, 4: RGBA), tightly packed; bottomUp says the first row in memory is the image's
// bottom one (as a decoded texture holds it), so the PNG's first row is the last in memory. The
// encoding favours speed over size (the fastest deflate level). Returns false with the reason in
// error when the arguments do not describe such an image or the encoder fails.
bool encodePng(const std::uint8_t* rows, int width, int height, int channels, bool bottomUp,
               std::vector<std::uint8_t>& out, std::string& error);
