// The real main window under Xvfb: start-up order and its messages, the layout, the GL state the
// saved options put into effect, and the close path that writes the settings.
#include "app/main_form.h"
#include "app/render_gl_panel.h"
#include "app/rollup_bar.h"
#include "app/spin_edit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_main.h"
#include "tests/support/window_harness.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <cmath>

namespace {

// Compared as a whole with the message shown, so the wording here and in the window have to change
// together.
const std::string kKeyboardFailed = "Ошибка при инициализации DirectInput!";

// The window on the settings file config (none when null) in a folder of its own.
struct Harness : WindowHarness {
    // As a member of the derived struct, the folder is still there when the destructor body calls
    // stop(), so settings can be written during the close.
    TempDir dir;

    // With a null config the folder stays empty, yet start() still passes the path of config.cfg,
    // which then names a file that does not exist.
    explicit Harness(const std::string* config) {
        if (config)
            dir.write("config.cfg", *config);
    }
    // Stopping here also covers a test that a failed ASSERT leaves early.
    ~Harness() { stop(); }
    // Runs start-up without calling show(); tests that need a visible window do that themselves.
    StartupResult start() {
        AppServices services;
        services.SettingsPath = dir.file("config.cfg");
        return create(services);
    }
};

// Needs a current OpenGL context, which a successful start() leaves behind. The value stays 0 if
// the query writes nothing.
GLint glInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Checks the current projection against a vertical angle in degrees, with near plane 0.01, far
// plane 1000 and an aspect ratio of 1, since the panel is square.
void expectProjection(double fovy) {
    // The expected matrix is built here from the perspective formula, not read from GLU.
    GLfloat actual[16];
    glGetFloatv(GL_PROJECTION_MATRIX, actual);
    // fovy * pi / 360 is half the angle in radians. For 85 degrees this is 1 / tan(42.5°), about
    // 1.091.
    const double f = 1.0 / std::tan(fovy * M_PI / 360.0);
    const double n = 0.01, fa = 1000.0;
    // OpenGL stores matrices by column, so the -1 is entry 11 and the depth offset entry 14. The
    // depth terms come to about -1.00002 and -0.02.
    const double expected[16] = {
        f, 0, 0, 0, 0, f, 0, 0, 0, 0, (fa + n) / (n - fa), -1, 0, 0, 2 * fa * n / (n - fa), 0};
    // The tolerance is 0.001 for small entries and grows with large ones. At 1 degree f is about
    // 114.6, so float rounding there is allowed about 0.115.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-3 * std::max(1.0, std::abs(expected[i])))
            << "projection entry " << i << " for fov " << fovy;
}

// Whether a button's or check box's caption fits the room its style gives the text.
bool captionFits(QAbstractButton* button) {
    // The style needs an option filled from the live widget, with its font, state and size, to
    // work out the text area. For a check box that area leaves out the indicator, so the whole
    // widget's width would be too generous.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool isCheckBox = qobject_cast<QCheckBox*>(button) != nullptr;
    const QRect room = button->style()->subElementRect(
        isCheckBox ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, button);
    return button->fontMetrics().horizontalAdvance(button->text()) <= room.width();
}

} // namespace

// A missing file stops start-up before the keyboard is created or the panel gets its OpenGL
// context. Run is false but the exit code is still 0, so the user learns of the problem from the
// message alone.
TEST(Startup, MissingSettingsFileEndsWithOneMessageAndNothingStarted) {
    Harness h(nullptr);
    const StartupResult result = h.start();
    EXPECT_FALSE(result.Run);
    EXPECT_EQ(result.ExitCode, 0);
    ASSERT_EQ(h.messages.texts(), std::vector<std::string>{kNoSettings});
    EXPECT_EQ(h.messages.Messages[0].Caption, "Ошибка!");
    EXPECT_TRUE(h.messages.Messages[0].Error);
    EXPECT_EQ(h.keyboard.Created, 0);
    EXPECT_FALSE(h.form->isVisible());
    EXPECT_EQ(h.form->RenderPanel->context(), nullptr);
}

