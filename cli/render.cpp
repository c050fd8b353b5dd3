#include "cli/render.h"

#include "cli/info.h"
#include "cli/options.h"
#include "cli/support.h"
#include "ogf/ogf_parse.h"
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
    // Read once; a file that is missing or cannot be read gives the defaults.
    const SettingsRead file = readSettingsIfAny(settingsPath);
    settings.Options = file.Options;
    if (options.ShowAxes)
        settings.Options.ShowAxes = *options.ShowAxes;
    settings.Options.FitOnOpen = false;
    settings.Options.Wireframe = options.Wireframe;
    settings.Options.Lighting = options.Lighting;
    settings.Options.Effects = options.Effects;
    settings.TextureFolders = chooseTextureFolders(options, file);
    settings.Fit = options.Fit;
    settings.MotionFiles = options.MotionFiles;
    settings.Motion = options.Motion;
    settings.Frame = options.Frame;
    return settings;
}

ViewerSession commandLineSession(const RenderSettings& settings) {
    ViewerSession session;
    session.TextureFolders = settings.TextureFolders;
    session.LookUpWithoutFolders = false;
    session.MotionFiles = settings.MotionFiles;
    session.NameIndex = settings.Index;
    session.TextureBudget = settings.TextureBudget;
    session.UploadTextures = true;
    session.Wording = MessageWording::CommandLine;
    return session;
}

int renderModel(OffscreenSurface& surface, const RenderSettings& settings, const ModelRead& read,
                const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures) {
    if (!tellUnreadModel(*read.Data, err))
        return kExitNoInput;
    const std::string& fileName = read.Path;
    StreamMessageSink messages(err);
    ViewerCore core(messages, commandLineSession(settings));
    core.startRendering(surface.clientWidth(), surface.clientHeight(), false);
    core.applyOptions(settings.Options);
    tellFormatIdents(read, messages);
    const LoadResult loaded = core.openRead(read);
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
        if (record->Status != ReadStatus::Ok || !record->LookedUp)
            err << "moxtrel: texture " << printable(record->FileName) << ": "
                << printable(record->Reason)
                << (record->Path.empty() ? "" : " (" + printable(record->Path) + ")") << '\n';
        for (const std::string& warning : record->Warnings)
            err << "moxtrel: texture " << printable(record->FileName) << ": " << printable(warning)
                << '\n';
    }

    if (missingTextures)
        *missingTextures = missingTextureNames(core);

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

int renderModel(OffscreenSurface& surface, const RenderSettings& settings,
                const std::string& fileName, const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures) {
    return renderModel(surface, settings, readModel(fileName), outputFile, err, missingTextures);
}

int runRender(const CliOptions& options, const std::string& settingsPath, std::ostream& err) {
    // The model is read before the context is made, so that a wrong name is told as such
    // anywhere; it is bound into the core once the context is there.
    const ModelRead read = readModel(options.ModelFile);
    if (!tellUnreadModel(*read.Data, err))
        return kExitNoInput;
    RenderSettings settings = renderSettings(options, settingsPath);
    settings.MotionRequired = true;
    OffscreenSurface surface(options.Width, options.Height);
    if (!surface.ok()) {
        err << "moxtrel: no OpenGL context can be had: " << surface.error() << '\n';
        return kExitSoftware;
    }
    return renderModel(surface, settings, read, options.OutputFile, err);
}
