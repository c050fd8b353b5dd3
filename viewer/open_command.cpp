#include "viewer/open_command.h"

#include "input/pointer_controls.h"
#include "render/ogf_model.h"
#include "render/texture_provider.h"
#include "platform/message_sink.h"
#include "viewer/mesh_draw_modes.h"

#include <memory>

LoadResult openModelFile(const OpenContext& context, const std::string& fileName) {
    ViewerState& viewer = context.Viewer;
    // Hidden before the old model goes, so that no frame can draw a model being replaced.
    viewer.ModelShown = false;
    viewer.Model.reset();
    context.Textures.releaseAll();
    resetCameraForNewModel(context.Camera, context.ResetCamera);
    viewer.Model = std::make_unique<TOGFModel>();
    LoadResult result = viewer.Model->LoadFromFile(fileName, viewer.TexturePath, context.Textures,
                                                   context.Messages, context.Observer);
    classifyMeshDrawModes(*viewer.Model, fileName);
    if (result.Status == LoadStatus::CannotOpen) {
        context.Messages.showError(
            {QT_TRANSLATE_NOOP("Messages", "Не удалось открыть файл %1: %2"),
             {fileName, result.Error}});
        return result;
    }
    // Shown also when the file was missing or gave no mesh: the axes and the camera still work.
    viewer.ModelShown = true;
    return result;
}
