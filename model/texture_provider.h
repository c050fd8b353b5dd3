#pragma once

#include <cstdint>
#include <string>

// How the model loader gets a mesh's texture.
class TextureProvider {
public:
    virtual ~TextureProvider() = default;
    // Loads fileName (the mesh's texture name with ".dds" added, as the file gives it) from the
    // texture folder. Returns 0 and writes the GL texture name on success; otherwise a non-zero
    // code and texture is not written.
    virtual int loadMeshTexture(const std::string& folder, const std::string& fileName,
                                std::uint32_t& texture) = 0;
    // Gives back a texture that loadMeshTexture made, once its model is gone. 0 is ignored.
    virtual void releaseTexture(std::uint32_t texture) { (void)texture; }
};
