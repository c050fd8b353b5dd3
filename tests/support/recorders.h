#pragma once

#include "platform/file_dialog.h"
#include "platform/keyboard_source.h"
#include "platform/message_sink.h"

#include <deque>
#include <string>
#include <vector>

// A message sink that records every message instead of showing it.
class RecordingMessages : public MessageSink {
public:
    struct Message {
        std::string Caption; // "Ошибка!" for error boxes
        std::string Text;
        bool ErrorIcon;
    };
    void showError(const std::string& text) override {
        Messages.push_back({"Ошибка!", text, true});
    }
    void showPlain(const std::string& caption, const std::string& text) override {
        Messages.push_back({caption, text, false});
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Message& m : Messages)
            out.push_back(m.Text);
        return out;
    }
    std::vector<Message> Messages;
};

// A file dialog that gives back fixed answers, "" meaning cancelled.
class ScriptedDialog : public FileDialog {
public:
    std::string askOpenFileName() override {
        ++Asked;
        if (Answers.empty())
            return {};
        std::string answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    std::deque<std::string> Answers;
    int Asked = 0;
};

// A keyboard whose creation and reads follow a script; once the script runs out every read
// gives the current Keys.
class ScriptedKeyboard : public KeyboardSource {
public:
    bool create() override {
        ++Created;
        return CreateSucceeds;
    }
    void acquire() override { ++Acquired; }
    KeyReadResult readState(KeyboardSnapshot& state) override {
        ++Reads;
        KeyReadResult result = KeyReadResult::Ok;
        if (!Results.empty()) {
            result = Results.front();
            Results.pop_front();
        }
        if (result == KeyReadResult::Ok)
            state = Keys;
        return result;
    }
    void release() override { ++Released; }

    bool CreateSucceeds = true;
    std::deque<KeyReadResult> Results;
    KeyboardSnapshot Keys{};
    int Created = 0;
    int Acquired = 0;
    int Reads = 0;
    int Released = 0;
};
