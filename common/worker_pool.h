#pragma once

// The one pool of worker threads: the level reader's decoding and fitting, the batches' files
// and the exporter's images all run on it.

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

// Runs job(0, helpers) on the calling thread and job(1, helpers) … job(helpers, helpers) on
// threads kept from one call to the next, and returns once every one of them has returned.
// Starting a thread costs as much as a good part of a level's reading, so the helpers are started
// on first use and then wait for work for the rest of the program. Fewer helpers run when no more
// threads can be had, and none while another call is using them (a call from two threads at
// once, or from inside a job): the calling thread then runs job(0, 0) alone. job must not throw.
// Returns how many helpers ran.
unsigned runOnWorkers(unsigned helpers, const std::function<void(unsigned, unsigned)>& job);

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
    runOnWorkers(threads - 1, [&](unsigned thread, unsigned) {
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

// The threads for tasks of a level: the cores, at most kMaxLevelThreads, at most one a task.
inline unsigned parallelThreads(std::size_t tasks) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(
        std::min<std::size_t>({cores, kMaxLevelThreads, std::max<std::size_t>(tasks, 1)}));
}

// Runs work(i) for every i below count on up to workers threads of the pool, and emit(i) on the
// calling thread in the order of i, each as soon as work(i) and every earlier emit are done. work
// must be safe to run on several threads at once; neither may throw. workerDone, when given,
// runs on each worker thread as its part ends, to let go of what the thread holds. When the pool
// is taken (a call from inside a job, or from another thread at once), the calling thread does
// the work itself, each work(i) followed by its emit(i), and then runs workerDone; so it does
// when workers is 1 (or count is), leaving the pool free for what the work runs on it.
void runInOrder(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& emit,
                const std::function<void()>& workerDone = {});
