#pragma once

// Drawing a bound level (scene/level_scene.h) with GL: the lightmap methods, the draw and one
// whole frame.

#include "render/render_state.h"
#include "scene/level_scene.h"

#include <cstdint>

// What one frame drew.
struct LevelFrameStats {
    std::uint32_t Visuals = 0;   // items drawn (not culled)
    std::uint64_t Triangles = 0; // their triangles
};

// How the lightmaps are put on the base texture. A `_lm` texture or a `lmap#N_1` page alone
// multiplies the base by its colour. The pair `lmap#N_1`, `lmap#N_2` multiplies it by the baked
// light of `_1` plus half of the sun (the alpha of `_1`) and half of the sky (the alpha of `_2`),
// clamped to white: the rule the stored vertex light follows, under a neutral sky.
enum class LightmapMethod {
    Auto,        // a second texture unit where the context offers one, else a second pass
    SecondPass,  // always a second, modulating pass
};

// Draws the level's items with the current modelview and projection, leaving out those whose
// sphere lies wholly outside the view. lightmaps: the lightmap and the stored vertex light
// modulate the base texture; off, the base textures are drawn at full strength. An item whose
// base texture did not load is drawn with options.MissingTexture while options.MissingChecker is
// on, as a model's mesh is. The items go
// through setMeshDrawState with options by their pass, as a model's meshes do; the frame's own
// state is set again after. Allocates nothing. Needs a current context.
LevelFrameStats drawLevel(const LevelScene& scene, const RenderStateOptions& options,
                          bool lightmaps, LightmapMethod method = LightmapMethod::Auto);

// Whether the current context offers a second texture unit (GL_ARB_multitexture).
bool levelMultitextureAvailable();
// Whether it also offers three units and the texture combiners (GL_ARB_texture_env_combine, or
// OpenGL 1.3), which put a lightmap pair on in one pass.
bool levelLightmapPairCombinable();

struct CameraState;
class RenderSurface;

// One frame of a level, with the view RenderFrame builds for a model from camera (the axes too,
// when shown), the level drawn by drawLevel with options.Lightmaps, then presented on surface. A
// surface with no area draws the clear colour alone.
LevelFrameStats RenderLevelFrame(RenderSurface& surface, const LevelScene& scene,
                                 const CameraState& camera, const RenderStateOptions& options);
