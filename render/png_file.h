#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes an 8-bit image as a PNG file at path, replacing any file there. pixels holds the rows
// top to bottom, channels bytes a pixel (3: RGB, 4: RGBA), tightly packed. Returns false with
// the reason in error (the system's words, "No space left on device") when the arguments do not
// describe such an image (nothing is written then), when the file cannot be created, or when
// writing it fails. The picture is written to a staging file beside path (an AtomicFile),
// checked, synced and renamed over it once whole, so a failure leaves the file that was there as
// it was; a device or a pipe at path
// is written in place, and so is a file whose folder takes no new file (a failure then removes
// what is left of it).
bool writePng(const std::string& path, const std::vector<std::uint8_t>& pixels, int width,
              int height, int channels, std::string& error);
