#pragma once

#include <string>

// The fixed GL state, viewport and projection set once at start-up. blendChecked is the state of
// the "glEnable(GL_BLEND)" box at that moment.
void SetupRenderState(int clientWidth, int clientHeight, bool blendChecked);

// Window resize: only while a model is shown, the viewport follows the render panel. Returns
// true when it changed the viewport (the window is then repainted).
bool FormResize(bool modelShown, int clientWidth, int clientHeight);

// Check box and spin edit handlers.
void blendClick(bool checked);
void notequalClick(bool checked);
// Rebuilds the projection from the spin edit's text: nothing when it is empty, the integer it
// holds, or 1 when it is not an integer. Not clamped.
void FOV_ValueChange(const std::string& text);

// The spin edit's value as read from its text: the integer it holds, or 1 when it holds none.
int SpinEditValue(const std::string& text);
