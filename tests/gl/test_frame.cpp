/*
 * Draws small hand-built models in a real GL context and checks single pixels, whole frames and GL
 * state against values worked out apart from the renderer. The expected place of a point comes
 * from a second copy of the camera's matrix chain and gluProject, so a change to the renderer's
 * transform order or projection must be repeated here. A test fills the model's meshes directly,
 * sets camera and options, draws a frame, and only then projects its points with the camera as the
 * frame left it. Core, camera and options are shared by the cases inside one test, so a case sets
 * again whatever an earlier one changed.
 */
#include "render/frame.h"
#include "scene/mesh_normals.h"
#include "render/render_state.h"
#include "tests/support/gl_context.h"
#include "tests/support/matrix_math.h"
#include "tests/support/model_fakes.h"
#include "viewer/viewer_core.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The side of the square panel. The GL context, the projection and the pixel reads all take it, so
// a frame drawn at another reported size cannot be checked with project().
constexpr int kSize = 601;
const int kClear[3] = {128, 128, 191}; // 0.5, 0.5, 0.75 as bytes

using namespace test_matrix;

// The scene's transform for a camera on a square panel of kSize pixels: what the axes are drawn
// with. The model adds its own yaw on top.
Matrix sceneMatrix(const CameraState& c) {
    // The rightmost factor acts on a point first: orbit yaw, zoom, the fixed -50 degree turn, pan,
    // pitch, then the fixed view. Pan stands to the left of the zoom and is therefore not scaled
    // by it: PanX = 1 moves the scene by 1 unit at any zoom, while the axis point 1.5 lies 2.25
    // units from the origin at zoom 1.5.
    return translation(4.42 / kSize, c.CameraLift, -(3.314 / kSize)) * translation(0, 0, -8) *
           rotationX(20) * rotationY(180) * rotationX(c.OrbitPitch) *
           translation(c.PanX, 0, c.PanZ) * rotationY(-50) * scaling(c.Zoom) *
           rotationY(c.OrbitYaw);
}

Matrix modelMatrix(const CameraState& c) {
    return sceneMatrix(c) * rotationY(c.ModelYaw);
}

struct Pixel {
    int x = 0;
    int y = 0; // from the top
    bool onScreen = false;
};

Pixel project(const Matrix& modelview, double x, double y, double z) {
    // The 85 degrees are the default of ViewerOptions::FieldOfView, so a point projected here
    // matches the frame only while the field of view is left at its default.
    const Matrix projection = perspective(85.0, 0.01, 1000.0);
    const GLint viewport[4] = {0, 0, kSize, kSize};
    GLdouble wx = 0, wy = 0, wz = 0;
    gluProject(x, y, z, modelview.data(), projection.data(), viewport, &wx, &wy, &wz);
    Pixel p;
    p.x = static_cast<int>(std::floor(wx));
    // gluProject counts y from the bottom and the pixel reads from the top: wy = 0.5, the lowest
    // row, becomes 600.
    p.y = kSize - 1 - static_cast<int>(std::floor(wy));
    // Depth must lie between the near and far planes, and the pixel at least one away from the
    // border (1 to 599), because the "around" checks read its eight neighbours too.
    p.onScreen = wz > 0.0 && wz < 1.0 && p.x >= 1 && p.y >= 1 && p.x < kSize - 1 && p.y < kSize - 1;
    return p;
}

CameraState defaultCamera() {
    CameraState camera;
    // The lighting test divides this zoom out again as the literal 1.5, so the two must change
    // together.
    camera.Zoom = 1.5f;
    return camera;
}

std::string describe(const Rgba& c) {
    std::ostringstream out;
    // The casts make the channels print as numbers; a byte-sized channel would otherwise be
    // written as a character.
    out << "(" << int(c.R) << ", " << int(c.G) << ", " << int(c.B) << ")";
    return out.str();
}

