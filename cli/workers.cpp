/*
 * Sizes a batch in three steps: currentMachineLimits measures cores and memory, renderWorkerMemory
 * estimates what one worker needs, and chooseWorkers divides one by the other within the core
 * count. A memory figure of 0 means unknown and lifts the memory bound.
 */
#include "cli/workers.h"

#include <algorithm>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <thread>

MachineLimits currentMachineLimits() {
    MachineLimits limits;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        limits.Cores = static_cast<unsigned>(CPU_COUNT(&set));
    else
        limits.Cores = std::max(1u, std::thread::hardware_concurrency());
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t value = 0;
    std::string unit;
    while (meminfo >> key >> value) {
        // Takes the rest of the line, unit included; otherwise "kB" would be read as the next key.
        // If the file or the entry is missing, AvailableMemory stays 0.
        std::getline(meminfo, unit);
        if (key == "MemAvailable:") {
            limits.AvailableMemory = value * 1024; // given in kB
            break;
        }
    }
    return limits;
}

std::uint64_t renderWorkerMemory(int width, int height) {
    // Widened before multiplying, so large sizes do not overflow int. 1920 x 1080 gives 2,073,600
    // pixels, and 41,472,000 bytes of surface below.
    const std::uint64_t pixels = std::uint64_t(std::max(1, width)) * std::uint64_t(std::max(1, height));
    // Colour and depth of the pbuffer, Mesa's back buffer, the frame read back and its PNG rows.
    const std::uint64_t surface = pixels * 4 * 5;
    // One texture on its way in: its file and its decoded level 0.
    const std::uint64_t incoming = (std::uint64_t(256) << 20) + (std::uint64_t(256) << 20);
    return surface + kBatchTextureBytesPerWorker + incoming;
}

namespace {

std::string gibibytes(std::uint64_t bytes) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(1);
    text << double(bytes) / double(std::uint64_t(1) << 30) << " GiB";
    return text.str();
}

} // namespace

unsigned chooseWorkers(unsigned asked, const MachineLimits& limits, std::uint64_t perWorker,
                       std::string& note) {
    note.clear();
    const unsigned cores = std::max(1u, limits.Cores);
    unsigned byMemory = cores;
    if (perWorker > 0 && limits.AvailableMemory > 0)
        byMemory = static_cast<unsigned>(
            std::clamp<std::uint64_t>(limits.AvailableMemory / perWorker, 1, cores));
    const unsigned allowed = std::min(cores, byMemory);
    if (asked == 0)
        return allowed;
    if (asked <= allowed)
        return asked;
    std::ostringstream line;
    line << "moxtrel: --jobs " << asked << " lowered to " << allowed << ": " << cores
         << (cores == 1 ? " core" : " cores");
    // Memory is named only when it, not the core count, set the limit.
    if (byMemory < cores)
        line << ", " << gibibytes(limits.AvailableMemory) << " of memory available, "
             << gibibytes(perWorker) << " a worker";
    note = line.str();
    return allowed;
}
