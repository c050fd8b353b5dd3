// The one pool of kept threads: every task once, the first failing task's exception, no hang when
// a call comes from inside a job or from two threads at once; a batch's results in their order
// whatever order the workers finish in, each worker letting go of what it holds.

#include "common/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, EveryTaskRunsOnceOnAThreadOfItsOwnSlot) {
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

TEST(WorkerPool, TheFirstFailingTasksExceptionReachesTheCaller) {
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

TEST(WorkerPool, CallsFromInsideAJobAndFromTwoThreadsAtOnceFinish) {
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

TEST(WorkerPool, ResultsComeInOrderWhateverOrderTheWorkersFinishIn) {
    constexpr std::size_t kCount = 40;
    std::vector<int> done(kCount, 0);
    std::vector<std::size_t> emitted;
    runInOrder(
        kCount, 4,
        [&](std::size_t i) {
            // Early items take longest, so later ones finish first.
            std::this_thread::sleep_for(std::chrono::microseconds((kCount - i) * 200));
            done[i] = 1;
        },
        [&](std::size_t i) {
            EXPECT_EQ(done[i], 1) << "emitted before its work finished";
            emitted.push_back(i);
        });
    std::vector<std::size_t> expected(kCount);
    for (std::size_t i = 0; i < kCount; ++i)
        expected[i] = i;
    EXPECT_EQ(emitted, expected);
}

// A batch on the pool while the pool is taken (from inside a job of another call) or with one
// worker: the calling thread does every file, emits each in order, and lets go once; the work
// inside a batch's worker (a level's reading, an export's images) still finishes.
TEST(WorkerPool, OrderedWorkFinishesWhenThePoolIsTakenAndRunsNestedWork) {
    for (const unsigned workers : {1u, 3u}) {
        SCOPED_TRACE(workers);
        std::atomic<int> nested{0};
        std::atomic<int> released{0};
        std::vector<std::size_t> emitted;
        runInOrder(
            12, workers,
            [&](std::size_t) {
                runInParallel(5, kMaxLevelThreads, [&](unsigned, std::size_t) { ++nested; });
            },
            [&](std::size_t i) { emitted.push_back(i); }, [&] { ++released; });
        EXPECT_EQ(nested.load(), 12 * 5);
        EXPECT_EQ(emitted.size(), 12u);
        EXPECT_TRUE(std::is_sorted(emitted.begin(), emitted.end()));
        EXPECT_GE(released.load(), 1);
        EXPECT_LE(released.load(), static_cast<int>(workers));
    }

    std::vector<std::vector<std::size_t>> emittedInside(4);
    runInParallel(4, 2, [&](unsigned, std::size_t task) {
        int released = 0;
        runInOrder(
            6, 4, [](std::size_t) {}, [&](std::size_t i) { emittedInside[task].push_back(i); },
            [&] { ++released; });
        EXPECT_EQ(released, 1) << "one thread, the caller, did the work";
    });
    for (const std::vector<std::size_t>& emitted : emittedInside)
        EXPECT_EQ(emitted, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
}

} // namespace
