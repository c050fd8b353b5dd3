#pragma once

#include "input/camera_state.h"
#include "render/render_state.h"

class MeshNormalCache;
struct BoneOverlay;
struct PosedMeshes;
class RenderSurface;
class TOGFModel;
struct TMaterial;

// Draws one frame with camera into the current context and presents it on surface. The pointer
// movement is folded into the camera before, by the caller. A surface with no area skips the
// view's offsets' division and draws nothing but the clear colour.
// The scene (axes and model) is drawn only while modelShown; model may be null then too.
// With options.Lighting the meshes are drawn with normals from normals (none without a cache).
// posed, when given, draws a posed model's vertices in place of the stored ones (its own normals
// for the lighting); bones, when given, is drawn over the model (DrawBones).
void RenderFrame(RenderSurface& surface, bool modelShown, const TOGFModel* model,
                 const CameraState& camera, const RenderStateOptions& options,
                 MeshNormalCache* normals = nullptr, const PosedMeshes* posed = nullptr,
                 const BoneOverlay* bones = nullptr);

// The three axis lines and their letters, in black. Nothing when ShowAxes is off.
void DrawAxes(const RenderStateOptions& options);

// Draws the model's meshes in use with the current modelview matrix, each with its texture, and
// with normals from the cache when one is given (for the lighting). Meshes that are not drawable
// are left out. posed as for RenderFrame.
void Draw(const TOGFModel& model, MeshNormalCache* normals = nullptr,
          const PosedMeshes* posed = nullptr);

// The skeleton over what is drawn: yellow lines from each bone to its parent and red points at
// the joints, through no depth test, unlit and untextured; every GL state it changes is given
// back.
void DrawBones(const BoneOverlay& bones);

// Whether the frame draws mesh: both of its arrays at their stated length (count plus the zero
// entry), counts not negative.
bool isDrawable(const TMaterial& mesh);
