// --render end to end: the real executable draws the bundled sample into a PNG through Mesa's
// surfaceless EGL, with no display, and the image is read back and looked at. Skipped when the
// viewer was not built (a build without the app).
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_process.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSource = MOXTREL_SOURCE_DIR;
const std::string kSample = kSource + "/samples/sample.ogf";
const std::string kTextures = kSource + "/samples/textures";

using Outcome = ProcessOutcome;

Outcome run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& extraEnv = {}) {
    return runWithoutDisplay(program, arguments, extraEnv);
}

struct Image {
    int Width = 0;
    int Height = 0;
    bool HasAlpha = true;
    std::vector<std::uint8_t> Rgb;
    struct Pixel {
        int R, G, B;
    };
    Pixel at(int x, int y) const {
        const std::size_t i = (std::size_t(y) * std::size_t(Width) + std::size_t(x)) * 3;
        return {Rgb[i], Rgb[i + 1], Rgb[i + 2]};
    }
};

Image readPng(const std::string& path) {
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return image;
    image.HasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = PNG_FORMAT_RGB;
    image.Rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.Rgb.data(), 0, nullptr))
        return Image();
    image.Width = int(png.width);
    image.Height = int(png.height);
    return image;
}

bool isClear(const Image::Pixel& p) {
    return std::abs(p.R - 128) <= 2 && std::abs(p.G - 128) <= 2 && std::abs(p.B - 191) <= 2;
}

// Pixels that are not the clear colour.
int modelPixels(const Image& image) {
    int count = 0;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            count += isClear(image.at(x, y)) ? 0 : 1;
    return count;
}

class CliRender : public testing::Test {
protected:
    void SetUp() override {
        m_viewer = builtViewer();
        if (!std::filesystem::exists(m_viewer))
            GTEST_SKIP() << "the viewer is not built at " << m_viewer
                         << " (a build with MOXTREL_BUILD_APP=OFF)";
    }

