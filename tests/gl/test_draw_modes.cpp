// Generated models whose meshes carry each class of shader name, opened as the viewer opens them
// and drawn in a real context: the colour at chosen points shows how each class was drawn.
#include "tests/support/dds_writer.h"
#include "tests/support/gl_context.h"
#include "tests/support/matrix_math.h"
#include "tests/support/model_fakes.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/temp_dir.h"
#include "viewer/viewer_core.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 301;
using namespace test_matrix;

// A flat square in the plane y = height, centred over the origin, textured all over.
OgfMeshSpec square(float height, float half, const std::string& texture,
                   const std::string& shader) {
    OgfMeshSpec mesh;
    mesh.Format = kOgfFormat64;
    mesh.TextureField = texture + std::string(1, '\0') + shader + std::string(1, '\0');
    mesh.Vertices = {{-half, height, -half, 0, 0},
                     {half, height, -half, 1, 0},
                     {half, height, half, 1, 1},
                     {-half, height, half, 0, 1}};
    mesh.Indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

// Where the default camera of a newly opened model sees the point (0, height, 0).
void pixelOf(double height, int& x, int& y) {
    const Matrix modelview = translation(4.42 / kSize, 0, -(3.314 / kSize)) *
                             translation(0, 0, -8) * rotationX(20) * rotationY(180) *
                             rotationY(-50) * scaling(1.5);
    const Matrix projection = perspective(85.0, 0.01, 1000.0);
    const GLint viewport[4] = {0, 0, kSize, kSize};
    GLdouble wx = 0, wy = 0, wz = 0;
    gluProject(0, height, 0, modelview.data(), projection.data(), viewport, &wx, &wy, &wz);
    x = static_cast<int>(std::floor(wx));
    y = kSize - 1 - static_cast<int>(std::floor(wy));
}

class DrawModes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_ctx.ok()) << m_ctx.error();
        std::filesystem::create_directories(m_dir.path() / "textures");
        // Ground green, the squares red or blue with the alpha their name says.
        texture("green", {0, 255, 0, 255});
        for (const int alpha : {64, 128, 129, 255}) {
            texture("red" + std::to_string(alpha), {255, 0, 0, static_cast<std::uint8_t>(alpha)});
            texture("blue" + std::to_string(alpha), {0, 0, 255, static_cast<std::uint8_t>(alpha)});
        }
        m_core.startRendering(kSize, kSize, false);
        m_core.setShowAxes(false);
        m_core.Viewer.TexturePath = m_dir.file("textures");
    }
    void TearDown() override { m_core.endRendering(); }

    void texture(const std::string& name, DdsColour colour) {
        DdsImage image;
        image.kind = DdsKind::Rgba32;
        image.top = image.bottom = colour;
        ASSERT_TRUE(writeBytes(m_dir.file("textures/" + name + ".dds"), makeDds(image)));
    }

    // Opens a model of the green opaque ground and the given squares over it, draws it with or
    // without effects and gives the colour at the middle of the squares.
    Rgba draw(const std::vector<OgfMeshSpec>& squares, bool effects) {
        OgfFileSpec file;
        file.Meshes = {square(0.0f, 2.0f, "green", "models\\model")};
        file.Meshes.insert(file.Meshes.end(), squares.begin(), squares.end());
        const std::string path = m_dir.file("model" + std::to_string(++m_models) + ".ogf");
        EXPECT_TRUE(writeBytes(path, buildOgf(file)));
        m_core.openFile(path);
        m_core.setEffects(effects);
        m_core.renderFrame(m_ctx);
        int x = 0, y = 0;
        pixelOf(0.5, x, y);
        return readPixel(x, y, kSize);
    }

    GlContext m_ctx{kSize, kSize};
    TempDir m_dir;
    RecordingMessageSink m_messages;
    ViewerCore m_core{m_messages};
    int m_models = 0;
};

std::string text(const Rgba& c) {
    return "(" + std::to_string(c.R) + ", " + std::to_string(c.G) + ", " + std::to_string(c.B) +
           ")";
}

TEST_F(DrawModes, EachClassDrawsAsItsClassSays) {
    struct Case {
        const char* what;
        const char* texture;
        const char* shader;
        bool effects;
        int r, g, b;
    };
    const Case cases[] = {
        {"opaque ignores alpha", "red64", "models\\model", false, 255, 0, 0},
        {"weapons ignore alpha", "red64", "models\\weapons", false, 255, 0, 0},
        {"alpha-tested above the reference", "red129", "models\\model_aref", false, 255, 0, 0},
        {"alpha-tested at the reference", "red128", "models\\model_aref", false, 0, 255, 0},
        {"blended", "red128", "models\\transparent", false, 128, 127, 0},
        {"blended by a name rule", "red128", "mod\\car_glass", false, 128, 127, 0},
        {"additive", "red128", "models\\condition", false, 128, 255, 0},
        {"effect shown, additive", "red128", "models\\laserray", true, 128, 255, 0},
        {"effect hidden", "red255", "models\\laserray", false, 0, 255, 0},
        {"effect by a name rule hidden", "red255", "mod\\torch_lightplane", false, 0, 255, 0},
        {"unknown name opaque", "red128", "mod\\anything", false, 255, 0, 0},
    };
    for (const Case& c : cases) {
        const Rgba seen = draw({square(0.5f, 0.5f, c.texture, c.shader)}, c.effects);
        EXPECT_TRUE(near(seen, c.r, c.g, c.b, 3)) << c.what << ": " << text(seen) << ", expected ("
                                                  << c.r << ", " << c.g << ", " << c.b << ")";
    }
}

// Two blended squares, the nearer (higher) one first in the file: drawn back to front, the nearer
// one's colour lies on top where both cover.
TEST_F(DrawModes, BlendedMeshesBackToFront) {
    const Rgba seen = draw({square(0.7f, 1.0f, "red128", "models\\transparent"),
                            square(0.5f, 1.0f, "blue128", "models\\transparent")},
                           false);
    EXPECT_TRUE(near(seen, 128, 63, 64, 4)) << text(seen);
}

// An effect mesh far from the rest is left out of Fit to Model while it is hidden.
TEST_F(DrawModes, FitLeavesOutHiddenMeshes) {
    draw({square(0.5f, 0.5f, "red255", "models\\model"),
          square(40.0f, 0.5f, "red255", "models\\laserray")},
         false);
    ASSERT_TRUE(m_core.fitToModel());
    const float hiddenZoom = m_core.Camera.Zoom;
    m_core.setEffects(true);
    ASSERT_TRUE(m_core.fitToModel());
    EXPECT_GT(hiddenZoom, 5.0f * m_core.Camera.Zoom);
}

} // namespace
