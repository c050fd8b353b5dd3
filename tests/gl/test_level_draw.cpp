// Generated levels bound and drawn in a real Mesa context, looked at from straight above: the
// colour at chosen points shows which visuals were drawn, where, and how their light was put on.
#include "level/level_data.h"
#include "dds/texture_decoder.h"
#include "render/level_draw.h"
#include "render/render_state.h"
#include "render/texture_set.h"
#include "tests/support/dds_writer.h"
#include "tests/support/gl_context.h"
#include "tests/support/level_writer.h"
#include "tests/support/temp_dir.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace {

constexpr int kSize = 200;

// A square of one cell in the plane y = 0, from (x0, z0) with the given side.
void addSquare(TestLevel& level, std::size_t vb, float x0, float z0, float side,
               std::uint16_t shader, std::uint8_t type = 0) {
    TestLevelVisual visual;
    visual.Type = type;
    visual.Shader = shader;
    TestLevelVertexBuffer& buffer = level.VertexBuffers[vb];
    visual.HasGeometry = true;
    visual.Geometry[0] = static_cast<std::uint32_t>(vb);
    visual.Geometry[1] = static_cast<std::uint32_t>(buffer.Vertices.size());
    visual.Geometry[3] = 0;
    visual.Geometry[4] = static_cast<std::uint32_t>(level.IndexBuffers[0].size());
    appendTestPatch(buffer, level.IndexBuffers[0], x0, z0, side, 0, 1);
    visual.Geometry[2] = static_cast<std::uint32_t>(buffer.Vertices.size()) - visual.Geometry[1];
    visual.Geometry[5] = static_cast<std::uint32_t>(level.IndexBuffers[0].size()) - visual.Geometry[4];
    level.Visuals.push_back(visual);
}

class LevelDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_ctx.ok()) << m_ctx.error();
        ASSERT_TRUE(m_ctx.makeCurrent());
        initTextureDecoder();
        std::filesystem::create_directories(m_dir.path() / "textures" / "tex");
        std::filesystem::create_directories(m_dir.path() / "level");
        texture("textures/tex/red.dds", {255, 0, 0, 255});
        texture("textures/tex/green.dds", {0, 255, 0, 255});
        texture("textures/tex/blue.dds", {0, 0, 255, 255});
        texture("level/lmap#1_1.dds", {128, 128, 128, 255});
        m_options.ViewportWidth = kSize;
        m_options.ViewportHeight = kSize;
        m_options.FieldOfView = 60;
        SetupRenderState(m_options);
        m_textures.setFolders({m_dir.file("textures")});
    }
    void TearDown() override { m_textures.releaseAll(); }

    void texture(const std::string& name, DdsColour colour) {
        DdsImage image;
        image.kind = DdsKind::Rgba32;
        image.top = image.bottom = colour;
        ASSERT_TRUE(writeBytes(m_dir.file(name), makeDds(image)));
    }

    // Red lightmapped square at x, z in -10..-2, green vertex-coloured one at 2..10, -10..-2, a
    // blue tree at -10..-2, 2..10 placed by its matrix from a square about the origin.
    TestLevel threeSquares() {
        TestLevel level;
        level.Shaders = {"", "default/tex\\red,lmap#1_1,lmap#1_2", "def_shaders\\def_vertex/tex\\green",
                         "flora\\leaf_wave/tex\\blue", "details\\lod/tex\\blue"};
        level.VertexBuffers.resize(3);
        level.VertexBuffers[0].Layout = TestLevelLayout::Lightmapped;
        level.VertexBuffers[1].Layout = TestLevelLayout::VertexColoured;
        level.VertexBuffers[2].Layout = TestLevelLayout::Tree;
        level.IndexBuffers.resize(1);
        addSquare(level, 0, -10, -10, 8, 1);
        addSquare(level, 1, 2, -10, 8, 2);
        for (TestLevelVertex& v : level.VertexBuffers[1].Vertices) {
            v.Color[0] = v.Color[1] = v.Color[2] = 0;
            v.Color[3] = 128; // sun
            v.Hemi = 128 / 255.0f;
        }
        addSquare(level, 2, -1, -1, 2, 3, 7);
        level.Visuals.back().HasTransform = true;
        // Scale 4 and move to (-6, 0, 6).
        level.Visuals.back().Transform = {{4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, -6, 0, 6, 1}};
        // A LOD over the tree: its billboard is not drawn.
        TestLevelVisual lod;
        lod.Type = 6;
        lod.Shader = 4;
        lod.Children = {2};
        lod.HasLod = true;
        lod.SphereCenter[0] = 6;
        lod.SphereCenter[2] = 6;
        level.Visuals.push_back(lod);
        for (TestLevelVisual& visual : level.Visuals) {
            fitTestVisualBounds(level, visual);
        }
        return level;
    }

    LevelScene bind(const TestLevel& written) {
        const std::string folder = m_dir.file("level");
        EXPECT_TRUE(writeTestLevelFolder(folder, written));
        return bindLevelScene(readLevelFolder(folder), folder, &m_textures, nullptr);
    }

    // Looks down on the plane y = 0 from above its middle.
    void lookDown(float height) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, height, 0, 0, 0, 0, 0, 0, -1);
    }

    // The pixel where the point (x, 0, z) shows.
    Rgba at(float x, float z) {
        GLdouble model[16], projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLdouble wx, wy, wz;
        gluProject(x, 0, z, model, projection, viewport, &wx, &wy, &wz);
        return readPixel(static_cast<int>(wx), kSize - 1 - static_cast<int>(wy), kSize);
    }

    GlContext m_ctx{kSize, kSize};
    TempDir m_dir;
    TextureSet m_textures{true};
    RenderStateOptions m_options;
};