// A flat square in the plane y = height, seen from above by the default camera.
TMaterial quadMesh(float cx, float height, float cz, float half, GLuint texture) {
    // Both arrays hold one entry more than their counts say: five vertices for a count of 4 and
    // seven indices for a count of 6. A test that breaks a mesh has to cut below the count, not
    // just below the array's size.
    TMaterial mesh;
    mesh.Vertices = {{cx - half, height, cz - half, 0.0f, 0.0f},
                     {cx + half, height, cz - half, 1.0f, 0.0f},
                     {cx + half, height, cz + half, 1.0f, 1.0f},
                     {cx - half, height, cz + half, 0.0f, 1.0f},
                     {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
    mesh.VertexCount = 4;
    // Both triangles face down: the edges from corner 0 to corners 1 and 2 are (2h, 0, 0) and (2h,
    // 0, 2h), whose cross product points to -Y. The camera above sees their back.
    mesh.Indices = {0, 1, 2, 0, 2, 3, 0};
    mesh.IndexCount = 6;
    mesh.Texture = texture;
    return mesh;
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_ctx.ok()) << m_ctx.error();
        m_core.startRendering(kSize, kSize, false);
        // No file is opened: the tests start from an empty model, fill Materials and set MeshCount
        // themselves.
        m_viewer.Document = std::make_unique<TOGFModel>();
        m_camera = defaultCamera();
        // Without this the frame draws neither axes nor meshes and stays at the clear colour.
        m_viewer.ModelShown = true;
    }

    void TearDown() override { m_core.endRendering(); }

    void frame() { m_core.renderFrame(m_ctx); }

    TOGFModel& model() { return *m_viewer.model(); }

    GLuint makeTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
        // Four equal texels, so the colour read back does not depend on where in the square a
        // pixel samples.
        const std::uint8_t texels[16] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        // GL's default minifying filter needs mipmaps. With level 0 alone the texture would be
        // incomplete, and the square would be drawn as if it had none.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        // Nothing stays bound, so a texture found bound after a frame was bound by that frame.
        glBindTexture(GL_TEXTURE_2D, 0);
        return name;
    }

    std::string saveFrame() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The running number keeps apart the pictures of several failures in one test, for example
        // FrameTest_<test>_1 and FrameTest_<test>_2.
        return saveFrameForInspection(std::string(info->test_suite_name()) + "_" + info->name() +
                                          "_" + std::to_string(++m_saved),
                                      kSize, kSize);
    }

    ::testing::AssertionResult colourAt(const Pixel& p, int r, int g, int b, int tolerance = 3) {
        // A point off the panel is a failure of its own, so that a wrong camera in a test is not
        // reported as a wrong colour.
        if (!p.onScreen)
            return ::testing::AssertionFailure() << "point projects off the panel";
        const Rgba pixel = readPixel(p.x, p.y, kSize);
        if (near(pixel, r, g, b, tolerance))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "pixel (" << p.x << ", " << p.y << ") is " << describe(pixel) << ", expected ("
               << r << ", " << g << ", " << b << "); frame saved as " << saveFrame();
    }

    // A one-pixel line passes within half a pixel of a point on it.
    ::testing::AssertionResult blackAround(const Pixel& p) {
        if (!p.onScreen)
            return ::testing::AssertionFailure() << "point projects off the panel";
        // One matching pixel out of the nine is enough. The tolerance of 10 still keeps black far
        // from the clear colour's 128, 128, 191.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (near(readPixel(p.x + dx, p.y + dy, kSize), 0, 0, 0, 10))
                    return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no black pixel around (" << p.x << ", " << p.y
                                             << "); frame saved as " << saveFrame();
    }

    // Some pixel within one of p has the colour: a line passes there.
    ::testing::AssertionResult colourAround(const Pixel& p, int r, int g, int b) {
        if (!p.onScreen)
            return ::testing::AssertionFailure() << "point projects off the panel";
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (near(readPixel(p.x + dx, p.y + dy, kSize), r, g, b, 10))
                    return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no such pixel around (" << p.x << ", " << p.y
                                             << "); frame saved as " << saveFrame();
    }

    ::testing::AssertionResult clearAround(const Pixel& p) {
        // The reverse of the line checks: all nine pixels must be clear, and the first that is not
        // is reported. onScreen is not looked at, so p has to be a point that projects onto the
        // panel.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const Rgba pixel = readPixel(p.x + dx, p.y + dy, kSize);
                // The clear value 0.5 is 127.5 as a byte and may be stored as 127 or 128, hence a
                // tolerance of 1.
                if (!near(pixel, kClear[0], kClear[1], kClear[2], 1))
                    return ::testing::AssertionFailure()
                           << "pixel (" << p.x + dx << ", " << p.y + dy << ") is "
                           << describe(pixel) << "; frame saved as " << saveFrame();
            }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult wholeFrameIsClear() {
        const std::vector<std::uint8_t> rgba = readFrame(kSize, kSize);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            const Rgba pixel{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
            if (!near(pixel, kClear[0], kClear[1], kClear[2], 1)) {
                // Four bytes make a pixel: byte 2408 belongs to pixel 602, which is column 1 of
                // row 1 on a panel 601 wide.
                const std::size_t at = i / 4;
                return ::testing::AssertionFailure()
                       << "pixel (" << at % kSize << ", " << at / kSize << ") is "
                       << describe(pixel) << "; frame saved as " << saveFrame();
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Members are built in this order and destroyed in reverse: the context exists before the core
    // and outlives it, and so does the message sink that the core is given.
    GlContext m_ctx{kSize, kSize};
    RecordingMessageSink m_messages;
    ViewerCore m_core{m_messages};
    // These references point into m_core and must stay declared after it. Writing through them
    // changes the core's state directly, without going through its handlers.
    ViewerState& m_viewer = m_core.Viewer;
    CameraState& m_camera = m_core.Camera;
    PointerState& m_pointer = m_core.Pointer;
    RenderStateOptions& m_options = m_core.Render;
    int m_saved = 0;
};

// Points on the drawn lines, away from the ends that a line may leave out: the middle of each
// axis, the crossing of the X, the middle of the Y's -Z arm, the middle of the Z's top bar.
struct AxisPoint {
    const char* name;
    double x, y, z;
};
const AxisPoint kAxisPoints[] = {
    {"X axis", 1.5, 0, 0},     {"Y axis", 0, 1.5, 0},       {"Z axis", 0, 0, 1.5},
    {"letter X", 3.1, 0, 0.3}, {"letter Y", 0, 3.1, -0.05}, {"letter Z", 0, 0.1, 3.1},
};

} // namespace

TEST_F(FrameTest, NoModelShownGivesTheClearColourOnlyAndStillPresents) {
    m_viewer.ModelShown = false;
    // A drag of 90 by 30 pixels is left waiting. A frame that folded it in would turn the camera
    // and move LeftPrev up to LeftCur.
    m_pointer.LeftDragging = true;
    m_pointer.LeftPrev = {10, 10};
    m_pointer.LeftCur = {100, 40};
    const int swaps = m_ctx.swapCount();

    frame();

    // The frame is presented exactly once even with nothing to draw.
    EXPECT_EQ(m_ctx.swapCount(), swaps + 1);
    EXPECT_TRUE(wholeFrameIsClear());
    // No fold-in runs while nothing is shown.
    EXPECT_EQ(m_camera.OrbitYaw, 0.0f);
    EXPECT_EQ(m_pointer.LeftPrev.X, 10);
}

TEST_F(FrameTest, AxesAndLettersAreBlackWhereTheViewProjectsThem) {
    struct Case {
        const char* name;
        std::function<void(CameraState&)> set;
    };
    const Case cases[] = {
        {"default camera", [](CameraState&) {}},
        {"lifted", [](CameraState& c) { c.CameraLift = 1.0f; }},
        {"pitched and panned",
         [](CameraState& c) {
             c.OrbitPitch = 25.0f;
             c.PanX = 1.0f;
             c.PanZ = -0.5f;
         }},
        {"zoomed out and turned",
         [](CameraState& c) {
             c.Zoom = 1.0f;
             c.OrbitYaw = 30.0f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the default camera, so a lift or pan from the case before cannot
        // add to this one.
        m_camera = defaultCamera();
        c.set(m_camera);
        frame();
        // Taken after the frame, since drawing may itself change the camera, as the clamping of
        // the zoom does.
        const Matrix scene = sceneMatrix(m_camera);
        for (const AxisPoint& point : kAxisPoints)
            EXPECT_TRUE(blackAround(project(scene, point.x, point.y, point.z))) << point.name;
        // The axes run one way only: nothing on the negative side.
        EXPECT_TRUE(clearAround(project(scene, -1.5, 0, 0)));
        // Only X and Z are checked on their negative side.
        EXPECT_TRUE(clearAround(project(scene, 0, 0, -1.5)));
    }
}

TEST_F(FrameTest, LeavesColourBlendingAndClientArraysAsTheNextFrameExpects) {
    struct Case {
        bool showAxes;
        bool blend;
        float alphaAfter; // glColor3f gives back alpha 1 once the axes are drawn
    };
    const Case cases[] = {{true, true, 1.0f}, {true, false, 1.0f}, {false, true, 0.5f}};
    const GLuint texture = makeTexture(10, 200, 30);
    model().Materials[0] = quadMesh(-1.0f, 0.0f, -1.0f, 0.3f, texture);
    model().MeshCount = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "axes " << c.showAxes << ", blend " << c.blend);
        m_options.ShowAxes = c.showAxes;
        m_options.Blend = c.blend;
        m_core.setBlend(c.blend);
        // A colour that neither the axes nor the texture uses, so that finding it again after the
        // frame shows it was kept or restored. The alpha of 0.5 tells the two apart: it survives
        // only where no axes were drawn.
        glColor4f(0.2f, 0.4f, 0.6f, 0.5f);

        frame();

        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_FLOAT_EQ(colour[0], 0.2f);
        EXPECT_FLOAT_EQ(colour[1], 0.4f);
        EXPECT_FLOAT_EQ(colour[2], 0.6f);
        EXPECT_FLOAT_EQ(colour[3], c.alphaAfter);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blend);
        // A client array left enabled would keep pointing into vertex data that may be gone by the
        // next draw call.
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        // The mesh's texture stays bound and texturing stays enabled after the frame; code that
        // draws between frames has to expect both.
        EXPECT_EQ(static_cast<GLuint>(bound), texture);
        if (c.showAxes) { // the axes stay black with blending on
            EXPECT_TRUE(blackAround(project(sceneMatrix(m_camera), 1.5, 0, 0)));
        }
    }
}

TEST_F(FrameTest, ShowAxesOffLeavesAnEmptyModelInvisible) {
    m_options.ShowAxes = false;
    frame();
    EXPECT_TRUE(wholeFrameIsClear());
}

TEST_F(FrameTest, QuadShowsItsTextureAtItsProjectedCentre) {
    // Alpha 128 as GL sees it, about 0.502. Source-over blending on the clear colour then gives
    // 200 * 0.502 + 128 * 0.498 = 164 for red, 84 for green and 125 for blue.
    const double a = 128.0 / 255.0;
    auto over = [a](int source, int destination) {
        return static_cast<int>(std::lround(source * a + destination * (1.0 - a)));
    };
    struct Case {
        const char* name;
        std::uint8_t alpha;
        bool textured;
        bool blend;
        int r, g, b;
    };
    const Case cases[] = {
        {"textured", 255, true, false, 200, 40, 60},
        {"no texture: the current colour, white", 255, false, false, 255, 255, 255},
        {"translucent texture, blending off", 128, true, false, 200, 40, 60},
        {"translucent texture, blending on", 128, true, true, over(200, kClear[0]),
         over(40, kClear[1]), over(60, kClear[2])},
    };
    m_options.ShowAxes = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Texture name 0 stands for no texture; the square then shows the current colour.
        const GLuint texture = c.textured ? makeTexture(200, 40, 60, c.alpha) : 0;
        model().Materials[0] = quadMesh(-1.0f, 0.0f, -1.0f, 0.3f, texture);
        model().MeshCount = 1;
        m_options.Blend = c.blend;
        m_core.setBlend(c.blend);

        frame();

        EXPECT_TRUE(colourAt(project(modelMatrix(m_camera), -1.0, 0.0, -1.0), c.r, c.g, c.b));
        // The square covers -1.3 to -0.7 on X and Z, so the opposite corner has to stay clear.
        // This catches a mesh that is drawn mirrored or far too large.
        EXPECT_TRUE(clearAround(project(modelMatrix(m_camera), 1.0, 0.0, 1.0)));
    }
}

TEST_F(FrameTest, WhereTwoMeshesOverlapTheDepthTestDecides) {
    struct Case {
        const char* name;
        bool firstNearer;
        bool notequal;
        int r, g, b;
    };
    // The eye looks down on the scene: the higher square is the nearer one.
    const Case cases[] = {
        {"first mesh nearer", true, false, 220, 0, 0},
        {"second mesh nearer", false, false, 0, 220, 0},
        {"first nearer, GL_NOTEQUAL: the later mesh wins", true, true, 0, 220, 0},
    };
    m_options.ShowAxes = false;
    const GLuint red = makeTexture(220, 0, 0);
    const GLuint green = makeTexture(0, 220, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The squares swap heights and keep their place in the list, which separates "nearer" from
        // "drawn first". With the usual depth test the one at 0.3 wins in either order.
        model().Materials[0] = quadMesh(0.0f, c.firstNearer ? 0.3f : 0.0f, 0.0f, 1.0f, red);
        model().Materials[1] = quadMesh(0.0f, c.firstNearer ? 0.0f : 0.3f, 0.0f, 1.0f, green);
        model().MeshCount = 2;
        // GL_NOTEQUAL passes each fragment whose depth differs from the stored one, so the second
        // square overwrites the first although it lies farther away.
        m_core.setNotEqual(c.notequal);

        frame();

        // The point at height 0.15 lies between the two squares, and its pixel is covered by both,
        // since each reaches 1 unit out from the centre.
        EXPECT_TRUE(colourAt(project(modelMatrix(m_camera), 0.0, 0.15, 0.0), c.r, c.g, c.b));
    }
}

TEST_F(FrameTest, OrbitYawTurnsAxesAndModelModelYawTurnsOnlyTheModel) {
    struct Case {
        float orbitYaw;
        float modelYaw;
    };
    // The last case mixes both angles: the axes turn by -120 degrees, the model by -120 + 45 =
    // -75. A renderer that gave the model's yaw to the axes as well would fail on the axis points.
    const Case cases[] = {{0.0f, 0.0f}, {90.0f, 0.0f}, {0.0f, 90.0f}, {-120.0f, 45.0f}};
    model().Materials[0] = quadMesh(-1.0f, 0.0f, -1.0f, 0.3f, makeTexture(200, 40, 60));
    model().MeshCount = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "orbit " << c.orbitYaw << ", model " << c.modelYaw);
        m_camera = defaultCamera();
        m_camera.OrbitYaw = c.orbitYaw;
        m_camera.ModelYaw = c.modelYaw;

        frame();

        EXPECT_TRUE(blackAround(project(sceneMatrix(m_camera), 1.5, 0, 0))) << "X axis";
        EXPECT_TRUE(blackAround(project(sceneMatrix(m_camera), 0, 0, 1.5))) << "Z axis";
        EXPECT_TRUE(colourAt(project(modelMatrix(m_camera), -1.0, 0.0, -1.0), 200, 40, 60));
    }
}

