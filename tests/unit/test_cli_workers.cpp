#include "cli/workers.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;

// The workers of a batch: what was asked for, at most the cores and what the memory holds, with
// one line when a number asked for is lowered and none otherwise.
TEST(BatchWorkers, AreLimitedByCoresAndMemoryAndSaySoWhenLowered) {
    struct Case {
        const char* what;
        unsigned asked;
        MachineLimits limits;
        std::uint64_t perWorker;
        unsigned workers;
        const char* note; // empty: no line
    };
    const Case cases[] = {
        {"default: one per core", 0, {16, 64 * kGiB}, kGiB, 16, ""},
        {"default: as many as memory holds", 0, {16, 6 * kGiB}, kGiB + 1, 5, ""},
        {"asked, within", 2, {16, 64 * kGiB}, kGiB, 2, ""},
        {"asked, over the cores", 32, {2, 64 * kGiB}, kGiB, 2,
         "moxtrel: --jobs 32 lowered to 2: 2 cores"},
        {"asked, over memory", 8, {16, 3 * kGiB}, kGiB, 3,
         "moxtrel: --jobs 8 lowered to 3: 16 cores, 3.0 GiB of memory available, 1.0 GiB a "
         "worker"},
        {"memory for none still gives one", 4, {2, kGiB / 2}, kGiB, 1,
         "moxtrel: --jobs 4 lowered to 1: 2 cores, 0.5 GiB of memory available, 1.0 GiB a worker"},
        {"memory unknown: the cores", 0, {4, 0}, kGiB, 4, ""},
        {"no memory bound (info)", 0, {4, kGiB}, 0, 4, ""},
        {"no cores known", 3, {0, 0}, 0, 1, "moxtrel: --jobs 3 lowered to 1: 1 core"},
    };
    for (const Case& c : cases) {
        std::string note = "stale";
        EXPECT_EQ(chooseWorkers(c.asked, c.limits, c.perWorker, note), c.workers) << c.what;
        EXPECT_EQ(note, c.note) << c.what;
    }
}

TEST(BatchWorkers, MachineLimitsAreRead) {
    const MachineLimits limits = currentMachineLimits();
    EXPECT_GE(limits.Cores, 1u);
    EXPECT_GT(limits.AvailableMemory, 0u);
    // A worker's share grows with its surface and is never below its texture bound.
    EXPECT_GT(renderWorkerMemory(4096, 4096), renderWorkerMemory(601, 601));
    EXPECT_GT(renderWorkerMemory(1, 1), kBatchTextureBytesPerWorker);
}

} // namespace
