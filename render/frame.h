#pragma once

#include "input/camera_state.h"
#include "render/render_state.h"

#include <cstddef>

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
// One more model drawn in the scene, at the same origin as the first (a HUD's hands and weapon).
struct FrameModel {
    const TOGFModel* Model = nullptr;
    MeshNormalCache* Normals = nullptr;
    const PosedMeshes* Posed = nullptr;
    const BoneOverlay* Bones = nullptr;
};

// The ground grid: lines 1 unit (1 m) apart at height Y, from whole MinX..MaxX, MinZ..MaxZ.
struct FrameGrid {
    float Y = 0.0f;
    int MinX = 0;
    int MaxX = 0;
    int MinZ = 0;
    int MaxZ = 0;
};

// What the frame draws besides the model: the grid (while options.Grid is on and Grid is set)
// and the models added to the scene, each after the first, with its own textures and modes.
struct FrameScene {
    const FrameGrid* Grid = nullptr;
    const FrameModel* Added = nullptr;
    std::size_t AddedCount = 0;
};

void RenderFrame(RenderSurface& surface, bool modelShown, const TOGFModel* model,
                 const CameraState& camera, const RenderStateOptions& options,
                 MeshNormalCache* normals = nullptr, const PosedMeshes* posed = nullptr,
                 const BoneOverlay* bones = nullptr, const FrameScene* scene = nullptr);

// The grid's lines in grey, unlit and untextured, through the depth test; every GL state it
// changes is given back.
void DrawGrid(const FrameGrid& grid);

// The three axis lines and their letters, in black. Nothing when ShowAxes is off.
void DrawAxes(const RenderStateOptions& options);

// The view every frame draws its scene in: the modelview loaded from the camera, a matrix pushed
// for the scene (the caller pops it), the axes drawn, the model's own turn left to the caller.
// False, with nothing done, when the surface has no area.
bool ApplySceneView(const RenderSurface& surface, const CameraState& camera,
                    const RenderStateOptions& options);

// Draws the model's meshes in use with the current modelview matrix, each with its texture, and
// with normals from the cache when one is given (for the lighting). Meshes that are not drawable
// are left out. posed as for RenderFrame. The meshes go by their draw mode (setMeshDrawState with
// options, the defaults when null): opaque ones first, then the alpha-tested, then the blended
// from back to front, then the additive; effects are left out unless options' Effects is on,
// then drawn additive. Each pass keeps the model's order. The frame's own state is set again
// after the last mesh.
void Draw(const TOGFModel& model, MeshNormalCache* normals = nullptr,
          const PosedMeshes* posed = nullptr, const RenderStateOptions* options = nullptr);

// The skeleton over what is drawn: yellow lines from each bone to its parent and red points at
// the joints, through no depth test, unlit and untextured; every GL state it changes is given
// back.
void DrawBones(const BoneOverlay& bones);

// Whether the frame draws mesh: both of its arrays at their stated length (count plus the zero
// entry), counts not negative.
bool isDrawable(const TMaterial& mesh);