TEST_F(FrameTest, ZoomClampedToZeroShrinksTheSceneToNothing) {
    model().Materials[0] = quadMesh(0.0f, 0.0f, 0.0f, 1.0f, makeTexture(200, 40, 60));
    model().MeshCount = 1;
    m_camera.Zoom = -3.0f; // the fold-in at the start of the frame clamps it to 0

    frame();

    // A negative zoom would mirror the scene, so it ends at 0. A scale of 0 puts both ends of each
    // axis and all corners of the square on one point, and so nothing is left to see although the
    // axes are switched on.
    EXPECT_EQ(m_camera.Zoom, 0.0f);
    EXPECT_TRUE(wholeFrameIsClear());
}

TEST_F(FrameTest, PanelWithNoAreaShowsTheClearColourAndTheLoopGoesOn) {
    const int sizes[][2] = {{0, kSize}, {kSize, 0}, {0, 0}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size[0] << " x " << size[1]);
        // Only the reported size changes. The drawable keeps its 601 by 601 pixels, so the whole
        // frame can still be read and checked.
        m_ctx.setReportedSize(size[0], size[1]);
        const int swaps = m_ctx.swapCount();
        frame();
        EXPECT_EQ(m_ctx.swapCount(), swaps + 1);
        EXPECT_TRUE(wholeFrameIsClear());
    }
    m_ctx.setReportedSize(kSize, kSize);
    // A normal size must bring the axes back, which shows that the sizes without area leave no
    // lasting state behind.
    frame();
    EXPECT_TRUE(blackAround(project(sceneMatrix(m_camera), 1.5, 0, 0)));
}

