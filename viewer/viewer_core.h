#pragma once

#include "input/camera_state.h"
#include "input/keyboard.h"
#include "render/render_state.h"
#include "render/texture_set.h"
#include "settings/settings.h"
#include "viewer/open_command.h"
#include "viewer/viewer_state.h"

#include <functional>
#include <string>

class FileDialog;
class MeshReadObserver;
class MessageSink;
class RenderSurface;

// The viewer without its window: the shared state, the camera, the render options and the
// model's textures, and the three things every front end does with them: open a file, fold the
// input into the camera, draw a frame on a surface. The window and the command line both drive
// it. Nothing here touches GL before startRendering or after endRendering.
class ViewerCore {
public:
    // gl false: there is no context at all (--info): textures are looked up and decoded but
    // never uploaded, and no frame is drawn.
    explicit ViewerCore(MessageSink& messages, bool gl = true);
    ~ViewerCore();
    ViewerCore(const ViewerCore&) = delete;
    ViewerCore& operator=(const ViewerCore&) = delete;

    ViewerState Viewer;
    CameraState Camera;
    PointerState Pointer;
    RenderStateOptions Render; // what SetupRenderState last applied
    bool ResetCamera = true;   // "Reset CAMERA"
    // The window tells the user, in an error box, of a file that is missing or is not an .ogf
    // model; the command line says it in its own words.
    bool TellFileProblems = false;

    // With the surface's context current: the image library, then the fixed state, viewport and
    // projection. blendChecked is the blend box at that moment.
    void startRendering(int clientWidth, int clientHeight, bool blendChecked);
    bool renderingStarted() const { return m_renderingStarted; }
    // With the context still current, before it goes: the textures are deleted.
    void endRendering();

    // The saved options put into effect as start-up does through the controls, which start at
    // their layout values: each handler runs only where the saved value changes its control.
    void applySavedOptions(const RenderOptions& saved);

    // The Open command after its dialog, and with it. The model is replaced whatever the file
    // holds, as the Open command always did; with TellFileProblems a missing file or one that is
    // not an .ogf model is also told.
    LoadResult openFile(const std::string& fileName, MeshReadObserver* observer = nullptr);
    void openClick(FileDialog& dialog);
    // "Close All": the model is hidden and kept.
    void closeAll() { Viewer.ModelShown = false; }

    // The options' handlers. Before startRendering they change nothing.
    void setBlend(bool checked);
    void setNotEqual(bool checked);
    void setFieldOfView(const std::string& text);
    void setShowAxes(bool checked) { Render.ShowAxes = checked; }
    // Returns true when the viewport followed the panel.
    bool resize(int clientWidth, int clientHeight);

    // One frame: while a model is shown the pointer movement is folded into the camera first;
    // then the frame is drawn with that camera and presented.
    void renderFrame(RenderSurface& surface);
    // The keyboard's part of an idle pass: the arrow keys move the camera.
    void keyboardIdle(KeyboardState& keyboard, const std::function<void()>& onKeyboardLost);

    TextureSet& textures() { return m_textures; }
    MessageSink& messages() { return m_messages; }

private:
    OpenContext openContext(MeshReadObserver* observer);

    MessageSink& m_messages;
    TextureSet m_textures;
    bool m_renderingStarted = false;
};
