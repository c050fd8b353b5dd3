/*
 * Turns a RenderStateOptions value into fixed-function GL state, once for a frame and then mesh by
 * mesh. The option setters store their value and run SetupRenderState, which sends the frame's
 * state again in full. While a model is drawn, setMeshDrawState adjusts depth, blending, alpha
 * test and lighting for each mesh, and endMeshDrawState closes the sequence. SetupRenderState
 * touches neither the depth mask nor the alpha test, so those come back only through
 * endMeshDrawState. Parsing the spin edit's text is plain arithmetic and needs no context.
 */
#include "render/render_state.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>
#include <limits>

namespace {

constexpr int kStartFieldOfView = 85;
constexpr double kAspect = 1.0; // kept square whatever the panel's shape
// The near plane must stay above 0 for a perspective projection. Bringing it closer, or moving the
// far one out, costs depth precision across the scene.
constexpr double kNear = 0.01;
constexpr double kFar = 1000.0;
// The spin edit's minimum, which it reports when its text holds no integer.
constexpr int kSpinEditMinimum = 1;

// gluPerspective multiplies the current matrix, hence the identity first. Leaves the matrix mode
// at GL_PROJECTION, so the caller has to switch back before it touches the modelview.
void loadProjection(int fieldOfView) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(static_cast<GLdouble>(fieldOfView), kAspect, kNear, kFar);
}

// 99 is above both bases, so the caller's single test against the base refuses foreign characters
// as well as letters in a decimal number: 'a' gives 10, refused in base 10 and taken in base 16.
int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// The light's position is taken through the modelview at the time it is set: with the identity
// it stays in eye space, and so moves with the camera. Its state is set whether the lighting is
// on or off, so that switching it on needs nothing else.
void setupLighting(bool on) {
    // The last component, 0, makes this a direction and not a point, so distance does not weaken
    // the light.
    const GLfloat direction[4] = {kLightDirection[0], kLightDirection[1], kLightDirection[2], 0.0f};
    const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat diffuse[4] = {kLightDiffuse, kLightDiffuse, kLightDiffuse, 1.0f};
    const GLfloat ambient[4] = {kLightAmbient, kLightAmbient, kLightAmbient, 1.0f};
    // Works on the modelview stack only because SetupRenderState selects GL_MODELVIEW before the
    // call; the push and pop hand the caller's matrix back unchanged.
    glPushMatrix();
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glPopMatrix();
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    // The ambient part comes from the light model alone, as GL_LIGHT0's own is black. A surface
    // facing the light gets 0.25 + 0.75 = 1, one turned 60 degrees away 0.25 + 0.75 * 0.5 = 0.625.
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // Meshes are seen from inside as well, through holes and open sides.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    // Chosen before GL_COLOR_MATERIAL is first enabled below, since enabling it copies the current
    // colour into whichever material parameters are selected then.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    // GL_NORMALIZE is among them because a modelview that scales would otherwise change the length
    // of the normals, and with it the brightness.
    const GLenum lightingStates[] = {GL_LIGHTING, GL_LIGHT0, GL_NORMALIZE, GL_COLOR_MATERIAL};
    for (const GLenum state : lightingStates) {
        if (on)
            glEnable(state);
        else
            glDisable(state);
    }
}

} // namespace

void SetupRenderState(const RenderStateOptions& options) {
    glClearColor(0.5f, 0.5f, 0.75f, 1.0f);
    glDepthFunc(options.NotEqual ? GL_NOTEQUAL : GL_LESS);
    glShadeModel(GL_SMOOTH);
    const GLenum polygonMode = options.Wireframe ? GL_LINE : GL_FILL;
    glPolygonMode(GL_FRONT, polygonMode);
    glPolygonMode(GL_BACK, polygonMode);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    if (options.Blend)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, options.ViewportWidth, options.ViewportHeight);
    loadProjection(options.FieldOfView);
    // Each frame that shows a model loads its own modelview, so it is left as it is.
    glMatrixMode(GL_MODELVIEW);
    setupLighting(options.Lighting);
}