// On a 601-pixel panel the eye-space offsets move the picture by less than a pixel, so they are
// checked on the view part a frame leaves on the modelview stack, with a tiny panel. The X
// offset passes the rotations untouched, so it must be exactly the float nearest 4.42 / W.
TEST_F(FrameTest, ViewOffsetsFollowThePanelsWidthAndHeight) {
    m_camera.CameraLift = 0.25f;
    m_camera.OrbitPitch = 10.0f;
    // Two different small sides show which offset is divided by which: X is 4.42 / 9 = 0.491 and Z
    // is -3.314 / 5 = -0.663. At 601 pixels they would be only 0.007 and -0.006.
    m_ctx.setReportedSize(9, 5);

    frame();

    GLfloat got[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, got);
    // The chain stops after the pitch: pan, the -50 degree turn, zoom and yaw are no part of what
    // the frame leaves on the stack. Factors to the right of the translations do not touch the
    // translation column, so it holds 0.491, 0.25 and -8.663.
    const Matrix want = translation(4.42 / 9, 0.25, -(3.314 / 5)) * translation(0, 0, -8) *
                        rotationX(20) * rotationY(180) * rotationX(10);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5) << "entry " << i;
    // Matrices are stored by columns, so entry 12 is the X translation.
    EXPECT_EQ(got[12], static_cast<float>(4.42 / 9));
}

