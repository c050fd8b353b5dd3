// The command line's second day: --view and --azimuth/--elevation on a character with a marked
// face, --hide-mesh, --checker, --grid, --with and a motion over a HUD pair, their usage errors,
// the batch summary of missing motion files and of textures named in several cases, and the
// suggestions for an unknown motion. Skipped when the viewer was not built.
#include "tests/support/file_bytes.h"
#include "tests/support/dds_writer.h"
#include "tests/support/hud_models.h"
#include "tests/support/skeletal_model.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_process.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readRgb(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return {};
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr))
        return {};
    return rgb;
}

int count(const std::vector<std::uint8_t>& rgb, bool (*match)(int, int, int)) {
    int n = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += match(rgb[i], rgb[i + 1], rgb[i + 2]);
    return n;
}

bool red(int r, int g, int b) {
    return r > 150 && g < 60 && b < 60;
}
bool green(int r, int g, int b) {
    return g > 150 && r < 60 && b < 60;
}
bool blue(int r, int g, int b) {
    return b > 150 && r < 60 && g < 60;
}
bool magenta(int r, int g, int b) {
    return r == 255 && g == 0 && b == 255;
}
bool white(int r, int g, int b) {
    return r == 255 && g == 255 && b == 255;
}

class CliScene : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(builtViewer()))
            GTEST_SKIP() << "the viewer is not built at " << builtViewer();
        for (const auto& [name, colour] :
             std::vector<std::pair<std::string, DdsColour>>{{"people/body", {128, 128, 128, 255}},
                                                            {"people/face", {255, 0, 0, 255}},
                                                            {"hud/hands", {0, 0, 255, 255}},
                                                            {"hud/weapon", {0, 255, 0, 255}}}) {
            DdsImage image;
            image.top = image.bottom = colour;
            writeBytes(dir.file("textures/" + name + ".dds"), makeDds(image));
        }
        writeBytes(dir.file("character.ogf"), markedFaceModel());
        writeBytes(dir.file("hands.ogf"), hudHandsModel());
        writeBytes(dir.file("weapon.ogf"), hudWeaponModel());
    }
    // --render of model with the texture folder and the arguments; the picture, empty on failure.
    std::vector<std::uint8_t> render(const std::string& model, std::vector<std::string> arguments,
                                     ProcessOutcome* outcome = nullptr) {
        const std::string out = dir.file("out" + std::to_string(++m_pictures) + ".png");
        std::vector<std::string> all = {"--render", dir.file(model), "-o", out, "--textures",
                                        dir.file("textures"), "--no-axes"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const ProcessOutcome result = runWithoutDisplay(builtViewer(), all);
        if (outcome)
            *outcome = result;
        EXPECT_EQ(result.Status, 0) << result.Err;
        return readRgb(out);
    }
    TempDir dir;
    int m_pictures = 0;
};

TEST_F(CliScene, ViewFrontShowsTheMarkedFace) {
    EXPECT_EQ(count(render("character.ogf", {"--fit"}), red), 0); // the usual camera: behind
    const std::vector<std::uint8_t> front = render("character.ogf", {"--view", "front", "--fit"});
    EXPECT_GT(count(front, red), 500);
    EXPECT_EQ(count(render("character.ogf", {"--view", "back", "--fit"}), red), 0);
    EXPECT_EQ(render("character.ogf", {"--azimuth", "0", "--elevation", "0", "--fit"}), front);
    // The front three-quarter of the thumbnailer still shows the face.
    EXPECT_GT(count(render("character.ogf", {"--azimuth", "35", "--elevation", "20", "--fit",
                                             "--lighting"}),
                    red),
              200);
    // The face hidden: no red even from the front.
    EXPECT_EQ(count(render("character.ogf", {"--view", "front", "--fit", "--hide-mesh", "2"}), red),
              0);
}

TEST_F(CliScene, CheckerWhereTheTextureIsMissing) {
    fs::remove(dir.file("textures/people/body.dds"));
    const std::vector<std::uint8_t> plain = render("character.ogf", {"--view", "front", "--fit"});
    const std::vector<std::uint8_t> checker =
        render("character.ogf", {"--view", "front", "--fit", "--checker"});
    EXPECT_GT(count(plain, white), 1000);
    EXPECT_EQ(count(plain, magenta), 0);
    EXPECT_EQ(count(checker, white), 0);
    EXPECT_GT(count(checker, magenta), 500);
    EXPECT_EQ(count(checker, red), count(plain, red)); // the face keeps its texture
}

TEST_F(CliScene, WithDrawsTheHudPairPosedByOneMotion) {
    const std::vector<std::uint8_t> hands = render("hands.ogf", {"--view", "front", "--fit"});
    EXPECT_GT(count(hands, blue), 100);
    EXPECT_EQ(count(hands, green), 0);
    const std::vector<std::uint8_t> pair =
        render("hands.ogf", {"--view", "front", "--fit", "--with", dir.file("weapon.ogf")});
    EXPECT_GT(count(pair, blue), 100);
    EXPECT_GT(count(pair, green), 100);
    // At the last frame of "shoot" the hands stand turned up by 90 degrees: another picture.
    const std::vector<std::uint8_t> posed =
        render("hands.ogf", {"--view", "front", "--with", dir.file("weapon.ogf"), "--motion",
                             "shoot", "--frame", "10"});
    const std::vector<std::uint8_t> stored =
        render("hands.ogf", {"--view", "front", "--with", dir.file("weapon.ogf")});
    EXPECT_NE(posed, stored);
    EXPECT_GT(count(posed, green), 50);
    // The grid under them.
    const auto grey = [](int r, int g, int b) { return r == 115 && g == 115 && b == 115; };
    EXPECT_EQ(count(stored, grey), 0);
    EXPECT_GT(count(render("hands.ogf", {"--azimuth", "20", "--elevation", "30", "--grid"}), grey),
              100);
}