TEST(Startup, MessagesComeInOrderAndOnlyTheKeyboardFailureEndsStartup) {
    struct Case {
        const char* name;
        std::string config;
        bool keyboardStarts;
        std::vector<std::string> messages;
        bool runs;
    };
    // A missing or empty texture folder only warns, and start-up goes on. A keyboard failure ends
    // it. The last case has both faults and fixes the order: the texture message comes first.
    const Case cases[] = {
        {"good", "[path]\ntextures=/tmp\n", true, {}, true},
        {"no path section", "[settings]\nblend.Checked=0\n", true, {kNoTextures}, true},
        {"empty folder", "[path]\ntextures=\n", true, {kNoTextures}, true},
        {"keyboard fails", "[path]\ntextures=/tmp\n", false, {kKeyboardFailed}, false},
        {"both", "[path]\ntextures=\n", false, {kNoTextures, kKeyboardFailed}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case gives it its own folder, window and message list, so nothing
        // carries over.
        Harness h(&c.config);
        h.keyboard.CreateSucceeds = c.keyboardStarts;
        const StartupResult result = h.start();
        EXPECT_EQ(result.Run, c.runs);
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(h.messages.texts(), c.messages);
        if (!c.runs) {
            EXPECT_EQ(h.keyboard.Released, 1) << "a partly started keyboard is released";
            // The timer and the context are made only once the keyboard has started, so after a
            // failure both are still null.
            EXPECT_EQ(h.form->FrameTimer, nullptr);
            EXPECT_EQ(h.form->RenderPanel->context(), nullptr);
        } else {
            EXPECT_NE(h.form->FrameTimer, nullptr);
            EXPECT_NE(h.form->RenderPanel->context(), nullptr);
        }
    }
}

TEST(Startup, SavedOptionsReachOpenGLBeforeTheFirstFrame) {
    struct Case {
        const char* name;
        std::string settings;
        bool blend;
        GLint depthFunc;
        double fov;
    };
    // Numbers out of range are clamped to the nearest limit, so 500 becomes 178 and 0 becomes 1.
    // Text that is not a number falls back to the default of 85 instead, and the word true does
    // not count as a checked box.
    const Case cases[] = {
        {"defaults", "", false, GL_LESS, 85},
        {"all on", "blend.Checked=1\nnotequal.Checked=1\nFOV_Value.Value=60\n", true, GL_NOTEQUAL,
         60},
        {"clamped high", "FOV_Value.Value=500\n", false, GL_LESS, 178},
        {"clamped low", "FOV_Value.Value=0\n", false, GL_LESS, 1},
        {"words give defaults", "blend.Checked=true\nFOV_Value.Value=abc\n", false, GL_LESS, 85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string config = "[path]\ntextures=/tmp\n[settings]\n" + c.settings;
        Harness h(&config);
        ASSERT_TRUE(h.start().Run);
        // Neither show() nor the event loop runs between start() and these queries, so they read
        // what start-up itself set. They rely on the panel's context still being current.
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blend);
        EXPECT_EQ(glInteger(GL_DEPTH_FUNC), c.depthFunc);
        EXPECT_EQ(h.form->FOV_Value->value(), static_cast<int>(c.fov));
        // Setting the projection switches the matrix mode. It has to be switched back, or later
        // camera transforms would be applied to the projection matrix.
        GLint mode = glInteger(GL_MATRIX_MODE);
        EXPECT_EQ(mode, GL_MODELVIEW);
        expectProjection(c.fov);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    }
}

TEST(Startup, TheSurfaceIsDoubleBufferedWithADepthBufferAndViewportOfThePanel) {
    const std::string config = "[path]\ntextures=/tmp\n";
    Harness h(&config);
    ASSERT_TRUE(h.start().Run);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);
    GLboolean doubleBuffered = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    EXPECT_TRUE(doubleBuffered);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Entries 2 and 3 are the viewport's width and height; entries 0 and 1 hold its position.
    EXPECT_EQ(viewport[2], 601);
    EXPECT_EQ(viewport[3], 601);
}