TEST_F(FrameTest, MeshesThatBreakTheirCountsAreNotDrawn) {
    struct Case {
        const char* name;
        std::function<void(TMaterial&)> breakMesh;
        int meshCount;
        bool firstDrawn;
        bool secondDrawn;
    };
    // The damage is done to the first mesh alone, and the second must still appear: a broken mesh
    // is skipped, the frame goes on. A mesh count of 7 draws the two meshes there are, and a count
    // of -1 draws none.
    const Case cases[] = {
        {"index array shorter than its count", [](TMaterial& m) { m.Indices.resize(3); }, 2, false,
         true},
        {"index count beyond the array", [](TMaterial& m) { m.IndexCount = 60000; }, 2, false,
         true},
        {"vertex array shorter than its count", [](TMaterial& m) { m.Vertices.resize(2); }, 2,
         false, true},
        {"negative index count", [](TMaterial& m) { m.IndexCount = -3; }, 2, false, true},
        {"mesh count above two", [](TMaterial&) {}, 7, true, true},
        {"negative mesh count", [](TMaterial&) {}, -1, false, false},
        {"one mesh in use", [](TMaterial&) {}, 1, true, false},
    };
    m_options.ShowAxes = false;
    const GLuint red = makeTexture(220, 0, 0);
    const GLuint green = makeTexture(0, 220, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both meshes are made anew for each case, before the damage is done, so no cut array
        // carries over to the next case.
        model().Materials[0] = quadMesh(-1.0f, 0.0f, -1.0f, 0.3f, red);
        model().Materials[1] = quadMesh(1.0f, 0.0f, -1.0f, 0.3f, green);
        c.breakMesh(model().Materials[0]);
        model().MeshCount = c.meshCount;

        frame();

        const Pixel first = project(modelMatrix(m_camera), -1.0, 0.0, -1.0);
        const Pixel second = project(modelMatrix(m_camera), 1.0, 0.0, -1.0);
        EXPECT_TRUE(c.firstDrawn ? colourAt(first, 220, 0, 0) : clearAround(first));
        EXPECT_TRUE(c.secondDrawn ? colourAt(second, 0, 220, 0) : clearAround(second));
    }
}

