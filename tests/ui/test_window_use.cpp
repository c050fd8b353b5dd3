// The real window in use under Xvfb: opening a model through the menu, the pointer and the
// keyboard on the render panel, the commands, and the close path that writes the settings.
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

#include <GL/gl.h>
#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cmath>

namespace {

// A two-mesh model on the ground plane: a red quad on the -X side, a green one on the +X side.
std::vector<std::uint8_t> twoQuadModel() {
    // A flat quad at Y = 0 from x0 to x1 and from Z -1 to 1. Each vertex is a position followed by
    // its texture coordinates.
    auto quad = [](float x0, float x1, const std::string& texture) {
        OgfMeshSpec mesh;
        mesh.Format = kOgfFormat64;
        // Two strings in one field, each ended by a zero byte. The zeros are added as
        // one-character strings, because a zero inside a literal would end it there.
        mesh.TextureField = texture + std::string(1, '\0') + "models\\model" + std::string(1, '\0');
        mesh.Vertices = {{x0, 0, -1, 0, 0}, {x1, 0, -1, 1, 0}, {x1, 0, 1, 1, 1}, {x0, 0, 1, 0, 1}};
        // Two triangles that share the diagonal from corner 0 to corner 2.
        mesh.Indices = {0, 1, 2, 0, 2, 3};
        return mesh;
    };
    OgfFileSpec file;
    // The quads stop 0.1 short of X = 0 on either side, so a gap of 0.2 keeps the two colours
    // apart on screen.
    file.Meshes = {quad(-1.5f, -0.1f, "quads\\red"), quad(0.1f, 1.5f, "quads\\green")};
    return buildOgf(file);
}

// The textures, the model and the settings are in place before start(), which is given the
// settings path. The settings text follows the [path] section and therefore needs its own header.
struct Window : WindowHarness {
    TempDir dir;

    explicit Window(const std::string& settings = "") {
        std::filesystem::create_directories(dir.path() / "textures" / "quads");
        writeBytes(dir.file("textures/quads/red.dds"), solidDds({255, 0, 0, 255}));
        writeBytes(dir.file("textures/quads/green.dds"), solidDds({0, 255, 0, 255}));
        writeBytes(dir.file("model.ogf"), twoQuadModel());
        dir.write("config.cfg", "[path]\ntextures=" + dir.file("textures") + "\n" + settings);
        AppServices services;
        services.SettingsPath = dir.file("config.cfg");
        start(services, 2);
    }
    // Stops the window while the folder still exists: dir belongs to this struct and is destroyed
    // before the base class.
    ~Window() { stop(); }
    void open() {
        WindowHarness::open(dir.file("model.ogf"));
        // Waits for two frames, so that a grab after open() shows the model and not the picture
        // from before it.
        EXPECT_TRUE(waitFrames(2));
    }
};

// How many pixels of each colour a picture has, and where their centres lie. The centres stay 0
// for a colour that is not there, so direction() means something only when both counts are above
// zero.
struct Coverage {
    int red = 0, green = 0;
    double redX = 0, redY = 0, greenX = 0, greenY = 0;
    // Screen direction from the red mesh's centre to the green one's, in degrees.
    double direction() const { return std::atan2(greenY - redY, greenX - redX) * 180 / M_PI; }
};

// Adds up the coordinates of the matching pixels and divides by their number at the end. Red
// pixels at x = 10 and x = 20 add to 30 and give a centre of 15. The two colour tests exclude each
// other, so no pixel counts twice.
Coverage measure(const QImage& image) {
    Coverage c;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.red() > 200 && p.green() < 60 && p.blue() < 60) {
                ++c.red;
                c.redX += x;
                c.redY += y;
            } else if (p.green() > 200 && p.red() < 60 && p.blue() < 60) {
                ++c.green;
                c.greenX += x;
                c.greenY += y;
            }
        }
    // Skipped for a missing colour, which would otherwise divide zero by zero and leave NaN as the
    // centre.
    if (c.red) {
        c.redX /= c.red;
        c.redY /= c.red;
    }
    if (c.green) {
        c.greenX /= c.green;
        c.greenY /= c.green;
    }
    return c;
}

} // namespace

