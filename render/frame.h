#pragma once

#include "input/camera_state.h"
#include "model/viewer_state.h"

class RenderSurface;

// The two check boxes a frame reads.
struct FrameOptions {
    bool ShowAxes = true; // "Show AXES"
    bool Blend = false;   // "glEnable(GL_BLEND)"
};

// Draws one frame into the current context and presents it on surface. While a model is shown it
// folds the pointer movement into the camera first. A surface with no area skips the view's
// offsets' division and draws nothing but the clear colour.
void RenderFrame(RenderSurface& surface, ViewerState& viewer, CameraState& camera,
                 PointerState& pointer, const FrameOptions& options);

// The three axis lines and their letters, in black. Nothing when ShowAxes is off.
void DrawAxes(const FrameOptions& options);