// A file beside the model that does not open (a folder named like a model) is told on stderr in
// the command line's English words whatever the locale, and the model is drawn alone.
TEST_F(CliScene, WithThatDoesNotOpenIsToldInEnglish) {
    fs::create_directories(dir.file("folder.ogf"));
    for (const char* locale : {"en_US.UTF-8", "C"}) {
        ::setenv("LANG", locale, 1);
        ::setenv("LC_ALL", locale, 1);
        ProcessOutcome outcome;
        const std::vector<std::uint8_t> alone =
            render("hands.ogf", {"--view", "front", "--with", dir.file("folder.ogf")}, &outcome);
        EXPECT_GT(count(alone, blue), 100);
        EXPECT_NE(outcome.Err.find("moxtrel: cannot open " + dir.file("folder.ogf") + ": "),
                  std::string::npos)
            << locale << ": " << outcome.Err;
        // No Cyrillic letter (UTF-8 lead bytes 0xD0, 0xD1) reaches the terminal.
        EXPECT_EQ(outcome.Err.find('\xD0'), std::string::npos) << outcome.Err;
        EXPECT_EQ(outcome.Err.find('\xD1'), std::string::npos) << outcome.Err;
    }
    ::unsetenv("LC_ALL");
}

TEST_F(CliScene, UsageErrors) {
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--render", "x.ogf", "-o", "x.png", "--view", "side"}, "--view takes front, back"},
        {{"--render", "x.ogf", "-o", "x.png", "--view", "top", "--azimuth", "3"},
         "cannot be used together"},
        {{"--render", "x.ogf", "-o", "x.png", "--elevation", "91"}, "--elevation takes degrees"},
        {{"--render", "x.ogf", "-o", "x.png", "--azimuth", "east"}, "--azimuth takes degrees"},
        {{"--render", "x.ogf", "-o", "x.png", "--hide-mesh", "0"}, "--hide-mesh takes a mesh"},
        {{"--info", "x.ogf", "--with", "y.ogf"}, "--with needs --render, --export or the window"},
        {{"--info", "x.ogf", "--checker"}, "--checker needs --render"},
        {{"--info", "x.ogf", "--view", "front"}, "--view needs --render"},
    };
    for (const auto& c : cases) {
        const ProcessOutcome outcome = runWithoutDisplay(builtViewer(), c.arguments);
        EXPECT_EQ(outcome.Status, 64) << c.message;
        EXPECT_NE(outcome.Err.find(c.message), std::string::npos) << outcome.Err;
    }
}

TEST_F(CliScene, BatchSummaryCountsMissingMotionFilesAndTexturesInAnyCase) {
    ArmModelOptions refs;
    refs.MotionRefs = "anims\\gone_one,anims\\Gone_Two";
    writeBytes(dir.file("tree/meshes/a.ogf"), armModel(refs));
    refs.MotionRefs = "anims\\GONE_ONE";
    writeBytes(dir.file("tree/meshes/b.ogf"), armModel(refs));
    writeBytes(dir.file("tree/meshes/c.ogf"), armModel());
    // Two spellings of one missing texture.
    writeBytes(dir.file("tree/meshes/d.ogf"), twoSquaresModel("Gone\\Tex", "gone\\tex"));
    writeBytes(dir.file("tree/meshes/e.ogf"), twoSquaresModel("GONE\\TEX", "other\\x"));
    for (const std::string mode : {"--info", "--render", "--export"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> arguments = {mode, dir.file("tree/meshes"), "--textures",
                                              dir.file("textures")};
        if (mode != "--info")
            arguments.insert(arguments.end(),
                             {"-o", dir.file(mode == "--render" ? "thumbs" : "glb")});
        const ProcessOutcome outcome = runWithoutDisplay(builtViewer(), arguments);
        const std::string& err = outcome.Err;
        EXPECT_NE(err.find("moxtrel: missing texture Gone\\Tex: asked for by 2 models\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("moxtrel: missing texture other\\x: asked for by 1 model\n"),
                  std::string::npos)
            << err;
        // The arm's own texture is missing as well, from the three arms.
        EXPECT_NE(err.find("3 textures missing"), std::string::npos) << err;
        EXPECT_NE(err.find("moxtrel: 2 models name motion files that are missing, 2 files\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("moxtrel: missing motion file anims\\gone_one: named by 2 models\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("moxtrel: missing motion file anims\\Gone_Two: named by 1 model\n"),
                  std::string::npos)
            << err;
    }
}

TEST_F(CliScene, UnknownMotionSuggestsNamesThatHoldItFirst) {
    const ProcessOutcome outcome =
        runWithoutDisplay(builtViewer(), {"--info", dir.file("hands.ogf"), "--motion", "idle"});
    EXPECT_EQ(outcome.Status, 64);
    // "hands_idle" holds "idle"; "shoot" is as near by edit distance but holds nothing of it.
    EXPECT_NE(outcome.Err.find("hands_idle"), std::string::npos) << outcome.Err;
    EXPECT_LT(outcome.Err.find("hands_idle"), outcome.Err.find("shoot")) << outcome.Err;
}

} // namespace
