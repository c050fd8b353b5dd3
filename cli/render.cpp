#include "cli/render.h"

#include "cli/info.h"
#include "cli/options.h"
#include "cli/support.h"
#include "ogf/file_byte_source.h"
#include "render/offscreen_surface.h"
#include "render/png_file.h"
#include "settings/settings.h"
#include "viewer/viewer_core.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

RenderSettings renderSettings(const CliOptions& options, const std::string& settingsPath) {
    RenderSettings settings;
    std::error_code error;
    if (!settingsPath.empty() && std::filesystem::exists(settingsPath, error))
        settings.Options = readViewerOptions(settingsPath);
    if (options.ShowAxes)
        settings.Options.ShowAxes = *options.ShowAxes;
    settings.Options.FitOnOpen = false;
    settings.Options.Wireframe = options.Wireframe;
    settings.Options.Lighting = options.Lighting;
    settings.Options.Effects = options.Effects;
    settings.TextureFolders = chooseTextureFolders(options, settingsPath);
    settings.Fit = options.Fit;
    settings.MotionFiles = options.MotionFiles;
    settings.Motion = options.Motion;
    settings.Frame = options.Frame;
    return settings;
}

int renderModel(OffscreenSurface& surface, const RenderSettings& settings,
                const std::string& fileName, const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures) {
    if (!modelFileOpens(fileName, err))
        return kExitNoInput;
    StreamMessageSink messages(err);
    ViewerCore core(messages);
    core.startRendering(surface.clientWidth(), surface.clientHeight(), false);
    core.applyOptions(settings.Options);
    core.Viewer.TexturePath = settings.TextureFolders.empty() ? std::string()
                                                              : settings.TextureFolders.front();
    core.Viewer.TextureFolders = settings.TextureFolders;
    core.textures().setLookUp(!settings.TextureFolders.empty());
    core.textures().setIndex(settings.Index);
    core.textures().setByteBudget(settings.TextureBudget);
    core.MotionFiles = settings.MotionFiles;
    core.MotionFileMessage = kCliMotionFileMessage;
    const LoadResult loaded = core.openFile(fileName);
    if (loaded.Status == LoadStatus::NotFound) {
        err << "moxtrel: " << printable(fileName) << ": no such file\n";
        core.endRendering();
        return kExitNoInput;
    }
    // The Open command has told why through the messages.
    if (loaded.Status == LoadStatus::CannotOpen) {
        core.endRendering();
        return kExitNoInput;
    }
    if (!settings.Motion.empty()) {
        const int motion = core.Animator.findMotion(settings.Motion);
        if (motion >= 0) {
            core.Animator.choose(motion);
            core.Animator.setFrame(settings.Frame);
        } else if (settings.MotionRequired) {
            std::vector<std::string> names;
            for (const MotionEntry& entry : core.Animator.motions())
                names.push_back(entry.Name);
            err << usageErrorLine(
                unknownMotionText(settings.Motion, fileName, nearestNames(settings.Motion, names)));
            core.endRendering();
            return kExitUsage;
        }
    }
    if (settings.Fit)
        core.fitToModel();
    // The picture as the window would show it, read back before it is presented.
    const std::vector<std::uint8_t> pixels = core.captureFrame(surface);
    // Each texture that did not load is told, so that an empty-looking image has a reason.
    for (const TextureRecord* record : core.textures().records()) {
        if (record->Status != TextureStatus::Loaded || !record->LookedUp)
            err << "moxtrel: texture " << printable(record->FileName) << ": "
                << printable(record->Reason)
                << (record->Path.empty() ? "" : " (" + printable(record->Path) + ")") << '\n';
        for (const std::string& warning : record->Warnings)
            err << "moxtrel: texture " << printable(record->FileName) << ": " << printable(warning)
                << '\n';
    }

    // Looked up mesh by mesh as --info looks them up, so that a batch counts the same textures.
    if (missingTextures) {
        const TOGFModel& model = *core.Viewer.Model;
        for (std::int32_t i = 0; i < model.MeshCount; ++i) {
            const std::string& name = model.Materials[static_cast<std::size_t>(i)].TextureName;
            const TextureRecord* record =
                core.textures().find(core.Viewer.TexturePath, name + ".dds");
            if (record && record->LookedUp && record->Status == TextureStatus::Missing &&
                std::find(missingTextures->begin(), missingTextures->end(), name) ==
                    missingTextures->end())
                missingTextures->push_back(name);
        }
    }

    const int width = surface.clientWidth();
    const int height = surface.clientHeight();
    core.endRendering();
    std::string writeError;
    if (!writePng(outputFile, pixels, width, height, 3, writeError)) {
        err << "moxtrel: cannot write " << printable(outputFile) << ": " << writeError << '\n';
        return kExitCantCreate;
    }
    const std::string problem = modelProblem(loaded.ModelHeader, core.Viewer.Model->MeshCount);
    if (!problem.empty()) {
        err << "moxtrel: " << printable(fileName) << ": " << problem << '\n';
        return kExitDataError;
    }
    return 0;
}

int runRender(const CliOptions& options, const std::string& settingsPath, std::ostream& err) {
    // The model is checked before the context, so that a wrong name is told as such anywhere.
    if (!modelFileOpens(options.ModelFile, err))
        return kExitNoInput;
    RenderSettings settings = renderSettings(options, settingsPath);
    settings.MotionRequired = true;
    OffscreenSurface surface(options.Width, options.Height);
    if (!surface.ok()) {
        err << "moxtrel: no OpenGL context can be had: " << surface.error() << '\n';
        return kExitSoftware;
    }
    return renderModel(surface, settings, options.ModelFile, options.OutputFile, err);
}
