#pragma once

#include <string>

// The file-open dialog used by the Open command.
class FileDialog {
public:
    virtual ~FileDialog() = default;
    // Shows the dialog modally with an empty file name. Returns the chosen name, or an empty
    // string when the user cancelled.
    virtual std::string askOpenFileName() = 0;
    // Shows a folder chooser modally, starting in start. Returns the chosen folder, or an empty
    // string when the user cancelled.
    virtual std::string askFolder(const std::string& start) {
        (void)start;
        return {};
    }
};
