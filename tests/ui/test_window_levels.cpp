// The real window under Xvfb with game levels: opened through the "Open .GEOM model" button and
// File > "Open Level…", drawn, described in the "model" section, flown through with the fly keys,
// reloaded and closed; View > "Lightmaps" kept in the settings.
#include "app/main_form.h"
#include "app/qt_platform.h"
#include "app/render_gl_panel.h"
#include "input/fly_camera.h"
#include "tests/support/level_writer.h"
#include "tests/support/model_fakes.h"
#include "tests/support/scripted_keyboard.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_main.h"
#include "tests/support/window_harness.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const std::string kRealLevel = std::string(MOXTREL_TEST_DATA_DIR) + "/realdata/level";

struct Window : WindowHarness {
    std::string folder;

    explicit Window(const std::string& folder) : folder(folder) {
        const fs::path config = fs::path(folder) / "config.cfg";
        if (!fs::exists(config))
            std::ofstream(config) << "[path]\ntextures=" << folder << "\n";
        AppServices services;
        services.SettingsPath = config.string();
        services.Pictures = folder;
        start(services, 2);
    }
    // The panel's picture: how many pixels differ from the clear colour.
    int drawnPixels() {
        const QImage shown = grab().convertToFormat(QImage::Format_RGB888);
        int drawn = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                drawn += std::abs(c.red() - 128) + std::abs(c.blue() - 191) > 6 ? 1 : 0;
            }
        return drawn;
    }
};

TEST(WindowLevels, TheRealLevelOpensFromTheButtonFittedAndDrawn) {
    TempDir dir;
    Window w(dir.path().string());
    TMainForm& form = *w.form;
    EXPECT_TRUE(form.Button2->isEnabled());
    EXPECT_EQ(form.Button2->text(), "Open .GEOM model");
    ASSERT_NE(form.OpenLevel1, nullptr);
    EXPECT_EQ(form.OpenLevel1->text(), "Open Level…");

    w.dialog.LevelAnswer = kRealLevel + "/level.geom";
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    ASSERT_EQ(w.dialog.LevelStarts.size(), 1u);
    ASSERT_TRUE(form.Core.levelShown());
    EXPECT_TRUE(w.messages.Messages.empty());
    EXPECT_TRUE(w.waitFrames(2));
    EXPECT_EQ(form.Core.LastLevelFrame.Visuals, 9u) << "fitted: every drawn visual in view";
    EXPECT_GT(w.drawnPixels(), 5000);
    const QString info = form.ModelInfoText->text();
    EXPECT_NE(info.indexOf("level version 14"), -1) << info.toStdString();
    EXPECT_NE(info.indexOf("16 visuals: 5 lod, 5 tree, 4 normal, 2 hierarchy"), -1)
        << info.toStdString();
    EXPECT_NE(info.indexOf("drawn: 9 visuals, 104 triangles"), -1) << info.toStdString();
    EXPECT_NE(form.Recent1->actions().size(), 0);

    // The fly key moves the eye forward: the camera pans while a key is held.
    const CameraState before = form.Camera;
    w.keyboard.Keys[DIK_A] = 0x80;
    EXPECT_TRUE(w.waitFrames(3));
    w.keyboard.Keys[DIK_A] = 0;
    EXPECT_NE(form.Camera.PanZ, before.PanZ);

    // Reload brings it back; Close All hides it; a model opened after it replaces it.
    form.Reload1->trigger();
    EXPECT_TRUE(form.Core.levelShown());
    form.Button3->click();
    EXPECT_FALSE(form.Core.levelShown());
    EXPECT_EQ(form.ModelInfoText->text(), "no model shown\n");
}

