#include "app/text_field_keys.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

TextFieldKeys::TextFieldKeys(QWidget* window) : QObject(window), m_window(window) {
    qApp->installEventFilter(this);
}

TextFieldKeys::~TextFieldKeys() {
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TextFieldKeys::typingKey(const QKeyEvent& key) {
    return !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool TextFieldKeys::isTextField(const QObject* object) {
    if (qobject_cast<const QAbstractSpinBox*>(object))
        return true;
    if (const auto* line = qobject_cast<const QLineEdit*>(object))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(object))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(object))
        return !plain->isReadOnly();
    return false;
}

bool TextFieldKeys::isWindowShortcut(const QKeyEvent& key) const {
    const QKeySequence pressed(key.keyCombination());
    for (const QAction* action : m_window->findChildren<QAction*>()) {
        if (action->isEnabled() && action->shortcuts().contains(pressed))
            return true;
    }
    return false;
}

bool TextFieldKeys::eventFilter(QObject* watched, QEvent* event) {
    // Before a key press becomes a shortcut, the focus widget is asked whether it wants the key
    // itself (ShortcutOverride); a text field of this window says yes to every typing key, and
    // no to a key with Ctrl, Alt or Meta that is one of the window's shortcuts (a line edit on
    // X11 would otherwise keep Ctrl+E as "end of line", and Ctrl+X as Cut while text is selected).
    if (event->type() == QEvent::ShortcutOverride && isTextField(watched)) {
        const auto* widget = static_cast<QWidget*>(watched);
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (widget->window() == m_window && typingKey(key)) {
            event->accept();
            return true;
        }
        if (widget->window() == m_window && isWindowShortcut(key)) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