TEST(WindowUse, OpenShowsBothTexturedMeshesAndALeftDragTurnsThem) {
    Window w;
    // The baseline: red or green found later has to come from the model.
    const Coverage empty = measure(w.grab());
    EXPECT_EQ(empty.red + empty.green, 0) << "nothing but the clear colour before a model";

    w.open();
    ASSERT_EQ(w.dialog.Asked, 1);
    ASSERT_TRUE(w.form->Viewer.ModelShown);
    // Fatal, because both materials are indexed right after it.
    ASSERT_EQ(w.form->Viewer.model()->MeshCount, 2);
    EXPECT_NE(w.form->Viewer.model()->Materials[0].Texture, 0u);
    EXPECT_NE(w.form->Viewer.model()->Materials[1].Texture, 0u);
    EXPECT_TRUE(w.messages.Messages.empty());
    const QImage before = w.grab();
    const Coverage shown = measure(before);
    EXPECT_GT(shown.red, 500) << "the red mesh is drawn with its texture";
    EXPECT_GT(shown.green, 500) << "the green mesh is drawn with its texture";

    // A left drag 90 pixels to the right turns the scene by 90 degrees about Y.
    QWindow* panel = w.form->RenderPanel;
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(200, 300));
    QTest::mouseMove(panel, QPoint(290, 300));
    // Lets the loop run while the button is still down, so the turn is taken from the move and not
    // only from the release.
    EXPECT_TRUE(w.waitFrames(2));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(290, 300));
    EXPECT_TRUE(w.waitFrames(2));
    // One degree a pixel: from x = 200 to x = 290 is 90. Y stays at 300, so the drag has no
    // vertical part.
    EXPECT_FLOAT_EQ(w.form->Camera.OrbitYaw, 90.0f);
    const QImage after = w.grab();
    const Coverage turned = measure(after);
    EXPECT_GT(turned.red, 100);
    EXPECT_GT(turned.green, 100);
    // Brings the difference into -180 to 180 degrees. Directions of 170 and -170 differ by -340,
    // which becomes the real turn of 20.
    const double turn = std::remainder(turned.direction() - shown.direction(), 360.0);
    // The angle on screen depends on how the camera looks at the ground plane, so it need not be
    // 90; more than 25 either way is enough to show a turn.
    EXPECT_GT(std::abs(turn), 25.0)
        << "the line from one mesh to the other turns on screen: " << shown.direction() << " -> "
        << turned.direction();
    // The pictures are kept only for a failed run. The folder is made first, since QImage::save
    // does not create it.
    if (HasFailure()) {
        std::filesystem::create_directories(MOXTREL_TEST_OUTPUT_DIR);
        before.save(QStringLiteral(MOXTREL_TEST_OUTPUT_DIR "/window_before_drag.png"));
        after.save(QStringLiteral(MOXTREL_TEST_OUTPUT_DIR "/window_after_drag.png"));
    }
}

TEST(WindowUse, PointerOverThePanelDisablesTheSideBarUntilItLeaves) {
    Window w;
    QWindow* panel = w.form->RenderPanel;
    EXPECT_TRUE(w.form->PanelBar->isEnabled());
    QTest::mouseMove(panel, QPoint(100, 100));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.form->PanelBar->isEnabled(); }, 5000));
    // Button1 was not disabled itself: a Qt widget counts as disabled while a parent of it is.
    EXPECT_FALSE(w.form->Button1->isEnabled()) << "the side panel's controls take no clicks";
    // The leave is sent by hand, and sendEvent returns only after it is handled, so the bar can be
    // checked at once without waiting.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(panel, &leave);
    EXPECT_TRUE(w.form->PanelBar->isEnabled());
}

