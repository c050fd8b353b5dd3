#pragma once

#include "model/texture_provider.h"

#include <cstdint>
#include <string>

// Folder and name joined by one backslash; none is added when the folder already ends in one.
// An empty folder gives the name alone.
std::string JoinPath(const std::string& folder, const std::string& name);

// Turns the .dds file at path into a GL texture with its mipmaps (decodeTextureFile, then the
// upload). Returns 0 and writes texture on success; otherwise the decoder's non-zero ErrorCode,
// no GL call made and texture not written. Needs a current GL context.
int LoadTexture(const std::string& path, std::uint32_t& texture);

// Starts the image library (initTextureDecoder). Once at start-up.
void InitImageLibrary();

// The texture loader the viewer uses: finds the name in the texture folder and decodes it with
// decodeMeshTexture, then uploads it as LoadTexture does.
class DdsTextureProvider : public TextureProvider {
public:
    int loadMeshTexture(const std::string& folder, const std::string& fileName,
                        std::uint32_t& texture) override;
    // Deletes the GL texture; needs the context it was made in to be current.
    void releaseTexture(std::uint32_t texture) override;
};
