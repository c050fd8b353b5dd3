// The level reader's work spread over kept threads: every task once, the first failing task's
// exception, and no hang when a call comes from inside a job or from two threads at once.

#include "level/level_parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(LevelParallel, EveryTaskRunsOnceOnAThreadOfItsOwnSlot) {
    for (int round = 0; round < 50; ++round) {
        const std::size_t tasks = 1 + static_cast<std::size_t>(round) * 7;
        std::vector<std::atomic<int>> runs(tasks);
        std::vector<unsigned> slotOf(tasks, 99);
        std::vector<std::thread::id> slotThread(kMaxLevelThreads);
        std::atomic<bool> slotShared{false};
        runInParallel(tasks, kMaxLevelThreads, [&](unsigned slot, std::size_t task) {
            ++runs[task];
            slotOf[task] = slot;
            // A slot belongs to one thread for the whole call: per-slot scratch is safe.
            if (slotThread[slot] == std::thread::id()) {
                slotThread[slot] = std::this_thread::get_id();
            } else if (slotThread[slot] != std::this_thread::get_id()) {
                slotShared = true;
            }
        });
        for (std::size_t t = 0; t < tasks; ++t) {
            ASSERT_EQ(runs[t].load(), 1) << round << "/" << t;
            ASSERT_LT(slotOf[t], kMaxLevelThreads);
        }
        EXPECT_FALSE(slotShared) << round;
    }
}

TEST(LevelParallel, TheFirstFailingTasksExceptionReachesTheCaller) {
    for (int round = 0; round < 20; ++round) {
        try {
            runInParallel(200, 2, [](unsigned, std::size_t task) {
                if (task == 37 || task == 150) {
                    throw std::runtime_error("task " + std::to_string(task));
                }
            });
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "task 37");
        }
    }
    // The threads are free again afterwards.
    std::atomic<int> done{0};
    runInParallel(100, 2, [&](unsigned, std::size_t) { ++done; });
    EXPECT_EQ(done.load(), 100);
}

TEST(LevelParallel, CallsFromInsideAJobAndFromTwoThreadsAtOnceFinish) {
    std::atomic<int> inner{0};
    runInParallel(8, 2, [&](unsigned, std::size_t) {
        runInParallel(10, 2, [&](unsigned, std::size_t) { ++inner; });
    });
    EXPECT_EQ(inner.load(), 80);

    std::atomic<int> total{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; ++c) {
        callers.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                runInParallel(16, 3, [&](unsigned, std::size_t) { ++total; });
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(total.load(), 3 * 200 * 16);
}

} // namespace
