#pragma once

#include <cstdint>
#include <string>

struct DecodedTexture;

// Makes a GL texture of a decoded image (8-bit RGB or RGBA, rows as GL takes them) with its
// mipmaps, linear filtering and repeat, and leaves it bound. Returns its name. Needs a current
// context. The mipmaps are the ones gluBuild2DMipmaps makes, byte for byte: for power-of-two
// images that GL takes at their size (all the decoder gives) they are built here, in one buffer
// a quarter of the image's size; anything else goes to gluBuild2DMipmaps itself.
std::uint32_t uploadTexture(const DecodedTexture& image);

// Turns the .dds file at path into a GL texture with its mipmaps (decodeTextureFile, then the
// upload), with texturing enabled. Returns 0 and writes texture on success; otherwise the
// decoder's non-zero ErrorCode, no GL call made and texture not written. Needs a current GL
// context.
int LoadTexture(const std::string& path, std::uint32_t& texture);
