/*
 * Looks up mesh textures by name, decodes each file once and keeps the resulting GL textures until
 * releaseAll. Two maps carry this: m_files, keyed by file identity, owns the GL names, and
 * m_records, keyed by folder and file name, holds copies for each name asked for. A request goes
 * from m_records to the folder search, then to m_files, and only then to the decoder and GL.
 * Failures are recorded like successes. The destructor deletes no textures, so releaseAll has to
 * run while the context is still current.
 */
#include "render/texture_set.h"

#include "render/texture_upload.h"

#include <GL/gl.h>

#include <algorithm>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace {

// A zero byte cannot occur in either part, so the key is unambiguous.
std::string recordKey(const std::string& folder, const std::string& fileName) {
    // Appending the char keeps the zero byte; a string literal "\0" would append nothing, and "a"
    // + "bc" would then collide with "ab" + "c".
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
    // Each mip level has a quarter of the texels of the one above, and 1 + 1/4 + 1/16 + ... tends
    // to 4/3: 262144 bytes of pixels count as 349525.
    return std::uint64_t(image.Pixels.size()) * 4 / 3;
}

// An empty path means the current folder, and backslashes are read as slashes.
bool isFolder(const std::string& path) {
    std::string local = path.empty() ? std::string(".") : path;
    std::replace(local.begin(), local.end(), '\\', '/');
    struct stat info {};
    return ::stat(local.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Drops the image too, so a failed result never carries pixels.
void fail(TextureDecodeResult& result, ReadStatus::Code status, std::string reason) {
    result.Status = status;
    result.Reason = std::move(reason);
    result.Image = DecodedTexture();
}

} // namespace

TextureDecodeResult textureLookupFailure(ReadStatus::Code lookup, const std::string& folder,
                                         const std::string& fileName) {
    TextureDecodeResult result;
    // Refused covers two cases, told apart by checking the name again. Any other code is reported
    // as NotFound.
    if (lookup == ReadStatus::Refused)
        fail(result, ReadStatus::Refused,
             isSafeTextureName(fileName) ? "not a regular file"
                                         : "the name could lead out of the texture folder");
    else
        fail(result, ReadStatus::NotFound,
             isFolder(folder) ? "not found" : "no such texture folder");
    result.Path = textureLookupPath(folder, fileName);
    return result;
}

TextureDecodeResult decodeMeshTexture(const std::string& folder, const std::string& fileName,
                                      int maxSide) {
    TextureRequest request;
    request.MaxSide = maxSide;
    return decodeMeshTexture(folder, fileName, request);
}

TextureDecodeResult decodeMeshTexture(const std::string& folder, const std::string& fileName,
                                      const TextureRequest& request) {
    std::string resolved;
    const ReadStatus::Code lookup = resolveTexturePath(folder, fileName, resolved);
    if (lookup == ReadStatus::Ok)
        return decodeTextureFile(resolved, request);
    return textureLookupFailure(lookup, folder, fileName);
}

TextureDecodeResult TextureSet::decodeSerially(const std::string& path,
                                               const TextureRequest& request) {
    return decodeTextureFile(path, request);
}

std::uint32_t TextureSet::meshTexture(const std::string& textureName) {
    return meshTexture(m_root, textureFileName(textureName));
}

// Has to build the key just as meshTexture does, from m_root and textureFileName, or it would miss
// the record. It only looks; nothing is decoded.
const TextureRecord* TextureSet::findTexture(const std::string& textureName) const {
    return find(m_root, textureFileName(textureName));
}

std::uint32_t TextureSet::meshTexture(const std::string& folder, const std::string& fileName) {
    const std::string key = recordKey(folder, fileName);
    // A recorded failure is found here as well and returns its 0 without a new search. Changes to
    // the folders or to the lookup switch therefore reach a name already asked for only after
    // releaseAll.
    const auto found = m_records.find(key);
    if (found != m_records.end())
        return found->second.Name;
    TextureRecord record;
    record.FileName = fileName;
    record.LookedUp = m_lookUp || !m_treeFolder.empty();
    if (!record.LookedUp) {
        record.Reason = "no texture folder";
    } else {
        // The first folder that holds the name wins. When none does, the first refusal is told,
        // else the first folder that exists is where it was looked for.
        std::vector<std::string> folders;
        if (!m_treeFolder.empty())
            folders.push_back(m_treeFolder);
        if (m_lookUp) {
            if (m_folders.empty())
                folders.push_back(folder);
            else
                folders.insert(folders.end(), m_folders.begin(), m_folders.end());
        }
        std::string resolved;
        TextureFileId id;
        ReadStatus::Code lookup = ReadStatus::NotFound;
        std::string failedIn;
        bool haveFailure = false;
        bool failedInFolder = false;
        for (const std::string& candidate : folders) {
            std::string match;
            const ReadStatus::Code result =
                resolveTexturePath(candidate, fileName, match, m_index.get());
            // A match counts only if its file identity can be read too; otherwise the search goes
            // on and the folder is treated as one without the file.
            if (result == ReadStatus::Ok && textureFileId(match, id)) {
                lookup = ReadStatus::Ok;
                resolved = match;
                break;
            }
            // After a refusal the remaining folders are still searched for a match, but their
            // failures no longer change what is reported.
            if (lookup == ReadStatus::Refused)
                continue;
            if (result == ReadStatus::Refused) {
                lookup = ReadStatus::Refused;
                failedIn = candidate;
                haveFailure = true;
                continue;
            }
            std::error_code error;
            const bool isFolder = std::filesystem::is_directory(candidate, error);
            // With folders A (missing), B and C (both present, neither holding the file), A is
            // noted first, B replaces it, and C changes nothing: the failure names B.
            if (!haveFailure || (isFolder && !failedInFolder)) {
                failedIn = candidate;
                failedInFolder = isFolder;
                haveFailure = true;
            }
        }
        if (lookup != ReadStatus::Ok) {
            TextureDecodeResult failed = textureLookupFailure(lookup, failedIn, fileName);
            record.Status = failed.Status;
            record.Reason = std::move(failed.Reason);
            record.Path = std::move(failed.Path);
        } else {
            // Another spelling or a link may have led to this file before; its texture is then
            // reused without decoding.
            auto file = m_files.find(id);
            if (file == m_files.end()) {
                // The m_heldBytes > 0 test lets the first texture in whatever its size. With a
                // budget of 256 MiB and 200 held, 56 more still fit and 57 are refused.
                const auto admit = [this](std::uint64_t bytes, std::string& reason) {
                    if (m_byteBudget > 0 && m_heldBytes > 0 &&
                        m_heldBytes + bytes > m_byteBudget) {
                        reason = "not loaded: the model's textures are over the " +
                                 std::to_string(m_byteBudget >> 20) + " MiB a worker holds";
                        return false;
                    }
                    return true;
                };
                // DXT files the context takes as they are go to GL piece by piece as they are
                // read; everything else is decoded whole and then uploaded.
                StreamedTextureUpload sink(admit);
                TextureRequest request;
                if (m_upload) {
                    request = textureRequestFor(currentTextureCapabilities());
                    if (request.KeepBlocks)
                        request.Sink = &sink;
                } else {
                    // Without uploading there is no context to ask for capabilities, and only the
                    // header is wanted.
                    request.HeaderOnly = true;
                }
                TextureDecodeResult decoded = m_decoder(resolved, request);
                TextureRecord made;
                made.Status = decoded.Status;
                made.Reason = std::move(decoded.Reason);
                made.Path = resolved;
                made.Warnings = std::move(decoded.Warnings);
                if (decoded.Status == ReadStatus::Ok && m_upload) {
                    const std::uint64_t bytes = heldBytes(decoded.Image);
                    // The blocks are already in GL, so there is nothing left to admit; their size
                    // is only added to the total.
                    if (decoded.Image.SentToSink) {
                        made.Name = sink.name();
                        m_heldBytes += bytes;
                    } else {
                        std::string reason;
                        if (!admit(bytes, reason)) {
                            // The refusal is stored with the file, so every later name for it gets
                            // the same answer until releaseAll, even though other textures may
                            // still fit.
                            made.Status = ReadStatus::Refused;
                            made.Reason = reason;
                        } else {
                            made.Name = uploadTexture(decoded.Image);
                            m_heldBytes += bytes;
                        }
                    }
                }
                // The file's bytes, or the pixels, go as soon as GL has them.
                decoded.Image = DecodedTexture();
                // Failed decodes are stored as well, so a broken file is read once and not once
                // per mesh.
                file = m_files.emplace(id, std::move(made)).first;
            }
            // Copied field by field so that FileName and LookedUp stay those of the name asked
            // for.
            record.Status = file->second.Status;
            record.Reason = file->second.Reason;
            record.Path = file->second.Path;
            record.Warnings = file->second.Warnings;
            record.Name = file->second.Name;
        }
    }
    // Read before the record is moved into the map on the next line.
    const std::uint32_t name = record.Name;
    m_records.emplace(key, std::move(record));
    return name;
}

// The pointer stays valid while further textures are added, as map entries do not move, and ends
// with releaseAll.
const TextureRecord* TextureSet::find(const std::string& folder,
                                      const std::string& fileName) const {
    const auto found = m_records.find(recordKey(folder, fileName));
    return found == m_records.end() ? nullptr : &found->second;
}

void TextureSet::releaseAll() {
    // Goes through m_files because each GL name is there once; m_records may repeat it for several
    // names. A second call finds both maps empty and deletes nothing.
    for (auto& [id, record] : m_files) {
        if (record.Name != 0) {
            const GLuint name = record.Name;
            glDeleteTextures(1, &name);
        }
    }
    m_records.clear();
    m_files.clear();
    if (m_ownIndex)
        m_index = std::make_shared<TextureFolderIndex>();
    // Back at 0, the next texture counts as the first again and passes any budget.
    m_heldBytes = 0;
}

// One entry for each name asked for, so a file reached by two names appears twice. The pointers
// last until releaseAll.
std::vector<const TextureRecord*> TextureSet::records() const {
    std::vector<const TextureRecord*> all;
    all.reserve(m_records.size());
    for (const auto& [key, record] : m_records)
        all.push_back(&record);
    return all;
}

// Counts files, not names: three names that resolve to one uploaded file add 1.
std::size_t TextureSet::liveCount() const {
    std::size_t count = 0;
    for (const auto& [id, record] : m_files)
        count += record.Name != 0 ? 1 : 0;
    return count;
}
