#pragma once

#include "io/atomic_file.h"

#include <cstdint>
#include <string>
#include <vector>

// Files that must appear whole or not at all (an AtomicFileSet). They are written into a hidden
// folder made beside their final place (".NAME.moxtrel-PID-XXXXXX" in the output folder, on the
// same file system), each checked for its full size and synced, then renamed into the output
// folder one by one, the main file last. A run that fails, or an object that goes before commit,
// removes what it staged; so does a process stopped by SIGINT, SIGTERM or SIGHUP once
// installStagedOutputCleanup has run, and what a killed process left is removed by the next
// output into the same folder. Not thread-safe itself: one object per output.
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
    // Stages baseName and writes bytes to it, checked and synced. False, with "cannot write PATH:
    // REASON" in error (PATH the file's final path), when it fails.
    bool write(const std::string& baseName, const void* data, std::size_t size,
               std::string& error);
    // A staged file written by other code: checks that it holds expectedSize bytes and syncs it.
    // False, with the system's reason in error, when it does not.
    bool seal(const std::string& baseName, std::uint64_t expectedSize, std::string& error);
    // Renames every staged file into the output folder, in the order staged, replacing any file of
    // that name there. Every file must have been written or sealed. False, with why in error,
    // when a rename fails: the files renamed before it are removed again, so the output folder
    // holds none of them.
    bool commit(std::string& error);

private:
    void abandon();

    AtomicFileSet m_set;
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
