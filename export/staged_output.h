#pragma once

#include <string>
#include <vector>

// Files that must appear whole or not at all. They are written into a hidden folder made beside
// their final place (".NAME.XXXXXX" in the output folder, on the same file system), then renamed
// into the output folder one by one, the main file last. A run that fails, or an object that goes
// before commit, removes what it staged; so does a process stopped by SIGINT, SIGTERM or SIGHUP
// once installStagedOutputCleanup has run. Not thread-safe itself: one object per output.
class StagedOutput {
public:
    StagedOutput() = default;
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Makes the hidden folder in the folder of finalPath. False, with why in error, when it cannot
    // be made (the folder is missing, not writable ...).
    bool begin(const std::string& finalPath, std::string& error);
    // Where a file of that name (no folder part) is written before commit; it is recorded, so it
    // is removed if the output is abandoned.
    std::string stage(const std::string& baseName);
    // Renames every staged file into the output folder, in the order staged, replacing any file of
    // that name there. False, with why in error, when a rename fails: the files renamed before it
    // are removed again, so the output folder holds none of them.
    bool commit(std::string& error);

private:
    void abandon();

    std::string m_finalFolder;
    std::string m_stageFolder;
    int m_folderSlot = -1;
    struct Staged {
        std::string Name;
        int Slot = -1;
    };
    std::vector<Staged> m_files;
};

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every file and folder staged and
// not yet committed, then end the process as the signal would have. Calling it again does
// nothing.
void installStagedOutputCleanup();
