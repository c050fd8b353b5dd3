// Where the window finds and keeps its settings: the installed default saved to the user's own
// file, files that are there but unusable, the texture folder chosen from the menu, and one given
// for the run only.
#include "tests/support/temp_dir.h"
#include "tests/support/ui_main.h"
#include "tests/support/window_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

// Runs the main form through start-up, the texture folder menu and close, and checks the folders
// it uses, the messages it gives and the text left in the settings file. The settings come either
// from locateSettings, where the file read and the file written can differ, or from a plain
// SettingsPath. Messages are recorded by the harness instead of shown, and its folder dialog notes
// each list it is given and replies with FoldersAnswer. A menu choice reaches the file at once,
// while the other settings are saved at close.
TEST(SettingsPlaces, InstalledDefaultIsReadAndTheUsersOwnFileIsWrittenAtClose) {
    TempDir dir;
    // The installed layout: locateSettings is given bin and finds the default in share/moxtrel
    // beside it.
    fs::create_directories(dir.path() / "bin");
    fs::create_directories(dir.path() / "share" / "moxtrel");
    const std::string defaultText = "; installed\n[path]\ntextures=/usr/share/moxtrel/tex\n";
    dir.write("share/moxtrel/config.cfg", defaultText);
    SettingsEnvironment environment;
    // Both places are given, and the file is expected under xdg, so XdgConfigHome goes before
    // Home.
    environment.XdgConfigHome = dir.file("xdg");
    environment.Home = dir.file("home");

    WindowHarness w;
    AppServices services;
    services.Settings = locateSettings(dir.file("bin"), environment);
    ASSERT_TRUE(w.create(services).Run);
    EXPECT_TRUE(w.messages.Messages.empty());
    EXPECT_EQ(w.form->Viewer.TexturePath, "/usr/share/moxtrel/tex");
    w.form->close();

    EXPECT_EQ(dir.read("share/moxtrel/config.cfg"), defaultText)
        << "the default stays as installed";
    const std::string saved = dir.read("xdg/moxtrel/config.cfg");
    // rfind with position 0 can match only at the start, so this tests for a prefix: the comment
    // line and the path of the default are carried over unchanged.
    EXPECT_EQ(saved.rfind(defaultText, 0), 0u) << "the user's file starts from the default:\n"
                                               << saved;
    // The default text has no such key, so the save must have added it.
    EXPECT_NE(saved.find("FOV_Value.Value=85"), std::string::npos) << saved;
}

TEST(SettingsPlaces, FilesThatCannotServeAreToldAtStartup) {
    {
        SCOPED_TRACE("a folder named config.cfg is no settings file");
        TempDir dir;
        fs::create_directory(dir.path() / "config.cfg");
        WindowHarness w;
        AppServices services;
        services.SettingsPath = dir.file("config.cfg");
        // A folder in place of the file stops start-up, unlike the unreadable pipe below, where
        // Run stays true.
        EXPECT_FALSE(w.create(services).Run);
        EXPECT_EQ(w.messages.texts(), std::vector<std::string>{kNoSettings});
    }
    {
        SCOPED_TRACE("a named pipe is told as unreadable, without waiting on it");
        TempDir dir;
        // Opening a pipe for reading normally blocks until a writer appears, and none does here,
        // so a plain open would hang the test.
        ASSERT_EQ(::mkfifo(dir.file("config.cfg").c_str(), 0600), 0);
        WindowHarness w;
        AppServices services;
        services.SettingsPath = dir.file("config.cfg");
        EXPECT_TRUE(w.create(services).Run) << "start-up goes on, as for an empty texture folder";
        ASSERT_EQ(w.messages.texts().size(), 1u);
        // Only the start is compared, since the reason follows the colon.
        EXPECT_EQ(w.messages.texts()[0].rfind("Не удалось прочитать файл настроек config.cfg: ", 0),
                  0u)
            << w.messages.texts()[0];
        w.form->FormDestroy();
    }
}

