#pragma once

#include <QObject>

class QKeyEvent;

// Typing keys belong to the text field that has the focus. A window shortcut without Ctrl, Alt
// or Meta (a letter such as F, W, L or B, Space, Page Down/Up, F5) does not act while a text
// field of that window (the field-of-view edit) has the keyboard focus: the key goes to the field,
// so typing "1F" there changes only the field of view. Shortcuts with Ctrl (Ctrl+O, Ctrl+X,
// Ctrl+S, Ctrl+Q, Ctrl+E) act there as everywhere, over the field's own bindings, and the arrow keys, read from the keyboard itself,
// keep lifting and turning the view. Nothing has to be registered: every shortcut of the window
// follows the rule by its keys.
class TextFieldKeys : public QObject {
    Q_OBJECT
public:
    // Watches the key events of every widget of window (installed on the application).
    explicit TextFieldKeys(QWidget* window);
    ~TextFieldKeys() override;

    // Whether a key press is kept by a text field rather than taken as a window shortcut.
    static bool typingKey(const QKeyEvent& key);
    // Whether object is a text field (a line edit, a spin box, an editable text box).
    static bool isTextField(const QObject* object);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the key is the shortcut of an enabled action of the window.
    bool isWindowShortcut(const QKeyEvent& key) const;

    QWidget* m_window;
};
