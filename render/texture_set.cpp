#include "render/texture_set.h"

#include "render/texture_upload.h"

#include <GL/gl.h>


namespace {

// A zero byte cannot occur in either part, so the key is unambiguous.
std::string recordKey(const std::string& folder, const std::string& fileName) {
    return folder + '\0' + fileName;
}

// What GL holds of a texture: the file's levels as they are, or the image with its mip chain.
std::uint64_t heldBytes(const DecodedTexture& image) {
    if (image.keptAsBlocks()) {
        std::uint64_t bytes = 0;
        for (const StoredLevel& level : image.Levels)
            bytes += level.Size;
        return bytes;
    }
    return std::uint64_t(image.Pixels.size()) * 4 / 3;
}

} // namespace

TextureDecodeResult TextureSet::decodeSerially(const std::string& folder,
                                               const std::string& fileName,
                                               const TextureRequest& request) {
    return decodeMeshTexture(folder, fileName, request);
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
        TextureRequest request;
        if (m_upload)
            request = textureRequestFor(currentTextureCapabilities());
        else
            request.HeaderOnly = true;
        TextureDecodeResult decoded = m_decoder(folder, fileName, request);
        record.Status = decoded.Status;
        record.Reason = std::move(decoded.Reason);
        record.Path = std::move(decoded.Path);
        record.Warnings = std::move(decoded.Warnings);
        if (decoded.Status == TextureStatus::Loaded && m_upload) {
            const std::uint64_t bytes = heldBytes(decoded.Image);
            if (m_byteBudget > 0 && m_heldBytes > 0 && m_heldBytes + bytes > m_byteBudget) {
                record.Status = TextureStatus::Refused;
                record.Reason = "not loaded: the model's textures are over the " +
                                std::to_string(m_byteBudget >> 20) + " MiB a worker holds";
            } else {
                record.Name = uploadTexture(decoded.Image);
                m_heldBytes += bytes;
            }
        }
        // The file's bytes, or the pixels, go as soon as GL has them.
        decoded.Image = DecodedTexture();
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
    m_heldBytes = 0;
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
