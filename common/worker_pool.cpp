#include "common/worker_pool.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>

namespace {

// The kept helper threads. Each waits for a new round; a round names the job and how many
// helpers take part, and ends when every one of them has run its part.
class Helpers {
public:
    unsigned run(unsigned wanted, const std::function<void(unsigned, unsigned)>& job) {
        std::unique_lock<std::mutex> using_(m_use, std::try_to_lock);
        if (!using_.owns_lock()) {
            job(0, 0);
            return 0;
        }
        const unsigned helpers = start(wanted);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = &job;
            m_taking = helpers;
            m_running = helpers;
            ++m_round;
        }
        if (helpers > 0) {
            m_wake.notify_all();
        }
        job(0, helpers);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [&] { return m_running == 0; });
        m_job = nullptr;
        return helpers;
    }

private:
    // Starts helpers until there are wanted of them, or as many as the system gives; how many
    // there are.
    unsigned start(unsigned wanted) {
        while (m_threads.size() < wanted) {
            const auto index = static_cast<unsigned>(m_threads.size()) + 1;
            try {
                // The round it is made in is the last one it has seen: it takes part from the
                // next one on, the one this call is about to start.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_threads.emplace_back([this, index, made = m_round] { serve(index, made); });
            } catch (const std::system_error&) {
                break;
            }
        }
        return std::min<unsigned>(wanted, static_cast<unsigned>(m_threads.size()));
    }

    void serve(unsigned index, std::uint64_t seen) {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_round != seen; });
            seen = m_round;
            // Helper i takes part in a round of at least i helpers.
            if (index > m_taking) {
                continue;
            }
            const std::function<void(unsigned, unsigned)>* job = m_job;
            const unsigned taking = m_taking;
            lock.unlock();
            (*job)(index, taking);
            lock.lock();
            if (--m_running == 0) {
                m_done.notify_one();
            }
        }
    }

    std::mutex m_use; // held for a whole round
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::uint64_t m_round = 0;
    unsigned m_taking = 0;
    unsigned m_running = 0;
    const std::function<void(unsigned, unsigned)>* m_job = nullptr;
    std::vector<std::thread> m_threads;
};

} // namespace

unsigned runOnWorkers(unsigned helpers, const std::function<void(unsigned, unsigned)>& job) {
    if (helpers == 0) {
        job(0, 0);
        return 0;
    }
    // Kept for the rest of the program and never destroyed: the helpers wait on it until the
    // process ends, and no destructor has to reach them while other statics are going away.
    static Helpers* const kept = new Helpers;
    return kept->run(helpers, job);
}

void runInOrder(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& emit,
                const std::function<void()>& workerDone) {
    if (count == 0)
        return;
    std::mutex mutex;
    std::condition_variable done;
    std::vector<char> finished(count, 0);
    std::atomic<std::size_t> next{0};
    const auto worker = [&]() noexcept {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                finished[i] = 1;
            }
            done.notify_all();
        }
        if (workerDone)
            workerDone();
    };
    // The calling thread emits while the helpers work; alone, it does both.
    const auto emitter = [&]() noexcept {
        for (std::size_t i = 0; i < count; ++i) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                done.wait(lock, [&] { return finished[i] != 0; });
            }
            emit(i);
        }
    };
    const auto alone = [&]() noexcept {
        for (std::size_t i = 0; i < count; ++i) {
            work(i);
            emit(i);
        }
        if (workerDone)
            workerDone();
    };
    // One worker is the calling thread itself: the pool stays free for what the work runs on it
    // (a level's reading, an export's images).
    const unsigned threadCount =
        static_cast<unsigned>(std::min<std::size_t>(std::max(1u, workers), count));
    if (threadCount == 1) {
        alone();
        return;
    }
    runOnWorkers(threadCount, [&](unsigned thread, unsigned helpers) {
        if (thread > 0)
            worker();
        else if (helpers > 0)
            emitter();
        else
            alone();
    });
}
