#include "model/ogf_model.h"

#include "input/pointer_controls.h"
#include "model/file_byte_source.h"

namespace {
constexpr float kNewModelZoom = 1.5f;
} // namespace

TOGFModel::TOGFModel(CameraState& camera, bool resetCamera, bool& modelShown) {
    if (resetCamera) {
        ResetCamera1Click(camera);
    }
    // Without the full reset, pan and orbit carry over, but a new model always starts at the
    // same zoom, turn and height.
    camera.Zoom = kNewModelZoom;
    camera.ModelYaw = 0.0f;
    camera.CameraLift = 0.0f;
    modelShown = false;
}

// The GL textures named in Materials stay in the context until it is deleted: a model is
// destroyed with no guarantee that a context is current, and the names belong to the loader.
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
