#pragma once

#include "input/camera_state.h"

enum class MouseButton { Left, Right, Middle };

// Pointer handlers: they only record points and flags. The PanelBar switching that goes with
// mouse move and leave is the window's business.
void RenderPanelMouseDown(PointerState& pointer, MouseButton button, int x, int y);
void RenderPanelMouseMove(PointerState& pointer, bool ctrl, int x, int y);
void RenderPanelMouseUp(PointerState& pointer);
void RenderPanelMouseLeave(PointerState& pointer);

// Wheel: Zoom += delta / 1200, or delta / 12000 with Ctrl. Not clamped here.
void FormMouseWheel(CameraState& camera, bool ctrl, int wheelDelta);

// View menu commands.
void toCenter1Click(CameraState& camera);
void ResetCamera1Click(CameraState& camera);
void defZoom1Click(CameraState& camera);

// The camera a newly opened model is first seen with: "def Camera" when resetCamera (the
// "Reset CAMERA" box) is set; then, either way, Zoom 1.5, ModelYaw 0 and CameraLift 0, so that
// without the full reset only the pan and orbit carry over.
void resetCameraForNewModel(CameraState& camera, bool resetCamera);

// The per-frame fold-in of the pointer movement into the camera, run at the start of each frame
// that shows a model: pan or zoom from the right drag, orbit from the left drag, Zoom clamped to
// [0, 200] (a NaN becomes 0), and the current drag points become the previous ones.
void foldPointerIntoCamera(CameraState& camera, PointerState& pointer);