namespace {

// The direction of the light, normalised, in eye space.
std::array<double, 3> lightDirection() {
    // The expected brightness uses the cosine between normal and light, and a plain dot product
    // gives that only for directions of length 1.
    const double length = std::sqrt(kLightDirection[0] * kLightDirection[0] +
                                    kLightDirection[1] * kLightDirection[1] +
                                    kLightDirection[2] * kLightDirection[2]);
    return {kLightDirection[0] / length, kLightDirection[1] / length, kLightDirection[2] / length};
}

// The model-space direction that the model's view turns into the eye-space direction eye: the
// transposed rotation, with the zoom taken out.
std::array<float, 3> modelDirection(const CameraState& camera, const std::array<double, 3>& eye) {
    // The matrix's upper 3x3 part is a rotation times the zoom. Multiplying eye by its columns
    // applies the transpose, which gives the inverse rotation times the zoom; the division leaves
    // a direction as long as eye. The zoom must not be 0, and the translation in entries 12 to 14
    // plays no part for a direction.
    const Matrix m = modelMatrix(camera);
    std::array<float, 3> out{};
    for (int col = 0; col < 3; ++col)
        out[col] = static_cast<float>(
            (m[col * 4] * eye[0] + m[col * 4 + 1] * eye[1] + m[col * 4 + 2] * eye[2]) /
            camera.Zoom);
    return out;
}

// quadMesh turned to face +Y: its triangles wound counter-clockwise seen from above.
TMaterial upQuad(float half, GLuint texture) {
    TMaterial mesh = quadMesh(0.0f, 0.0f, 0.0f, half, texture);
    // Corners 1 and 2 swap places against quadMesh, and so do 2 and 3 in the second triangle,
    // which turns the cross product from -Y to +Y.
    mesh.Indices = {0, 2, 1, 0, 3, 2, 0};
    return mesh;
}

void giveNormals(TMaterial& mesh, const std::array<float, 3>& n) {
    // Old normals are dropped, then three floats are added for each counted vertex and one spare
    // triple at the end, as the other arrays have: 15 floats for a square. Set VertexCount before
    // calling this.
    mesh.Normals.clear();
    for (int v = 0; v < mesh.VertexCount; ++v)
        mesh.Normals.insert(mesh.Normals.end(), n.begin(), n.end());
    mesh.Normals.insert(mesh.Normals.end(), {0.0f, 0.0f, 0.0f});
}

} // namespace

TEST_F(FrameTest, WireframeDrawsTheTrianglesEdgesOnly) {
    m_options.ShowAxes = false;
    model().Materials[0] = quadMesh(0.0f, 0.0f, 0.0f, 1.0f, makeTexture(220, 0, 0));
    model().MeshCount = 1;
    // The shared edge runs from (-1, -1) to (1, 1) in X and Z. (0.5, -0.5) keeps well away from it
    // and from the outer edges, (1, 0) lies on an outer edge, and (-0.5, -0.5) lies on the shared
    // one.
    const Pixel inside = project(modelMatrix(m_camera), 0.5, 0.0, -0.5);
    const Pixel edge = project(modelMatrix(m_camera), 1.0, 0.0, 0.0);
    const Pixel diagonal = project(modelMatrix(m_camera), -0.5, 0.0, -0.5);

    m_core.setWireframe(true);
    frame();
    EXPECT_TRUE(clearAround(inside));
    EXPECT_TRUE(colourAround(edge, 220, 0, 0)) << "an outer edge";
    EXPECT_TRUE(colourAround(diagonal, 220, 0, 0)) << "the edge the two triangles share";
    // GL returns two modes, front and back. Both are checked because quadMesh shows the camera its
    // back.
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_EQ(modes[1], GL_LINE);

    m_core.setWireframe(false);
    // Filled again, the pixel that was clear a moment ago has to take the texture's colour.
    frame();
    EXPECT_TRUE(colourAt(inside, 220, 0, 0));
}

