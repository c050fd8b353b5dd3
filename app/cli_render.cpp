/*
 * Draws one frame of a model into an offscreen OpenGL surface and saves it as a PNG, using the
 * viewer's own set-up, open and frame functions. The steps depend on each other: the surface
 * supplies the context, the render state and saved options are applied to it, the model is opened,
 * the frame is drawn, and the pixels are read back while the surface still lives. Each failure
 * prints one reason and returns its own exit code.
 */
#include "app/cli_render.h"

#include "app/cli_options.h"
#include "app/cli_support.h"
#include "input/camera_state.h"
#include "model/file_byte_source.h"
#include "model/open_command.h"
#include "model/texture_loader.h"
#include "model/viewer_state.h"
#include "render/frame.h"
#include "render/offscreen_surface.h"
#include "render/png_file.h"
#include "render/render_state.h"
#include "settings/settings.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

// The saved options as start-up puts them into effect: the boxes and the spin edit start
// unchecked and at 85, and each handler runs only where the saved value changes its control.
void applySavedOptions(const RenderOptions& options) {
    if (options.Blend)
        blendClick(true);
    if (options.NotEqual)
        notequalClick(true);
    // Clamped before the comparison, so a saved value out of range takes effect as the nearest
    // limit.
    const int fieldOfView =
        std::clamp(options.FieldOfView, kFieldOfViewMinimum, kFieldOfViewMaximum);
    if (fieldOfView != RenderOptions().FieldOfView)
        FOV_ValueChange(std::to_string(fieldOfView));
}

// The frame keeps no alpha on screen, so neither does the image.
std::vector<std::uint8_t> dropAlpha(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(rgba.size() / 4 * 3);
    // Four bytes in, three out: two pixels take 8 bytes and leave 6. A trailing group of fewer
    // than four bytes is ignored.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

} // namespace

int runRender(const CliOptions& options, const std::string& settingsPath, std::ostream& err) {
    const std::string& fileName = options.ModelFile;
    // The model is checked before the context, so that a wrong name is told as such anywhere.
    {
        // This file object serves only as a probe, and the block ends its life before
        // OpenModelFile opens the model itself.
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

    // With an error code, exists does not throw; a path that cannot be examined counts as absent
    // and the defaults apply.
    std::error_code error;
    const RenderOptions saved = std::filesystem::exists(settingsPath, error)
                                    ? ReadRenderOptions(settingsPath)
                                    : RenderOptions();

    OffscreenSurface surface(options.Width, options.Height);
    if (!surface.ok()) {
        err << "moxtrel: no OpenGL context can be had: " << surface.error() << '\n';
        return kExitSoftware;
    }
    InitImageLibrary();
    SetupRenderState(surface.clientWidth(), surface.clientHeight(), false);
    applySavedOptions(saved);

    ViewerState viewer;
    viewer.TexturePath = chooseTextureFolder(options, settingsPath);
    CameraState camera;
    PointerState pointer;
    StreamMessageSink messages(err);
    DdsTextureProvider ddsTextures;
    NoTextureProvider noTextures;
    // The two providers are different types, so both are cast to their common base for the
    // conditional. Without a folder no texture is searched for.
    TextureProvider& textures = viewer.TexturePath.empty()
                                    ? static_cast<TextureProvider&>(noTextures)
                                    : static_cast<TextureProvider&>(ddsTextures);
    const OpenContext context{viewer, camera, saved.ResetCamera, textures, messages};
    const LoadResult loaded = OpenModelFile(context, fileName);
    // The file may have vanished since the probe, so the result is checked again.
    if (loaded.Status == LoadStatus::NotFound) {
        err << "moxtrel: " << printable(fileName) << ": no such file\n";
        return kExitNoInput;
    }
    // OpenModelFile has told why through the messages.
    if (loaded.Status == LoadStatus::CannotOpen)
        return kExitNoInput;

    FrameOptions frame;
    frame.ShowAxes = saved.ShowAxes;
    frame.Blend = saved.Blend;
    RenderFrame(surface, viewer, camera, pointer, frame);

    const std::vector<std::uint8_t> pixels =
        dropAlpha(readFramebuffer(options.Width, options.Height));
    std::string writeError;
    // The 3 is the number of channels per pixel and must match what dropAlpha leaves.
    if (!writePng(options.OutputFile, pixels, options.Width, options.Height, 3, writeError)) {
        err << "moxtrel: cannot write " << printable(options.OutputFile) << ": " << writeError
            << '\n';
        return kExitCantCreate;
    }
    return 0;
}
