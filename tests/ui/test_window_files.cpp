// The real window under Xvfb with the commands that go beyond the Open command: files dropped on
// it, the recent files, stepping through a folder, reloading, saving the picture, the view
// options and their keys, the "model" section and the caption.
#include "app/main_form.h"
#include "app/render_gl_panel.h"
#include "app/rollup_bar.h"
#include "app/spin_edit.h"
#include "tests/support/dds_writer.h"
#include "tests/support/model_fakes.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/scripted_keyboard.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_main.h"
#include "tests/support/window_harness.h"
#include "viewer/model_summary.h"

#include <GL/gl.h>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The window on the config.cfg of folder, which holds a texture folder with a red texture.
struct Window : WindowHarness {
    std::string folder;

    // The config is written only when config.cfg does not exist yet, so a second Window on the
    // same folder starts from what the first one left there. In that case settings is ignored.
    explicit Window(const std::string& folder, const std::string& settings = "") : folder(folder) {
        const fs::path config = fs::path(folder) / "config.cfg";
        if (!fs::exists(config)) {
            fs::create_directories(fs::path(folder) / "textures" / "quads");
            DdsImage red;
            red.top = red.bottom = {255, 0, 0, 255};
            writeBytes(file("textures/quads/red.dds"), makeDds(red));
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before start() is given its path. The settings text follows the
            // [path] section, so it has to open a section of its own for its keys.
            std::ofstream(config) << "[path]\ntextures=" << file("textures") << "\n" << settings;
        }
        AppServices services;
        services.SettingsPath = config.string();
        services.Pictures = file("pictures");
        fs::create_directories(services.Pictures);
        start(services, 2);
    }
    std::string file(const std::string& name) const { return (fs::path(folder) / name).string(); }
    std::string title() const { return form->windowTitle().toStdString(); }
};

// Flattens the Recent menu into a list of strings, so one comparison covers the order, the texts
// and the enabled state. A disabled entry for x.ogf comes out as "x.ogf (greyed)". The texts are
// the raw action texts, in which a literal & is doubled.
QStringList recentItems(const TMainForm& form) {
    QStringList items;
    for (const QAction* item : form.Recent1->actions())
        items << item->text() + (item->isEnabled() ? "" : " (greyed)");
    return items;
}

} // namespace

TEST(WindowFiles, AddedCommandsKeysAndSectionStartOff) {
    TempDir dir;
    Window w(dir.path().string());
    TMainForm& form = *w.form;
    EXPECT_EQ(w.title(), "Moxtrel RC1");
    struct Item {
        QAction* action;
        const char* text;
        QKeySequence shortcut;
    };
    // An empty QKeySequence() states that the action must have no shortcut, so a key added by
    // accident fails too.
    const Item items[] = {
        {form.Reload1, "Reload", QKeySequence(Qt::Key_F5)},
        {form.NextModel1, "Next Model", QKeySequence(Qt::Key_PageDown)},
        {form.PreviousModel1, "Previous Model", QKeySequence(Qt::Key_PageUp)},
        {form.SaveImage1, "Save Image…", QKeySequence("Ctrl+S")},
        {form.FitToModel1, "Fit to Model", QKeySequence(Qt::Key_F)},
        {form.FitOnOpen1, "Fit on open", QKeySequence()},
        {form.Wireframe1, "Wireframe", QKeySequence(Qt::Key_W)},
        {form.Lighting1, "Lighting", QKeySequence(Qt::Key_L)},
        {form.Effects1, "Effects", QKeySequence()},
        {form.Grid1, "Grid", QKeySequence(Qt::Key_G)},
        {form.MissingChecker1, "Checker for Missing Textures", QKeySequence()},
        {form.Front1, "Front", QKeySequence(Qt::Key_1)},
        {form.Back1, "Back", QKeySequence(Qt::Key_2)},
        {form.Left1, "Left", QKeySequence(Qt::Key_3)},
        {form.Right1, "Right", QKeySequence(Qt::Key_4)},
        {form.Top1, "Top", QKeySequence(Qt::Key_5)},
        {form.AddModel1, "Add Model…", QKeySequence()},
    };
    for (const Item& item : items) {
        // The expected texts hold the non-ASCII "…", so they are decoded as UTF-8 before
        // comparing.
        EXPECT_EQ(item.action->text(), QString::fromUtf8(item.text));
        EXPECT_EQ(item.action->shortcut(), item.shortcut) << item.text;
        // An action that cannot be checked also reports false here, so the same test serves the
        // plain commands and the options.
        EXPECT_FALSE(item.action->isChecked()) << item.text;
    }
    EXPECT_EQ(form.Recent1->title(), "Recent");
    // A submenu is greyed through the action that stands for it in its parent menu, hence
    // menuAction().
    EXPECT_FALSE(form.Recent1->menuAction()->isEnabled()) << "no recent file yet";
    EXPECT_FALSE(form.Core.Render.Wireframe || form.Core.Render.Lighting || form.Core.options().FitOnOpen);

    const QList<RollupSection*>& sections = form.PanelBar->sections();
    // An ASSERT, because the indices up to 7 are read below and a shorter list would be read past
    // its end.
    ASSERT_EQ(sections.size(), 8);
    EXPECT_EQ(sections[5], form.ModelInfo);
    EXPECT_EQ(sections[6], form.MotionsSection);
    EXPECT_EQ(sections[7], form.ShownModels);
    EXPECT_EQ(sections[7]->captionButton()->text(), "shown models");
    EXPECT_EQ(sections[5]->captionButton()->text(), "model");
    // The position in the list alone does not prove the layout, so the section must also lie lower
    // on the bar than the one before it.
    EXPECT_GT(sections[5]->y(), sections[4]->y());
    EXPECT_EQ(form.ModelInfoText->text(), "no model shown\n");

    // Ctrl+Q quits as Ctrl+X does, also from the field-of-view edit.
    w.keyInFieldOfView(Qt::Key_Q, Qt::ControlModifier);
    // The wait ends as soon as the form is closed; 5000 ms is only the limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.closed(); }, 5000));
}

