#pragma once

#include "gamedata/shader_class.h"
#include "settings/viewer_options.h"

#include <string>

// Every GL state a frame relies on, as plain values: the viewer's options (Blend and NotEqual,
// FieldOfView unclamped, Wireframe, Lighting; ShowAxes and Effects are read by the frame and have
// no GL state of their own, ResetCamera and FitOnOpen are read by the Open command) and the
// viewport. The setters below (which the window's handlers call) change these and then call
// SetupRenderState; nothing else sets that state, so GL and the options cannot drift apart.
struct RenderStateOptions : ViewerOptions {
    int ViewportWidth = 0; // the viewport follows the panel at every resize
    int ViewportHeight = 0;
    // The GL texture a mesh whose texture did not load is drawn with while MissingChecker is on
    // (makeCheckerTexture); 0: none, the current colour.
    unsigned MissingTexture = 0;
};

// The checker of a missing texture: 8 x 8 squares of magenta and black over the texture's unit
// square, repeated, with its mip chain. Needs a current context; returns the GL name.
unsigned makeCheckerTexture();
constexpr int kCheckerSquares = 8;
constexpr unsigned char kCheckerLight[3] = {255, 0, 255};
constexpr unsigned char kCheckerDark[3] = {0, 0, 0};

// The light of "Lighting", fixed in eye space so that it moves with the camera: a directional
// light from up and to the left of the eye, toward the scene. Where a surface faces it squarely
// it shows its texture at full strength, turned away from it at kLightAmbient of that.
constexpr float kLightDirection[3] = {-0.3f, 0.4f, 1.0f}; // toward the light, not normalised
constexpr float kLightAmbient = 0.25f;
constexpr float kLightDiffuse = 0.75f;

// Sets, from options, the whole fixed state of a frame: clear colour, depth test and function,
// shading, polygon modes (filled, or lines for Wireframe), culling, texturing, the perspective
// hint, blending and its function, the viewport, the projection and the lighting (off, or for
// Lighting: GL_LIGHT0 as kLightDirection says, its position set in eye space, both sides of a
// polygon lit, normals normalised, the current colour as the material's ambient and diffuse
// colour). Leaves the matrix mode at GL_MODELVIEW and the modelview matrix as it was. Needs a
// current context.
void SetupRenderState(const RenderStateOptions& options);

// The state of one mesh of the model, set right before it is drawn, on top of the frame's
// (SetupRenderState). An Opaque mesh gets the frame's own state: blending and the depth function
// as the "glEnable(GL_BLEND)" and "glDepthFunc(GL_NOTEQUAL)" boxes say, depth writes on, no alpha
// test. The others test depth with GL_LESS: AlphaTest leaves out texels whose alpha is not above
// AlphaRef / 255 (GL_GREATER), blending as the box says; Blend blends SRC_ALPHA,
// ONE_MINUS_SRC_ALPHA and Additive and Effect SRC_ALPHA, ONE, both without depth writes. Unlit
// meshes are drawn without the lighting when Lighting is on.
void setMeshDrawState(const ShaderDraw& draw, const RenderStateOptions& options);
// After the model: the frame's own state again, as setMeshDrawState sets it for an Opaque mesh.
void endMeshDrawState(const RenderStateOptions& options);

// The state at start-up: SetupRenderState with the viewport at the panel's client size and the
// start-up field of view (85 degrees), then an identity modelview. blendChecked is the state of
// the blend box at that moment. Returns the options now in effect.
RenderStateOptions startRenderState(int clientWidth, int clientHeight, bool blendChecked);

// Window resize: the viewport follows the render panel, whether a model is shown or not (a
// viewport kept while no model is shown would draw the next model in the old corner). Returns
// true when it changed the viewport (the window is then repainted).
bool resizeViewport(RenderStateOptions& options, int clientWidth, int clientHeight);

// The blend and NOTEQUAL boxes, wireframe, lighting: each records the new value and applies the
// state.
void setBlendState(RenderStateOptions& options, bool checked);
void setDepthTestNotEqual(RenderStateOptions& options, bool checked);
void setWireframeState(RenderStateOptions& options, bool checked);
void setLightingState(RenderStateOptions& options, bool checked);
// The field of view from the spin edit's text: nothing when it is empty, the integer it holds,
// or 1 when it is not an integer. Not clamped.
void setFieldOfViewFromText(RenderStateOptions& options, const std::string& text);
// The field of view set to degrees, not clamped, and the projection made anew.
void setFieldOfViewState(RenderStateOptions& options, int degrees);

// The spin edit's value as read from its text: the integer it holds, or 1 when it holds none.
int spinEditValue(const std::string& text);
