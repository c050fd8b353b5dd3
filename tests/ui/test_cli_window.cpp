// `moxtrel FILE.ogf`: the window starts as always and then opens the file as File > Open does,
// with no dialog.
#include "cli/options.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hud_models.h"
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
    ASSERT_TRUE(form.Viewer.model());
    ASSERT_EQ(form.Viewer.model()->MeshCount, 2);
    EXPECT_NE(form.Viewer.model()->Materials[0].Texture, 0u);
    EXPECT_NE(form.Viewer.model()->Materials[1].Texture, 0u);
    EXPECT_FLOAT_EQ(form.Camera.Zoom, 1.5f);
    w.stop();
}

// `moxtrel hands.ogf --with weapon.ogf --with ...`: each --with is added beside the file, as the
// executable adds them after opening it; with no file, the first --with is opened as the model.
TEST(CliWindow, WithFilesAreAddedBesideTheModel) {
    TempDir dir;
    dir.write("config.cfg", "[path]\ntextures=" + dir.file("textures") + "\n");
    ASSERT_TRUE(writeBytes(dir.file("hands.ogf"), hudHandsModel()));
    ASSERT_TRUE(writeBytes(dir.file("weapon.ogf"), hudWeaponModel()));
    const CliOptions options = parseCommandLine(
        {dir.file("hands.ogf"), "--with", dir.file("weapon.ogf"), "--with=" + dir.file("weapon.ogf")});
    ASSERT_EQ(options.Action, CliAction::Window) << options.Error;
    ASSERT_EQ(options.WithFiles.size(), 2u);
    for (const bool withModel : {true, false}) {
        WindowHarness w;
        AppServices services;
        services.SettingsPath = dir.file("config.cfg");
        ASSERT_TRUE(w.create(services).Run);
        TMainForm& form = *w.form;
        form.show();
        if (withModel)
            form.openModelFile(options.ModelFile);
        for (const std::string& with : options.WithFiles)
            form.addModelFile(with);
        EXPECT_EQ(form.Core.CurrentFile, withModel ? dir.file("hands.ogf") : dir.file("weapon.ogf"));
        EXPECT_EQ(form.Core.addedModels().size(), withModel ? 2u : 1u);
        w.stop();
    }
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
    // The window is a program of its own, which moxtrel starts from beside itself.
    std::filesystem::copy_file(viewer.parent_path() / "moxtrel-window", dir.path() / "moxtrel-window");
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