// Sends the drag events straight to three different objects, so each must lead to the open by
// itself. The mesh counts go 1, 2, 1 and the file names differ, so a drop that did nothing would
// leave the previous model and fail.
TEST(WindowFiles, AFileDroppedOnTheWindowOrItsRenderPanelOpens) {
    TempDir dir;
    Window w(dir.path().string());
    writeBytes(w.file("one.ogf"), quadsModel(1));
    writeBytes(w.file("two.ogf"), quadsModel(2));
    writeBytes(w.file("three.ogf"), quadsModel(1));
    struct Case {
        const char* name;
        QObject* target;
        const char* file;
        int meshes;
    };
    const Case cases[] = {
        {"the window", w.form.get(), "one.ogf", 1},
        {"the render panel's container", w.form->RenderPanelContainer, "two.ogf", 2},
        {"the render panel's own window", w.form->RenderPanel, "three.ogf", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(w.file(c.file)))});
        // Enter and drop are both sent by hand, so a refused enter would not hold back the drop.
        // That is why its acceptance is checked on its own.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(c.target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(c.target, &drop);
        // sendEvent returns after the handler has run, and nothing is waited for here: the model
        // must be open by the time the drop is handled.
        EXPECT_TRUE(w.form->Viewer.ModelShown);
        EXPECT_EQ(w.form->Core.CurrentFile, w.file(c.file));
        EXPECT_EQ(w.form->Viewer.model()->MeshCount, c.meshes);
        EXPECT_EQ(w.title(), std::string("Moxtrel RC1 - ") + c.file);
    }
    // Something that is not a file is refused.
    QMimeData text;
    // The text names a file that exists in the folder, but the data carries no URL, and that alone
    // must decide.
    text.setText("two.ogf");
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.form.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_TRUE(w.messages.Messages.empty());
}

