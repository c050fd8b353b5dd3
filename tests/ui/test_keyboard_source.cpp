// The window system's keyboard as a snapshot of DirectInput key codes.
#include "app/qt_platform.h"
#include "tests/support/ui_main.h"

#include <QLineEdit>
#include <QTest>

namespace {

// A shown, active window with the focus in a line edit, which would normally take the arrow keys.
// The window is declared first because it is the parent of edit and deletes it.
struct FocusedWindow {
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    FocusedWindow() {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
    }
};

} // namespace

TEST(QtKeyboardSource, ArrowKeysAreHeldWhateverWidgetHasTheFocusAndReleased) {
    FocusedWindow w;
    QtKeyboardSource source;
    ASSERT_TRUE(source.create());
    KeyboardSnapshot state{};
    QTest::keyPress(w.window.windowHandle(), Qt::Key_Up);
    QTest::keyPress(w.window.windowHandle(), Qt::Key_Left);
    // The snapshot is indexed by key code, and 0x80 marks a held key: 0xC8 is Up, 0xCB Left and
    // 0xD0 Down, which was never pressed.
    ASSERT_EQ(source.readState(state), KeyReadResult::Ok);
    EXPECT_EQ(state[0xC8], 0x80);
    EXPECT_EQ(state[0xCB], 0x80);
    EXPECT_EQ(state[0xD0], 0);
    QTest::keyRelease(w.window.windowHandle(), Qt::Key_Up);
    source.readState(state);
    EXPECT_EQ(state[0xC8], 0);
    EXPECT_EQ(state[0xCB], 0x80);
    // Leaving the foreground with a key held must not leave it stuck down.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    // No release event was sent for Left, so only the change of application state can have cleared
    // it.
    source.readState(state);
    EXPECT_EQ(state[0xCB], 0);
    source.release();
    EXPECT_EQ(source.readState(state), KeyReadResult::Failed) << "nothing to read once released";
    source.release(); // safe twice
}

TEST(QtKeyboardSource, KeysMapToDirectInputCodes) {
    struct Case {
        int key;
        quint32 nativeScanCode;
        int code;
    };
    // Key_A gives 0x1E with scan code 38 but 0 with scan code 0, so the Qt key alone does not
    // identify a letter. A result of 0 means the key has no code.
    const Case cases[] = {
        {Qt::Key_Up, 111, 0xC8},    {Qt::Key_Down, 116, 0xD0}, {Qt::Key_Left, 113, 0xCB},
        {Qt::Key_Right, 114, 0xCD}, {Qt::Key_A, 38, 0x1E},     {Qt::Key_Escape, 9, 0x01},
        {Qt::Key_A, 0, 0},          {Qt::Key_unknown, 500, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtKeyboardSource::directInputCode(c.key, c.nativeScanCode), c.code)
            << "key " << c.key << " scan code " << c.nativeScanCode;
}

MOXTREL_UI_TEST_MAIN()