TEST(Layout, WindowMenusAndShortcuts) {
    const std::string config = "[path]\ntextures=/tmp\n";
    Harness h(&config);
    ASSERT_TRUE(h.start().Run);
    TMainForm& form = *h.form;
    EXPECT_EQ(form.windowTitle(), "Moxtrel RC1");
    // The central widget is 801 wide because the 601 pixel render panel and the 200 pixel bar
    // stand side by side with no gap.
    EXPECT_EQ(form.centralWidget()->size(), QSize(801, 601));
    EXPECT_EQ(form.RenderPanelContainer->geometry(), QRect(0, 0, 601, 601));
    EXPECT_EQ(form.PanelBar->geometry(), QRect(601, 0, 200, 601));

    const QList<QAction*> menus = form.menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "File");
    EXPECT_EQ(menus[1]->text(), "View");
    struct Item {
        QAction* action;
        const char* name;
        const char* text;
        QKeySequence shortcut;
    };
    // An empty QKeySequence means that the action must have no shortcut, so giving one to the
    // camera commands fails here.
    const Item items[] = {
        {form.OpenModel, "OpenModel", "Open", QKeySequence("Ctrl+O")},
        {form.exit1, "exit1", "Exit", QKeySequence("Ctrl+X")},
        {form.toCenter1, "toCenter1", "to Center", QKeySequence()},
        {form.ResetCamera1, "ResetCamera1", "def Camera", QKeySequence()},
        {form.defZoom1, "defZoom1", "def Zoom", QKeySequence()},
    };
    for (const Item& item : items) {
        EXPECT_EQ(item.action->objectName(), item.name);
        EXPECT_EQ(item.action->text(), item.text);
        EXPECT_EQ(item.action->shortcut(), item.shortcut) << item.name;
    }
    // The viewer's own items keep their places: Open first and Exit last in File, the three
    // camera commands first in View; added commands stand between or after them.
    const QList<QAction*> file = menus[0]->menu()->actions();
    // Asserted first, because first() and last() must not be called on an empty list.
    ASSERT_GE(file.size(), 2);
    EXPECT_EQ(file.first(), form.OpenModel);
    EXPECT_EQ(file.last(), form.exit1);
    const QList<QAction*> view = menus[1]->menu()->actions();
    ASSERT_GE(view.size(), 3);
    EXPECT_EQ(view.mid(0, 3), (QList<QAction*>{form.toCenter1, form.ResetCamera1, form.defZoom1}));
}

