#pragma once

#include <cstdint>
#include <vector>

// Decodes the .dds file held in file as decodeDdsBytes (texture_decoder.h) does; file is
// consumed. Returns 0 when it decodes; otherwise the decoder's non-zero ErrorCode, the number
// LoadTexture would return for it. For callers that only ask whether a file decodes.
int loadDdsImage(std::vector<std::uint8_t>& file);