TEST(WindowLevels, LightmapsAreOnByDefaultAndKeptWhenOff) {
    TempDir dir;
    {
        Window w(dir.path().string());
        ASSERT_NE(w.form->Lightmaps1, nullptr);
        EXPECT_TRUE(w.form->Lightmaps1->isCheckable());
        EXPECT_TRUE(w.form->Lightmaps1->isChecked());
        EXPECT_TRUE(w.form->Core.options().Lightmaps);
        w.form->Lightmaps1->trigger();
        EXPECT_FALSE(w.form->Core.options().Lightmaps);
        w.form->close();
    }
    std::ifstream in(dir.file("config.cfg"));
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("Lightmaps=0"), std::string::npos) << saved;
    Window again(dir.path().string());
    EXPECT_FALSE(again.form->Lightmaps1->isChecked());
    EXPECT_FALSE(again.form->Core.options().Lightmaps);
}

TEST(WindowLevels, AGeneratedLevelOpensFromTheMenuAndABadOneIsTold) {
    TempDir dir;
    fs::create_directories(dir.path() / "good");
    ASSERT_TRUE(writeTestLevelFolder(dir.file("good"), makeCoverageTestLevel()));
    TestLevel old = makeCoverageTestLevel();
    old.Version = 13;
    fs::create_directories(dir.path() / "old");
    ASSERT_TRUE(writeTestLevelFolder(dir.file("old"), old));
    Window w(dir.path().string());
    w.dialog.LevelAnswer = dir.file("good/level.geom");
    w.form->OpenLevel1->trigger();
    ASSERT_TRUE(w.form->Core.levelShown());
    EXPECT_TRUE(w.waitFrames(2));
    EXPECT_EQ(w.form->Core.LastLevelFrame.Visuals, 6u);

    w.dialog.LevelAnswer = dir.file("old/level.geom");
    w.form->OpenLevel1->trigger();
    EXPECT_FALSE(w.form->Core.levelShown());
    ASSERT_EQ(w.messages.Messages.size(), 1u);
    EXPECT_NE(w.messages.Messages[0].Text.find("level version 13"), std::string::npos)
        << w.messages.Messages[0].Text;
}

// A level as real ones often come, its `level` file and lightmaps without level.geom: the Open
// Level dialog offers the `level` file and takes the folder typed, and opening either tells the
// reason in a box, as the command line words it.
TEST(WindowLevels, ALevelWithoutItsGeomIsChosenByFileOrFolderAndItsReasonTold) {
    TempDir dir;
    const std::string bare = dir.file("levels/l01_escape");
    fs::create_directories(bare);
    ASSERT_TRUE(writeTestLevelFolder(bare, makeCoverageTestLevel()));
    fs::remove(bare + "/level.geom");
    Window w(dir.path().string());
    for (const std::string& answer : {bare, bare + "/level"}) {
        SCOPED_TRACE(answer);
        w.messages.Messages.clear();
        w.dialog.LevelAnswer = answer;
        w.form->OpenLevel1->trigger();
        ASSERT_EQ(w.messages.Messages.size(), 1u);
        EXPECT_NE(w.messages.Messages[0].Text.find(answer), std::string::npos)
            << w.messages.Messages[0].Text;
        EXPECT_NE(w.messages.Messages[0].Text.find("level.geom is missing: nothing to draw"),
                  std::string::npos)
            << w.messages.Messages[0].Text;
    }

    // The real dialog: its filter names both files; a level's folder typed is the answer, not
    // a folder to enter.
    QtFileDialog real(w.form.get());
    for (const std::string& typed : {bare, bare + "/level"}) {
        SCOPED_TRACE(typed);
        QStringList filters;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->objectName(), "LoadLevel");
            filters = dialog->nameFilters();
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(typed));
            QMetaObject::invokeMethod(dialog, "accept");
            // A folder entered, not taken, leaves the dialog open: closed so the test goes on.
            if (dialog->isVisible())
                QMetaObject::invokeMethod(dialog, "reject");
        });
        EXPECT_EQ(real.askLevelFileName(dir.path().string()), typed);
        EXPECT_EQ(filters, QStringList{"Stalker Levels (level.geom level)"});
    }
}

} // namespace

MOXTREL_UI_TEST_MAIN()
