#pragma once

#include "dds/texture_decoder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the current GL context offers for textures, asked of it at run time.
struct TextureCapabilities {
    bool S3tc = false;     // glCompressedTexImage2D (GL 1.3) and the DXT1/3/5 formats
                           // (GL_EXT_texture_compression_s3tc)
    bool MaxLevel = false; // GL_TEXTURE_MAX_LEVEL (GL 1.2): a mip chain can be capped
    int MaxSize = 0;       // GL_MAX_TEXTURE_SIZE
};
// Needs a current context.
TextureCapabilities currentTextureCapabilities();

// What to ask the decoder for textures drawn with these capabilities: DXT files kept as their
// blocks when S3TC is there.
TextureRequest textureRequestFor(const TextureCapabilities& capabilities);

// Makes a GL texture of a decoded image (8-bit RGB or RGBA, rows as GL takes them) with its
// mipmaps, linear filtering and repeat, and leaves it bound. Returns its name. Needs a current
// context. An image kept as its file's blocks (keptAsBlocks) goes to GL as it is, level by level
// with glCompressedTexImage2D, and needs S3TC in the context; a chain the file holds only in part
// is capped with GL_TEXTURE_MAX_LEVEL at its last level. The mipmaps are the ones gluBuild2DMipmaps makes, byte for byte: for power-of-two
// images that GL takes at their size (all the decoder gives) they are built here, in one buffer
// a quarter of the image's size; anything else goes to gluBuild2DMipmaps itself.
std::uint32_t uploadTexture(const DecodedTexture& image);

// Makes a GL texture of a DXT file's levels while the decoder reads them (TextureRequest::Sink):
// begin makes the texture, with the filtering and wrapping uploadTexture gives, and the storage
// of every level the file holds (a chain held in part capped with GL_TEXTURE_MAX_LEVEL); each
// piece of rows goes into its place with glCompressedTexSubImage2D as it comes, so no more than a
// piece of the file is held at a time; abandon deletes the texture. The texture is left bound.
// Needs a current context with S3TC.
class StreamedTextureUpload : public BlockSink {
public:
    // Asked at begin with the bytes GL will hold of the texture; false (with a reason) refuses it
    // before any GL call. Null: every texture is taken.
    using Admit = std::function<bool(std::uint64_t bytes, std::string& reason)>;
    explicit StreamedTextureUpload(Admit admit = nullptr) : m_admit(std::move(admit)) {}

    bool begin(DdsFormat format, const std::vector<StoredLevel>& levels,
               std::string& reason) override;
    void rows(std::size_t level, int firstRow, int rowCount, const std::uint8_t* blocks,
              std::size_t size) override;
    void abandon() override;

    // The texture made, 0 before begin or after abandon.
    std::uint32_t name() const { return m_name; }

private:
    Admit m_admit;
    std::uint32_t m_name = 0;
    std::uint32_t m_format = 0;
    std::vector<StoredLevel> m_levels;
};

// Turns the .dds file at path into a GL texture with its mipmaps (decodeTextureFile with the
// request for the current context, then the upload), with texturing enabled. Returns 0 and writes
// texture on success; otherwise the status the load ended in as a number (ReadStatus::Code, never
// 0: not Ok), no GL call made and texture not written. Needs a current GL context.
int LoadTexture(const std::string& path, std::uint32_t& texture);