TEST(WindowUse, TheSideBarKeepsItsLookWhileThePointerIsOverTheView) {
    Window w;
    QWindow* panel = w.form->RenderPanel;
    w.form->activateWindow();
    // The reference picture is taken with the window active, so it shows the controls as they look
    // when the window has the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    const QImage enabled = w.form->PanelBar->grab().toImage();
    QTest::mouseMove(panel, QPoint(140, 170));
    // Fatal, because with the bar still enabled the two pictures would be equal for no reason of
    // interest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->PanelBar->isEnabled(); }, 5000));
    // The view's native window takes the focus, as a click on it gives it.
    panel->requestActivate();
    // Gives the change of focus and the repaints it causes time to happen before the second
    // picture.
    QTest::qWait(50);
    const QImage overView = w.form->PanelBar->grab().toImage();
    // Starts empty and grows to the smallest rectangle around the differing pixels, so that a
    // failure tells where the look changed.
    QRect changed;
    // Runs only over the area that both pictures have, because reading a pixel outside a QImage is
    // invalid.
    for (int y = 0; y < std::min(enabled.height(), overView.height()); ++y)
        for (int x = 0; x < std::min(enabled.width(), overView.width()); ++x)
            if (enabled.pixel(x, y) != overView.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    EXPECT_TRUE(overView == enabled)
        << "not greyed: the panel looks as it does when enabled; changed: " << changed.x() << ","
        << changed.y() << " " << changed.width() << "x" << changed.height();
    if (HasFailure()) {
        std::filesystem::create_directories(MOXTREL_TEST_OUTPUT_DIR);
        enabled.save(QStringLiteral(MOXTREL_TEST_OUTPUT_DIR "/side_bar_enabled.png"));
        overView.save(QStringLiteral(MOXTREL_TEST_OUTPUT_DIR "/side_bar_over_view.png"));
    }
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(panel, &leave);
}

TEST(WindowUse, WheelAndViewMenuChangeTheCamera) {
    Window w;
    w.open();
    QWindow* panel = w.form->RenderPanel;
    // An angle delta of 120 is one notch of an ordinary wheel. It takes the zoom from its default
    // 1.5 to 1.6.
    QWheelEvent wheel(QPointF(50, 50), panel->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(panel, &wheel);
    EXPECT_FLOAT_EQ(w.form->Camera.Zoom, 1.6f);
    // One notch the other way with Ctrl held moves a tenth as far: 1.6 becomes 1.59.
    QWheelEvent fine(QPointF(50, 50), panel->mapToGlobal(QPointF(50, 50)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(panel, &fine);
    EXPECT_NEAR(w.form->Camera.Zoom, 1.59f, 1e-6);

    // Both are set by hand so that the commands can be told apart: centring clears the pan and
    // must leave the turn at 10, which only the reset takes back to 0.
    w.form->Camera.PanX = 3;
    w.form->Camera.OrbitYaw = 10;
    w.form->toCenter1->trigger();
    EXPECT_EQ(w.form->Camera.PanX, 0.0f);
    EXPECT_EQ(w.form->Camera.OrbitYaw, 10.0f);
    w.form->defZoom1->trigger();
    EXPECT_EQ(w.form->Camera.Zoom, 1.5f);
    w.form->ResetCamera1->trigger();
    EXPECT_EQ(w.form->Camera.OrbitYaw, 0.0f);
}

TEST(WindowUse, ArrowKeysActWhileTheFieldOfViewHasTheFocus) {
    Window w;
    w.open();
    // The window's keyboard source, not the scripted one, sees real key events.
    w.form->FOV_Value->setFocus();
    // Up is given twice, because two parts listen: the scripted device drives the camera, and the
    // key event below reaches the spin edit.
    w.keyboard.Keys[0xC8] = 0x80; // what the device reports while Up is held
    QTest::keyPress(w.form->windowHandle(), Qt::Key_Up);
    EXPECT_TRUE(w.waitFrames(3));
    // One key press is one step up from the default of 85.
    EXPECT_EQ(w.form->FOV_Value->value(), 86) << "the spin edit steps its value";
    // Below -0.05 means more than a single lift step, so the key acted on more than one pass.
    EXPECT_LT(w.form->Camera.CameraLift, -0.05f) << "and the held key lifts the camera each pass";
    QTest::keyRelease(w.form->windowHandle(), Qt::Key_Up);
    w.keyboard.Keys[0xC8] = 0;
    // Lets a pass that may already have read the key finish before the lift is noted; it must then
    // stay exactly the same.
    EXPECT_TRUE(w.waitFrames(2));
    const float lift = w.form->Camera.CameraLift;
    EXPECT_TRUE(w.waitFrames(3));
    EXPECT_EQ(w.form->Camera.CameraLift, lift);
}

TEST(WindowUse, TheFieldOfViewEditLeavesTheWindowsShortcutsAndWheelAlone) {
    Window w;
    SpinEdit* fov = w.form->FOV_Value;
    fov->setFocus();
    // With the text selected, a Cut would empty the edit, so the text still being there after
    // Ctrl+X proves that the edit did not take the key.
    fov->selectAll();
    // The wheel over the spin edit zooms, as anywhere in the window.
    const QPointF inside(10, 10);
    QWheelEvent wheel(inside, fov->mapToGlobal(inside), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(fov, &wheel);
    // Still the default: the edit did not step on the wheel, though the event was sent straight to
    // it.
    EXPECT_EQ(fov->value(), 85);
    // Ctrl+X is File > Exit, not Cut.
    QTest::keyClick(w.form->windowHandle(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->closed(); }, 5000));
    EXPECT_EQ(fov->text(), "85");
    EXPECT_NE(w.dir.read("config.cfg").find("FOV_Value.Value=85"), std::string::npos);
}

TEST(WindowUse, ATypedFieldOfViewIsClampedOnlyWhenTheFocusMovesOn) {
    Window w;
    SpinEdit* fov = w.form->FOV_Value;
    fov->setFocus();
    fov->selectAll();
    // Replaces the selected text. The value is above the upper limit of 178, and the edit lets it
    // stand while typing goes on.
    QTest::keyClicks(fov, "500");
    EXPECT_EQ(fov->text(), "500");
    // With these two reasons the user is expected back in the edit, so the unfinished text must
    // not be corrected.
    for (Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(fov, &out);
        EXPECT_EQ(fov->text(), "500") << "a menu or another application takes the focus";
    }
    // Closed now, 500 is what the edit reads and what is written.
    w.form->FormClose();
    EXPECT_NE(w.dir.read("config.cfg").find("FOV_Value.Value=500"), std::string::npos);
    // Tab moves on to another control, and this is where 500 is brought down to 178.
    QFocusEvent tab(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(fov, &tab);
    EXPECT_EQ(fov->text(), "178");
}

TEST(WindowUse, CloseAllHidesAndTheNextOpenReplacesTheModel) {
    Window w;
    w.open();
    // Only compared with the pointer read after the close, to show that the same model object is
    // still held.
    const TOGFModel* first = w.form->Viewer.model();
    w.form->Button3->click();
    EXPECT_FALSE(w.form->Viewer.ModelShown);
    EXPECT_EQ(w.form->Viewer.model(), first) << "the model stays in memory";
    // The frames drawn after the click are the ones without the model; an earlier grab could still
    // show it.
    EXPECT_TRUE(w.waitFrames(2));
    const Coverage hidden = measure(w.grab());
    EXPECT_EQ(hidden.red + hidden.green, 0);
    w.dialog.setAnswer(""); // the dialog is cancelled: nothing changes
    // With the dialog cancelled, the hidden model must not come back either.
    w.form->Button1->click();
    EXPECT_FALSE(w.form->Viewer.ModelShown);
    w.open();
    EXPECT_TRUE(w.form->Viewer.ModelShown);
    EXPECT_EQ(w.form->Viewer.model()->MeshCount, 2);
}

TEST(WindowUse, LostKeyboardReportsAndClosesWritingTheSettings) {
    Window w;
    // The script for the keyboard: the first read reports the device lost, and the next one fails
    // outright.
    w.keyboard.Results = {KeyReadResult::InputLost, KeyReadResult::Failed};
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->closed(); }, 10000));
    // Fatal, because the first message is read next.
    ASSERT_FALSE(w.messages.Messages.empty());
    EXPECT_EQ(w.messages.Messages[0].Text, "Потеряно устройство управления!");
    EXPECT_TRUE(w.form->closed());
    EXPECT_FALSE(w.form->isVisible());
    // Closing on a lost device goes through the same saving as an ordinary exit.
    EXPECT_NE(w.dir.read("config.cfg").find("[settings]"), std::string::npos);
}

TEST(WindowUse, ExitWritesTheChangedOptionsOnceAndKeepsTheRest) {
    // The section has CRLF line ends, a comment line, and no Reset_Camera or Show_AXES, so the
    // save must add keys without disturbing the rest.
    const std::string settings = "[settings]\r\nblend.Checked=1\r\nnotequal.Checked=1\r\n"
                                 "FOV_Value.Value=60\r\n; kept\r\n";
    Window w(settings);
    GLint depthFunc = 0;
    // Read from OpenGL itself, so it shows that the saved options took effect at the start and not
    // merely that the check boxes are set.
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_NOTEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // The box starts checked from the settings, so one click clears it and the depth test goes
    // back to GL_LESS.
    QTest::mouseClick(w.form->notequal, Qt::LeftButton);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_LESS);
    w.form->Show_AXES->setChecked(false);
    QTest::keyClick(w.form->windowHandle(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->closed(); }, 5000));
    EXPECT_TRUE(w.form->closed());
    // The known keys change in place, the two missing ones follow the last of them, and the
    // comment stays at the end. The new lines take the section's CRLF, while the [path] lines keep
    // their bare LF.
    const std::string expected = "[path]\ntextures=" + w.dir.file("textures") + "\n" +
                                 "[settings]\r\nblend.Checked=1\r\nnotequal.Checked=0\r\n"
                                 "FOV_Value.Value=60\r\nReset_Camera.Checked=1\r\n"
                                 "Show_AXES.Checked=0\r\n; kept\r\n";
    EXPECT_EQ(w.dir.read("config.cfg"), expected);
    // A second close request writes nothing more.
    w.dir.write("config.cfg", "changed");
    // Both ways into the close path are tried again; the marker text in the file shows whether
    // either of them saved a second time.
    w.form->close();
    w.form->FormClose();
    EXPECT_EQ(w.dir.read("config.cfg"), "changed");
}

