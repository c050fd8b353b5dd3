#pragma once

#include <cstdint>
#include <string>

// How the model loader gets a mesh's texture.
class TextureProvider {
public:
    virtual ~TextureProvider() = default;
    // The texture of a mesh whose file names fileName (the texture name with ".dds" added, as the
    // file gives it), looked up in the texture folder: a GL texture name, or 0 when it did not
    // load. Asked once for every mesh block that gets that far, in the order of the file.
    virtual std::uint32_t meshTexture(const std::string& folder, const std::string& fileName) = 0;
    // Gives back every texture handed out so far: their model is being replaced.
    virtual void releaseAll() {}
};
