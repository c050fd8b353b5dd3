#include "render/texture_set.h"

#include "render/texture_upload.h"

#include <GL/gl.h>

#include <mutex>

namespace {

// A zero byte cannot occur in either part, so the key is unambiguous.
std::string recordKey(const std::string& folder, const std::string& fileName) {
    return folder + '\0' + fileName;
}

} // namespace

TextureDecodeResult TextureSet::decodeSerially(const std::string& folder,
                                               const std::string& fileName) {
    static std::mutex imageLibrary;
    const std::lock_guard<std::mutex> lock(imageLibrary);
    return decodeMeshTexture(folder, fileName);
}

std::string TextureSet::textureFileName(const std::string& textureName) {
    return textureName + ".dds";
}

std::uint32_t TextureSet::meshTexture(const std::string& textureName) {
    return meshTexture(m_root, textureFileName(textureName));
}

const TextureRecord* TextureSet::findTexture(const std::string& textureName) const {
    return find(m_root, textureFileName(textureName));
}

std::uint32_t TextureSet::meshTexture(const std::string& folder, const std::string& fileName) {
    const std::string key = recordKey(folder, fileName);
    const auto found = m_records.find(key);
    if (found != m_records.end())
        return found->second.Name;
    TextureRecord record;
    record.FileName = fileName;
    record.LookedUp = m_lookUp;
    if (!m_lookUp) {
        record.Reason = "no texture folder";
    } else {
        TextureDecodeResult decoded = m_decoder(folder, fileName);
        record.Status = decoded.Status;
        record.Reason = std::move(decoded.Reason);
        record.Path = std::move(decoded.Path);
        record.Warnings = std::move(decoded.Warnings);
        if (decoded.Status == TextureStatus::Loaded && m_upload)
            record.Name = uploadTexture(decoded.Image);
    }
    const std::uint32_t name = record.Name;
    m_records.emplace(key, std::move(record));
    return name;
}

const TextureRecord* TextureSet::find(const std::string& folder,
                                      const std::string& fileName) const {
    const auto found = m_records.find(recordKey(folder, fileName));
    return found == m_records.end() ? nullptr : &found->second;
}

void TextureSet::releaseAll() {
    for (auto& [key, record] : m_records) {
        if (record.Name != 0) {
            const GLuint name = record.Name;
            glDeleteTextures(1, &name);
        }
    }
    m_records.clear();
}

std::vector<const TextureRecord*> TextureSet::records() const {
    std::vector<const TextureRecord*> all;
    all.reserve(m_records.size());
    for (const auto& [key, record] : m_records)
        all.push_back(&record);
    return all;
}

std::size_t TextureSet::liveCount() const {
    std::size_t count = 0;
    for (const auto& [key, record] : m_records)
        count += record.Name != 0 ? 1 : 0;
    return count;
}
