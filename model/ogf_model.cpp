/*
 * Loads a model from a named file in two stages: opening it, then passing the open source to
 * loadFromSource. A failed open returns before the model is touched. The header test is
 * independent of the parse and never stops it.
 */
#include "model/ogf_model.h"

#include "model/byte_source.h"
#include "model/file_byte_source.h"

// The GL textures named in Materials belong to the texture set that handed them out, which
// deletes them when the model is replaced or the context ends.
TOGFModel::~TOGFModel() = default;

LoadResult TOGFModel::LoadFromFile(const std::string& fileName, const std::string& texturePath,
                                   TextureProvider& textures, MessageSink& messages,
                                   MeshReadObserver* observer) {
    FileByteSource file(fileName);
    LoadResult result;
    switch (file.status()) {
    case FileByteSource::OpenStatus::NotFound:
        result.Status = LoadStatus::NotFound;
        return result;
    case FileByteSource::OpenStatus::CannotOpen:
        result.Status = LoadStatus::CannotOpen;
        result.Error = file.error();
        return result;
    case FileByteSource::OpenStatus::Opened:
        break;
    }
    result.ModelHeader = hasOgfModelHeader(file);
    loadFromSource(file, texturePath, textures, messages, observer);
    // Read means only that the file was opened and parsed; MeshCount may still be 0.
    result.Status = LoadStatus::Read;
    return result;
}

bool hasOgfModelHeader(ByteSource& source) {
    constexpr std::uint32_t kHeaderChunk = 1;
    constexpr std::uint32_t kCompressedBit = 0x80000000u;
    constexpr std::uint8_t kFormatVersion = 4;
    std::uint8_t head[9];
    // A source shorter than nine bytes fails here, before head is decoded.
    if (source.readAt(0, head, sizeof head) != sizeof head)
        return false;
    // Masking bit 31 lets an id of 0x80000001 match 1.
    return (decodeUint32(head) & ~kCompressedBit) == kHeaderChunk && decodeUint32(head + 4) > 0 &&
           head[8] == kFormatVersion;
}
