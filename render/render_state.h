#pragma once

#include <string>

// Every GL state a frame relies on, as plain values. The handlers change these and then call
// SetupRenderState; nothing else sets that state, so GL and the options cannot drift apart.
struct RenderStateOptions {
    int ViewportWidth = 0; // the viewport follows the panel only while a model is shown
    int ViewportHeight = 0;
    bool Blend = false;        // "glEnable(GL_BLEND)"
    bool NotEqual = false;     // "glDepthFunc(GL_NOTEQUAL)"
    double FieldOfView = 85.0; // degrees, unclamped
    bool ShowAxes = true;      // "Show AXES"; read by the frame, no GL state of its own
};

// Sets, from options, the whole fixed state of a frame: clear colour, depth test and function,
// shading, polygon modes, culling, texturing, the perspective hint, blending and its function,
// the viewport and the projection. Leaves the matrix mode at GL_MODELVIEW and the modelview
// matrix as it was. Needs a current context.
void SetupRenderState(const RenderStateOptions& options);

// The state at start-up: SetupRenderState with the viewport at the panel's client size and the
// start-up field of view (85 degrees), then an identity modelview. blendChecked is the state of
// the blend box at that moment. Returns the options now in effect.
RenderStateOptions StartRenderState(int clientWidth, int clientHeight, bool blendChecked);

// Window resize: only while a model is shown, the viewport follows the render panel. Returns
// true when it changed the viewport (the window is then repainted).
bool FormResize(RenderStateOptions& options, bool modelShown, int clientWidth, int clientHeight);

// Check box and spin edit handlers: each records the new value and applies the state.
void blendClick(RenderStateOptions& options, bool checked);
void notequalClick(RenderStateOptions& options, bool checked);
// The field of view from the spin edit's text: nothing when it is empty, the integer it holds,
// or 1 when it is not an integer. Not clamped.
void FOV_ValueChange(RenderStateOptions& options, const std::string& text);

// The spin edit's value as read from its text: the integer it holds, or 1 when it holds none.
int SpinEditValue(const std::string& text);