TEST_F(LevelDraw, EachVisualShowsItsTextureUnderItsLight) {
    const LevelScene scene = bind(threeSquares());
    ASSERT_EQ(scene.Items.size(), 3u);
    struct Case {
        const char* Name;
        bool Lightmaps;
        LightmapMethod Method;
        int Red;   // the lightmapped square's red
        int Green; // the vertex-coloured square's green
    };
    // The lightmap is 128 grey; the vertex light is sky 128 and sun 128 at half each.
    const Case cases[] = {
        {"multitexture", true, LightmapMethod::Auto, 128, 128},
        {"second pass", true, LightmapMethod::SecondPass, 128, 128},
        {"lightmaps off", false, LightmapMethod::Auto, 255, 255},
    };
    for (const Case& c : cases) {
        lookDown(30);
        const LevelFrameStats stats = drawLevel(scene, m_options, c.Lightmaps, c.Method);
        EXPECT_EQ(stats.Visuals, 3u) << c.Name;
        EXPECT_EQ(stats.Triangles, 6u) << c.Name;
        const Rgba red = at(-6, -6);
        const Rgba green = at(6, -6);
        const Rgba blue = at(-6, 6);
        const Rgba empty = at(6, 6);
        if (!near(red, c.Red, 0, 0, 4) || !near(green, 0, c.Green, 0, 4) ||
            !near(blue, 0, 0, 191, 70) || !near(empty, 128, 128, 191, 2)) {
            ADD_FAILURE() << c.Name << ": red " << int(red.R) << "," << int(red.G) << ","
                          << int(red.B) << " green " << int(green.R) << "," << int(green.G) << ","
                          << int(green.B) << " blue " << int(blue.R) << "," << int(blue.G) << ","
                          << int(blue.B) << " empty " << int(empty.R) << "," << int(empty.G)
                          << "," << int(empty.B) << "; saved "
                          << saveFrameForInspection(std::string("level-") + c.Name, kSize, kSize);
        }
    }
    EXPECT_TRUE(levelMultitextureAvailable());
}

