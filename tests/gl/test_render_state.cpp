/*
 * Calls startRenderState and the setters that work on the options it returns in a real GL context,
 * then reads the outcome back with glGet. startRenderState has to come first, since it makes the
 * RenderStateOptions the setters take. Expected projections are computed here for aspect 1.0, near
 * 0.01 and far 1000, so a change in the planes fails as surely as a wrong angle. spinEditValue is
 * tested apart, with no context.
 */
#include "render/render_state.h"
#include "tests/support/gl_context.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace {

using Matrix = std::array<double, 16>; // column-major, as GL stores it

// The perspective matrix worked out by hand (GLU's documented formula), not read from GL.
Matrix perspective(double fovyDegrees, double aspect, double zNear, double zFar) {
    // f is the cotangent of half the angle: 90 degrees gives 1, 85 gives about 1.091. A negative
    // angle turns its sign (-10 gives about -11.43), which mirrors x and y and is what the "-10"
    // case expects.
    const double f = 1.0 / std::tan(fovyDegrees / 2.0 * M_PI / 180.0);
    Matrix m{};
    m[0] = f / aspect;
    m[5] = f;
    // For near 0.01 and far 1000 this is about -1.00002, and m[14] about -0.02. Index 11 is column
    // 2, row 3, so the -1 there copies -z into w for the perspective divide.
    m[10] = (zFar + zNear) / (zNear - zFar);
    m[11] = -1.0;
    m[14] = 2.0 * zFar * zNear / (zNear - zFar);
    return m;
}

Matrix identity() {
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

Matrix glMatrix(GLenum which) {
    GLdouble values[16];
    glGetDoublev(which, values);
    Matrix m;
    std::copy(values, values + 16, m.begin());
    return m;
}

// Entries above 1 in size get a relative tolerance, smaller ones an absolute 1e-5, since GL may
// keep matrices in single precision. A 1 degree field of view has f near 114.6 and may differ by
// about 0.0011.
void expectMatrixNear(const Matrix& actual, const Matrix& expected) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5 * std::max(1.0, std::fabs(expected[i])))
            << "entry " << i;
}

// For states of a single value: GL_VIEWPORT writes four integers and GL_POLYGON_MODE two, which
// would run past this one variable, so the tests read those into arrays.
GLint glInteger(GLenum which) {
    GLint value = 0;
    glGetIntegerv(which, &value);
    return value;
}

class RenderStateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_ctx.ok()) << m_ctx.error(); }
    GlContext m_ctx{200, 120};
};

// Puts every state the start-up sets into some other value first, so that a missing call shows.
void scrambleState() {
    glClearColor(0.0f, 1.0f, 0.0f, 0.0f);
    glDepthFunc(GL_ALWAYS);
    glShadeModel(GL_FLAT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glBlendFunc(GL_DST_COLOR, GL_ONE);
    glViewport(3, 4, 5, 6);
    // The translations make a start-up that multiplied onto the old matrices, without loading
    // identity, fail the comparison. The mode is left at GL_TEXTURE so that the switch to
    // GL_MODELVIEW has to come from startRenderState.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glTranslatef(1.0f, 2.0f, 3.0f);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(4.0f, 5.0f, 6.0f);
    glMatrixMode(GL_TEXTURE);
}

} // namespace

