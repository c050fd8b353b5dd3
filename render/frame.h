#pragma once

#include "input/camera_state.h"
#include "render/render_state.h"

class RenderSurface;
class TOGFModel;

// Draws one frame with camera into the current context and presents it on surface. The pointer
// movement is folded into the camera before, by the caller. A surface with no area skips the
// view's offsets' division and draws nothing but the clear colour.
// The scene (axes and model) is drawn only while modelShown; model may be null then too.
void RenderFrame(RenderSurface& surface, bool modelShown, const TOGFModel* model,
                 const CameraState& camera, const RenderStateOptions& options);

// The three axis lines and their letters, in black. Nothing when ShowAxes is off.
void DrawAxes(const RenderStateOptions& options);

// Draws the model's meshes in use with the current modelview matrix, each with its texture.
void Draw(const TOGFModel& model);