TEST(WindowFiles, RecentFilesSurviveARestartWithTheOtherLinesKept) {
    TempDir dir;
    // A comment line, a known section and one foreign to the program, to show that saving rewrites
    // none of them.
    const std::string settings = "; my settings\n[settings]\nblend.Checked=0\n[other]\nkey=1\n";
    fs::create_directories(dir.path() / "models");
    const std::string a = dir.file("models/a.ogf");
    // Qt menus take a single & as the mark of a shortcut letter. The menu text must therefore read
    // b&&c.ogf, while recentFiles() and the config keep the plain name.
    const std::string b = dir.file("models/b&c.ogf");
    writeBytes(a, quadsModel(1));
    writeBytes(b, quadsModel(2));
    std::string before;
    {
        Window w(dir.path().string(), settings);
        // Read before any file is opened, as the state to compare the saved file with.
        before = dir.read("config.cfg");
        w.open(a);
        w.open(b);
        w.open(dir.file("models/missing.ogf")); // not read: not kept
        w.messages.Messages.clear();
        // The newest file comes first: a was opened before b, so b leads.
        EXPECT_EQ(w.form->recentFiles(), (std::vector<std::string>{b, a}));
        EXPECT_EQ(recentItems(*w.form),
                  (QStringList{QString::fromStdString(dir.file("models/b&&c.ogf")),
                               QString::fromStdString(a)}));
        w.form->close();
    }
    const std::string after = dir.read("config.cfg");
    // Every old line stays, in its order; the options' keys and the recent files are added.
    std::size_t at = 0;
    for (std::size_t start = 0, end; (end = before.find('\n', start)) != std::string::npos;
         start = end + 1) {
        // Each piece keeps its newline, so "key=1" cannot match the start of "key=10". For
        // "ab\ncd\n" the first round has start 0 and end 2 and takes 3 characters, and the next
        // starts at 3. Searching from the previous match is what checks the order.
        const std::string line = before.substr(start, end - start + 1);
        at = after.find(line, at);
        ASSERT_NE(at, std::string::npos) << "line '" << line << "' is gone:\n" << after;
    }
    EXPECT_NE(after.find("[recent]\nFile1=" + b + "\nFile2=" + a + "\n"), std::string::npos)
        << after;

    // Removed while no window is open. The next one must still list the file, but greyed, so a
    // file that is missing for a while is not forgotten.
    fs::remove(a);
    Window w(dir.path().string());
    EXPECT_EQ(w.form->recentFiles(), (std::vector<std::string>{b, a}));
    // The menu is never popped up here, so it is brought up to date by hand before its entries are
    // read.
    w.form->updateRecentMenu();
    EXPECT_EQ(recentItems(*w.form),
              (QStringList{QString::fromStdString(dir.file("models/b&&c.ogf")),
                           QString::fromStdString(a) + " (greyed)"}));
    // An item opens its file; the Open dialog starts in the last file's folder.
    w.form->Recent1->actions()[0]->trigger();
    // The open may happen after trigger() has returned, so it is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->Core.CurrentFile == b; }, 5000));
    EXPECT_EQ(w.form->Viewer.model()->MeshCount, 2);
    w.open("");
    // Exactly one start is recorded, that of the open just made, so the recent item above asked no
    // dialog.
    EXPECT_EQ(w.dialog.OpenStarts, std::vector<std::string>{dir.file("models")});
    EXPECT_TRUE(w.messages.Messages.empty());
}

// Browsing follows the names without regard to case, a, B, c, and wraps at both ends. From B, Page
// Down gives c and then wraps to a; Page Up wraps back to c and then gives B. In byte order B
// would come first and the first step would already land on a.
TEST(WindowFiles, PageKeysStepThroughTheFolderButNotFromTheFieldOfView) {
    TempDir dir;
    Window w(dir.path().string());
    fs::create_directories(dir.path() / "m");
    for (const char* name : {"a.ogf", "B.ogf", "c.OGF"})
        writeBytes(w.file(std::string("m/") + name), quadsModel(1));
    // Sorts after c.OGF, so a step that did not skip other file types would stop here instead of
    // wrapping to a.ogf.
    dir.write("m/notes.txt", "not a model");
    w.open(w.file("m/B.ogf"));
    const struct {
        Qt::Key key;
        const char* file;
    } steps[] = {{Qt::Key_PageDown, "c.OGF"},
                 {Qt::Key_PageDown, "a.ogf"},
                 {Qt::Key_PageUp, "c.OGF"},
                 {Qt::Key_PageUp, "B.ogf"}};
    for (const auto& step : steps) {
        w.keyInWindow(step.key);
        EXPECT_EQ(w.form->Core.CurrentFile, w.file(std::string("m/") + step.file));
    }
    // In the field-of-view edit the page keys neither browse nor step the value.
    for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
        w.keyInFieldOfView(key);
        EXPECT_EQ(w.form->Core.CurrentFile, w.file("m/B.ogf"));
        EXPECT_EQ(w.form->FOV_Value->value(), 85);
    }
    // And from the render panel, once a click gave it the focus.
    w.form->RenderPanel->requestActivate();
    QTest::keyClick(w.form->RenderPanel, Qt::Key_PageDown);
    EXPECT_EQ(w.form->Core.CurrentFile, w.file("m/c.OGF"));
    QTest::keyClick(w.form->RenderPanel, Qt::Key_PageUp);
    EXPECT_EQ(w.title(), "Moxtrel RC1 - B.ogf");
    EXPECT_TRUE(w.messages.Messages.empty());
}