TEST_F(FrameTest, LightingShadesByTheNormalInEyeSpace) {
    const std::array<double, 3> light = lightDirection();
    // A direction square to the light: full ambient, no diffuse.
    const std::array<double, 3> across = {light[2], 0.0, -light[0]};
    // The model's up axis is the second column of the matrix, with the zoom of 1.5 divided out.
    // Only the fixed 20 degree tilt moves it here, to (0, 0.940, 0.342), so the X term is 0 and is
    // left out of the dot product.
    const double upInEye = modelMatrix(defaultCamera())[5] / 1.5 * light[1] +
                           modelMatrix(defaultCamera())[6] / 1.5 * light[2];
    auto lit = [](int channel, double facing) {
        // The sum is cut at 1, as GL clamps a lit colour. The case with lighting off also goes
        // through this with a facing of 1, so it expects the plain texture only while ambient and
        // diffuse together reach 1.
        return static_cast<int>(
            std::lround(channel * std::min(1.0, kLightAmbient + kLightDiffuse * facing)));
    };
    struct Case {
        const char* name;
        bool lighting;
        std::function<void(TMaterial&, const CameraState&)> setUp;
        std::function<void(CameraState&)> turn;
        double facing; // the normal's cosine to the light
    };
    const auto none = [](CameraState&) {};
    // The last case winds the square the other way, so the normals made from its faces point down,
    // away from the camera. It expects the same brightness as the upward one, which needs lighting
    // on both sides of a face.
    const Case cases[] = {
        {"lighting off: the texture as it is", false, [](TMaterial&, const CameraState&) {}, none,
         1.0},
        {"normals toward the light", true,
         [&](TMaterial& m, const CameraState& c) { giveNormals(m, modelDirection(c, light)); },
         none, 1.0},
        {"camera turned, normals toward the light: the light turned with it", true,
         [&](TMaterial& m, const CameraState& c) { giveNormals(m, modelDirection(c, light)); },
         [](CameraState& c) {
             // Three turns at once. The light is fixed to the eye, so normals worked out for this
             // new view must again be fully lit; a light fixed to the model or scene would give
             // another value.
             c.OrbitYaw = 70.0f;
             c.OrbitPitch = -25.0f;
             c.ModelYaw = -30.0f;
         },
         1.0},
        {"normals square to the light: ambient only", true,
         [&](TMaterial& m, const CameraState& c) { giveNormals(m, modelDirection(c, across)); },
         none, 0.0},
        {"no normals: made from the faces, up", true, [](TMaterial&, const CameraState&) {}, none,
         upInEye},
        {"no normals, seen from behind: both sides are lit", true,
         [](TMaterial& m, const CameraState&) { m.Indices = {0, 1, 2, 0, 2, 3, 0}; }, none,
         upInEye},
    };
    m_options.ShowAxes = false;
    const GLuint texture = makeTexture(200, 160, 120);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_camera = defaultCamera();
        // The camera has to be turned before setUp runs, because modelDirection derives the
        // normals from the camera it is given.
        c.turn(m_camera);
        model().Materials[0] = upQuad(1.0f, texture);
        c.setUp(model().Materials[0], m_camera);
        model().MeshCount = 1;
        m_core.setLighting(c.lighting);

        frame();

        EXPECT_TRUE(colourAt(project(modelMatrix(m_camera), 0.3, 0.0, 0.2), lit(200, c.facing),
                             lit(160, c.facing), lit(120, c.facing)));
    }
}

TEST_F(FrameTest, WireframeAndLightingSwitchedOffAgainLeaveEveryPixelAsItWas) {
    model().Materials[0] = quadMesh(-1.0f, 0.0f, -1.0f, 0.6f, makeTexture(200, 40, 60));
    model().Materials[1] = upQuad(0.5f, makeTexture(20, 200, 60));
    model().MeshCount = 2;
    frame();
    const std::vector<std::uint8_t> before = readFrame(kSize, kSize);

    m_core.setWireframe(true);
    m_core.setLighting(true);
    frame();
    // If the two switches changed nothing, the comparison at the end would prove nothing.
    EXPECT_NE(readFrame(kSize, kSize), before);

    m_core.setWireframe(false);
    m_core.setLighting(false);
    frame();
    // An exact comparison of all bytes, with no tolerance: the same scene drawn from the same
    // state must give the same frame.
    EXPECT_TRUE(readFrame(kSize, kSize) == before) << "frame saved as " << saveFrame();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
}

TEST_F(FrameTest, LitMeshesWithoutNormalsGetTheirsOnceAndKeepThem) {
    MeshNormalCache cache;
    TMaterial mesh = upQuad(1.0f, 0);
    // The cache is used directly here and no frame is drawn. A mesh without normals of its own
    // gets them from its faces, and upQuad makes each of them point to +Y.
    const float* made = cache.normalsFor(0, mesh);
    ASSERT_NE(made, nullptr);
    for (int v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(made[v * 3 + 1], 1.0f) << "vertex " << v;
    }
    // The same address means that the stored normals were handed out again, not made a second
    // time.
    EXPECT_EQ(cache.normalsFor(0, mesh), made) << "made once, then kept";
    giveNormals(mesh, {0.0f, 0.0f, 1.0f});
    // Normals given to the mesh later win over those already stored under the same index, and they
    // are passed on without a copy.
    EXPECT_EQ(cache.normalsFor(0, mesh), mesh.Normals.data()) << "the file's own come first";
}

