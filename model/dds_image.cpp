/*
 * Hands the bytes to decodeDdsBytes, keeping only the resulting ErrorCode.
 */
#include "model/dds_image.h"

#include "model/texture_decoder.h"

#include <utility>

int loadDdsImage(std::vector<std::uint8_t>& file) {
    return decodeDdsBytes(std::move(file)).ErrorCode;
}