// A white lightmapped square under the pair lmap#1_1 (baked grey 64, sun in its alpha) and
// lmap#1_2 (sky in its alpha): its grey is the baked light plus half the sun plus half the sky,
// clamped, by either method; without the second page, the baked light alone.
TEST_F(LevelDraw, TheLightmapPairAddsHalfTheSunAndHalfTheSky) {
    texture("textures/tex/white.dds", {255, 255, 255, 255});
    TestLevel level;
    level.Shaders = {"", "default/tex\\white,lmap#1_1,lmap#1_2"};
    level.VertexBuffers.resize(1);
    level.VertexBuffers[0].Layout = TestLevelLayout::Lightmapped;
    level.IndexBuffers.resize(1);
    addSquare(level, 0, -8, -8, 16, 1);
    fitTestVisualBounds(level, level.Visuals.back());
    struct Case {
        const char* Name;
        int Sun;  // lmap#1_1's alpha
        int Sky;  // lmap#1_2's alpha; -1: no such page
        int Grey; // what the white base shows
    };
    const Case cases[] = {
        {"no second page", 128, -1, 64},
        {"no sun, no sky", 0, 0, 64},
        {"sky alone", 0, 128, 128},
        {"sun and sky", 128, 128, 192},
        {"clamped", 255, 255, 255},
    };
    for (const Case& c : cases) {
        m_textures.releaseAll();
        std::filesystem::remove(m_dir.file("level/lmap#1_2.dds"));
        texture("level/lmap#1_1.dds", {64, 64, 64, static_cast<std::uint8_t>(c.Sun)});
        if (c.Sky >= 0) {
            // Its colour is not part of the light.
            texture("level/lmap#1_2.dds", {200, 10, 90, static_cast<std::uint8_t>(c.Sky)});
        }
        const LevelScene scene = bind(level);
        ASSERT_EQ(scene.Items.size(), 1u);
        EXPECT_EQ(scene.Items[0].LightmapTexture2 != 0, c.Sky >= 0) << c.Name;
        for (LightmapMethod method : {LightmapMethod::Auto, LightmapMethod::SecondPass}) {
            lookDown(30);
            drawLevel(scene, m_options, true, method);
            const Rgba pixel = at(0, 0);
            const char* way = method == LightmapMethod::Auto ? "one pass" : "passes";
            EXPECT_TRUE(near(pixel, c.Grey, c.Grey, c.Grey, 4))
                << c.Name << ", " << way << ": " << int(pixel.R) << "," << int(pixel.G) << ","
                << int(pixel.B) << "; saved "
                << saveFrameForInspection(std::string("level-pair-") + c.Name, kSize, kSize);
            // Lightmaps off: the base at full strength.
            lookDown(30);
            drawLevel(scene, m_options, false, method);
            EXPECT_TRUE(near(at(0, 0), 255, 255, 255, 2)) << c.Name << ", " << way;
        }
    }
    EXPECT_TRUE(levelLightmapPairCombinable());
}

// A base texture that is missing or cannot be decoded shows the viewer's checker while that
// option is on, as a model's mesh does, and the plain current colour while it is off; one that
// loaded is not touched.
TEST_F(LevelDraw, ABaseTextureThatDidNotLoadShowsTheChecker) {
    ASSERT_TRUE(writeBytes(m_dir.file("textures/tex/broken.dds"),
                           std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'd', 'd', 's'}));
    const unsigned checker = makeCheckerTexture();
    ASSERT_NE(checker, 0u);
    const char* const names[] = {"tex\\absent", "tex\\broken", "tex\\green"};
    for (const char* name : names) {
        m_textures.releaseAll();
        TestLevel level;
        level.Shaders = {"", std::string("default/") + name + ",lmap#1_1"};
        level.VertexBuffers.resize(1);
        level.VertexBuffers[0].Layout = TestLevelLayout::Lightmapped;
        level.IndexBuffers.resize(1);
        addSquare(level, 0, -8, -8, 16, 1);
        fitTestVisualBounds(level, level.Visuals.back());
        const LevelScene scene = bind(level);
        ASSERT_EQ(scene.Items.size(), 1u);
        const bool loaded = std::string(name) == "tex\\green";
        EXPECT_EQ(scene.Items[0].BaseTexture != 0, loaded) << name;
        for (bool on : {true, false}) {
            RenderStateOptions options = m_options;
            options.MissingChecker = on;
            options.MissingTexture = checker;
            lookDown(10);
            drawLevel(scene, options, false);
            // Two neighbouring squares of the checker (four repeats over the square's 16 units:
            // a square of it is half a unit).
            const Rgba first = at(0.25f, 0.25f);
            const Rgba second = at(0.75f, 0.25f);
            const auto magenta = [](const Rgba& p) { return near(p, 255, 0, 255, 40); };
            const auto black = [](const Rgba& p) { return near(p, 0, 0, 0, 40); };
            std::string what;
            if (loaded) {
                what = near(first, 0, 255, 0, 2) && near(second, 0, 255, 0, 2) ? "" : "not green";
            } else if (on) {
                what = (magenta(first) && black(second)) || (black(first) && magenta(second))
                           ? ""
                           : "no checker";
            } else {
                what = near(first, 255, 255, 255, 2) && near(second, 255, 255, 255, 2)
                           ? ""
                           : "not the plain colour";
            }
            EXPECT_EQ(what, "") << name << (on ? ", checker on: " : ", checker off: ")
                                << int(first.R) << "," << int(first.G) << "," << int(first.B)
                                << " / " << int(second.R) << "," << int(second.G) << ","
                                << int(second.B) << "; saved "
                                << saveFrameForInspection("level-checker", kSize, kSize);
        }
    }
    const GLuint name = checker;
    glDeleteTextures(1, &name);
}

