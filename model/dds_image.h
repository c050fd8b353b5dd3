#pragma once

#include <cstdint>
#include <vector>

// Decodes the .dds file held in file into the image library's current image. The file is checked
// (and its header fields that the library trusts rewritten, in file) before the library sees it;
// the library's error stack is cleared first. Returns 0 when the current image holds the whole
// first level as 8-bit RGB or RGBA, rows top to bottom, with the width, height and bytes per
// pixel the header promised. Otherwise returns a non-zero DevIL error code: the library's own,
// or IL_INVALID_FILE_HEADER (not a usable DDS header), IL_FORMAT_NOT_SUPPORTED (a pixel layout
// other than DXT1/DXT3/DXT5 or 24/32-bit RGB(A), a cube map or a volume), IL_FILE_READ_ERROR (the
// file ends inside the first level) or IL_ILLEGAL_FILE_VALUE (the decoded image is not what the
// header promised); the current image's content is then unspecified. Needs ilInit.
int loadDdsImage(std::vector<std::uint8_t>& file);