TEST_F(FrameTest, FitToModelFillsThePanelWithATinyAndAHugeModel) {
    struct Case {
        const char* name;
        float x, y, z, half;
    };
    // The sizes differ by a factor of 10,000 and both squares lie away from the origin, so neither
    // a fixed zoom nor a camera that only looks at the origin can pass.
    const Case cases[] = {
        {"a 4 cm square, off the origin", 30.0f, 5.0f, -20.0f, 0.02f},
        {"a 400 m square", -100.0f, 0.0f, 50.0f, 200.0f},
    };
    m_options.ShowAxes = false;
    const GLuint texture = makeTexture(200, 40, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_camera = defaultCamera();
        m_camera.OrbitPitch = 30.0f; // seen from above at a slant
        model().Materials[0] = upQuad(c.half, texture);
        // The loop shifts the spare fifth vertex along with the four corners, so it keeps its
        // place relative to the square.
        for (int v = 0; v < 5; ++v) {
            model().Materials[0].Vertices[v].X += c.x;
            model().Materials[0].Vertices[v].Y += c.y;
            model().Materials[0].Vertices[v].Z += c.z;
        }
        model().MeshCount = 1;
        ASSERT_TRUE(m_core.fitToModel());

        frame();

        // The box around the square's pixels.
        const std::vector<std::uint8_t> rgba = readFrame(kSize, kSize);
        // The box starts inside out, so the first matching pixel sets all four sides. If no pixel
        // matches, right - left is -1 - 601 = -602 and the size check below fails.
        int left = kSize, right = -1, top = kSize, bottom = -1;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kSize + x) * 4];
                if (!near(Rgba{p[0], p[1], p[2], p[3]}, 200, 40, 60))
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        // Only the longer side has to pass 300 pixels, because the slanted view shortens the
        // square in one direction.
        EXPECT_GT(std::max(right - left, bottom - top), kSize / 2)
            << "frame saved as " << saveFrame();
        // At least one free pixel must remain on each side. An empty box would pass this check, so
        // it relies on the size check before it.
        EXPECT_TRUE(left > 0 && top > 0 && right < kSize - 1 && bottom < kSize - 1)
            << "the model is cut by the panel's edge";
        EXPECT_TRUE(colourAt(project(modelMatrix(m_camera), c.x, c.y, c.z), 200, 40, 60));
    }
    m_viewer.ModelShown = false;
    EXPECT_FALSE(m_core.fitToModel()) << "nothing shown, nothing to fit";
}

TEST_F(FrameTest, AWholeOptionsValueDrawsWhatTheHandlersOneByOneDraw) {
    model().Materials[0] = quadMesh(-1.0f, 0.0f, -1.0f, 0.6f, makeTexture(200, 40, 60));
    model().Materials[1] = upQuad(0.5f, makeTexture(20, 200, 60));
    model().MeshCount = 2;
    // Each call draws a new frame before reading, so a picture always reflects the options set
    // just before.
    auto frameRead = [&] {
        frame();
        return readFrame(kSize, kSize);
    };
    // The picture of a freshly started core. It is compared later with the one after applying a
    // default ViewerOptions, so the core's starting options and that type's defaults have to
    // agree.
    const std::vector<std::uint8_t> layout = frameRead();

    m_core.setBlend(true);
    m_core.setNotEqual(true);
    m_core.setResetCamera(false);
    m_core.setShowAxes(false);
    m_core.setFieldOfView(60);
    m_core.setFitOnOpen(true);
    m_core.setWireframe(true);
    m_core.setLighting(true);
    m_core.setEffects(true);
    // Read back from the core after the handlers ran, so the later applyOptions gets exactly what
    // they stored.
    const ViewerOptions changed = m_core.options();
    const std::vector<std::uint8_t> byHandlers = frameRead();
    // The test stops here if the handlers left the picture alone, since the comparisons that
    // follow could then not tell the two states apart.
    ASSERT_NE(byHandlers, layout);

    m_core.applyOptions(ViewerOptions{});
    // The values are compared as well as the pictures, because an option such as FitOnOpen need
    // not show in a frame of a model that is already open.
    EXPECT_TRUE(m_core.options() == ViewerOptions{});
    EXPECT_TRUE(frameRead() == layout) << "frame saved as " << saveFrame();

    m_core.applyOptions(changed);
    EXPECT_TRUE(m_core.options() == changed);
    EXPECT_TRUE(frameRead() == byHandlers) << "frame saved as " << saveFrame();

    // As the spin edit keeps it: a field of view outside its range arrives clamped.
    m_core.setFieldOfView(178);
    const std::vector<std::uint8_t> widest = frameRead();
    // Goes back to 60 degrees first. Otherwise the 178 set for the widest picture would still be
    // in effect, and a too wide value that was simply ignored would pass.
    m_core.applyOptions(changed);
    ViewerOptions tooWide = changed;
    tooWide.FieldOfView = 500;
    m_core.applyOptions(tooWide);
    // 500 is cut to kFieldOfViewMaximum. The stored value is checked here and the picture next, so
    // the clamp must reach both.
    EXPECT_EQ(m_core.options().FieldOfView, 178);
    EXPECT_TRUE(frameRead() == widest) << "frame saved as " << saveFrame();
}
