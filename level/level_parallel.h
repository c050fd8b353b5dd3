#pragma once

// Work spread over a few threads while a level is read and bound.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

// At most this many threads work on a level at once: decoding and fitting are bound by memory,
// which a few cores already fill.
constexpr unsigned kMaxLevelThreads = 4;

// Runs work(thread, task) for every task in [0, tasks) on up to kMaxLevelThreads threads, this
// one among them, each task taken once, in rising order. Every thread is joined before it
// returns. Then the exception of the first task that threw, if any, is rethrown, as a loop over
// the tasks in order would have raised it; tasks after it may not have run.
template <typename Work>
void runInParallel(std::size_t tasks, unsigned threads, const Work& work) {
    if (tasks == 0) {
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    threads = std::max(1u, threads);
    struct Error {
        std::size_t Task = 0;
        std::exception_ptr Thrown;
    };
    std::vector<Error> errors(threads);
    const auto loop = [&](unsigned thread) {
        std::size_t task = 0;
        try {
            for (task = next++; task < tasks && !stop; task = next++) {
                work(thread, task);
            }
        } catch (...) {
            errors[thread] = {task, std::current_exception()};
            stop = true;
        }
    };
    std::vector<std::thread> started;
    try {
        started.reserve(threads - 1);
        for (unsigned t = 1; t < threads; ++t) {
            started.emplace_back(loop, t);
        }
    } catch (...) {
        // No more threads to be had: those started and this one share the work.
    }
    loop(0);
    for (std::thread& thread : started) {
        thread.join();
    }
    const Error* first = nullptr;
    for (const Error& error : errors) {
        if (error.Thrown && (!first || error.Task < first->Task)) {
            first = &error;
        }
    }
    if (first) {
        std::rethrow_exception(first->Thrown);
    }
}

inline unsigned parallelThreads(std::size_t tasks) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(
        std::min<std::size_t>({cores, kMaxLevelThreads, std::max<std::size_t>(tasks, 1)}));
}

