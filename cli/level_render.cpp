// --render of a game level: the first frame of the level as the window opens it, fitted.
#include "cli/level_render.h"

#include "cli/options.h"
#include "cli/support.h"
#include "common/game_text.h"
#include "render/offscreen_surface.h"
#include "render/png_file.h"
#include "viewer/viewer_core.h"

// Prints errors and warnings but leaves notes out, while the returned status is worked out from
// the whole report.
int openLevelOrTell(ViewerCore& core, OpenedDocument document, std::ostream& err) {
    core.openDocument(std::move(document));
    // The level's failure or its reader's warnings, in the command line's words.
    for (const ReportEntry& entry : core.report())
        if (entry.Kind != ReportKind::Note)
            err << "moxtrel: " << printable(entryWords(entry, MessageWording::CommandLine).render())
                << '\n';
    return exitStatusOf(core.report());
}

void tellLevelTextures(const LevelScene& level, std::ostream& err,
                       std::vector<std::string>* missingTextures) {
    for (const LevelTextureEntry& texture : level.Textures) {
        if (texture.Found)
            continue;
        err << "moxtrel: texture " << printable(gameText(texture.Texture)) << ": " << texture.Status
            << (texture.Path.empty() ? "" : " (" + printable(texture.Path) + ")") << '\n';
        // The list gets the name as the level holds it, not the decoded form printed above, and is
        // added to without being cleared.
        if (missingTextures && texture.Status == "missing")
            missingTextures->push_back(texture.Texture);
    }
}

int renderLevel(OffscreenSurface& surface, const RenderSettings& settings,
                const std::string& path, const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures) {
    return renderLevel(surface, settings, openDocument(path), outputFile, err, missingTextures);
}

int renderLevel(OffscreenSurface& surface, const RenderSettings& settings,
                OpenedDocument document, const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures) {
    StreamMessageSink messages(err);
    ViewerCore core(messages, commandLineSession(settings));
    // Rendering starts before the options are applied and the level is opened; from here on each
    // return has to pass endRendering first.
    core.startRendering(surface.clientWidth(), surface.clientHeight(), false);
    core.applyOptions(settings.Options);
    // Any status but 0 ends the run here, before a frame is captured or a file written.
    if (const int refused = openLevelOrTell(core, std::move(document), err)) {
        core.endRendering();
        return refused;
    }
    const std::vector<std::uint8_t> pixels = core.captureFrame(surface);
    // Dereferencing level() relies on openLevelOrTell having returned 0.
    tellLevelTextures(*core.Viewer.level(), err, missingTextures);
    const int width = surface.clientWidth();
    const int height = surface.clientHeight();
    core.endRendering();
    // The pixels are already in memory, so the file can be written after rendering has ended.
    // failed stays empty when the write succeeds, which leaves tellErrors nothing to tell.
    Report failed;
    std::string writeError;
    if (!writePng(outputFile, pixels, width, height, 3, writeError))
        failed.add({ReportKind::Error, ReportTopic::CannotWrite, outputFile, {writeError}});
    return tellErrors(failed, err);
}
