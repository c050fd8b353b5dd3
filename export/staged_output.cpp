/*
 * Stages a set of output files and puts them in place together, or removes them when the set is
 * abandoned or a signal stops the process. StagedOutput leaves the file work to m_set and records
 * the staged paths in g_slots, a process-wide table that the signal handler can read without
 * allocating. Calls run from begin through stage, write and seal to commit. The slots are given
 * back in abandon, which begin, commit and the destructor all call.
 */
#include "export/staged_output.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Paths to remove if the process is stopped, readable from a signal handler: fixed slots, each
// claimed with a compare-and-swap and published once its path is written.
constexpr int kSlots = 512;
constexpr std::size_t kPathBytes = 4096;
struct Slot {
    std::atomic<int> State{0}; // 0 free, 1 being written, 2 a file, 3 a folder
    char Path[kPathBytes];
};
Slot g_slots[kSlots];

// Returns -1 when the path with its terminator does not fit or no slot is free. The file can still
// be staged then, but the signal handler does not know of it.
int claimSlot(const std::string& path, bool folder) {
    if (path.size() >= kPathBytes)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        // State 1 reserves the slot while the path is copied; the handler acts only on 2 and 3, so
        // it never reads a half-written path.
        if (g_slots[i].State.compare_exchange_strong(expected, 1)) {
            std::memcpy(g_slots[i].Path, path.c_str(), path.size() + 1);
            g_slots[i].State.store(folder ? 3 : 2);
            return i;
        }
    }
    return -1;
}

void releaseSlot(int slot) {
    if (slot >= 0)
        g_slots[slot].State.store(0);
}

extern "C" void removeStagedAndStop(int signal) {
    // Files first, then the folders that held them.
    for (int kind : {2, 3})
        for (int i = 0; i < kSlots; ++i)
            if (g_slots[i].State.load() == kind) {
                if (kind == 2)
                    ::unlink(g_slots[i].Path);
                else
                    ::rmdir(g_slots[i].Path);
            }
    // With the default action restored, raising the signal again ends the process as stopped by
    // that signal, which its parent can see.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

StagedOutput::~StagedOutput() {
    abandon();
}

bool StagedOutput::begin(const std::string& finalPath, std::string& error) {
    abandon();
    if (const int result = m_set.begin(finalPath); result != 0) {
        error = std::strerror(result);
        return false;
    }
    m_folderSlot = claimSlot(m_set.stagingFolder(), true);
    return true;
}

std::string StagedOutput::stage(const std::string& baseName) {
    const std::string path = m_set.stage(baseName);
    for (const Staged& file : m_files)
        if (file.Name == baseName)
            return path;
    // Reached once per name: staging a name again returns above, so one path does not take two
    // slots.
    m_files.push_back({baseName, claimSlot(path, false)});
    return path;
}

bool StagedOutput::write(const std::string& baseName, const void* data, std::size_t size,
                         std::string& error) {
    stage(baseName);
    if (const int result = m_set.writeFile(baseName, data, size); result != 0) {
        error = "cannot write " + m_set.finalFolder() + baseName + ": " + std::strerror(result);
        return false;
    }
    return true;
}

bool StagedOutput::seal(const std::string& baseName, std::uint64_t expectedSize,
                        std::string& error) {
    if (const int result = m_set.seal(baseName, expectedSize); result != 0) {
        error = std::strerror(result);
        return false;
    }
    return true;
}

bool StagedOutput::commit(std::string& error) {
    std::string failed;
    const int result = m_set.commit(failed);
    // Runs on success and failure alike, after result and failed are captured, so the slots are
    // released either way.
    abandon();
    if (result != 0) {
        error = "cannot put " + failed + " in place: " + std::strerror(result);
        return false;
    }
    return true;
}

void StagedOutput::abandon() {
    // The set is abandoned before its slots are released, so a signal arriving in between still
    // finds the paths.
    m_set.abandon();
    for (const Staged& file : m_files)
        releaseSlot(file.Slot);
    m_files.clear();
    releaseSlot(m_folderSlot);
    m_folderSlot = -1;
}

void installStagedOutputCleanup() {
    static std::atomic<bool> installed{false};
    // exchange returns the previous value, so only the first call installs the handlers, even with
    // several threads calling.
    if (installed.exchange(true))
        return;
    struct sigaction action {};
    action.sa_handler = removeStagedAndStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
