/*
 * Keeps at most one translator on the application and turns UserMessage values into display
 * strings through it. The Russian source text is itself the lookup key, so with no translator
 * installed, or no entry for it, that text comes back unchanged.
 */
#include "app/message_language.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace {
std::unique_ptr<QTranslator> g_messages;

QString translated(const std::string& text, const std::vector<std::string>& args) {
    const QString wording = QCoreApplication::translate(MOXTREL_MESSAGES, text.c_str());
    // The arguments go in after the lookup, in one pass: a file name holding "%1" stays as it is.
    return QString::fromStdString(UserMessage::fill(wording.toStdString(), args));
}
} // namespace

bool useMessageLanguage(const QLocale& locale) {
    // Removed before the locale is looked at, so a switch to Russian, or a catalogue that fails to
    // load, leaves the source texts showing.
    if (g_messages) {
        QCoreApplication::removeTranslator(g_messages.get());
        g_messages.reset();
    }
    if (locale.language() == QLocale::Russian)
        return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/i18n/moxtrel_en.qm")))
        return false;
    QCoreApplication::installTranslator(translator.get());
    g_messages = std::move(translator);
    return true;
}

QString messageText(const UserMessage& message) {
    return translated(message.Text, message.Args);
}

QString messageNote(const UserMessage& message) {
    return message.Note.empty() ? QString() : translated(message.Note, message.NoteArgs);
}

QString errorCaption() {
    return QCoreApplication::translate(MOXTREL_MESSAGES, QT_TRANSLATE_NOOP("Messages", "Ошибка!"));
}
