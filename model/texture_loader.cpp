/*
 * Passes start-up on to the texture decoder, which owns the library.
 */
#include "model/texture_loader.h"

#include "model/texture_decoder.h"

void initImageLibrary() {
    initTextureDecoder();
}