TEST_F(RenderStateTest, SetupRenderStateSetsTheWholeStateTable) {
    for (bool blendChecked : {false, true}) {
        SCOPED_TRACE(blendChecked ? "blend box checked" : "blend box unchecked");
        // Blending starts off in both passes, so the enabled state expected in the second has to
        // come from startRenderState.
        glDisable(GL_BLEND);
        scrambleState();
        startRenderState(150, 90, blendChecked);

        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_FLOAT_EQ(clear[0], 0.5f);
        EXPECT_FLOAT_EQ(clear[1], 0.5f);
        EXPECT_FLOAT_EQ(clear[2], 0.75f);
        EXPECT_FLOAT_EQ(clear[3], 1.0f);
        EXPECT_EQ(glInteger(GL_DEPTH_FUNC), GL_LESS);
        EXPECT_EQ(glInteger(GL_SHADE_MODEL), GL_SMOOTH);
        GLint polygonMode[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        EXPECT_EQ(polygonMode[0], GL_FILL);
        EXPECT_EQ(polygonMode[1], GL_FILL);
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_EQ(glInteger(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, blendChecked);
        EXPECT_EQ(glInteger(GL_BLEND_SRC), GL_SRC_ALPHA);
        EXPECT_EQ(glInteger(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 0);
        EXPECT_EQ(viewport[1], 0);
        EXPECT_EQ(viewport[2], 150);
        EXPECT_EQ(viewport[3], 90);
        // The aspect stays 1.0 on a panel that is not square.
        expectMatrixNear(glMatrix(GL_PROJECTION_MATRIX), perspective(85.0, 1.0, 0.01, 1000.0));
        EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_MODELVIEW);
        expectMatrixNear(glMatrix(GL_MODELVIEW_MATRIX), identity());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(RenderStateTest, BlendAndDepthFunctionSettersSwitchThem) {
    RenderStateOptions options = startRenderState(200, 120, false);
    setBlendState(options, true);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    setBlendState(options, false);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    setDepthTestNotEqual(options, true);
    EXPECT_EQ(glInteger(GL_DEPTH_FUNC), GL_NOTEQUAL);
    setDepthTestNotEqual(options, false);
    EXPECT_EQ(glInteger(GL_DEPTH_FUNC), GL_LESS);
}

TEST_F(RenderStateTest, ResizeViewportMovesTheViewportAtEveryResize) {
    RenderStateOptions options = startRenderState(200, 120, false);
    GLint viewport[4];
    // Both sides differ from the 200 x 120 of the start-up, so a stale value would show in GL and
    // in the options.
    EXPECT_TRUE(resizeViewport(options, 70, 40));
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 70);
    EXPECT_EQ(viewport[3], 40);
    EXPECT_EQ(options.ViewportWidth, 70);
    EXPECT_EQ(options.ViewportHeight, 40);
}

TEST_F(RenderStateTest, FieldOfViewTextRebuildsTheProjectionAndKeepsTheModelview) {
    struct Case {
        const char* text;
        double fieldOfView; // 0: the projection must stay as it was
    };
    const Case cases[] = {
        {"", 0.0},  {"120", 120.0}, {"1", 1.0},    {"178", 178.0}, {"-", 1.0},
        {"+", 1.0}, {"abc", 1.0},   {"$3C", 60.0}, {"-10", -10.0}, // unclamped: range checks are
                                                                   // the spin edit's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        // Starting again per case puts the projection back to 85 degrees, which is what the empty
        // text is checked against. The translation then gives the modelview a value that a stray
        // glLoadIdentity would wipe out.
        RenderStateOptions options = startRenderState(200, 120, false);
        glTranslatef(1.0f, 2.0f, 3.0f);
        const Matrix modelview = glMatrix(GL_MODELVIEW_MATRIX);

        setFieldOfViewFromText(options, c.text);

        const Matrix expected = c.fieldOfView == 0.0
                                    ? perspective(85.0, 1.0, 0.01, 1000.0)
                                    : perspective(c.fieldOfView, 1.0, 0.01, 1000.0);
        expectMatrixNear(glMatrix(GL_PROJECTION_MATRIX), expected);
        EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_MODELVIEW);
        expectMatrixNear(glMatrix(GL_MODELVIEW_MATRIX), modelview);
    }
}

TEST(SpinEditValueTest, ReadsTheIntegerTheTextHoldsOrTheMinimum) {
    struct Case {
        const char* text;
        int value;
    };
    // A leading $ or 0x means hexadecimal and the sign comes before it, so -$10 is -16. Text that
    // is not wholly a number, or lies outside int, gives 1: $80000000 is 2147483648, one above the
    // largest int, and must not wrap. The smallest int is written as a subtraction because
    // 2147483648 does not fit an int.
    const Case cases[] = {
        {"85", 85},
        {"007", 7},
        {"+7", 7},
        {"-5", -5},
        {"$1E", 30},
        {"0x1e", 30},
        {"0X1E", 30},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 1}, // overflow
        {"$80000000", 1},
        {"99999999999999999999999", 1},
        {"", 1},
        {"-", 1},
        {"+", 1},
        {"$", 1},
        {"0x", 1},
        {"abc", 1},
        {"12a", 1},
        {"1.5", 1},
        {" 12", 1},
        {"12 ", 1},
        {"--1", 1},
        {"$G", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spinEditValue(c.text), c.value) << "text \"" << c.text << "\"";
}
