#include "export/staged_output.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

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

int claimSlot(const std::string& path, bool folder) {
    if (path.size() >= kPathBytes)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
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
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

StagedOutput::~StagedOutput() {
    abandon();
}

bool StagedOutput::begin(const std::string& finalPath, std::string& error) {
    abandon();
    const fs::path target(finalPath);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        error = std::strerror(errno);
        return false;
    }
    m_finalFolder = folder.string();
    m_stageFolder = pattern;
    m_folderSlot = claimSlot(m_stageFolder, true);
    return true;
}

std::string StagedOutput::stage(const std::string& baseName) {
    const std::string path = (fs::path(m_stageFolder) / baseName).string();
    m_files.push_back({baseName, claimSlot(path, false)});
    return path;
}

bool StagedOutput::commit(std::string& error) {
    std::vector<std::string> renamed;
    for (const Staged& file : m_files) {
        const std::string from = (fs::path(m_stageFolder) / file.Name).string();
        const std::string to = (fs::path(m_finalFolder) / file.Name).string();
        if (::rename(from.c_str(), to.c_str()) != 0) {
            error = "cannot put " + to + " in place: " + std::strerror(errno);
            for (const std::string& done : renamed)
                ::unlink(done.c_str());
            abandon();
            return false;
        }
        renamed.push_back(to);
    }
    abandon();
    return true;
}

void StagedOutput::abandon() {
    for (const Staged& file : m_files) {
        ::unlink((fs::path(m_stageFolder) / file.Name).c_str());
        releaseSlot(file.Slot);
    }
    m_files.clear();
    if (!m_stageFolder.empty())
        ::rmdir(m_stageFolder.c_str());
    releaseSlot(m_folderSlot);
    m_folderSlot = -1;
    m_stageFolder.clear();
}

void installStagedOutputCleanup() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    struct sigaction action {};
    action.sa_handler = removeStagedAndStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
