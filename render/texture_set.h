#pragma once

#include "model/texture_decoder.h"
#include "render/texture_provider.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// How one texture name of the model fared.
struct TextureRecord {
    std::string FileName;  // the texture name with ".dds", as the model gives it
    bool LookedUp = false; // false: no texture folder, nothing was looked up
    TextureStatus Status = TextureStatus::Missing;
    std::string Reason;                // why it did not load, for the user
    std::string Path;                  // where it was found, or looked for
    std::vector<std::string> Warnings; // e.g. brought down to the largest side
    std::uint32_t Name = 0; // the GL texture; 0 when it did not load or nothing is uploaded
};

// The one owner of the model's GL textures. A texture is decoded and made once per name and
// folder and shared by every mesh that names it; all of them are deleted together when the model
// is replaced (releaseAll) or the context ends. A set that does not upload (no GL context, as for
// --info) still looks every texture up and checks its header against the file, decodes nothing
// and hands out no name. A set that uploads asks the decoder for what the current context takes:
// DXT files go to GL as their own blocks where it offers S3TC.
class TextureSet : public TextureProvider {
public:
    // How a texture is found and decoded, as the request asks; the default is decodeMeshTexture
    // (which has the image library decode one texture at a time in the process).
    using Decoder = std::function<TextureDecodeResult(
        const std::string& folder, const std::string& fileName, const TextureRequest& request)>;
    static TextureDecodeResult decodeSerially(const std::string& folder,
                                              const std::string& fileName,
                                              const TextureRequest& request);

    // upload: make GL textures (needs the context current on every call).
    explicit TextureSet(bool upload = true) : m_upload(upload) {}
    ~TextureSet() override = default;
    TextureSet(const TextureSet&) = delete;
    TextureSet& operator=(const TextureSet&) = delete;

    // The texture folder the model's textures are looked up in (TextureProvider): the set owns it.
    void setRoot(const std::string& folder) override { m_root = folder; }
    const std::string& root() const { return m_root; }
    // A mesh's texture by the name its file gives, under the root.
    std::uint32_t meshTexture(const std::string& textureName) override;
    // What became of a mesh's texture, by that name, under the root; null as for find.
    const TextureRecord* findTexture(const std::string& textureName) const;
    // The file a texture name stands for: the name with ".dds" added, the one place it is added.
    static std::string textureFileName(const std::string& textureName);

    // The texture of fileName (with its ".dds") in folder, whatever the root.
    std::uint32_t meshTexture(const std::string& folder, const std::string& fileName);
    // Deletes every GL texture the set made and forgets every record; needs their context
    // current. Safe to call twice.
    void releaseAll() override;

    // lookUp false: a run with no texture folder, where nothing is looked up and every mesh
    // gets 0.
    void setLookUp(bool lookUp) { m_lookUp = lookUp; }
    // The most texture data the set's GL textures hold (bytes handed to GL, mipmaps included);
    // 0, the default, for no bound. A texture that would take the set past it is not made, unless
    // it is the first: it is Refused, with a reason.
    void setByteBudget(std::uint64_t bytes) { m_byteBudget = bytes; }

    // Replaces the decoder, e.g. by one that remembers results across models.
    void setDecoder(Decoder decoder) { m_decoder = std::move(decoder); }

    // What became of fileName in folder; null when no mesh asked for it since the last
    // releaseAll.
    const TextureRecord* find(const std::string& folder, const std::string& fileName) const;

    // Every record, in no particular order.
    std::vector<const TextureRecord*> records() const;

    // GL textures made and not yet deleted.
    std::size_t liveCount() const;

private:
    bool m_upload;
    bool m_lookUp = true;
    std::string m_root;
    Decoder m_decoder = decodeSerially;
    std::uint64_t m_byteBudget = 0;
    std::uint64_t m_heldBytes = 0; // by the textures made since the last releaseAll
    std::map<std::string, TextureRecord> m_records; // by folder and file name
};