TEST(SettingsPlaces, TextureFoldersFromTheMenuAreSavedAndOnesFromTheCommandLineAreNot) {
    TempDir dir;
    // The ~/ path, the comment and the [settings] section show what a save of the folders must
    // leave alone.
    const std::string config = "[path]\ntextures=~/games/tex\ntextures2=/mod/tex\n; kept\n"
                               "[settings]\nblend.Checked=0\n";
    dir.write("config.cfg", config);
    {
        WindowHarness w;
        AppServices services;
        services.SettingsPath = dir.file("config.cfg");
        services.Home = "/home/modder";
        ASSERT_TRUE(w.create(services).Run);
        EXPECT_EQ(w.form->Viewer.TexturePath, "/home/modder/games/tex") << "~/ is the home folder";
        EXPECT_EQ(w.form->Viewer.TextureFolders,
                  (std::vector<std::string>{"/home/modder/games/tex", "/mod/tex"}));
        EXPECT_EQ(w.form->TextureFolders1->text(), QString::fromUtf8("Texture Folders…"));

        // No FoldersAnswer is set yet, which stands for a cancelled dialog. The dialog gets
        // expanded paths, yet the file must still hold ~/games/tex afterwards.
        w.form->TextureFolders1->trigger();
        ASSERT_EQ(w.dialog.FoldersShown.size(), 1u);
        EXPECT_EQ(w.dialog.FoldersShown[0],
                  (std::vector<std::string>{"/home/modder/games/tex", "/mod/tex"}));
        EXPECT_EQ(dir.read("config.cfg"), config) << "a cancelled list changes nothing";

        // Reordered, one removed, one added: the lines of the keys are written in place.
        w.dialog.FoldersAnswer =
            std::vector<std::string>{"/mod/tex", "/data/gamedata/textures", "/base/tex"};
        w.form->TextureFolders1->trigger();
        EXPECT_EQ(w.form->Viewer.TexturePath, "/mod/tex");
        EXPECT_EQ(w.form->Viewer.TextureFolders,
                  (std::vector<std::string>{"/mod/tex", "/data/gamedata/textures", "/base/tex"}));
        // The list order gives the key: the first folder goes to textures, the second to
        // textures2, and the third gets a new textures3 line right after them, ahead of the
        // comment.
        EXPECT_EQ(dir.read("config.cfg"),
                  "[path]\ntextures=/mod/tex\ntextures2=/data/gamedata/textures\n"
                  "textures3=/base/tex\n; kept\n[settings]\nblend.Checked=0\n");

        // Fewer folders empty the keys past them.
        w.dialog.FoldersAnswer = std::vector<std::string>{"/only"};
        w.form->TextureFolders1->trigger();
        // The keys stay with empty values instead of being removed. The window below reads this
        // file and finds /only as its single configured folder, so empty values count as no
        // folder.
        EXPECT_EQ(dir.read("config.cfg"), "[path]\ntextures=/only\ntextures2=\n"
                                          "textures3=\n; kept\n[settings]\nblend.Checked=0\n");
        EXPECT_TRUE(w.messages.Messages.empty());
        w.form->close();
    }
    {
        WindowHarness w;
        AppServices services;
        services.SettingsPath = dir.file("config.cfg");
        // TextureFolder repeats the first entry of TextureFolders, and the flag says that the run
        // has folders of its own.
        services.HaveTextureFolder = true;
        services.TextureFolder = "/run/one";
        services.TextureFolders = {"/run/one", "/run/two"};
        ASSERT_TRUE(w.create(services).Run);
        EXPECT_EQ(w.form->Viewer.TexturePath, "/run/one");
        EXPECT_EQ(w.form->Viewer.TextureFolders,
                  (std::vector<std::string>{"/run/one", "/run/two", "/only"}))
            << "the command line's first, then the configured ones";
        w.form->TextureFolders1->trigger();
        EXPECT_EQ(w.dialog.FoldersShown.back(), std::vector<std::string>{"/only"})
            << "the list edits the configured folders only";
        w.form->close();
        // Close saves the settings, so this is where folders given for the run could leak into the
        // file. Neither /run/one nor /run/two may appear, and the first key must still be /only.
        EXPECT_NE(dir.read("config.cfg").find("textures=/only\n"), std::string::npos);
        EXPECT_EQ(dir.read("config.cfg").find("/run/"), std::string::npos);
    }
}

MOXTREL_UI_TEST_MAIN()
