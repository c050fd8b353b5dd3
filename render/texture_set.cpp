#include "render/texture_set.h"

#include "model/texture_loader.h"

#include <GL/gl.h>

std::uint32_t TextureSet::meshTexture(const std::string& folder, const std::string& fileName) {
    if (!m_lookUp)
        return 0;
    // A zero byte cannot occur in either part, so the key is unambiguous.
    const std::string key = folder + '\0' + fileName;
    const auto found = m_entries.find(key);
    if (found != m_entries.end())
        return found->second.Name;
    Entry entry;
    std::uint32_t name = 0;
    if (m_upload && DdsTextureProvider().loadMeshTexture(folder, fileName, name) == 0)
        entry.Name = name;
    m_entries.emplace(key, entry);
    return entry.Name;
}

void TextureSet::releaseAll() {
    for (auto& [key, entry] : m_entries) {
        if (entry.Name != 0) {
            const GLuint name = entry.Name;
            glDeleteTextures(1, &name);
        }
    }
    m_entries.clear();
}

std::size_t TextureSet::liveCount() const {
    std::size_t count = 0;
    for (const auto& [key, entry] : m_entries)
        count += entry.Name != 0 ? 1 : 0;
    return count;
}
