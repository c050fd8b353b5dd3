#pragma once

#include "dds/texture_decoder.h"
#include "gamedata/texture_path.h"
#include "scene/level_texture_provider.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Finds the mesh texture fileName (the texture name with ".dds" added, as the model gives it) in
// the texture folder with resolveTexturePath, then reads and decodes it as decodeTextureFile
// does. A name that could leave the folder, or a match that is not a regular file, is Refused.
TextureDecodeResult decodeMeshTexture(const std::string& folder, const std::string& fileName,
                                      int maxSide = kMaxTextureSide);
TextureDecodeResult decodeMeshTexture(const std::string& folder, const std::string& fileName,
                                      const TextureRequest& request);

// The result of a lookup that did not find fileName in folder: Refused or NotFound with the
// reason and the path looked for, as decodeMeshTexture gives it.
TextureDecodeResult textureLookupFailure(ReadStatus::Code lookup, const std::string& folder,
                                         const std::string& fileName);

// The one owner of the model's GL textures. A texture is decoded and made once per file that the
// names resolve to (its device and inode), so every spelling of one file and every mesh that
// names it share one decode and one GL texture; all of them are deleted together when the model
// is replaced (releaseAll) or the context ends. A set that does not upload (no GL context, as for
// --info) still looks every texture up and checks its header against the file, decodes nothing
// and hands out no name. A set that uploads asks the decoder for what the current context takes:
// DXT files go to GL as their own blocks where it offers S3TC.
class TextureSet : public LevelTextureProvider {
public:
    // How a file that a name resolved to is decoded, as the request asks; the default is
    // decodeTextureFile, one decode at a time in the process (the image library keeps one current
    // image for all threads).
    using Decoder =
        std::function<TextureDecodeResult(const std::string& path, const TextureRequest& request)>;
    static TextureDecodeResult decodeSerially(const std::string& path,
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
    const TextureRecord* findTexture(const std::string& textureName) const override;

    // The texture of fileName (with its ".dds"): looked up in the model's own tree folder
    // (setTreeFolder) and then in each folder of setFolders in order (in folder alone when none
    // are set); the first that holds it wins. The record is kept under folder and fileName.
    std::uint32_t meshTexture(const std::string& folder, const std::string& fileName);
    // The same, for the level binding (LevelTextureProvider).
    std::uint32_t lookUpTexture(const std::string& folder, const std::string& fileName) override {
        return meshTexture(folder, fileName);
    }
    // Deletes every GL texture the set made and forgets every record; needs their context
    // current. Safe to call twice.
    void releaseAll() override;

    // The folders every name is looked up in after the model's tree, in order: --textures, then
    // the configured ones. Empty: the folder the loader names.
    void setFolders(std::vector<std::string> folders) { m_folders = std::move(folders); }
    const std::vector<std::string>& folders() const { return m_folders; }
    // The textures folder of the model's own game tree, searched first, even in a run with no
    // other folder; empty when the model has none.
    void setTreeFolder(std::string folder) override { m_treeFolder = std::move(folder); }

    // lookUp false: a run with no texture folder, where nothing is looked up and every mesh
    // gets 0.
    void setLookUp(bool lookUp) { m_lookUp = lookUp; }
    // The most texture data the set's GL textures hold (bytes handed to GL, mipmaps included);
    // 0, the default, for no bound. A texture that would take the set past it is not made, unless
    // it is the first: it is Refused, with a reason.
    void setByteBudget(std::uint64_t bytes) { m_byteBudget = bytes; }

    // Replaces the decoder, e.g. by one that remembers results across models.
    void setDecoder(Decoder decoder) { m_decoder = std::move(decoder); }
    // Replaces the index of the folders' names, e.g. by one shared across a batch. The set's own
    // index lives until the set does.
    // A set's own index is made anew by releaseAll, so that a model opened later sees the folders
    // as they are then; one given here is kept.
    void setIndex(std::shared_ptr<TextureFolderIndex> index) {
        m_index = std::move(index);
        m_ownIndex = false;
    }

    // What became of fileName in folder; null when no mesh asked for it since the last
    // releaseAll.
    const TextureRecord* find(const std::string& folder,
                              const std::string& fileName) const override;

    // Every record, in no particular order.
    std::vector<const TextureRecord*> records() const;

    // GL textures made and not yet deleted.
    std::size_t liveCount() const;

private:
    bool m_upload;
    bool m_lookUp = true;
    std::string m_root;
    Decoder m_decoder = decodeSerially;
    std::shared_ptr<TextureFolderIndex> m_index = std::make_shared<TextureFolderIndex>();
    bool m_ownIndex = true;
    std::vector<std::string> m_folders;
    std::string m_treeFolder;
    std::uint64_t m_byteBudget = 0;
    std::uint64_t m_heldBytes = 0; // by the textures made since the last releaseAll
    std::map<std::string, TextureRecord> m_records; // by folder and file name
    // Each file decoded, with the GL texture made from it: records of every name that resolves
    // to it copy these.
    std::map<TextureFileId, TextureRecord> m_files;
};