TEST(WindowFiles, ReloadKeepsTheCameraAndAChangedFileIsReloadedByItself) {
    TempDir dir;
    Window w(dir.path().string());
    const std::string model = w.file("model.ogf");
    writeBytes(model, quadsModel(2));
    w.open(model);
    // Otherwise loading could reset the camera and hide whether the reload kept it.
    w.form->Reset_Camera->setChecked(false);
    w.form->Camera.PanX = 2.0f;
    w.form->Camera.OrbitYaw = 30.0f;
    w.form->Camera.Zoom = 3.0f;
    int meshesRead = 0;
    // Called while a model is loaded; the one-mesh reload below must raise the count to exactly 1.
    w.form->WhileLoading = [&] { ++meshesRead; };
    w.keyInFieldOfView(Qt::Key_F5);
    EXPECT_EQ(meshesRead, 0) << "F5 in the field-of-view edit reloads nothing";

    // The file goes from two meshes to one, so the count tells a fresh read from the old model.
    writeBytes(model, quadsModel(1));
    w.keyInWindow(Qt::Key_F5);
    EXPECT_EQ(meshesRead, 1);
    EXPECT_EQ(w.form->Viewer.model()->MeshCount, 1) << "read anew";
    EXPECT_EQ(w.form->Camera.Zoom, 3.0f) << "the camera stays as it was";
    EXPECT_EQ(w.form->Camera.PanX, 2.0f);
    EXPECT_EQ(w.form->Camera.OrbitYaw, 30.0f);
    EXPECT_NE(w.form->ModelInfoText->text().indexOf("total: 1 mesh,"), -1);
    // With Fit on open too: a reload keeps the camera the user has.
    w.form->FitOnOpen1->setChecked(true);
    writeBytes(model, quadsModel(2));
    w.form->Reload1->trigger();
    EXPECT_EQ(w.form->Viewer.model()->MeshCount, 2);
    EXPECT_EQ(w.form->Camera.Zoom, 3.0f);
    w.form->FitOnOpen1->setChecked(false);
    // Without this pause a late reload from an earlier write could satisfy the waits below in
    // place of the change under test.
    QTest::qWait(3 * TMainForm::kReloadDelayMs); // the watch's own reloads of the writes above

    // Written in place.
    writeBytes(model, quadsModel(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->Viewer.model()->MeshCount == 1; }, 10000));
    EXPECT_NE(w.form->ModelInfoText->text().indexOf("total: 1 mesh,"), -1);
    // Replaced, as editors save: a new file renamed over the old one, twice.
    for (int meshes : {2, 1}) {
        writeBytes(w.file("model.tmp"), quadsModel(meshes));
        // The temporary file lies in the same folder, so the rename replaces the model in one step
        // and no half-written file can be read. The counts go from 1 to 2 and back, so each round
        // shows a change, and the second proves that the file is still watched after being
        // replaced.
        fs::rename(w.file("model.tmp"), model);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return w.form->Viewer.model()->MeshCount == meshes; }, 10000))
            << meshes << " meshes";
    }
    EXPECT_EQ(w.form->Camera.PanX, 2.0f);
    EXPECT_TRUE(w.messages.Messages.empty());

    // After Close All nothing is shown, and a change does not show the model again.
    w.form->Button3->click();
    EXPECT_EQ(w.title(), "Moxtrel RC1");
    EXPECT_EQ(w.form->ModelInfoText->text(), "no model shown\n");
    writeBytes(model, quadsModel(1));
    // Absence can only be shown by waiting well past the delay after which a reload would have
    // come.
    QTest::qWait(3 * TMainForm::kReloadDelayMs);
    EXPECT_FALSE(w.form->Viewer.ModelShown);
}

