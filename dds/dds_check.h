#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
    BadHeader,   // not "DDS ", wrong header sizes (the block's size field 124, or 24 as some tools
                 // write it), or a width or height of 0 or above the bound
    Unsupported, // none of the layouts of DdsFormat, or a cube map or a volume
    Truncated,   // the file ends before the whole first level
};

// The pixel layouts that get through. The 24- and 32-bit ones take their three or four colours
// in whole bytes, in any order; a 32-bit file without the alpha flag is read as RGB.
enum class DdsFormat {
    Dxt1,
    Dxt2, // DXT3 blocks holding colour premultiplied by alpha
    Dxt3,
    Dxt4, // DXT5 blocks holding colour premultiplied by alpha
    Dxt5,
    Rgb24,
    Rgb32, // 32 bits a pixel, no alpha
    Rgba32,
    R5G6B5,
    X1R5G5B5,
    A1R5G5B5,
    X4R4G4B4,
    A4R4G4B4,
    L8, // 8-bit luminance
};

// What the accepted file decodes to.
struct DdsImageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bytesPerPixel = 0;       // 3 (RGB) or 4 (RGBA), as the decoder hands it on
    std::uint32_t mipLevels = 0; // levels held in full, 1 or more
    // Levels the header claims (1 without a mipmap count), counted no further than the 1 x 1
    // level; above mipLevels when the file ends inside its mip chain.
    std::uint32_t claimedLevels = 0;
    DdsFormat format = DdsFormat::Dxt1;
};

// Checks the whole file held in data[0, size). On Ok it fills info and rewrites, in data, the
// header's size field (to 124), the linear size (to the first level's real size, replacing any pitch), the depth (1) and the mipmap
// count (to the levels the file holds in full), so the library reads exactly what is there.
// Otherwise data and info are left untouched. Never reads outside data[0, size).
DdsCheck checkDdsFile(std::uint8_t* data, std::size_t size, DdsImageInfo& info);

// The checks of checkDdsFile, made from the header and the file's size alone: header holds the
// file's first min(fileSize, kDdsHeaderSize) bytes, and nothing past them is read or written. On
// Ok fills info as checkDdsFile would; otherwise, when reason is given, sets it to what
// describeDdsRefusal would say of the whole file.
DdsCheck checkDdsHeader(const std::uint8_t* header, std::uint64_t fileSize, DdsImageInfo& info,
                        std::string* reason = nullptr);

// Narrows a file that checkDdsFile accepted (info as it filled it) to what the decoder has the
// library read: the mipmap count to 1, as only the first level is used; and DXT2 and DXT4 to
// DXT3 and DXT5, whose blocks they share, so the colour comes out still multiplied by alpha (the
// library's own division wraps values past 255 around, and it fails on DXT4).
void narrowDdsForDecode(std::uint8_t* data, const DdsImageInfo& info);

// Why checkDdsFile refuses data[0, size), in words for a person ("file ends inside the first
// level (...)", "unsupported pixel format (FourCC 'ATI2')"); empty when it accepts it. Reads
// only data[0, size).
std::string describeDdsRefusal(const std::uint8_t* data, std::size_t size);

// The format's name as people know it ("DXT1", "A1R5G5B5", "L8").
const char* ddsFormatName(DdsFormat format);
