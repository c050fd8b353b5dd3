// `moxtrel FILE.ogf`: the window starts as always and then opens the file as File > Open does,
// with no dialog.
#include "tests/support/temp_dir.h"
#include "tests/support/ui_main.h"
#include "tests/support/window_harness.h"

#include <QTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

const std::string kSource = MOXTREL_SOURCE_DIR;

// The sequence the executable runs for a file given on its command line.
TEST(CliWindow, FileGivenIsOpenedAfterStartWithoutTheDialog) {
    TempDir dir;
    dir.write("config.cfg", "[path]\ntextures=" + kSource + "/samples/textures\n");
    WindowHarness w;
    AppServices services;
    services.SettingsPath = dir.file("config.cfg");
    ASSERT_TRUE(w.create(services).Run);
    TMainForm& form = *w.form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.openModelFile(kSource + "/samples/sample.ogf");

    EXPECT_EQ(w.dialog.Asked, 0);
    EXPECT_TRUE(w.messages.Messages.empty());
    EXPECT_TRUE(form.Viewer.ModelShown);
    ASSERT_TRUE(form.Viewer.Model);
    ASSERT_EQ(form.Viewer.Model->MeshCount, 2);
    EXPECT_NE(form.Viewer.Model->Materials[0].Texture, 0u);
    EXPECT_NE(form.Viewer.Model->Materials[1].Texture, 0u);
    EXPECT_FLOAT_EQ(form.Camera.Zoom, 1.5f);
    w.stop();
}

// The executable itself, given a file on a display: it starts and keeps running (the window is
// up) rather than stopping at the command line.
TEST(CliWindow, ExecutableWithAFileKeepsRunning) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path viewer = self.parent_path().parent_path() / "app" / "moxtrel";
    if (error || !std::filesystem::exists(viewer))
        GTEST_SKIP() << "the viewer is not built at " << viewer;
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    TempDir dir;
    const std::filesystem::path copy = dir.path() / "moxtrel";
    std::filesystem::copy_file(viewer, copy);
    dir.write("config.cfg", "[path]\ntextures=" + kSource + "/samples/textures\n");
    const std::string model = kSource + "/samples/sample.ogf";

    const pid_t child = fork();
    if (child == 0) {
        execl(copy.c_str(), copy.c_str(), model.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 30 && ended == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ended = waitpid(child, &status, WNOHANG);
    }
    EXPECT_EQ(ended, 0) << "the viewer stopped with status " << status;
    if (ended == 0) {
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }
}

} // namespace

MOXTREL_UI_TEST_MAIN()
