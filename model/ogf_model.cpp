#include "model/ogf_model.h"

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
    LoadFromSource(file, texturePath, textures, messages, observer);
    result.Status = LoadStatus::Read;
    return result;
}
