#include "viewer/viewer_core.h"

#include "dds/texture_decoder.h"
#include "input/camera_fit.h"
#include "input/keyboard_idle.h"
#include "input/pointer_controls.h"
#include "ogf/ogf_parse.h"
#include "platform/file_dialog.h"
#include "platform/message_sink.h"
#include "render/frame.h"
#include "render/offscreen_surface.h"
#include "render/png_file.h"
#include "viewer/model_bounds.h"

#include <algorithm>

const char* motionFileMessage(MessageWording wording) {
    return wording == MessageWording::Window
               ? QT_TRANSLATE_NOOP("Messages", "Не удалось открыть файл движений %1:\n%2")
               : "cannot open the motion file %1: %2";
}

ViewerCore::ViewerCore(MessageSink& messages, ViewerSession session)
    : m_messages(messages), m_session(std::move(session)), m_textures(m_session.UploadTextures) {
    if (m_session.NameIndex)
        m_textures.setIndex(m_session.NameIndex);
    if (m_session.Decoder)
        m_textures.setDecoder(m_session.Decoder);
    m_textures.setByteBudget(m_session.TextureBudget);
    setTextureFolders(m_session.TextureFolders);
}

void ViewerCore::setTextureFolders(std::vector<std::string> folders) {
    m_session.TextureFolders = std::move(folders);
    Viewer.TextureFolders = m_session.TextureFolders;
    Viewer.TexturePath = Viewer.TextureFolders.empty() ? std::string() : Viewer.TextureFolders.front();
    m_textures.setLookUp(m_session.LookUpWithoutFolders || !Viewer.TextureFolders.empty());
}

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
        setFieldOfView(fieldOfView);
    if (options.Wireframe != current.Wireframe)
        setWireframe(options.Wireframe);
    if (options.Lighting != current.Lighting)
        setLighting(options.Lighting);
    if (options.Effects != current.Effects)
        setEffects(options.Effects);
}

OpenContext ViewerCore::openContext(OpenFlags flags) {
    OpenContext context{Viewer, Camera, Render.ResetCamera, m_textures, m_messages};
    context.KeepCamera = (flags & KeepCamera) != 0;
    return context;
}

LoadResult ViewerCore::openFile(const std::string& fileName, OpenFlags flags) {
    ModelRead read = readModel(fileName);
    tellFormatIdents(read, m_messages);
    return openRead(read, flags);
}

LoadResult ViewerCore::openRead(const ModelRead& read, OpenFlags flags) {
    // The old model's arrays go with it; so do the normals made for them.
    m_normals.clear();
    Animator.clear();
    m_textures.setFolders(Viewer.TextureFolders);
    m_textures.setTreeFolder(read.Tree.Textures);
    const LoadResult result = openModelFile(openContext(flags), read);
    CurrentFile = read.Path;
    LastLoad = result;
    m_lastRead = read;
    if (result.ok() && Viewer.Model) {
        Animator.load(Viewer.Model->Data, read.Path, read.Tree.Meshes);
        for (const std::string& file : m_session.MotionFiles) {
            const ReadStatus motions = Animator.addMotionFile(file);
            if (!motions.ok())
                m_messages.showError({motionFileMessage(m_session.Wording), {file, motions.Reason}});
        }
    }
    if (m_session.Wording == MessageWording::Window) {
        if (result.Status == ReadStatus::NotFound)
            m_messages.showError(
                {QT_TRANSLATE_NOOP("Messages", "Файл не найден: %1"), {read.Path}});
        else if (result.ok() && !result.ModelHeader)
            m_messages.showError(
                {QT_TRANSLATE_NOOP("Messages",
                                   "Файл %1 не является моделью .ogf: в начале нет заголовка версии 4"),
                 {read.Path}});
    }
    if (Render.FitOnOpen && result.ok() && !(flags & KeepCamera))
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

void ViewerCore::setFieldOfView(int degrees) {
    if (m_renderingStarted)
        fieldOfViewChange(Render, degrees);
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
