#pragma once

// How a level being bound gets its textures: beside a model's, the lightmap pages of the level's
// own folder and what became of each name (render/texture_set.h is the real one).

#include "common/read_status.h"
#include "scene/texture_provider.h"

#include <cstdint>
#include <string>
#include <vector>

// How one texture name of the model fared.
struct TextureRecord {
    std::string FileName;  // the texture name with ".dds", as the model gives it
    bool LookedUp = false; // false: no texture folder, nothing was looked up
    ReadStatus::Code Status = ReadStatus::NotFound; // textureStatusWord says it in one word
    std::string Reason;                // why it did not load, for the user
    std::string Path;                  // where it was found, or looked for
    std::vector<std::string> Warnings; // e.g. brought down to the largest side
    std::uint32_t Name = 0; // the GL texture; 0 when it did not load or nothing is uploaded
};

class LevelTextureProvider : public TextureProvider {
public:
    // The textures folder of the model's own game tree, searched first; empty for none.
    virtual void setTreeFolder(std::string folder) = 0;
    // The texture of fileName (with its ".dds") looked up under folder; 0 when it did not load.
    virtual std::uint32_t lookUpTexture(const std::string& folder, const std::string& fileName) = 0;
    // What became of a mesh's texture, by the name its file gives, under the root; null when
    // it was not asked for.
    virtual const TextureRecord* findTexture(const std::string& textureName) const = 0;
    // What became of fileName in folder; null when it was not asked for.
    virtual const TextureRecord* find(const std::string& folder,
                                      const std::string& fileName) const = 0;

    // The file a texture name stands for: the name with ".dds" added, the one place it is added.
    static std::string textureFileName(const std::string& textureName) {
        return textureName + ".dds";
    }
};
