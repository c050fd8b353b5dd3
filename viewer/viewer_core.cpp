#include "viewer/viewer_core.h"

#include "input/keyboard_idle.h"
#include "input/pointer_controls.h"
#include "model/texture_loader.h"
#include "platform/file_dialog.h"
#include "platform/message_sink.h"
#include "render/frame.h"

#include <algorithm>

ViewerCore::ViewerCore(MessageSink& messages, bool gl) : m_messages(messages), m_textures(gl) {}

// The textures go with endRendering, while their context is current; here it may be gone.
ViewerCore::~ViewerCore() = default;

void ViewerCore::startRendering(int clientWidth, int clientHeight, bool blendChecked) {
    InitImageLibrary();
    Render = StartRenderState(clientWidth, clientHeight, blendChecked);
    m_renderingStarted = true;
}

void ViewerCore::endRendering() {
    if (!m_renderingStarted)
        return;
    m_textures.releaseAll();
    m_renderingStarted = false;
}

void ViewerCore::applySavedOptions(const RenderOptions& saved) {
    const RenderOptions layout;
    ResetCamera = saved.ResetCamera;
    setShowAxes(saved.ShowAxes);
    if (saved.Blend != layout.Blend)
        setBlend(saved.Blend);
    if (saved.NotEqual != layout.NotEqual)
        setNotEqual(saved.NotEqual);
    // The spin edit keeps its range, so a saved value outside it arrives clamped.
    const int fieldOfView = std::clamp(saved.FieldOfView, kFieldOfViewMinimum, kFieldOfViewMaximum);
    if (fieldOfView != layout.FieldOfView)
        setFieldOfView(std::to_string(fieldOfView));
}

OpenContext ViewerCore::openContext(MeshReadObserver* observer) {
    return OpenContext{Viewer, Camera, ResetCamera, m_textures, m_messages, observer};
}

LoadResult ViewerCore::openFile(const std::string& fileName, MeshReadObserver* observer) {
    const LoadResult result = OpenModelFile(openContext(observer), fileName);
    if (TellFileProblems) {
        if (result.Status == LoadStatus::NotFound)
            m_messages.showError("Файл не найден: " + fileName);
        else if (result.Status == LoadStatus::Read && !result.ModelHeader)
            m_messages.showError("Файл " + fileName +
                                 " не является моделью .ogf: в начале нет заголовка версии 4");
    }
    return result;
}

void ViewerCore::openClick(FileDialog& dialog) {
    const std::string fileName = dialog.askOpenFileName();
    if (!fileName.empty())
        openFile(fileName);
}

void ViewerCore::setBlend(bool checked) {
    if (m_renderingStarted)
        blendClick(Render, checked);
}

void ViewerCore::setNotEqual(bool checked) {
    if (m_renderingStarted)
        notequalClick(Render, checked);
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
        FoldPointerIntoCamera(Camera, Pointer);
    RenderFrame(surface, Viewer.ModelShown, Viewer.Model.get(), Camera, Render);
}

void ViewerCore::keyboardIdle(KeyboardState& keyboard,
                              const std::function<void()>& onKeyboardLost) {
    keyboardIdlePass(keyboard, Viewer.ModelShown, Camera, onKeyboardLost);
}
