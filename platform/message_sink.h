#pragma once

#include <string>

// Modal messages to the user. Each call returns once the user has dismissed the message.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // The error box: caption "Ошибка!", the error icon, one OK button.
    virtual void showError(const std::string& text) = 0;
    // A box with the given caption, no icon and one OK button.
    virtual void showPlain(const std::string& caption, const std::string& text) = 0;
};
