#include "cli/render.h"

#include "cli/options.h"
#include "cli/support.h"
#include "model/file_byte_source.h"
#include "render/offscreen_surface.h"
#include "render/png_file.h"
#include "settings/settings.h"
#include "viewer/viewer_core.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

// The frame keeps no alpha on screen, so neither does the image.
std::vector<std::uint8_t> dropAlpha(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(rgba.size() / 4 * 3);
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

} // namespace

int runRender(const CliOptions& options, const std::string& settingsPath, std::ostream& err) {
    const std::string& fileName = options.ModelFile;
    // The model is checked before the context, so that a wrong name is told as such anywhere.
    {
        FileByteSource file(fileName);
        if (file.status() == FileByteSource::OpenStatus::NotFound) {
            err << "moxtrel: " << printable(fileName) << ": no such file\n";
            return kExitNoInput;
        }
        if (file.status() == FileByteSource::OpenStatus::CannotOpen) {
            err << "moxtrel: cannot open " << printable(fileName) << ": " << file.error() << '\n';
            return kExitNoInput;
        }
    }

    std::error_code error;
    const RenderOptions saved =
        !settingsPath.empty() && std::filesystem::exists(settingsPath, error)
            ? ReadRenderOptions(settingsPath)
            : RenderOptions();

    OffscreenSurface surface(options.Width, options.Height);
    if (!surface.ok()) {
        err << "moxtrel: no OpenGL context can be had: " << surface.error() << '\n';
        return kExitSoftware;
    }
    StreamMessageSink messages(err);
    ViewerCore core(messages);
    core.startRendering(surface.clientWidth(), surface.clientHeight(), false);
    core.applySavedOptions(saved);
    core.setWireframe(options.Wireframe);
    core.setLighting(options.Lighting);
    core.Viewer.TexturePath = chooseTextureFolder(options, settingsPath);
    core.textures().setLookUp(!core.Viewer.TexturePath.empty());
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
    if (options.Fit)
        core.fitToModel();
    core.renderFrame(surface);

    const std::vector<std::uint8_t> pixels =
        dropAlpha(readFramebuffer(options.Width, options.Height));
    std::string writeError;
    if (!writePng(options.OutputFile, pixels, options.Width, options.Height, 3, writeError)) {
        err << "moxtrel: cannot write " << printable(options.OutputFile) << ": " << writeError
            << '\n';
        core.endRendering();
        return kExitCantCreate;
    }
    core.endRendering();
    return 0;
}
