#include "input/pointer_controls.h"

#include <cstdint>

namespace {

// The handlers' default Zoom for "def Zoom", "def Camera" and a new model.
constexpr float kDefaultZoom = 1.5f;
constexpr float kZoomMax = 200.0f;
// Right drags move 1/50 scene unit (or Zoom step) per pixel.
constexpr double kRightDragPixelsPerUnit = 50.0;
constexpr double kWheelUnitsPerZoom = 1200.0;
constexpr double kCtrlWheelUnitsPerZoom = 12000.0;

// Prev minus Cur, widened first: two 32-bit coordinates far apart must not overflow.
double pixelDelta(std::int32_t prev, std::int32_t cur) {
    return static_cast<double>(static_cast<std::int64_t>(prev) - static_cast<std::int64_t>(cur));
}

} // namespace

void RenderPanelMouseDown(PointerState& pointer, MouseButton button, int x, int y) {
    const TPoint at{x, y};
    switch (button) {
    case MouseButton::Left:
        pointer.LeftPrev = at;
        pointer.LeftCur = at;
        pointer.LeftDragging = true;
        break;
    case MouseButton::Right:
        pointer.RightPrev = at;
        pointer.RightCur = at;
        pointer.RightDragging = true;
        break;
    case MouseButton::Middle:
        // The middle button starts nothing, and Ctrl is only sampled on moves.
        break;
    }
}

void RenderPanelMouseMove(PointerState& pointer, bool ctrl, int x, int y) {
    pointer.CtrlHeld = ctrl;
    if (pointer.LeftDragging) {
        pointer.LeftCur = TPoint{x, y};
    }
    if (pointer.RightDragging) {
        pointer.RightCur = TPoint{x, y};
    }
}

void RenderPanelMouseUp(PointerState& pointer) {
    // Whichever button came up, both drags end: the one still held waits for a new press.
    pointer.LeftDragging = false;
    pointer.RightDragging = false;
    pointer.CtrlHeld = false;
}

void RenderPanelMouseLeave(PointerState& pointer) {
    pointer.LeftDragging = false;
    pointer.RightDragging = false;
    pointer.CtrlHeld = false;
}

void FormMouseWheel(CameraState& camera, bool ctrl, int wheelDelta) {
    // Left unclamped on purpose: the next fold-in clamps Zoom before any frame uses it.
    const double unitsPerZoom = ctrl ? kCtrlWheelUnitsPerZoom : kWheelUnitsPerZoom;
    camera.Zoom = addInDouble(camera.Zoom, static_cast<double>(wheelDelta) / unitsPerZoom);
}

void toCenter1Click(CameraState& camera) {
    camera.PanX = 0.0f;
    camera.PanZ = 0.0f;
}

void ResetCamera1Click(CameraState& camera) {
    camera.ModelYaw = 0.0f;
    camera.CameraLift = 0.0f;
    camera.Zoom = kDefaultZoom;
    camera.PanX = 0.0f;
    camera.PanZ = 0.0f;
    camera.OrbitYaw = 0.0f;
    camera.OrbitPitch = 0.0f;
}

void defZoom1Click(CameraState& camera) {
    camera.Zoom = kDefaultZoom;
}

void resetCameraForNewModel(CameraState& camera, bool resetCamera) {
    if (resetCamera)
        ResetCamera1Click(camera);
    camera.Zoom = kDefaultZoom;
    camera.ModelYaw = 0.0f;
    camera.CameraLift = 0.0f;
}

void foldPointerIntoCamera(CameraState& camera, PointerState& pointer) {
    // The deltas are previous minus current, so an upward move (screen Y shrinking) is positive.
    const float rightDeltaX = static_cast<float>(
        pixelDelta(pointer.RightPrev.X, pointer.RightCur.X) / kRightDragPixelsPerUnit);
    const float rightDeltaY = static_cast<float>(
        pixelDelta(pointer.RightPrev.Y, pointer.RightCur.Y) / kRightDragPixelsPerUnit);
    // One pixel of a left drag is one degree.
    const float leftDeltaX = static_cast<float>(pixelDelta(pointer.LeftPrev.X, pointer.LeftCur.X));
    const float leftDeltaY = static_cast<float>(pixelDelta(pointer.LeftPrev.Y, pointer.LeftCur.Y));

    // Pan or zoom is decided at every frame from the Ctrl state of the last pointer move.
    if (pointer.RightDragging && pointer.CtrlHeld) {
        camera.PanX = addInDouble(camera.PanX, rightDeltaX);
        camera.PanZ = addInDouble(camera.PanZ, rightDeltaY);
    }
    if (pointer.RightDragging && !pointer.CtrlHeld) {
        camera.Zoom = addInDouble(camera.Zoom, rightDeltaY);
    }
    if (pointer.LeftDragging) {
        camera.OrbitYaw = addInDouble(camera.OrbitYaw, -static_cast<double>(leftDeltaX));
        camera.OrbitPitch = addInDouble(camera.OrbitPitch, leftDeltaY);
    }

    if (camera.Zoom > kZoomMax) {
        camera.Zoom = kZoomMax;
    }
    // Written as "not at least 0" so that a NaN Zoom also becomes 0.
    if (!(camera.Zoom >= 0.0f)) {
        camera.Zoom = 0.0f;
    }

    // Brought forward even with no drag under way, so a drag that ended between frames is
    // not folded in later.
    pointer.LeftPrev = pointer.LeftCur;
    pointer.RightPrev = pointer.RightCur;
}
