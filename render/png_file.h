#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes an 8-bit image as a PNG file at path, replacing any file there. pixels holds the rows
// top to bottom, channels bytes a pixel (3: RGB, 4: RGBA), tightly packed. Returns false with
// the reason in error when the arguments do not describe such an image (nothing is written
// then), when the file cannot be created, or when writing it fails; a regular file left half
// written is removed.
bool writePng(const std::string& path, const std::vector<std::uint8_t>& pixels, int width,
              int height, int channels, std::string& error);