TEST(Layout, WindowSizeComesFromTheSettingsAndIsRememberedOnceChanged) {
    // The available geometry leaves out space reserved by the desktop, and percentages are taken
    // of that. Multiplying before the integer division keeps the precision: 75% of 1366 is 102450
    // / 100, so 1024.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        std::string view; // the [view] section's lines
        QSize size;
    };
    // An invalid QSize() stands for the built-in size. The first case has to be one of these,
    // since laidOut is taken from it.
    const Case cases[] = {
        {"no [view] section: as laid out", "", QSize()},
        {"no size in [view]: as laid out", "[view]\nGrid=1\n", QSize()},
        {"a share of the screen", "[view]\nWindow=75%\n",
         QSize(room.width() * 75 / 100, room.height() * 75 / 100)},
        {"pixels", "[view]\nWindow=1000x700\n", QSize(1000, 700)},
        {"larger than the screen: the screen", "[view]\nWindow=9000x9000\n", room.size()},
        {"unreadable: as laid out", "[view]\nWindow=wide\n", QSize()},
    };
    QSize laidOut;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string config = "[path]\ntextures=/tmp\n" + c.view;
        Harness h(&config);
        ASSERT_TRUE(h.start().Run);
        if (!laidOut.isValid())
            laidOut = h.form->size();
        // The later cases without a usable size are compared with the first window, not with fixed
        // numbers, because the height also depends on the menu bar. The check after the loop ties
        // the width to 801.
        EXPECT_EQ(h.form->size(), c.size.isValid() ? c.size : laidOut);
        // Closed at the size it opened with: the file stays as it was.
        h.form->close();
        // Window= may be in the file after closing only if it was there before. Opening and
        // closing must neither add the line nor drop it, even when its value could not be read.
        EXPECT_EQ(h.dir.read("config.cfg").find("Window=") == std::string::npos,
                  c.view.find("Window=") == std::string::npos);
    }
    EXPECT_EQ(laidOut.width(), 801);

    // Resized by the user: the size is written at close, every other line kept.
    const std::string config = "[path]\ntextures=/tmp\n\n[view]\nGrid=1\nWindow=75%\n";
    // Starts from a percentage, to show that a resize replaces it with pixels.
    Harness h(&config);
    ASSERT_TRUE(h.start().Run);
    h.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.form.get()));
    h.form->resize(900, 640);
    // The window system may apply a resize later, so the test waits for the new size. Closing
    // earlier could save the old one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.form->size() == QSize(900, 640); }, 5000));
    h.form->close();
    const std::string saved = h.dir.read("config.cfg");
    // Matching the block as one string shows that the Window line was replaced in place, with the
    // blank line, the order and Grid=1 kept.
    EXPECT_NE(saved.find("[path]\ntextures=/tmp\n\n[view]\nGrid=1\nWindow=900x640\n"),
              std::string::npos)
        << saved;
    // Feeds the saved text to a second window in a new folder, so the written form is also proved
    // readable.
    Harness again(&saved);
    ASSERT_TRUE(again.start().Run);
    EXPECT_EQ(again.form->size(), QSize(900, 640));
}

TEST(Layout, F11TogglesFullScreen) {
    const std::string config = "[path]\ntextures=/tmp\n";
    Harness h(&config);
    ASSERT_TRUE(h.start().Run);
    h.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.form.get()));
    h.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.form.get()));
    ASSERT_NE(h.form->FullScreen1, nullptr);
    EXPECT_EQ(h.form->FullScreen1->shortcut(), QKeySequence(Qt::Key_F11));
    const QSize normal = h.form->size();
    // Moves the focus to a plain button, since the field-of-view edit keeps some keys from the
    // window's shortcuts.
    h.form->Button3->setFocus();
    QTest::keyClick(h.form->windowHandle(), Qt::Key_F11);
    // Full screen is granted by the window system after the key press, so each change is waited
    // for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.form->isFullScreen(); }, 5000));
    EXPECT_TRUE(h.form->FullScreen1->isChecked());
    QTest::keyClick(h.form->windowHandle(), Qt::Key_F11);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !h.form->isFullScreen(); }, 5000));
    // The size is waited for separately, because the state can change before the old geometry is
    // back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.form->size() == normal; }, 5000));
    // Escape leaves it too.
    QTest::keyClick(h.form->windowHandle(), Qt::Key_F11);
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.form->isFullScreen(); }, 5000));
    QTest::keyClick(h.form->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !h.form->isFullScreen(); }, 5000));
    EXPECT_FALSE(h.form->FullScreen1->isChecked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.form->size() == normal; }, 5000));
    // Full screen is no size of the user's: closing leaves the settings without one.
    h.form->close();
    // The window was back at its opening size when it closed, and the full-screen sizes in between
    // must not count as a resize.
    EXPECT_EQ(h.dir.read("config.cfg").find("Window="), std::string::npos);
}