// Lit by "Lighting", a level is shaded by its stored normals: the red square facing up (toward
// the camera looking down) is brighter than one tilted away, drawn again on the next frame from
// the normals decoded the first time.
TEST_F(LevelDraw, LightingShadesAVisualByItsStoredNormals) {
    TestLevel level = threeSquares();
    const std::size_t tilted = level.VertexBuffers[0].Vertices.size();
    addSquare(level, 0, -10, 2, 8, 1);
    for (std::size_t v = tilted; v < level.VertexBuffers[0].Vertices.size(); ++v) {
        TestLevelVertex& vertex = level.VertexBuffers[0].Vertices[v];
        vertex.Normal[0] = 1.0f;
        vertex.Normal[1] = 0.0f;
    }
    level.Visuals.erase(level.Visuals.begin() + 2, level.Visuals.end() - 1); // no tree, no LOD
    const LevelScene scene = bind(level);
    ASSERT_EQ(scene.Items.size(), 3u);
    m_options.Lighting = true;
    SetupRenderState(m_options);
    for (int frame = 0; frame < 2; ++frame) {
        lookDown(30);
        drawLevel(scene, m_options, false);
        const Rgba up = at(-6, -6);
        const Rgba away = at(-6, 6);
        // Facing up, the normal is the eye's z: the ambient plus the diffuse times the light's
        // z. Along x, it is turned from the light (whose x is negative): the ambient alone.
        const float length = std::sqrt(kLightDirection[0] * kLightDirection[0] +
                                       kLightDirection[1] * kLightDirection[1] +
                                       kLightDirection[2] * kLightDirection[2]);
        const int wantUp = int(std::lround(
            255 * std::min(1.0f, kLightAmbient + kLightDiffuse * kLightDirection[2] / length)));
        const int wantAway = int(std::lround(255 * kLightAmbient));
        EXPECT_NEAR(int(up.R), wantUp, 3) << frame;
        EXPECT_NEAR(int(away.R), wantAway, 3) << frame;
        EXPECT_EQ(int(up.G), 0) << frame;
    }
    m_options.Lighting = false;
    SetupRenderState(m_options);
}

TEST_F(LevelDraw, VisualsOutsideTheViewAreNotDrawn) {
    const LevelScene scene = bind(threeSquares());
    // Looking down on the red square alone from near: the other two lie outside.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(-6, 3, -6, -6, 0, -6, 0, 0, -1);
    const LevelFrameStats near = drawLevel(scene, m_options, true);
    EXPECT_EQ(near.Visuals, 1u);
    EXPECT_EQ(near.Triangles, 2u);
    // Looking away from the level: nothing.
    glLoadIdentity();
    gluLookAt(0, 30, 0, 0, 60, 0, 0, 0, -1);
    EXPECT_EQ(drawLevel(scene, m_options, true).Visuals, 0u);
}

TEST_F(LevelDraw, TheCoverageLevelDrawsEachLeafOnce) {
    const LevelScene scene = bind(makeCoverageTestLevel());
    // Normal, progressive, two trees, the second normal and the float-UV one; no LOD, no
    // hierarchy.
    ASSERT_EQ(scene.Items.size(), 6u);
    std::vector<std::uint32_t> visuals;
    for (const LevelDrawItem& item : scene.Items) {
        visuals.push_back(item.Visual);
    }
    std::sort(visuals.begin(), visuals.end());
    EXPECT_EQ(visuals, (std::vector<std::uint32_t>{0, 1, 2, 3, 5, 7}));
    EXPECT_EQ(scene.DrawnTriangles, scene.Data.drawnTriangles());
    // The trees' spheres are where their matrices put them.
    for (const LevelDrawItem& item : scene.Items) {
        if (item.Visual == 2) {
            EXPECT_NEAR(item.Sphere[2], 10.0f, 1e-4);
            EXPECT_NEAR(item.Sphere[1], 1.0f, 1e-4);
        }
    }
    lookDown(60);
    const LevelFrameStats stats = drawLevel(scene, m_options, true);
    EXPECT_EQ(stats.Visuals, 6u);
    EXPECT_EQ(stats.Triangles, scene.DrawnTriangles);
    // Textures: every name of the shader list once, lightmaps told apart; the lightmap page is
    // found in the level's own folder.
    EXPECT_EQ(scene.Textures.size(), 8u);
    EXPECT_EQ(scene.texturesFound(true), 1u);
    EXPECT_EQ(scene.texturesMissing(true), 2u);
}

} // namespace
