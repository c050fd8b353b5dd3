#pragma once

#include <cstddef>
#include <cstdint>

// The checks a .dds file passes before the image library sees it. The library's own DDS reader
// trusts the header: a claimed size it cannot back, a wrong linear size or mipmap count, or an
// odd pixel layout makes it read or write past its buffers. So only the plain 2D layouts the
// viewer needs get through, and the fields the reader trusts are rewritten from the file's
// real size.

// Size of the magic and the header block in front of the first level.
constexpr std::size_t kDdsHeaderSize = 128;
// Largest accepted width or height.
constexpr std::uint32_t kDdsMaxSide = 16384;

enum class DdsCheck {
    Ok,
    BadHeader,   // not "DDS ", wrong header sizes, or a width or height of 0 or above the bound
    Unsupported, // not DXT1/DXT3/DXT5 or 24/32-bit RGB(A) in whole bytes, or a cube map/volume
    Truncated,   // the file ends before the whole first level
};

// What the accepted file decodes to.
struct DdsImageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bytesPerPixel = 0;       // 3 or 4, as the library decodes it
    std::uint32_t mipLevels = 0; // levels held in full, 1 or more
};

// Checks the whole file held in data[0, size). On Ok it fills info and rewrites, in data, the
// linear size (to the first level's real size, replacing any pitch), the depth (1) and the mipmap
// count (to the levels the file holds in full), so the library reads exactly what is there.
// Otherwise data and info are left untouched. Never reads outside data[0, size).
DdsCheck checkDdsFile(std::uint8_t* data, std::size_t size, DdsImageInfo& info);
