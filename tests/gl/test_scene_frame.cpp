// The frame's new parts in a real context: the checker drawn exactly where a texture is missing
// (and nothing else changed), the ground grid under the model, and an added model drawn with its
// own texture at the same origin.
#include "tests/support/dds_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/gl_context.h"
#include "tests/support/hud_models.h"
#include "tests/support/model_fakes.h"
#include "tests/support/temp_dir.h"
#include "viewer/viewer_core.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr int kSize = 301;

class SceneFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_ctx.ok()) << m_ctx.error();
        std::filesystem::create_directories(m_dir.path() / "textures" / "t");
        DdsImage green;
        green.width = green.height = 8;
        green.top = green.bottom = {0, 200, 0, 255};
        ASSERT_TRUE(writeBytes(m_dir.file("textures/t/green.dds"), makeDds(green)));
        m_core.startRendering(kSize, kSize, false);
        m_core.setShowAxes(false);
        m_core.Viewer.TexturePath = m_dir.file("textures");
    }
    void TearDown() override { m_core.endRendering(); }

    std::vector<std::uint8_t> frame() { return m_core.captureFrame(m_ctx); }

    GlContext m_ctx{kSize, kSize};
    TempDir m_dir;
    RecordingMessageSink m_messages;
    ViewerCore m_core{m_messages};
};

bool is(const std::uint8_t* p, int r, int g, int b) {
    return p[0] == r && p[1] == g && p[2] == b;
}

TEST_F(SceneFrame, CheckerDrawnExactlyWhereTheTextureIsMissing) {
    const std::string path = m_dir.file("squares.ogf");
    ASSERT_TRUE(writeBytes(path, twoSquaresModel("t\\green", "t\\gone")));
    m_core.openFile(path);
    m_core.lookFrom(NamedView::Front);
    const std::vector<std::uint8_t> plain = frame();
    m_core.setMissingChecker(true);
    const std::vector<std::uint8_t> checker = frame();
    ASSERT_EQ(plain.size(), checker.size());

    int white = 0, light = 0, dark = 0, green = 0;
    for (std::size_t i = 0; i + 2 < plain.size(); i += 3) {
        const std::uint8_t* before = &plain[i];
        const std::uint8_t* after = &checker[i];
        if (is(before, 255, 255, 255)) {
            // The missing texture's square: now the checker's two colours, nothing else.
            ++white;
            const bool isLight = is(after, 255, 0, 255);
            const bool isDark = is(after, 0, 0, 0);
            light += isLight;
            dark += isDark;
            EXPECT_TRUE(isLight || isDark) << "pixel " << i / 3;
        } else {
            // Everywhere else, the textured square and the background, the same bytes.
            green += before[1] == 200 && before[0] == 0;
            ASSERT_TRUE(is(after, before[0], before[1], before[2])) << "pixel " << i / 3;
        }
    }
    EXPECT_GT(white, 2000);
    EXPECT_GT(green, 2000);
    // The checker's 8 x 8 squares over the square, half of each colour.
    EXPECT_NEAR(light, dark, white / 8);

    // Off again: the white of before, byte for byte.
    m_core.setMissingChecker(false);
    EXPECT_EQ(frame(), plain);
}

TEST_F(SceneFrame, GridLiesUnderTheModelAndAddedModelsDrawTheirOwnTextures) {
    std::filesystem::create_directories(m_dir.path() / "textures" / "hud");
    DdsImage blue;
    blue.top = blue.bottom = {0, 0, 255, 255};
    ASSERT_TRUE(writeBytes(m_dir.file("textures/hud/hands.dds"), makeDds(blue)));
    DdsImage red;
    red.top = red.bottom = {255, 0, 0, 255};
    ASSERT_TRUE(writeBytes(m_dir.file("textures/hud/weapon.dds"), makeDds(red)));
    ASSERT_TRUE(writeBytes(m_dir.file("hands.ogf"), hudHandsModel()));
    ASSERT_TRUE(writeBytes(m_dir.file("weapon.ogf"), hudWeaponModel()));
    m_core.openFile(m_dir.file("hands.ogf"));
    const auto count = [](const std::vector<std::uint8_t>& rgb, int r, int g, int b) {
        int n = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += is(&rgb[i], r, g, b);
        return n;
    };
    m_core.lookFrom(NamedView::Front);
    const std::vector<std::uint8_t> alone = frame();
    EXPECT_GT(count(alone, 0, 0, 255), 100);
    EXPECT_EQ(count(alone, 255, 0, 0), 0);
    m_core.addModel(m_dir.file("weapon.ogf"));
    m_core.lookFrom(NamedView::Front);
    const std::vector<std::uint8_t> both = frame();
    EXPECT_GT(count(both, 0, 0, 255), 100);
    EXPECT_GT(count(both, 255, 0, 0), 100);

    // The grid: grey lines, only while it is on; seen from above it covers the picture's width.
    m_core.lookFrom(30.0, 30.0);
    const std::vector<std::uint8_t> without = frame();
    m_core.setGrid(true);
    const std::vector<std::uint8_t> with = frame();
    EXPECT_EQ(count(without, 115, 115, 115), 0);
    EXPECT_GT(count(with, 115, 115, 115), 200);
}

} // namespace
