#pragma once

#include <cstdint>
#include <string>

// How a model being bound gets its meshes' textures (render/texture_set.h is the real one).
class TextureProvider {
public:
    virtual ~TextureProvider() = default;
    // The texture folder the next textures are looked up in, until it is set again.
    virtual void setRoot(const std::string& folder) = 0;
    // The texture of a mesh whose file names textureName (as the file gives it, no ".dds"),
    // looked up under the root: a GL texture name, or 0 when it did not load. Asked once for
    // every mesh block that got as far as its texture name, in the order of the file.
    virtual std::uint32_t meshTexture(const std::string& textureName) = 0;
    // Gives back every texture handed out so far: their model is being replaced.
    virtual void releaseAll() {}
};
