#include "viewer/open_command.h"

#include "gamedata/shader_library.h"
#include "input/pointer_controls.h"
#include "ogf/ogf_parse.h"
#include "platform/message_sink.h"
#include "scene/ogf_model.h"
#include "scene/texture_provider.h"
#include "viewer/document.h"
#include "viewer/mesh_draw_modes.h"

#include <memory>

ModelRead readModel(const std::string& fileName) {
    ModelRead read;
    read.Path = fileName;
    read.Data = std::make_shared<const OgfModelData>(parseOgfFile(fileName));
    if (!read.Data->ok())
        return read;
    read.Tree = findGameTree(fileName);
    read.Library = readShaderLibrary(read.Tree, read.LibraryStatus);
    return read;
}

std::string shaderLibraryWarning(const ModelRead& read) {
    const ReadStatus& status = read.LibraryStatus;
    const std::string after = "; the meshes are drawn as their shader names say";
    switch (status.Status) {
    case ReadStatus::Ok:
        return std::string();
    case ReadStatus::NotFound:
        return "no shaders.xr in " + read.Tree.Root + after;
    case ReadStatus::TooLarge:
        return status.Path + ": " + status.Reason + after;
    default:
        return "cannot read " + status.Path + ": " + status.Reason + after;
    }
}

LoadResult openModelFile(const OpenContext& context, const ModelRead& read) {
    ViewerState& viewer = context.Viewer;
    // Hidden before the old model goes, so that no frame can draw a model being replaced.
    viewer.ModelShown = false;
    viewer.Document = std::monostate();
    context.Textures.releaseAll();
    if (!context.KeepCamera)
        resetCameraForNewModel(context.Camera, context.ResetCamera);
    viewer.Document = std::make_unique<TOGFModel>();
    const OgfModelData& data = *read.Data;
    LoadResult result;
    static_cast<ReadStatus&>(result) = data;
    result.ModelHeader = data.ModelHeader;
    if (data.ok()) {
        context.Textures.setRoot(viewer.TexturePath);
        viewer.model()->bind(read.Data, context.Textures, context.DrawArrays);
    }
    classifyMeshDrawModes(*viewer.model(), read.Library.get());
    if (result.Status == ReadStatus::CannotOpen)
        return result;
    // Shown also when the file was missing or gave no mesh: the axes and the camera still work.
    viewer.ModelShown = true;
    return result;
}

LoadResult openModelFile(const OpenContext& context, const std::string& fileName) {
    const ModelRead read = readModel(fileName);
    Report report;
    reportModelRead(read, report);
    // A missing file is no box here: the Open command still shows the axes (the core tells it).
    for (const ReportEntry& entry : report)
        if (entry.Topic != ReportTopic::FileNotFound && toldAtOnce(entry, MessageWording::Window))
            tellEntry(entry, MessageWording::Window, context.Messages);
    return openModelFile(context, read);
}