TEST(Layout, SectionsAndControlsStandAsLaidOut) {
    const std::string config = "[path]\ntextures=/tmp\n";
    Harness h(&config);
    ASSERT_TRUE(h.start().Run);
    TMainForm& form = *h.form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    struct Section {
        const char* name;
        const char* caption;
        bool expanded;
        int expandedHeight;
    };
    // The height in the last column is compared only for sections that start expanded. The others
    // must be 21 high, just their caption.
    const Section sections[] = {{"mx3DSPanel1", "3D model", true, 145},
                                {"mx3DSPanelItem1", "Settings", true, 165},
                                {"author", "author", false, 130},
                                {"mx3DSPanel2", "controls", false, 307},
                                {"mx3DSPanel3", "TODO", false, 95}};
    // The five sections stand first; added sections come below them.
    const QList<RollupSection*>& actual = form.PanelBar->sections();
    ASSERT_GE(actual.size(), 5);
    int y = actual[0]->y();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(sections[i].name);
        EXPECT_EQ(actual[i]->objectName(), sections[i].name);
        EXPECT_EQ(actual[i]->captionButton()->text(), sections[i].caption);
        EXPECT_EQ(actual[i]->isExpanded(), sections[i].expanded);
        EXPECT_EQ(actual[i]->height(), sections[i].expanded ? sections[i].expandedHeight : 21);
        // Each section starts one pixel below the one before. After "3D model" at 145 high,
        // "Settings" stands 146 lower, and the next one 166 below that.
        EXPECT_EQ(actual[i]->y(), y);
        EXPECT_EQ(actual[i]->font().family(), "MS Sans Serif");
        EXPECT_EQ(actual[i]->font().pixelSize(), 11);
        y += actual[i]->height() + 1;
    }

    struct Control {
        const char* name;
        const char* section;
        QRect geometry;
        QString text;
    };
    // Positions are relative to the section, which is each control's direct parent. A null QString
    // leaves the text unchecked here; those three labels are compared further down or checked for
    // fit.
    const Control controls[] = {
        {"Button1", "mx3DSPanel1", QRect(16, 32, 165, 25), "Open .OGF model"},
        {"Button2", "mx3DSPanel1", QRect(16, 66, 165, 25), "Open .GEOM model"},
        {"Button3", "mx3DSPanel1", QRect(16, 100, 165, 25), "Close All"},
        {"blend", "mx3DSPanelItem1", QRect(16, 32, 129, 17), "glEnable(GL_BLEND)"},
        {"notequal", "mx3DSPanelItem1", QRect(16, 56, 169, 17), "glDepthFunc(GL_NOTEQUAL)"},
        {"Reset_Camera", "mx3DSPanelItem1", QRect(16, 80, 97, 17), "Reset CAMERA"},
        {"Show_AXES", "mx3DSPanelItem1", QRect(16, 104, 81, 17), "Show AXES"},
        {"FOV_Value", "mx3DSPanelItem1", QRect(16, 128, 41, 22), "85"},
        {"Label1", "mx3DSPanelItem1", QRect(64, 131, 63, 13), "FOV (1 - 178)"},
        {"Label2", "author", QRect(16, 28, 167, 88), QString()},
        {"Label3", "mx3DSPanel2", QRect(13, 28, 171, 132), QString()},
        {"Label4", "mx3DSPanel3", QRect(16, 28, 133, 55), QString()},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        auto* widget = form.findChild<QWidget*>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), c.section);
        if (std::string(c.name) == "Label1") {
            // A one-line label grows to fit its text in the face this system has.
            EXPECT_EQ(widget->pos(), c.geometry.topLeft());
            EXPECT_GE(widget->width(), c.geometry.width());
            EXPECT_GE(widget->width(), widget->sizeHint().width());
        } else {
            EXPECT_EQ(widget->geometry(), c.geometry);
        }
        // isNull() tells a QString() from an empty string, so a control could still be required to
        // have an empty caption.
        if (c.text.isNull())
            continue;
        // The casts pick the right text accessor. Buttons and check boxes share QAbstractButton,
        // and they alone get the test for a cut caption.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_EQ(button->text(), c.text);
            EXPECT_TRUE(captionFits(button)) << "the caption is not cut";
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), c.text);
        } else if (auto* spin = qobject_cast<SpinEdit*>(widget)) {
            EXPECT_EQ(spin->text(), c.text);
        }
    }
    // "Open .GEOM model" opens levels now.
    EXPECT_TRUE(form.Button2->isEnabled());
    EXPECT_TRUE(form.Button1->isEnabled());
    EXPECT_FALSE(form.blend->isChecked());
    EXPECT_FALSE(form.notequal->isChecked());
    EXPECT_TRUE(form.Reset_Camera->isChecked());
    EXPECT_TRUE(form.Show_AXES->isChecked());
    EXPECT_EQ(form.FOV_Value->minimum(), 1);
    EXPECT_EQ(form.FOV_Value->maximum(), 178);

    for (const char* name : {"Label2", "Label3", "Label4"}) {
        auto* label = form.findChild<QLabel*>(name);
        EXPECT_EQ(label->font().family(), "MS Serif") << name;
        // 9 pixels, or less where this system's face would not fit the box otherwise.
        EXPECT_LE(label->font().pixelSize(), 9) << name;
        EXPECT_GE(label->font().pixelSize(), 6) << name;
        for (const QString& line : label->text().split('\n'))
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->width())
                << name << ": " << line.toStdString();
    }
    const QString help = "<Up>/<Down>: Move camera.X\n<Left>/<Right>: Rotate object.Y\n\n"
                         "<M_LB>+move.X: Rotate camera.Y\n<M_LB>+move.Y: Rotate camera.X\n"
                         "<M_RB>+move.Y: Zoom camera\n\n<Ctrl>+<M_RB>+move.X: Move camera.Z\n"
                         "<Ctrl>+<M_RB>+move.Y: Move camera.X\n"
                         "<Ctrl>+<M_Wheel>: Zome camera (delta)\n\n<M_Wheel>: Zoom camera";
    auto* helpLabel = form.findChild<QLabel*>("Label3");
    // Compared letter for letter, so a change to the help in the window has to be repeated here
    // exactly.
    EXPECT_EQ(helpLabel->text(), help);
    EXPECT_TRUE(helpLabel->alignment() & Qt::AlignHCenter);
    // Below the twelve lines, in their style and face, the keys added since.
    auto* keysLabel = form.findChild<QLabel*>("Label5");
    ASSERT_NE(keysLabel, nullptr);
    EXPECT_EQ(keysLabel->parentWidget(), helpLabel->parentWidget());
    EXPECT_EQ(keysLabel->text(), "\n<F>: Fit camera to model\n<W>: Wireframe\n<L>: Lighting\n"
                                 "<B>: Bones\n<G>: Grid\n<1>..<5>: Front/back/left/right/top\n"
                                 "<Space>: Play/pause motion\n"
                                 "<PgDn>/<PgUp>: Next/previous model\n<F5>: Reload model\n"
                                 "<Ctrl>+<S>: Save image\n<Ctrl>+<Q>: Exit\n"
                                 "Levels: <A>/<Z>: Fly forward/back\n<,>/<.>: Fly left/right\n"
                                 "<Shift>: Fly faster");
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. Label3 starts at 28 and
    // is 132 high, so its bottom is 159 and Label5 begins at 160.
    EXPECT_EQ(keysLabel->y(), helpLabel->geometry().bottom() + 1);
    EXPECT_EQ(keysLabel->font(), helpLabel->font());
    EXPECT_TRUE(keysLabel->alignment() & Qt::AlignHCenter);
    // 340 is the height of the opened section, checked below, so the added keys must end within
    // it. A longer list needs a taller section.
    EXPECT_LE(keysLabel->geometry().bottom(), 340);
    for (const QString& line : keysLabel->text().split('\n'))
        EXPECT_LE(keysLabel->fontMetrics().horizontalAdvance(line), keysLabel->width())
            << line.toStdString();
    EXPECT_EQ(form.findChild<QLabel*>("Label4")->text(),
              QString::fromUtf8("- Загрузка .GEOM\n- Поддержка шейдеров\n- Поддержка анимации "
                                "модели\n- Освещение сцены\n- Рендер модели в спрайт"));

    // Focus order within the two sections.
    EXPECT_EQ(form.Button1->nextInFocusChain(), form.Button2);
    EXPECT_EQ(form.Button2->nextInFocusChain(), form.Button3);
    EXPECT_EQ(form.blend->nextInFocusChain(), form.Reset_Camera);
    EXPECT_EQ(form.Reset_Camera->nextInFocusChain(), form.notequal);
    EXPECT_EQ(form.notequal->nextInFocusChain(), form.Show_AXES);
    EXPECT_EQ(form.Show_AXES->nextInFocusChain(), form.FOV_Value);

    // Opening "controls" shows its help; collapsing "3D model" moves "Settings" to the top.
    QWidget* controlsSection = actual[3];
    // A label in a collapsed section exists and can be measured, but it is not visible until the
    // caption is clicked.
    EXPECT_FALSE(helpLabel->isVisible());
    QTest::mouseClick(actual[3]->captionButton(), Qt::LeftButton);
    EXPECT_EQ(controlsSection->height(), 340);
    EXPECT_TRUE(helpLabel->isVisible());
    // Noted before the click, as the first section keeps its place while it collapses. The next
    // one then moves up to 21 rows of caption plus the one pixel gap.
    const int top = actual[0]->y();
    QTest::mouseClick(actual[0]->captionButton(), Qt::LeftButton);
    EXPECT_EQ(actual[0]->height(), 21);
    EXPECT_EQ(actual[1]->y(), top + 21 + 1);
    // Opens the first section again before closing the second, so the 22 pixel step is checked
    // lower down the bar too.
    QTest::mouseClick(actual[0]->captionButton(), Qt::LeftButton);
    QTest::mouseClick(actual[1]->captionButton(), Qt::LeftButton);
    EXPECT_EQ(actual[1]->height(), 21);
    EXPECT_EQ(actual[2]->y(), actual[1]->y() + 22);
    form.close();
}