TEST(WindowUse, TheOptionsSavedAtCloseAreThoseTheControlsShowAndTheCoreHasInEffect) {
    // The 500 here comes from the file and is limited to 178 while loading, unlike a typed 500,
    // which stays until the focus moves on.
    Window w("[settings]\nblend.Checked=1\nFOV_Value.Value=500\n[view]\nLighting=1\n");
    ViewerOptions saved;
    saved.Blend = true;
    saved.FieldOfView = 178; // the spin edit's range
    saved.Lighting = true;
    // Compared twice, because the controls and the core hold the options separately and could
    // drift apart.
    EXPECT_EQ(w.form->controlOptions(), saved);
    EXPECT_EQ(w.form->Core.options(), saved);

    // From here each option except Blend is changed once through its own control. Lighting started
    // on, so its trigger turns it off.
    QTest::mouseClick(w.form->notequal, Qt::LeftButton);
    QTest::mouseClick(w.form->Reset_Camera, Qt::LeftButton);
    QTest::mouseClick(w.form->Show_AXES, Qt::LeftButton);
    SpinEdit* fov = w.form->FOV_Value;
    fov->setFocus();
    fov->selectAll();
    // Takes effect without the focus leaving the edit, since 40 is within the range.
    QTest::keyClicks(fov, "40");
    w.form->FitOnOpen1->trigger();
    w.form->Wireframe1->trigger();
    w.form->Lighting1->trigger();
    w.form->Effects1->trigger();
    ViewerOptions changed = saved;
    changed.NotEqual = true;
    changed.ResetCamera = false;
    changed.ShowAxes = false;
    changed.FieldOfView = 40;
    changed.FitOnOpen = true;
    changed.Wireframe = true;
    changed.Lighting = false;
    changed.Effects = true;
    EXPECT_EQ(w.form->controlOptions(), changed);
    EXPECT_EQ(w.form->Core.options(), changed);
    // GL_POLYGON_MODE gives two values, one for front and one for back faces, so a single GLint
    // would be overrun.
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

    w.form->exit1->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->closed(); }, 5000));
    // Reads the file back with the program's own reader, so saving and loading have to agree on
    // each option.
    EXPECT_EQ(readSettings(w.dir.file("config.cfg")).Options, changed);
}

TEST(WindowUse, ASettingsFileThatCannotBeWrittenIsReportedAndTheWindowClosesAnyway) {
    Window w;
    // A folder where the file should be: no write can replace it.
    std::filesystem::remove(w.dir.file("config.cfg"));
    std::filesystem::create_directory(w.dir.file("config.cfg"));
    // Drops whatever was reported earlier, so that the single message counted below is the one
    // about the save.
    w.messages.Messages.clear();
    w.form->exit1->trigger();
    EXPECT_TRUE(w.form->closed());
    EXPECT_FALSE(w.form->isVisible());
    ASSERT_EQ(w.messages.Messages.size(), 1u);
    EXPECT_TRUE(w.messages.Messages[0].Error);
    // The message has to name the file, so that the user can tell which path failed.
    EXPECT_NE(w.messages.Messages[0].Text.find(w.dir.file("config.cfg")), std::string::npos)
        << w.messages.Messages[0].Text;
    // The failed save leaves what stands at the path as it was.
    EXPECT_TRUE(std::filesystem::is_directory(w.dir.file("config.cfg")));
}

MOXTREL_UI_TEST_MAIN()