// Each mode sets blending, its function and the depth mask outright, so nothing carries over from
// the mesh drawn before.
void setMeshDrawState(const ShaderDraw& draw, const RenderStateOptions& options) {
    const bool opaque = draw.Mode == DrawMode::Opaque;
    glDepthFunc(opaque && options.NotEqual ? GL_NOTEQUAL : GL_LESS);
    switch (draw.Mode) {
    case DrawMode::Opaque:
    case DrawMode::AlphaTest:
        if (options.Blend)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_TRUE);
        break;
    case DrawMode::Blend:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Still tested against the depth buffer but not written to it, so a see-through surface
        // does not hide what is drawn behind it later.
        glDepthMask(GL_FALSE);
        break;
    case DrawMode::Additive:
    case DrawMode::Effect:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glDepthMask(GL_FALSE);
        break;
    }
    if (draw.Mode == DrawMode::AlphaTest) {
        glEnable(GL_ALPHA_TEST);
        // The comparison is strict: with AlphaRef 128, an alpha of 128 / 255 is dropped and 129 /
        // 255 is kept.
        glAlphaFunc(GL_GREATER, static_cast<GLfloat>(draw.AlphaRef) / 255.0f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    if (options.Lighting && !draw.Unlit)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
}

// Must follow the last mesh: with depth writes left off, the next glClear would not clear the
// depth buffer. Relies on a default ShaderDraw being opaque and not Unlit.
void endMeshDrawState(const RenderStateOptions& options) {
    setMeshDrawState(ShaderDraw{}, options);
}

RenderStateOptions startRenderState(int clientWidth, int clientHeight, bool blendChecked) {
    RenderStateOptions options;
    options.ViewportWidth = clientWidth;
    options.ViewportHeight = clientHeight;
    options.Blend = blendChecked;
    // The start-up field of view is fixed, not read from the spin edit; saved options arrive
    // later through the handlers.
    options.FieldOfView = kStartFieldOfView;
    SetupRenderState(options);
    // Acts on the modelview, the matrix mode SetupRenderState leaves selected.
    glLoadIdentity();
    return options;
}

// The projection uses the constant kAspect, so a client height of 0 causes no division by zero.
bool resizeViewport(RenderStateOptions& options, int clientWidth, int clientHeight) {
    options.ViewportWidth = clientWidth;
    options.ViewportHeight = clientHeight;
    SetupRenderState(options);
    return true;
}

void setBlendState(RenderStateOptions& options, bool checked) {
    options.Blend = checked;
    SetupRenderState(options);
}

void setDepthTestNotEqual(RenderStateOptions& options, bool checked) {
    options.NotEqual = checked;
    SetupRenderState(options);
}

void setWireframeState(RenderStateOptions& options, bool checked) {
    options.Wireframe = checked;
    SetupRenderState(options);
}

void setLightingState(RenderStateOptions& options, bool checked) {
    options.Lighting = checked;
    SetupRenderState(options);
}

// The empty text has to be caught here, because spinEditValue would turn it into 1.
void setFieldOfViewFromText(RenderStateOptions& options, const std::string& text) {
    if (text.empty())
        return;
    setFieldOfViewState(options, spinEditValue(text));
}

void setFieldOfViewState(RenderStateOptions& options, int degrees) {
    options.FieldOfView = degrees;
    SetupRenderState(options);
}

// Takes an optional sign, an optional "$" or "0x" for hexadecimal, then digits to the very end:
// "-$1F" gives -31, while "12a" and " 5" give 1. A result of 1 therefore does not tell a typed 1
// from a refused text.
int spinEditValue(const std::string& text) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    unsigned base = 10;
    if (pos < text.size() && text[pos] == '$') {
        base = 16;
        ++pos;
    } else if (pos + 1 < text.size() && text[pos] == '0' &&
               (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    // No digits are left: the text was empty, or only a sign or a prefix such as "-", "$" or "0x".
    if (pos == text.size())
        return kSpinEditMinimum;

    // The magnitude may reach one past INT32_MAX, for the most negative value.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = digitValue(text[pos]);
        if (digit >= static_cast<int>(base))
            return kSpinEditMinimum;
        magnitude = magnitude * base + static_cast<unsigned>(digit);
        // Checked after every digit, so magnitude is at most 2^31 before the next multiplication
        // and cannot overflow 64 bits, however long the text. "2147483648" gives 1, "-2147483648"
        // is accepted.
        if (magnitude > limit)
            return kSpinEditMinimum;
    }
    const std::int64_t value =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return static_cast<int>(value);
}

unsigned makeCheckerTexture() {
    constexpr int kSide = 64;
    constexpr int kSquare = kSide / kCheckerSquares;
    unsigned char pixels[kSide * kSide * 3];
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // A square is 64 / 8 = 8 texels wide. Texel (8, 0) is in square (1, 0), an odd sum, so
            // dark; (8, 8) is in (1, 1), an even sum, so light.
            const unsigned char* colour =
                ((x / kSquare + y / kSquare) % 2 == 0) ? kCheckerLight : kCheckerDark;
            unsigned char* out = pixels + (y * kSide + x) * 3;
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
        }
    }
    // The binding and the unpack alignment are saved here and put back at the end, so this can run
    // between other texture work.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // The rows in pixels follow each other without padding, whatever alignment the caller had set.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // This filter reads the mip chain; without the levels built below the texture would be
    // incomplete and not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, kSide, kSide, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return name;
}
