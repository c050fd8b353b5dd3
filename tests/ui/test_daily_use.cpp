// The real window under Xvfb in daily use: typing in the field-of-view edit, the camera a new
// user gets, the folders the dialogs start in, a load that takes a while, and the "model"
// section of a model with many meshes.
#include "app/main_form.h"
#include "app/rollup_bar.h"
#include "app/spin_edit.h"
#include "tests/support/dds_writer.h"
#include "tests/support/model_fakes.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/scripted_keyboard.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_main.h"
#include "tests/support/window_harness.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The window on settings found as location says (by default a portable config.cfg in the
// folder), shown and active.
struct Window : WindowHarness {
    TempDir dir;

    explicit Window(std::function<void(AppServices&, const TempDir&)> configure = {}) {
        fs::create_directories(dir.path() / "home" / "Pictures");
        fs::create_directories(dir.path() / "textures" / "quads");
        DdsImage red;
        red.top = red.bottom = {255, 0, 0, 255};
        writeBytes(dir.file("textures/quads/red.dds"), makeDds(red));
        AppServices services;
        services.Home = dir.file("home");
        services.Pictures = dir.file("home/Pictures");
        if (configure) {
            configure(services, dir);
        } else {
            // As the build writes it beside the executable: the portable setup.
            services.SettingsPath =
                dir.write("config.cfg", "[path]\ntextures=" + dir.file("textures") + "\n");
        }
        start(services);
    }
    ~Window() { stop(); }
    std::string model(const std::string& name, int meshes = 2) {
        const std::string path = dir.file(name);
        fs::create_directories(fs::path(path).parent_path());
        writeBytes(path, quadsModel(meshes));
        return path;
    }
};

} // namespace

TEST(DailyUse, TypingInTheFieldOfViewChangesOnlyTheFieldOfView) {
    Window w;
    const std::string first = w.model("m/a.ogf");
    w.model("m/b.ogf");
    w.open(first);
    // A shortcut the window gains later follows the same rule, with nothing registered.
    QAction* later = w.form->menuBar()->actions().last()->menu()->addAction("Later");
    later->setShortcut(QKeySequence(Qt::Key_K));
    int laterRuns = 0;
    QObject::connect(later, &QAction::triggered, [&] { ++laterRuns; });
    w.form->Camera.Zoom = 2.0f;
    const CameraState camera = w.form->Camera;
    int meshesRead = 0;
    w.form->WhileLoading = [&] { ++meshesRead; };

    w.typeInFieldOfView("1F");
    EXPECT_EQ(w.form->FOV_Value->text(), "1");
    EXPECT_EQ(w.form->Camera, camera) << "F did not fit the camera";
    typeKeys(w.form->windowHandle(), "WLBK 0");
    for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_F5})
        QTest::keyClick(w.form->windowHandle(), key);
    EXPECT_EQ(w.form->FOV_Value->text(), "10");
    EXPECT_EQ(w.form->Camera, camera);
    EXPECT_FALSE(w.form->Wireframe1->isChecked());
    EXPECT_FALSE(w.form->Lighting1->isChecked());
    EXPECT_EQ(laterRuns, 0);
    EXPECT_EQ(meshesRead, 0) << "nothing was opened or reloaded";
    EXPECT_EQ(w.form->Core.CurrentFile, first);

    // The keys the edit has always had: Up steps the value, Ctrl+O opens, Ctrl+X exits.
    QTest::keyClick(w.form->windowHandle(), Qt::Key_Up);
    EXPECT_EQ(w.form->FOV_Value->text(), "11");
    w.dialog.setAnswer("");
    const int asked = w.dialog.Asked;
    QTest::keyClick(w.form->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(w.dialog.Asked, asked + 1);

    // Outside the edit the same keys are the window's shortcuts.
    w.form->Button3->setFocus();
    typeKeys(w.form->windowHandle(), "WK");
    EXPECT_TRUE(w.form->Wireframe1->isChecked());
    EXPECT_EQ(laterRuns, 1);
    QTest::keyClick(w.form->windowHandle(), Qt::Key_F);
    EXPECT_NE(w.form->Camera, camera) << "fitted";
    EXPECT_EQ(w.form->FOV_Value->text(), "11");

    w.form->FOV_Value->setFocus();
    QTest::keyClick(w.form->windowHandle(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->closed(); }, 5000));
}