TEST(WindowFiles, SaveImageWritesWhatThePanelShows) {
    TempDir dir;
    Window w(dir.path().string());
    writeBytes(w.file("model.ogf"), quadsModel(2));
    w.open(w.file("model.ogf"));
    // Messages from opening are dropped, so the checks below see only those of the save.
    w.messages.Messages.clear();
    w.dialog.SaveAnswer = w.file("shot.png");
    w.keyInFieldOfView(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(w.dialog.SaveAsked.size(), 1u);
    // The dialog is offered the pictures folder and the model's own name with its extension
    // changed to png.
    EXPECT_EQ(w.dialog.SaveAsked[0],
              (std::pair<std::string, std::string>{w.file("pictures"), "model.png"}));
    ASSERT_TRUE(w.messages.Messages.empty()) << w.messages.Messages[0].Text;
    EXPECT_TRUE(w.waitFrames(2));

    const std::string bytes = dir.read("shot.png");
    // Byte 25 of a PNG is the colour type: 8 bytes of signature, 8 of chunk length and name, 8 of
    // width and height and 1 of bit depth come before it. The size is asserted first so that the
    // index exists.
    ASSERT_GT(bytes.size(), 25u);
    EXPECT_EQ(bytes[25], 2) << "an RGB image, no alpha";
    // Both pictures are brought to the same format, so only their pixels can differ.
    const QImage saved =
        QImage(QString::fromStdString(w.file("shot.png"))).convertToFormat(QImage::Format_RGB888);
    const QImage shown = w.form->RenderPanel->screen()
                             ->grabWindow(w.form->RenderPanel->winId())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(saved.size(), QSize(601, 601));
    EXPECT_TRUE(saved == shown) << "the file holds the panel's picture, pixel for pixel";
    // Two equal but empty pictures would pass the comparison above, so pure red from the texture
    // is counted: more than 1000 of the 601 x 601 = 361201 pixels.
    int red = 0;
    for (int y = 0; y < saved.height(); ++y)
        for (int x = 0; x < saved.width(); ++x)
            red += saved.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
    EXPECT_GT(red, 1000) << "the model is in it";
    // The screen's picture is kept only after a failure, to be compared by eye.
    if (HasFailure()) {
        fs::create_directories(MOXTREL_TEST_OUTPUT_DIR);
        shown.save(QStringLiteral(MOXTREL_TEST_OUTPUT_DIR "/save_image_shown.png"));
    }

    // The folder does not exist, so writing fails. The list was empty until now, so the single
    // message is this failure, and it must name the path.
    w.dialog.SaveAnswer = w.file("no/such/folder/shot.png");
    w.form->SaveImage1->trigger();
    ASSERT_EQ(w.messages.Messages.size(), 1u);
    EXPECT_TRUE(w.messages.Messages[0].Error);
    EXPECT_NE(w.messages.Messages[0].Text.find(w.dialog.SaveAnswer), std::string::npos);
}

// Three windows run in turn on one config: the first changes nothing, the second turns options on,
// the third must start with them.
TEST(WindowFiles, ViewOptionsFollowTheirKeysAndAreKeptOnlyOnceOn) {
    TempDir dir;
    {
        Window w(dir.path().string());
        w.form->close();
        EXPECT_EQ(dir.read("config.cfg").find("[view]"), std::string::npos)
            << "options never turned on add no section";
    }
    {
        Window w(dir.path().string());
        writeBytes(w.file("model.ogf"), quadsModel(2));
        w.open(w.file("model.ogf"));
        w.keyInWindow(Qt::Key_W);
        w.keyInWindow(Qt::Key_L);
        EXPECT_TRUE(w.form->Wireframe1->isChecked());
        EXPECT_TRUE(w.form->Lighting1->isChecked());
        // Asks OpenGL itself, so the option must have reached the drawing state and not just the
        // menu. It needs the panel's context to be current.
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
        w.keyInWindow(Qt::Key_F);
        EXPECT_NE(w.form->Camera.Zoom, 1.5f) << "fitted";
        // Fitting changes the zoom and must leave the field of view alone.
        EXPECT_EQ(w.form->FOV_Value->text(), "85");
        w.form->FitOnOpen1->trigger();
        w.form->close();
    }
    // The three lines must follow each other directly. Fit_On_Open leads although it was turned on
    // last, so the order is fixed, and an option left off would break the match if it were written
    // between them.
    EXPECT_NE(dir.read("config.cfg").find("[view]\nFit_On_Open=1\nWireframe=1\nLighting=1\n"),
              std::string::npos)
        << dir.read("config.cfg");
    Window w(dir.path().string());
    EXPECT_TRUE(w.form->FitOnOpen1->isChecked());
    EXPECT_TRUE(w.form->Wireframe1->isChecked());
    EXPECT_TRUE(w.form->Core.options().FitOnOpen);
    // GL_POLYGON_MODE returns two values, for front and back faces, so a single GLint would be
    // overrun.
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    // Fit on open frames each newly opened model.
    w.open(w.file("model.ogf"));
    EXPECT_NE(w.form->Camera.Zoom, 1.5f);
}

MOXTREL_UI_TEST_MAIN()
