#pragma once

#include <cstdint>
#include <vector>

// The power of two a texture side is scaled to before upload: the nearest one, a side halfway
// between two rounding up (3 -> 4, 6 -> 8, 5 -> 4). This is the size gluBuild2DMipmaps would
// pick itself. A side of 0 or less gives 1.
int powerOfTwoSide(int side);

// Scales a tightly packed image (rows of width * bytesPerPixel bytes) to newWidth x newHeight by
// averaging the area each new pixel covers. GLU 9.0's own scaler leaves the last row empty when
// only the width changes, so images are brought to power-of-two sizes here before GLU sees them.
// With flipRows the source rows are read bottom to top, so the result is the scaled image of the
// source turned upside down, without a turned copy of the source.
// Returns an empty vector when a size or bytesPerPixel is not positive or pixels is null.
std::vector<std::uint8_t> scaleImage(const std::uint8_t* pixels, int width, int height,
                                     int bytesPerPixel, int newWidth, int newHeight,
                                     bool flipRows = false);