TEST(DailyUse, TheInstalledFirstRunFitsTheModelAndThePortableSetupKeepsTheFirstCamera) {
    // The installed default as installing writes it, from its template.
    std::ifstream in(MOXTREL_SOURCE_DIR "/packaging/config.cfg.in");
    const std::string installed((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    ASSERT_NE(installed.find("@MOXTREL_TEXTURES@"), std::string::npos);
    Window first([&](AppServices& services, const TempDir& dir) {
        fs::create_directories(dir.path() / "bin");
        fs::create_directories(dir.path() / "share" / "moxtrel");
        std::string text = installed;
        text.replace(text.find("@MOXTREL_TEXTURES@"), 18, dir.file("textures"));
        dir.write("share/moxtrel/config.cfg", text);
        SettingsEnvironment environment;
        environment.XdgConfigHome = dir.file("xdg");
        environment.Home = dir.file("home");
        services.Settings = locateSettings(dir.file("bin"), environment);
        EXPECT_EQ(services.Settings.Place, SettingsLocation::InstalledDefault);
    });
    EXPECT_TRUE(first.messages.Messages.empty());
    EXPECT_TRUE(first.form->FitOnOpen1->isChecked());
    first.open(first.model("big.ogf", 20));
    EXPECT_GT(first.form->Camera.Zoom, 0.0f);
    EXPECT_LT(first.form->Camera.Zoom, 1.5f) << "a 32 m row of quads, framed from further out";
    // Next and previous models follow the Open command's rules: framed as well.
    first.model("small.ogf", 1);
    first.form->NextModel1->trigger();
    EXPECT_EQ(first.form->Core.CurrentFile, first.dir.file("small.ogf"));
    EXPECT_GT(first.form->Camera.Zoom, 1.5f) << "a 1.4 m quad, framed from close by";

    // The portable setup: the camera every newly opened model gets.
    Window portable;
    EXPECT_FALSE(portable.form->FitOnOpen1->isChecked());
    portable.form->Camera.OrbitYaw = 40.0f;
    portable.open(portable.model("big.ogf", 20));
    CameraState expected;
    expected.Zoom = 1.5f;
    EXPECT_EQ(portable.form->Camera, expected) << portable.form->Camera.Zoom;
}

TEST(DailyUse, DialogsStartInTheUsersFoldersAndNeverInTheGameTree) {
    Window w;
    // The first Open dialog starts in the home folder, later ones in the last model's folder.
    w.dialog.setAnswer("");
    w.form->OpenModel->trigger();
    const std::string model = w.model("stalker/gamedata/meshes/box.ogf");
    w.open(model);
    w.dialog.setAnswer("");
    w.form->OpenModel->trigger();
    EXPECT_EQ(w.dialog.OpenStarts,
              (std::vector<std::string>{w.dir.file("home"), w.dir.file("home"),
                                        w.dir.file("stalker/gamedata/meshes")}));

    // Save Image: Pictures first, then the last folder saved to, but never one in the game tree.
    fs::create_directories(w.dir.path() / "shots");
    const struct {
        std::string SaveTo;
        std::string NextStart;
    } saves[] = {
        {w.dir.file("shots/a.png"), w.dir.file("shots")},
        {w.dir.file("stalker/gamedata/meshes/b.png"), w.dir.file("home/Pictures")},
        {w.dir.file("textures/quads/c.png"), w.dir.file("home/Pictures")},
        {w.dir.file("home/d.png"), w.dir.file("home")},
    };
    std::vector<std::string> starts;
    std::vector<std::string> expected = {w.dir.file("home/Pictures")};
    for (const auto& save : saves) {
        w.dialog.SaveAnswer = save.SaveTo;
        w.form->SaveImage1->trigger();
        expected.push_back(save.NextStart);
    }
    w.dialog.SaveAnswer.clear();
    w.form->SaveImage1->trigger();
    for (const auto& asked : w.dialog.SaveAsked)
        starts.push_back(asked.first);
    EXPECT_EQ(starts, expected);

    // Without a Pictures folder, the home folder.
    fs::remove_all(w.dir.path() / "home" / "Pictures");
    EXPECT_EQ(TMainForm::saveImageFolder({"", w.dir.file("home/Pictures"), w.dir.file("home")}, {}),
              w.dir.file("home"));
    EXPECT_TRUE(TMainForm::inGameTree(w.dir.file("stalker/GameData"), {}));
    EXPECT_FALSE(TMainForm::inGameTree(w.dir.file("stalker"), {w.dir.file("stalker/gamedata")}));
}

TEST(DailyUse, ASlowLoadShowsABusyCursorAndKeepsAPageDownPressedMeanwhile) {
    Window w;
    const std::string a = w.model("m/a.ogf", 3);
    w.model("m/b.ogf", 1);
    w.model("m/c.ogf", 1);
    w.open(a);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Page Down twice: the second press arrives while the first load still runs.
    std::vector<Qt::CursorShape> cursors;
    bool pressed = false;
    w.form->WhileLoading = [&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        cursors.push_back(cursor ? cursor->shape() : Qt::ArrowCursor);
        if (!pressed) {
            pressed = true;
            QTest::keyClick(w.form->windowHandle(), Qt::Key_PageDown);
        }
    };
    w.form->Button3->setFocus();
    QTest::keyClick(w.form->windowHandle(), Qt::Key_PageDown);
    EXPECT_EQ(w.form->Core.CurrentFile, w.dir.file("m/c.ogf")) << "both presses were taken";
    EXPECT_EQ(cursors, (std::vector<Qt::CursorShape>{Qt::WaitCursor, Qt::WaitCursor}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor is back";
    EXPECT_FALSE(w.form->loading());
}

TEST(DailyUse, TheModelSectionOfATwentyMeshModelCanBeScrolledToItsTotals) {
    Window w;
    w.open(w.model("many.ogf", 20));
    RollupBar* bar = w.form->PanelBar;
    QLabel* text = w.form->ModelInfoText;
    ASSERT_NE(text->text().indexOf("total: 20 meshes"), -1) << text->text().toStdString();
    const auto bottomInBar = [&] { return text->mapTo(bar, QPoint(0, text->height())).y(); };
    ASSERT_GT(bottomInBar(), bar->height()) << "the totals start out of view";
    // The whole text is laid out: its last line is inside the label.
    const QStringList lines = text->text().split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_TRUE(lines.last().startsWith("total:")) << lines.last().toStdString();

    // The scroll bar is there and takes the sections to the end.
    ASSERT_TRUE(bar->scrollBar()->isVisible());
    bar->scrollBar()->setValue(bar->scrollBar()->maximum());
    EXPECT_LE(bottomInBar(), bar->height());
    bar->scrollBar()->setValue(0);

    // Dragging over the text scrolls as well, a drag from the bar's foot to its head at a time.
    QWindow* window = w.form->windowHandle();
    const QPoint foot = bar->mapTo(w.form.get(), QPoint(100, bar->height() - 10));
    const QPoint head = bar->mapTo(w.form.get(), QPoint(100, 10));
    for (int drag = 0; drag < 10 && bar->scrolled() < bar->maximumScroll(); ++drag) {
        ASSERT_EQ(w.form->childAt(foot), text) << "the drag starts on the text";
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, foot);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(window, foot + (head - foot) * step / 10);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, head);
    }
    EXPECT_EQ(bar->scrolled(), bar->maximumScroll());
    EXPECT_LE(bottomInBar(), bar->height());
}

MOXTREL_UI_TEST_MAIN()
