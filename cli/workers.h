#pragma once

#include <cstdint>
#include <string>

// How many workers a batch runs, from the cores and the memory the machine has.

// The most texture data one worker of a --render batch holds for the model it draws: the textures
// GL keeps (DXT as the file's blocks, others decoded with their mip chain). A model that names more
// gets the textures that fit, the first one always; the rest are not loaded, with a reason.
constexpr std::uint64_t kBatchTextureBytesPerWorker = std::uint64_t(512) << 20;

// What the machine offers.
struct MachineLimits {
    unsigned Cores = 1;                // cores this process may run on
    std::uint64_t AvailableMemory = 0; // bytes that can be had without swapping; 0: unknown
};
// Asked of the system: the cores of this process's CPU affinity (else the hardware's), and
// MemAvailable of /proc/meminfo.
MachineLimits currentMachineLimits();

// Memory one --render worker may come to: its offscreen surface of width x height (colour and
// depth, GL's copy and the frame read back) and, at most, its texture data with one more texture
// on its way in (a file of up to 256 MiB and its decoded image of up to 8192 x 8192).
std::uint64_t renderWorkerMemory(int width, int height);

// The workers of a batch: asked (0: as many as allowed), at most the cores and, when perWorker is
// above 0 and the memory is known, at most what the memory holds; at least 1. When a number that
// was asked for is lowered, note is set to one line saying so (no newline); otherwise cleared.
unsigned chooseWorkers(unsigned asked, const MachineLimits& limits, std::uint64_t perWorker,
                       std::string& note);
