#include "viewer/viewer_core.h"
#include "gamedata/game_tree.h"

#include "input/camera_fit.h"
#include "input/keyboard_idle.h"
#include "input/pointer_controls.h"
#include "dds/texture_decoder.h"
#include "gamedata/shader_library.h"
#include "platform/file_dialog.h"
#include "platform/message_sink.h"
#include "render/frame.h"
#include "render/offscreen_surface.h"
#include "render/png_file.h"
#include "viewer/model_bounds.h"

#include <algorithm>

ViewerCore::ViewerCore(MessageSink& messages, bool gl) : m_messages(messages), m_textures(gl) {}

// The textures go with endRendering, while their context is current; here it may be gone.
ViewerCore::~ViewerCore() = default;

void ViewerCore::startRendering(int clientWidth, int clientHeight, bool blendChecked) {
    initTextureDecoder();
    const ViewerOptions before = Render;
    Render = startRenderState(clientWidth, clientHeight, blendChecked);
    Render.ResetCamera = before.ResetCamera;
    Render.FitOnOpen = before.FitOnOpen;
    m_renderingStarted = true;
}

void ViewerCore::endRendering() {
    if (!m_renderingStarted)
        return;
    m_textures.releaseAll();
    m_renderingStarted = false;
}

void ViewerCore::applyOptions(const ViewerOptions& options) {
    const ViewerOptions current = Render;
    setResetCamera(options.ResetCamera);
    setShowAxes(options.ShowAxes);
    setFitOnOpen(options.FitOnOpen);
    if (options.Blend != current.Blend)
        setBlend(options.Blend);
    if (options.NotEqual != current.NotEqual)
        setNotEqual(options.NotEqual);
    // The spin edit keeps its range, so a value outside it arrives clamped.
    const int fieldOfView =
        std::clamp(options.FieldOfView, kFieldOfViewMinimum, kFieldOfViewMaximum);
    if (fieldOfView != current.FieldOfView)
        setFieldOfView(std::to_string(fieldOfView));
    if (options.Wireframe != current.Wireframe)
        setWireframe(options.Wireframe);
    if (options.Lighting != current.Lighting)
        setLighting(options.Lighting);
    if (options.Effects != current.Effects)
        setEffects(options.Effects);
}

OpenContext ViewerCore::openContext(MeshReadObserver* observer) {
    return OpenContext{Viewer, Camera, Render.ResetCamera, m_textures, m_messages, observer};
}

LoadResult ViewerCore::openFile(const std::string& fileName, MeshReadObserver* observer) {
    // The old model's arrays go with it; so do the normals made for them.
    m_normals.clear();
    Animator.clear();
    m_textures.setFolders(Viewer.TextureFolders);
    m_textures.setTreeFolder(findGameTree(fileName).Textures);
    const LoadResult result = openModelFile(openContext(observer), fileName);
    CurrentFile = fileName;
    LastLoad = result;
    if (result.Status == LoadStatus::Read && Viewer.Model) {
        Animator.load(Viewer.Model->Data, fileName);
        for (const std::string& file : MotionFiles) {
            std::string error;
            if (!Animator.addMotionFile(file, error))
                m_messages.showError({MotionFileMessage, {file, error}});
        }
    }
    if (TellFileProblems) {
        if (result.Status == LoadStatus::NotFound)
            m_messages.showError(
                {QT_TRANSLATE_NOOP("Messages", "Файл не найден: %1"), {fileName}});
        else if (result.Status == LoadStatus::Read && !result.ModelHeader)
            m_messages.showError(
                {QT_TRANSLATE_NOOP("Messages",
                                   "Файл %1 не является моделью .ogf: в начале нет заголовка версии 4"),
                 {fileName}});
    }
    if (Render.FitOnOpen && result.Status == LoadStatus::Read)
        fitToModel();
    return result;
}

