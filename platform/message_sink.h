#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Marks a message text for Qt's translation tools (lupdate reads the mark) where no Qt header is
// included; the text itself is unchanged. The same definition as Qt's own.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

// The translation scope of every text shown in a message box (app/translations/). The marks
// spell it out, QT_TRANSLATE_NOOP("Messages", "..."): the translation tools read only literals.
#define MOXTREL_MESSAGES "Messages"

// A message for the user, in the viewer's own words (Russian), with %1, %2 ... standing for Args
// (file names, reasons) so that a translation can place them. The window shows the text in the
// user's language: English in every locale whose language is not Russian (the message
// catalogue app/translations/moxtrel_en.ts). Note, when given, is a second paragraph under the
// text, with its own arguments. A text with no mark for the translation tools is shown as it is.
struct UserMessage {
    std::string Text;
    std::vector<std::string> Args;
    std::string Note;
    std::vector<std::string> NoteArgs;

    UserMessage(const char* text) : Text(text) {}
    UserMessage(std::string text) : Text(std::move(text)) {}
    UserMessage(std::string text, std::vector<std::string> args)
        : Text(std::move(text)), Args(std::move(args)) {}

    // A template with each %N (N = 1..9) replaced by its argument in one pass, so that an
    // argument holding "%1" stays as it is.
    static std::string fill(const std::string& text, const std::vector<std::string>& args) {
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' &&
                text[i + 1] <= '9') {
                const std::size_t index = static_cast<std::size_t>(text[i + 1] - '1');
                if (index < args.size()) {
                    out += args[index];
                    ++i;
                    continue;
                }
            }
            out += text[i];
        }
        return out;
    }
    // The text as the viewer words it, arguments in place; the note, when given, after a blank
    // line.
    std::string render() const {
        std::string out = fill(Text, Args);
        if (!Note.empty())
            out += "\n\n" + fill(Note, NoteArgs);
        return out;
    }
};

// Modal messages to the user. Each call returns once the user has dismissed the message.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // The error box: caption "Ошибка!" (in the user's language), the error icon, one OK button.
    virtual void showError(const UserMessage& message) = 0;
    // A box with the given caption, no icon and one OK button; shown as given.
    virtual void showPlain(const std::string& caption, const std::string& text) = 0;
};
