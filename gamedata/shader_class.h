#pragma once

#include <string>

class ShaderLibrary;

// How a mesh is drawn, from the shader name its file gives.
enum class DrawMode {
    Opaque,    // depth test and write, no blending of its own
    AlphaTest, // texels whose alpha is not above AlphaRef are left out
    Blend,     // SRC_ALPHA, ONE_MINUS_SRC_ALPHA, no depth write, after the opaque meshes
    Additive,  // SRC_ALPHA, ONE, no depth write, last
    Effect,    // light cones, laser rays, reticles, zoom and lens overlays: hidden unless asked
               // for, then drawn as Additive
};

// The word --info and the side panel use: "opaque", "alpha-test", "blend", "additive", "effect".
const char* drawModeWord(DrawMode mode);

struct ShaderDraw;
// The draw state in words, as --info and the side panel tell it: the word, then " at REF" for an
// alpha-tested mesh, ", hidden unless effects are shown" for an effect, ", unlit".
std::string drawModeText(const ShaderDraw& draw);

// The alpha reference the engine gives models\model_aref, out of 255.
constexpr int kModelArefReference = 128;

struct ShaderDraw {
    DrawMode Mode = DrawMode::Opaque;
    int AlphaRef = 0;         // 0..255, used by AlphaTest
    bool Unlit = false;       // self-lit: full bright when the lighting is on
    bool IgnoreAlpha = false; // the texture's alpha is a reflection mask, not transparency
    bool operator==(const ShaderDraw& other) const {
        return Mode == other.Mode && AlphaRef == other.AlphaRef && Unlit == other.Unlit &&
               IgnoreAlpha == other.IgnoreAlpha;
    }
};

// The draw state of a shader name without a library: the built-in table of the names known from
// real models (exact, ignoring ASCII letter case), else the name rules (a name containing
// "lightplane", "laser", "lens", "collim", "zoom", "reticle" or "light_dot" is an Effect;
// "transparent", "window" or "glass" blends; "aref" (reference 128) or "fur" (32) is alpha-
// tested; "selflight", "screen" or "emissive" is unlit), else Opaque.
ShaderDraw classifyShaderName(const std::string& shaderName);

// The draw state with the game tree's shader library when there is one: a name the library holds
// takes its blender's class and alpha settings as the engine reads them (ShaderLibrary::draw);
// what the engine's shader scripts and the game's logic decide on top of the library (effects
// hidden, additive glows, self-lit meshes) still comes from the name as classifyShaderName sees
// it. A name the library lacks, or a null library, is classifyShaderName's.
ShaderDraw classifyShader(const std::string& shaderName, const ShaderLibrary* library);

// The pass a mode is drawn in: opaque, alpha-tested, blended, additive; -1 for an effect while
// effects are not shown.
int passOf(DrawMode mode, bool showEffects);
