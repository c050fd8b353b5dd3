// --jobs on a real batch: a number over the cores is lowered, and one line on standard error
// says so. Skipped when the viewer was not built.

#include "tests/support/temp_dir.h"
#include "tests/support/viewer_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Counts the lines that hold the part, not its occurrences: a line holding it twice counts once, a
// last line without a newline still counts, and empty text gives 0.
int linesWith(const std::string& text, const std::string& part) {
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

TEST(CliJobs, AJobCountOverTheCoresIsLoweredWithOneLine) {
    const fs::path viewer = builtViewer();
    if (viewer.empty() || !fs::exists(viewer))
        GTEST_SKIP() << "the viewer was not built";
    // The 256 asked for below must exceed the cores, or nothing is lowered. hardware_concurrency
    // may return 0 when it cannot tell, and then the test runs on.
    if (std::thread::hardware_concurrency() >= 256)
        GTEST_SKIP() << "this machine has 256 cores or more";
    TempDir dir;
    const fs::path models = dir.path() / "models";
    fs::create_directories(models);
    const fs::path sample = fs::path(MOXTREL_SOURCE_DIR) / "samples" / "sample.ogf";
    // Two models make a batch, so a notice printed for each model would be counted twice and fail
    // the check for exactly one.
    fs::copy_file(sample, models / "a.ogf");
    fs::copy_file(sample, models / "b.ogf");
    const std::string textures = (fs::path(MOXTREL_SOURCE_DIR) / "samples" / "textures").string();
    // Home and configuration folders point into the temporary folder, which keeps the settings of
    // whoever runs the test out of the outcome.
    const std::vector<std::string> env = {"HOME=" + dir.path().string(),
                                          "XDG_CONFIG_HOME=" + dir.path().string()};

    const ProcessOutcome render = runWithoutDisplay(
        viewer,
        {"--render", models.string(), "-o", (dir.path() / "out").string(), "--jobs", "256",
         "--textures", textures},
        env);
    EXPECT_EQ(render.Status, 0) << render.Err;
    // The text stops before the lowered number, because that depends on the machine.
    EXPECT_EQ(linesWith(render.Err, "moxtrel: --jobs 256 lowered to "), 1) << render.Err;
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "a.png"));
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "b.png"));

    const ProcessOutcome info = runWithoutDisplay(
        viewer, {"--info", models.string(), "--jobs", "256", "--textures", textures}, env);
    EXPECT_EQ(info.Status, 0) << info.Err;
    EXPECT_EQ(linesWith(info.Err, "moxtrel: --jobs 256 lowered to "), 1) << info.Err;

    // Within the cores, nothing is said.
    const ProcessOutcome one = runWithoutDisplay(
        viewer, {"--info", models.string(), "--jobs", "1", "--textures", textures}, env);
    EXPECT_EQ(one.Status, 0) << one.Err;
    // The bare word also catches a notice that is worded differently around the number.
    EXPECT_EQ(linesWith(one.Err, "lowered"), 0) << one.Err;
}

} // namespace
