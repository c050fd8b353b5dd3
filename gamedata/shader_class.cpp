/*
 * Decides how a mesh is drawn from its shader name and, when a library is given, from the blender
 * of that name. classifyShaderName lowers the name once, then tries the exact table, the digiclock
 * pattern and the substring rules in that order, each step seeing only names the one before did
 * not match. classifyShader lays the library's state over that result, but leaves effects,
 * additive glows and the unlit flag to the name. drawModeText and passOf then turn the result into
 * words and into a drawing order. No state is kept between calls.
 */
#include "gamedata/shader_class.h"

#include "common/basics.h"

#include "gamedata/shader_library.h"

#include <algorithm>
#include <cstring>

namespace {

// Shared by the models\model_fur row and the "fur" name rule, so an exact and a substring match
// give the same reference.
constexpr int kFurReference = 32;


bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Name has to be written in lower case: findKnown compares it byte for byte with an already
// lowered name, so a capital letter would make the row unreachable.
struct KnownShader {
    const char* Name;
    DrawMode Mode;
    int AlphaRef;
    bool Unlit;
    bool IgnoreAlpha;
};

// The shader names found on real models, each drawn as the engine draws it with fixed-function
// state: the library's class and alpha settings, overridden where the engine's shader scripts
// spell out another state, and effects (shown by the game only in use) hidden.
constexpr KnownShader kKnownShaders[] = {
    {"models\\weapons", DrawMode::Opaque, 0, false, true},
    {"models\\model_pn", DrawMode::Opaque, 0, false, false},
    {"models\\model", DrawMode::Opaque, 0, false, false},
    {"models\\lightplanes", DrawMode::Effect, 0, true, false},
    {"models\\selflightl", DrawMode::Opaque, 0, true, false},
    {"models\\sniperlenses", DrawMode::Opaque, 0, false, true},
    {"models\\laserray", DrawMode::Effect, 0, true, false},
    {"models\\selflight", DrawMode::Opaque, 0, true, false},
    {"models\\lenses", DrawMode::Effect, 0, true, false},
    {"models\\window", DrawMode::Blend, 0, false, false},
    {"models\\collimsight", DrawMode::Effect, 0, true, false},
    {"models\\zoom_lerp", DrawMode::Effect, 0, true, false},
    {"models\\zoomnight", DrawMode::Effect, 0, true, false},
    {"models\\transparent", DrawMode::Blend, 0, false, false},
    {"models\\model_fur", DrawMode::AlphaTest, kFurReference, false, false},
    {"models\\lfo_light_dot_weapons", DrawMode::Effect, 0, true, false},
    {"models\\zoom", DrawMode::Effect, 0, true, false},
    {"models\\model_aref", DrawMode::AlphaTest, kModelArefReference, false, false},
    {"models\\lfo_glass_lens_weapons", DrawMode::Effect, 0, true, false},
    {"models\\artefact2", DrawMode::Opaque, 0, false, true},
    {"models\\foodbag", DrawMode::Opaque, 0, false, false},
    {"models\\compscreen", DrawMode::Opaque, 0, true, false},
    {"models\\exoscreen01", DrawMode::Additive, 0, true, false},
    {"models_lense_scope", DrawMode::Effect, 0, true, false},
    {"models\\selflight_det", DrawMode::Opaque, 0, true, false},
    {"models\\magazine", DrawMode::Blend, 0, false, false},
    {"models\\condition", DrawMode::Additive, 0, true, false},
    {"models\\energy_gauss", DrawMode::Additive, 0, true, false},
    {"models\\zoom_gauss", DrawMode::Effect, 0, true, false},
    {"models\\pda", DrawMode::Blend, 0, false, false},
    {"models\\exohealth", DrawMode::Blend, 0, false, false},
    {"models\\lfo_black_lens_weapons", DrawMode::AlphaTest, kModelArefReference, false, false},
    {"models\\xanomaly", DrawMode::Blend, 0, false, false},
};

// Rows that are not AlphaTest carry a reference of 0, the default of ShaderDraw; this matters
// because its operator== compares AlphaRef in every mode.
ShaderDraw fromKnown(const KnownShader& known) {
    ShaderDraw draw;
    draw.Mode = known.Mode;
    draw.AlphaRef = known.AlphaRef;
    draw.Unlit = known.Unlit;
    draw.IgnoreAlpha = known.IgnoreAlpha;
    return draw;
}

// Compares whole names, so "models\model" does not catch "models\model_pn" and the order of the
// rows is free. The result points into the static table and stays valid; null sends the caller on
// to the pattern rules.
const KnownShader* findKnown(const std::string& lower) {
    for (const KnownShader& known : kKnownShaders)
        if (lower == known.Name)
            return &known;
    return nullptr;
}

// The clock and suit screens of one mod: models\digiclock_<part>_screen, additive glows.
bool isDigiclockScreen(const std::string& lower) {
    const std::string prefix = "models\\digiclock_";
    const std::string suffix = "_screen";
    // The strict size test demands at least one character between prefix and suffix, and stops the
    // two from sharing an underscore. "models\digiclock_screen" has 23 characters where more than
    // 17 + 7 = 24 are needed, so it does not match.
    return lower.size() > prefix.size() + suffix.size() &&
           lower.compare(0, prefix.size(), prefix) == 0 &&
           lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Expects a lowered name. The first mode rule that matches wins, so the order of the tests is part
// of the result.
ShaderDraw byNameRules(const std::string& lower) {
    ShaderDraw draw;
    // Effects are tested first: a name holding both "glass" and "lens" becomes an Effect, not a
    // Blend. The early return also keeps Unlit true, which the assignment at the end would
    // otherwise overwrite.
    for (const char* effect :
         {"lightplane", "laser", "lens", "collim", "zoom", "reticle", "light_dot"}) {
        if (contains(lower, effect)) {
            draw.Mode = DrawMode::Effect;
            draw.Unlit = true;
            return draw;
        }
    }
    if (contains(lower, "transparent") || contains(lower, "window") || contains(lower, "glass")) {
        draw.Mode = DrawMode::Blend;
    } else if (contains(lower, "aref")) {
        draw.Mode = DrawMode::AlphaTest;
        draw.AlphaRef = kModelArefReference;
    } else if (contains(lower, "fur")) {
        draw.Mode = DrawMode::AlphaTest;
        draw.AlphaRef = kFurReference;
    }
    // Worked out apart from the mode, so a name with "window" and "screen" is both blended and
    // unlit.
    draw.Unlit =
        contains(lower, "selflight") || contains(lower, "screen") || contains(lower, "emissive");
    return draw;
}

} // namespace

const char* drawModeWord(DrawMode mode) {
    switch (mode) {
    case DrawMode::Opaque:
        return "opaque";
    case DrawMode::AlphaTest:
        return "alpha-test";
    case DrawMode::Blend:
        return "blend";
    case DrawMode::Additive:
        return "additive";
    case DrawMode::Effect:
        return "effect";
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new mode is left out of the switch.
    return "opaque";
}

// An alpha-tested mesh at 128 gives "alpha-test at 128"; an unlit effect gives "effect, hidden
// unless effects are shown, unlit".
std::string drawModeText(const ShaderDraw& draw) {
    std::string text = drawModeWord(draw.Mode);
    if (draw.Mode == DrawMode::AlphaTest)
        text += " at " + std::to_string(draw.AlphaRef);
    if (draw.Mode == DrawMode::Effect)
        text += ", hidden unless effects are shown";
    if (draw.Unlit)
        text += ", unlit";
    return text;
}

ShaderDraw classifyShaderName(const std::string& shaderName) {
    const std::string lower = lowerAscii(shaderName);
    // The table must come before the name rules, because some of its rows contradict them:
    // "models\sniperlenses" contains "lens" but is Opaque in the table.
    if (const KnownShader* known = findKnown(lower))
        return fromKnown(*known);
    // Left to the name rules, such a name would match "screen" and come out unlit but Opaque.
    if (isDigiclockScreen(lower)) {
        ShaderDraw draw;
        draw.Mode = DrawMode::Additive;
        draw.Unlit = true;
        return draw;
    }
    return byNameRules(lower);
}

ShaderDraw classifyShader(const std::string& shaderName, const ShaderLibrary* library) {
    const ShaderDraw byName = classifyShaderName(shaderName);
    // The name is passed on as given, not lowered, since find is exact about case. A name in
    // unusual case can therefore match the built-in table and still miss the library.
    const ShaderBlender* blender = library ? library->find(shaderName) : nullptr;
    const std::optional<ShaderDraw> fromLibrary =
        blender ? ShaderLibrary::draw(*blender) : std::nullopt;
    if (!fromLibrary)
        return byName;
    // Effects are hidden by the game's logic and additive glows are the shader scripts' state,
    // both of which win over the library.
    if (byName.Mode == DrawMode::Effect || byName.Mode == DrawMode::Additive)
        return byName;
    // Mode, AlphaRef and IgnoreAlpha all come from the library here, replacing even a table row's
    // values; only Unlit survives from the name. A "models\selflight" that the library blends is
    // thus Blend and unlit.
    ShaderDraw draw = *fromLibrary;
    draw.Unlit = byName.Unlit;
    return draw;
}

// Lower passes are drawn first. Shown effects share pass 3 with Additive; a negative result means
// the mesh is not drawn, so it must not be used as an index.
int passOf(DrawMode mode, bool showEffects) {
    switch (mode) {
    case DrawMode::Opaque:
        return 0;
    case DrawMode::AlphaTest:
        return 1;
    case DrawMode::Blend:
        return 2;
    case DrawMode::Additive:
        return 3;
    case DrawMode::Effect:
        return showEffects ? 3 : -1;
    }
    return 0;
}
