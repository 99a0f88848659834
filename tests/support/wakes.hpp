// Counts the wakes of an application's result channels, so a test that runs frames until some
// background work has landed waits for the next message instead of sleeping between frames.
// Share it (shared_ptr): a job that sends after the test ended never wakes a freed one.
#pragma once

#include "jobs/wake.hpp"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace support {

class Wakes {
public:
    // Counts every wake of `wake` (and of its copies, which every channel made with it holds).
    static std::shared_ptr<Wakes> connect(jobs::Wake& wake) {
        auto wakes = std::make_shared<Wakes>();
        wake.connect([wakes] { wakes->note(); });
        return wakes;
    }

    std::uint64_t count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    // Returns once a message has been sent after `count()` returned `seen`. No time bound: the
    // test program's own timeout ends a job that never answers.
    void wait_past(std::uint64_t seen) const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ > seen; });
    }

private:
    void note() {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::uint64_t count_ = 0;
};

}  // namespace support