bool ViewerCore::openClick(FileDialog& dialog, const std::string& startFolder) {
    const std::string fileName =
        startFolder.empty() ? dialog.askOpenFileName() : dialog.askOpenFileName(startFolder);
    if (fileName.empty())
        return false;
    openFile(fileName);
    return true;
}

bool ViewerCore::fitToModel() {
    if (!Viewer.ModelShown || !Viewer.Model)
        return false;
    const TOGFModel& model = *Viewer.Model;
    const bool effects = Render.Effects;
    const FitPoints points = [&](const std::function<void(float, float, float)>& visit) {
        forEachShownVertex(model, effects, visit, Animator.posedMeshes());
    };
    return fitCameraToPoints(Camera, points, Render.FieldOfView, Render.ViewportWidth,
                             Render.ViewportHeight);
}

void ViewerCore::setBlend(bool checked) {
    if (m_renderingStarted)
        blendClick(Render, checked);
}

void ViewerCore::setNotEqual(bool checked) {
    if (m_renderingStarted)
        notequalClick(Render, checked);
}

void ViewerCore::setWireframe(bool checked) {
    if (m_renderingStarted)
        wireframeClick(Render, checked);
}

void ViewerCore::setEffects(bool checked) {
    Render.Effects = checked;
}

void ViewerCore::setLighting(bool checked) {
    if (m_renderingStarted)
        lightingClick(Render, checked);
}

void ViewerCore::setFieldOfView(const std::string& text) {
    if (m_renderingStarted)
        FOV_ValueChange(Render, text);
}

bool ViewerCore::resize(int clientWidth, int clientHeight) {
    return m_renderingStarted && FormResize(Render, Viewer.ModelShown, clientWidth, clientHeight);
}

void ViewerCore::renderFrame(RenderSurface& surface) {
    if (Viewer.ModelShown)
        foldPointerIntoCamera(Camera, Pointer);
    RenderFrame(surface, Viewer.ModelShown, Viewer.Model.get(), Camera, Render, &m_normals,
                Animator.posedMeshes(), Animator.boneOverlay());
}

namespace {

// A surface that reads the picture back right before it is presented.
class CapturingSurface : public RenderSurface {
public:
    explicit CapturingSurface(RenderSurface& inner) : m_inner(inner) {}
    bool makeCurrent() override { return m_inner.makeCurrent(); }
    void doneCurrent() override { m_inner.doneCurrent(); }
    void swapBuffers() override {
        m_rgba = readFramebuffer(clientWidth(), clientHeight());
        m_inner.swapBuffers();
    }
    int clientWidth() const override { return m_inner.clientWidth(); }
    int clientHeight() const override { return m_inner.clientHeight(); }
    const std::vector<std::uint8_t>& rgba() const { return m_rgba; }

private:
    RenderSurface& m_inner;
    std::vector<std::uint8_t> m_rgba;
};

// The frame keeps no alpha on screen, so neither does the picture.
std::vector<std::uint8_t> dropAlpha(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(rgba.size() / 4 * 3);
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

} // namespace

std::vector<std::uint8_t> ViewerCore::captureFrame(RenderSurface& surface) {
    if (!m_renderingStarted)
        return {};
    CapturingSurface capturing(surface);
    renderFrame(capturing);
    return dropAlpha(capturing.rgba());
}

bool ViewerCore::saveImage(RenderSurface& surface, const std::string& path, std::string& error) {
    const int width = surface.clientWidth();
    const int height = surface.clientHeight();
    const std::vector<std::uint8_t> rgb = captureFrame(surface);
    if (rgb.empty()) {
        error = "there is no picture to save";
        return false;
    }
    return writePng(path, rgb, width, height, 3, error);
}

void ViewerCore::keyboardIdle(KeyboardState& keyboard,
                              const std::function<void()>& onKeyboardLost) {
    keyboardIdlePass(keyboard, Viewer.ModelShown, Camera, onKeyboardLost);
}
