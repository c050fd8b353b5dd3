#pragma once

// Work spread over a few threads while a level is read and bound.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

// At most this many threads work on a level at once: decoding and fitting are bound by memory,
// which a few cores already fill.
constexpr unsigned kMaxLevelThreads = 4;

// Runs job(0) on the calling thread and job(1) … job(helpers) on threads kept from one call to
// the next, and returns once every one of them has returned. Starting a thread costs as much as
// a good part of a level's reading, so the helpers are started on first use and then wait for
// work for the rest of the program. Fewer helpers run when no more threads can be had, and none
// while another call is using them (a call from two threads at once, or from inside a job): the
// calling thread then runs job(0) alone. job must not throw. Returns how many helpers ran.
unsigned runOnLevelThreads(unsigned helpers, const std::function<void(unsigned)>& job);

// Runs work(thread, task) for every task in [0, tasks) on up to `threads` threads, this one among
// them, each task taken once, in rising order. Every thread has finished before it returns. Then
// the exception of the first task that threw, if any, is rethrown, as a loop over the tasks in
// order would have raised it; tasks after it may not have run.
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
    runOnLevelThreads(threads - 1, [&](unsigned thread) {
        std::size_t task = 0;
        try {
            for (task = next++; task < tasks && !stop; task = next++) {
                work(thread, task);
            }
        } catch (...) {
            errors[thread] = {task, std::current_exception()};
            stop = true;
        }
    });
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
