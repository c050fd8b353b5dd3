#pragma once

#include "model/texture_path.h"

#include <cstdint>
#include <string>
#include <vector>

// Turns a texture file into pixels ready for upload, without GL. The image library is used here
// and nowhere else; none of its numbers or state leak out except ErrorCode below. Not thread-safe:
// the image library has one current image, so one decode at a time. The block layouts (DXT1 to
// DXT5) do not go through the library: dds_blocks.h decodes them into the bytes it gives, straight
// into the result, turned over and, when the texture is halved, brought down four rows at a time,
// so they are never held whole at their full size.

// Largest side a decoded texture keeps by default.
constexpr int kMaxTextureSide = 8192;

enum class TextureStatus {
    Loaded,
    Missing,     // no such file or texture folder, or the file cannot be opened or read
    Refused,     // the name could leave the folder, the match is not a regular file, or the file is
                 // over kMaxTextureFileSize
    Undecodable, // read, but not a DDS the viewer takes: a bad header, an unsupported layout, cut
                 // short, or the image library failed on it
};

struct DecodedTexture {
    int Width = 0;         // a power of two, at most the max side
    int Height = 0;        // a power of two, at most the max side
    int BytesPerPixel = 0; // 3 (RGB) or 4 (RGBA), 8 bits a channel
    // Height rows of Width * BytesPerPixel bytes, no padding, the file's bottom row first (the
    // order GL takes them in).
    std::vector<std::uint8_t> Pixels;
};

struct TextureDecodeResult {
    TextureStatus Status = TextureStatus::Missing;
    std::string Reason; // why it is not Loaded, for a person ("not found", "file ends inside ...")
    std::string Path;   // the file read, or the one looked for; empty for decodeDdsBytes
    DecodedTexture Image;              // filled only when Loaded
    std::vector<std::string> Warnings; // what was changed on the way, e.g. a texture scaled down
    // The number LoadTexture has always returned for this outcome (the
    // image library's numbering), 0 when Loaded. Only for callers that still pass on a number.
    int ErrorCode = 0;
};

// Decodes a whole .dds file held in memory; file is consumed (freed once the image library has
// read it, so it does not stay alive beside the decoded image).
//
// What comes out: the first level only, widened to 8-bit RGB or RGBA (the 16-bit layouts to the
// full 0..255 range, 8-bit luminance copied to R, G and B, DXT2/DXT4 colour divided by its
// alpha); turned upside down; and, when a side is not a power of two, scaled to the nearest ones
// (texture_scale.h), as gluBuild2DMipmaps would. When a side is then above maxSide (below 1
// counts as 1), both sides are halved until neither is, and a warning says so.
TextureDecodeResult decodeDdsBytes(std::vector<std::uint8_t> file, int maxSide = kMaxTextureSide);

// Reads the file at path (links followed) and decodes it as decodeDdsBytes does.
TextureDecodeResult decodeTextureFile(const std::string& path, int maxSide = kMaxTextureSide);

// Finds the mesh texture fileName (the texture name with ".dds" added, as the model gives it) in
// the texture folder with resolveTexturePath, then reads and decodes it as decodeTextureFile
// does. A name that could leave the folder, or a match that is not a regular file, is Refused.
TextureDecodeResult decodeMeshTexture(const std::string& folder, const std::string& fileName,
                                      int maxSide = kMaxTextureSide);

// The result of a lookup that did not find fileName in folder: Refused or Missing with the reason
// and the path looked for, as decodeMeshTexture gives it.
TextureDecodeResult textureLookupFailure(TexturePathResult lookup, const std::string& folder,
                                         const std::string& fileName);

// Starts the image library. The decode functions do it themselves on first use; calling it
// again does nothing.
void initTextureDecoder();
