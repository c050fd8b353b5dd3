#include "level/level_parallel.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>

namespace {

// The kept helper threads. Each waits for a new round; a round names the job and how many
// helpers take part, and ends when every one of them has run its part.
class Helpers {
public:
    unsigned run(unsigned wanted, const std::function<void(unsigned)>& job) {
        std::unique_lock<std::mutex> using_(m_use, std::try_to_lock);
        if (!using_.owns_lock()) {
            job(0);
            return 0;
        }
        const unsigned helpers = start(std::min(wanted, kMaxLevelThreads - 1));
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
        job(0);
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
            const std::function<void(unsigned)>* job = m_job;
            lock.unlock();
            (*job)(index);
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
    const std::function<void(unsigned)>* m_job = nullptr;
    std::vector<std::thread> m_threads;
};

} // namespace

unsigned runOnLevelThreads(unsigned helpers, const std::function<void(unsigned)>& job) {
    if (helpers == 0) {
        job(0);
        return 0;
    }
    // Kept for the rest of the program and never destroyed: the helpers wait on it until the
    // process ends, and no destructor has to reach them while other statics are going away.
    static Helpers* const kept = new Helpers;
    return kept->run(helpers, job);
}
