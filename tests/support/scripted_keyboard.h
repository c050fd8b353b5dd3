#pragma once

#include "platform/keyboard_source.h"

#include <deque>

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
