#pragma once

#include "model/texture_provider.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// The one owner of the model's GL textures. A texture is made once per name and folder and
// shared by every mesh that names it; all of them are deleted together when the model is
// replaced (releaseAll) or the context ends. A set that does not upload (no GL context, as for
// --info) still looks every texture up and decodes it, and hands out no name.
class TextureSet : public TextureProvider {
public:
    // upload: make GL textures (needs the context current on every call). lookUp: false for a
    // run with no texture folder, where nothing is looked up and every mesh gets 0.
    explicit TextureSet(bool upload = true, bool lookUp = true)
        : m_upload(upload), m_lookUp(lookUp) {}
    ~TextureSet() override = default;
    TextureSet(const TextureSet&) = delete;
    TextureSet& operator=(const TextureSet&) = delete;

    std::uint32_t meshTexture(const std::string& folder, const std::string& fileName) override;
    // Deletes every GL texture the set made; needs their context current. Safe to call twice.
    void releaseAll() override;

    void setLookUp(bool lookUp) { m_lookUp = lookUp; }

    // GL textures made and not yet deleted.
    std::size_t liveCount() const;

private:
    struct Entry {
        std::uint32_t Name = 0; // 0: did not load
    };
    bool m_upload;
    bool m_lookUp;
    std::map<std::string, Entry> m_entries; // by folder and file name
};
