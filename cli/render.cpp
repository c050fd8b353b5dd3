#include "cli/render.h"

#include "cli/info.h"
#include "cli/level_render.h"
#include "cli/options.h"
#include "cli/support.h"
#include "common/game_text.h"
#include "common/nearest_names.h"
#include "ogf/ogf_parse.h"
#include "render/offscreen_surface.h"
#include "render/png_file.h"
#include "settings/settings.h"
#include "viewer/document.h"
#include "viewer/viewer_core.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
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
    settings.Options.MissingChecker = options.Checker;
    settings.Options.Grid = options.Grid;
    settings.Options.Bones = false;
    settings.View = options.View;
    settings.Azimuth = options.Azimuth;
    settings.Elevation = options.Elevation;
    settings.HiddenMeshes = options.HiddenMeshes;
    settings.WithFiles = options.WithFiles;
    settings.Animations = options.Animations;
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

void addModelsBeside(ViewerCore& core, const std::vector<std::string>& files, std::ostream& err) {
    for (const std::string& with : files) {
        // A file beside the model that could not be read is told in the command line's words.
        const std::size_t before = core.report().Entries.size();
        core.addModel(with);
        const std::vector<ReportEntry>& entries = core.report().Entries;
        for (std::size_t i = before; i < entries.size(); ++i)
            if ((entries[i].Topic == ReportTopic::FileNotFound ||
                 entries[i].Topic == ReportTopic::CannotOpen) &&
                !toldAtOnce(entries[i], MessageWording::CommandLine))
                err << "moxtrel: "
                    << printable(entryWords(entries[i], MessageWording::CommandLine).render())
                    << '\n';
    }
}

int showAsAsked(ViewerCore& core, const RenderSettings& settings, const std::string& fileName,
                std::ostream& err) {
    addModelsBeside(core, settings.WithFiles, err);
    for (const int mesh : settings.HiddenMeshes)
        core.setMeshHidden(static_cast<std::size_t>(mesh - 1), true);
    if (settings.Motion.empty())
        return 0;
    const int motion = core.Animator.findMotion(settings.Motion);
    bool anyHasIt = motion >= 0;
    for (const auto& added : core.addedModels())
        anyHasIt = anyHasIt || added->Animator.findMotion(settings.Motion) >= 0;
    if (motion >= 0) {
        // The added models follow, each in its motion of that name, as the window shows.
        core.chooseMotion(motion);
        core.setMotionFrame(settings.Frame);
    } else if (anyHasIt) {
        // The model has no such motion and stays as stored; the added models that have it are
        // posed.
        for (const auto& added : core.addedModels()) {
            ModelAnimator& animator = added->Animator;
            animator.choose(animator.findMotion(settings.Motion));
            animator.setFrame(settings.Frame);
        }
    } else if (settings.MotionRequired) {
        std::vector<std::string> names;
        for (const MotionEntry& entry : core.Animator.motions())
            names.push_back(entry.Name);
        return tellUsageError(
            unknownMotionText(settings.Motion, fileName, nearestNames(settings.Motion, names)), err);
    }
    return 0;
}

int renderModel(OffscreenSurface& surface, const RenderSettings& settings, const ModelRead& read,
                const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures,
                std::vector<std::string>* missingMotionFiles) {
    if (const int unread = tellUnreadModel(read, err))
        return unread;
    const std::string& fileName = read.Path;
    StreamMessageSink messages(err);
    ViewerCore core(messages, commandLineSession(settings));
    core.startRendering(surface.clientWidth(), surface.clientHeight(), false);
    core.applyOptions(settings.Options);
    core.openDocument(modelDocument(read));
    if (const int refused = showAsAsked(core, settings, fileName, err)) {
        core.endRendering();
        return refused;
    }
    // What --info tells of the bones and motions is told here too, so that a model drawn as
    // stored (bind data or keys that are not finite) has a reason.
    core.recordAnimationWarnings();
    tellEntries(core.report(), {ReportTopic::AnimationWarning}, messages);
    if (!settings.View.empty()) {
        NamedView view = NamedView::Front;
        parseNamedView(settings.View, view);
        core.lookFrom(view, false);
    } else if (settings.Azimuth || settings.Elevation) {
        // The angle not given stays as the new model's camera has it.
        const double azimuth = settings.Azimuth.value_or(kFrontYawOfCamera - core.Camera.OrbitYaw);
        const double elevation =
            settings.Elevation.value_or(kLevelPitchOfCamera - core.Camera.OrbitPitch);
        core.lookFrom(azimuth, elevation, false);
    }
    if (settings.Fit)
        core.fitToModel();
    // The picture as the window would show it, read back before it is presented.
    const std::vector<std::uint8_t> pixels = core.captureFrame(surface);
    // Each texture that did not load is told, so that an empty-looking image has a reason.
    core.recordTextures();
    tellEntries(core.report(), {ReportTopic::TextureMissing, ReportTopic::TextureWarning}, err);

    if (missingTextures)
        *missingTextures = missingTextureNames(core);

    if (missingMotionFiles)
        for (const MissingMotionFile& missing : core.Animator.animation().missing)
            missingMotionFiles->push_back(missing.reference);

    const int width = surface.clientWidth();
    const int height = surface.clientHeight();
    core.endRendering();
    // What failed the run: the picture not written, else a file that is no model or gave no
    // mesh.
    Report failed;
    std::string writeError;
    if (!writePng(outputFile, pixels, width, height, 3, writeError))
        failed.add({ReportKind::Error, ReportTopic::CannotWrite, outputFile, {writeError}});
    for (const ReportEntry& entry : core.report())
        if (failed.Entries.empty() &&
            (entry.Topic == ReportTopic::NotAModel || entry.Topic == ReportTopic::NoMesh))
            failed.add(entry);
    return tellErrors(failed, err);
}

int renderModel(OffscreenSurface& surface, const RenderSettings& settings,
                const std::string& fileName, const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures,
                std::vector<std::string>* missingMotionFiles) {
    // One model that needs more memory than there is fails alone; a batch goes on.
    try {
        OpenedDocument document = openDocument(fileName);
        if (document.Kind == DocumentKind::Level)
            return renderLevel(surface, settings, std::move(document), outputFile, err,
                               missingTextures);
        return renderModel(surface, settings, document.Model, outputFile, err, missingTextures,
                           missingMotionFiles);
    } catch (const std::bad_alloc&) {
        err << "moxtrel: " << printable(fileName) << ": " << kNoMemoryReason << '\n';
        return kExitNoInput;
    }
}

int runRender(const CliOptions& options, const std::string& settingsPath, std::ostream& err) {
    // The model is read before the context is made, so that a wrong name is told as such
    // anywhere; it is bound into the core once the context is there. A level is read with it.
    OpenedDocument document = openDocument(options.ModelFile);
    const bool level = document.Kind == DocumentKind::Level;
    if (!level) {
        if (const int unread = tellUnreadModel(document.Model, err))
            return unread;
    }
    RenderSettings settings = renderSettings(options, settingsPath);
    settings.MotionRequired = true;
    OffscreenSurface surface(options.Width, options.Height);
    if (!surface.ok()) {
        return tellNoContext(surface.error(), err);
    }
    if (level)
        return renderLevel(surface, settings, std::move(document), options.OutputFile, err);
    return renderModel(surface, settings, document.Model, options.OutputFile, err);
}