TEST(Layout, OverflowingSectionsScrollByDragging) {
    const std::string config = "[path]\ntextures=/tmp\n";
    Harness h(&config);
    ASSERT_TRUE(h.start().Run);
    TMainForm& form = *h.form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Opening every section makes the content taller than the 601 pixel bar; the five standard
    // ones alone exceed it. The assertion below guards this, since without overflow a drag would
    // move nothing.
    for (RollupSection* section : form.PanelBar->sections())
        section->setExpanded(true);
    ASSERT_GT(form.PanelBar->contentHeight(), form.PanelBar->height());
    RollupSection* first = form.PanelBar->sections()[0];
    const int top = first->y();
    // Drag on a section's background, which hands the drag to the bar.
    QPoint start(5, 140);
    // Row 140 is below the last button, which ends at 125, and still inside the 145 high section.
    // A press on a button would not reach the background.
    QTest::mousePress(first, Qt::LeftButton, {}, start);
    // Built by hand so that it carries the held left button. A move event names no button of its
    // own, so the first argument is NoButton and the second lists what is down.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 40), first->mapToGlobal(QPointF(5, 40)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(first, &move);
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(5, 40));
    // The pointer went from row 140 to row 40, so the content follows it up by exactly 100 pixels.
    EXPECT_EQ(first->y(), top - 100);
    // Dragging far down stops at the top.
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(5, 30));
    // This drag covers 870 pixels, from row 30 to row 900, while only 100 were scrolled. The
    // offset has to stop at zero, or a gap would open above the first section.
    QMouseEvent down(QEvent::MouseMove, QPointF(5, 900), first->mapToGlobal(QPointF(5, 900)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(first, &down);
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(5, 900));
    EXPECT_EQ(form.PanelBar->sections()[0]->y(), top);
    form.close();
}

MOXTREL_UI_TEST_MAIN()