    // A copy of the viewer in a folder of its own, so that the config.cfg beside it is the
    // test's: none when settings is empty.
    std::filesystem::path viewerWithSettings(const std::string& settings) {
        const std::filesystem::path copy = m_dir.path() / "bin" / "moxtrel";
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy_file(m_viewer, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        const std::filesystem::path config = copy.parent_path() / "config.cfg";
        std::filesystem::remove(config);
        if (!settings.empty())
            std::ofstream(config) << settings;
        return copy;
    }

    Image render(const std::filesystem::path& program, const std::vector<std::string>& extra,
                 const std::string& name) {
        const std::string out = m_dir.file(name + ".png");
        std::vector<std::string> arguments = {"--render", kSample, "-o", out};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const Outcome result = run(program, arguments);
        EXPECT_EQ(result.Status, 0) << result.Err;
        // Only textures that did not load are told.
        std::istringstream lines(result.Err);
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(line.rfind("moxtrel: texture ", 0), 0u) << line;
        return readPng(out);
    }

    std::filesystem::path m_viewer;
    TempDir m_dir;
};

TEST_F(CliRender, SampleShowsItsTexturesOnTheClearColour) {
    const std::filesystem::path viewer = viewerWithSettings("");
    const Image image = render(viewer, {"--textures", kTextures}, "sample");
    ASSERT_EQ(image.Width, 601);
    ASSERT_EQ(image.Height, 601);
    EXPECT_FALSE(image.HasAlpha);
    for (const auto& [x, y] : {std::pair{0, 0}, {600, 0}, {0, 600}, {600, 600}})
        EXPECT_TRUE(isClear(image.at(x, y))) << x << "," << y;

    // The crate's planks are brown above the centre, the ground's checkerboard green below it.
    int brown = 0;
    int green = 0;
    for (int y = 200; y < 400; ++y)
        for (int x = 250; x < 350; ++x) {
            const Image::Pixel p = image.at(x, y);
            if (y < 280 && p.R > p.G + 30 && p.G > p.B + 20)
                ++brown;
            if (y > 320 && p.G > p.R + 20 && p.G > p.B + 20)
                ++green;
        }
    EXPECT_GT(brown, 1500);
    EXPECT_GT(green, 1500);

    // Without its textures the same meshes are drawn plain white: the colour came from them.
    const Image plain = render(viewer, {"--textures", m_dir.file("no-textures")}, "plain");
    ASSERT_EQ(plain.Width, 601);
    int white = 0;
    for (int y = 200; y < 400; ++y)
        for (int x = 250; x < 350; ++x) {
            const Image::Pixel p = plain.at(x, y);
            white += (p.R > 250 && p.G > 250 && p.B > 250) ? 1 : 0;
        }
    EXPECT_GT(white, 3000);
}

// With no config.cfg beside the executable the options are the defaults, silently; the saved
// options, when there, change the frame as they change the window's.
TEST_F(CliRender, SavedOptionsOfTheSettingsFile) {
    const Image none = render(viewerWithSettings(""), {"--textures", kTextures}, "none");
    const Image defaults = render(viewerWithSettings("[settings]\nShow_AXES.Checked=1\n"
                                                     "FOV_Value.Value=85\n"),
                                  {"--textures", kTextures}, "defaults");
    ASSERT_EQ(none.Rgb.size(), defaults.Rgb.size());
    EXPECT_TRUE(none.Rgb == defaults.Rgb);

    // The Y axis rises above the crate in black; without the axes the sky there is clear.
    const auto darkAboveCrate = [](const Image& image) {
        int dark = 0;
        for (int y = 100; y < 180; ++y)
            for (int x = 280; x < 320; ++x) {
                const Image::Pixel p = image.at(x, y);
                dark += (p.R < 60 && p.G < 60 && p.B < 60) ? 1 : 0;
            }
        return dark;
    };
    EXPECT_GT(darkAboveCrate(none), 40);
    const std::filesystem::path axesOff = viewerWithSettings("[settings]\nShow_AXES.Checked=0\n");
    const Image noAxes = render(axesOff, {"--textures", kTextures}, "no-axes");
    EXPECT_EQ(darkAboveCrate(noAxes), 0);
    // --axes and --no-axes win over the settings file, either way.
    EXPECT_GT(darkAboveCrate(render(axesOff, {"--textures", kTextures, "--axes"}, "axes-on")), 40);
    const Image forcedOff = render(viewerWithSettings("[settings]\nShow_AXES.Checked=1\n"),
                                   {"--textures", kTextures, "--no-axes"}, "axes-off");
    EXPECT_EQ(darkAboveCrate(forcedOff), 0);

    // A narrower field of view brings the model closer: the ground reaches the bottom corners.
    const Image narrow = render(viewerWithSettings("[settings]\nFOV_Value.Value=30\n"),
                                {"--textures", kTextures}, "narrow");
    EXPECT_GT(modelPixels(narrow), 2 * modelPixels(none));
    EXPECT_FALSE(isClear(narrow.at(0, 600)));
    EXPECT_FALSE(isClear(narrow.at(600, 600)));
}

// The file manager's command line, as packaging/moxtrel.thumbnailer gives it: it runs, and its
// picture does not depend on the user's axes setting.
TEST_F(CliRender, ThumbnailerLineIgnoresTheAxesSetting) {
    std::ifstream entry(std::string(MOXTREL_SOURCE_DIR) + "/packaging/moxtrel.thumbnailer");
    std::string exec;
    for (std::string line; std::getline(entry, line);)
        if (line.rfind("Exec=", 0) == 0)
            exec = line.substr(5);
    ASSERT_FALSE(exec.empty());
    std::vector<Image> images;
    for (const char* axes : {"1", "0"}) {
        const std::filesystem::path viewer =
            viewerWithSettings(std::string("[settings]\nShow_AXES.Checked=") + axes + "\n");
        const std::string out = m_dir.file(std::string("thumb-") + axes + ".png");
        std::istringstream words(exec);
        std::vector<std::string> arguments;
        for (std::string word; words >> word;) {
            if (word == "%i")
                word = kSample;
            else if (word == "%o")
                word = out;
            else if (word == "%sx%s")
                word = "128x128";
            arguments.push_back(word);
        }
        ASSERT_EQ(arguments.front(), "moxtrel");
        arguments.erase(arguments.begin());
        const Outcome result = run(viewer, arguments);
        EXPECT_EQ(result.Status, 0) << result.Err;
        images.push_back(readPng(out));
        ASSERT_EQ(images.back().Width, 128);
    }
    EXPECT_TRUE(images[0].Rgb == images[1].Rgb);
}

TEST_F(CliRender, SizeGivesTheImagesSize) {
    const Image image = render(m_viewer, {"--size", "64x32"}, "small");
    EXPECT_EQ(image.Width, 64);
    EXPECT_EQ(image.Height, 32);
    ASSERT_FALSE(image.Rgb.empty());
    EXPECT_TRUE(isClear(image.at(0, 0)));
}

TEST_F(CliRender, FailuresExitWithTheirStatusAndWriteNoImage) {
    const std::string out = m_dir.file("never.png");
    Outcome result = run(m_viewer, {"--render", m_dir.file("missing.ogf"), "-o", out});
    EXPECT_EQ(result.Status, 66);
    EXPECT_NE(result.Err.find("missing.ogf"), std::string::npos) << result.Err;

    // glvnd finding no EGL vendor stands for a system with no usable OpenGL.
    result = run(m_viewer, {"--render", kSample, "-o", out},
                 {"__EGL_VENDOR_LIBRARY_FILENAMES=" + m_dir.file("no-vendor.json")});
    EXPECT_EQ(result.Status, 70);
    EXPECT_NE(result.Err.find("OpenGL"), std::string::npos) << result.Err;
    EXPECT_EQ(result.Err.find('\n'), result.Err.size() - 1) << result.Err;

    result = run(m_viewer, {"--render", kSample, "-o", m_dir.file("no-folder/x.png")});
    EXPECT_EQ(result.Status, 73);
    EXPECT_NE(result.Err.find("no-folder/x.png"), std::string::npos) << result.Err;
    EXPECT_FALSE(std::filesystem::exists(out));

    if (std::filesystem::exists("/dev/full")) {
        result = run(m_viewer, {"--render", kSample, "-o", "/dev/full"});
        EXPECT_EQ(result.Status, 73);
        EXPECT_EQ(result.Err, "moxtrel: cannot write /dev/full: No space left on device\n");
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    }
}

// On a full disk the picture that was there stays as it was, the message gives the system's
// reason, and a batch whose pictures cannot be written exits 73 as one picture does.
TEST_F(CliRender, AFullDiskKeepsTheOldPictureAndSaysWhy) {
    SmallDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.error();
    const std::string old = disk.file("old.png");
    ASSERT_EQ(run(m_viewer, {"--render", kSample, "-o", old, "--size", "16x16"}).Status, 0);
    std::ifstream before(old, std::ios::binary);
    const std::string oldBytes((std::istreambuf_iterator<char>(before)), {});
    ASSERT_TRUE(disk.fill());

    Outcome result = run(m_viewer, {"--render", kSample, "-o", old, "--textures", kTextures});
    EXPECT_EQ(result.Status, 73);
    EXPECT_EQ(result.Err, "moxtrel: cannot write " + old + ": No space left on device\n");
    std::ifstream after(old, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), oldBytes);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk.file("")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "old.png"}));

    result = run(m_viewer, {"--render", kSample, kSource + "/tests/data/realdata/test_fmt_ogf_st.ogf",
                            "-o", disk.file(""), "--textures", kTextures});
    EXPECT_EQ(result.Status, 73) << result.Err;
    EXPECT_NE(result.Err.find("No space left on device"), std::string::npos) << result.Err;
    EXPECT_EQ(result.Err.find("Write Error"), std::string::npos) << result.Err;
}

} // namespace
