// Keeps every worker of a job pool waiting until released, so the jobs started meanwhile stay
// queued: a test sees the frames that run while background work is pending, without timing.
#pragma once

#include "jobs/pool.hpp"

#include <condition_variable>
#include <mutex>

namespace testing_support {

class HeldPool {
public:
    explicit HeldPool(jobs::Pool& pool) {
        for (std::size_t k = 0; k < pool.size(); ++k)
            pool.start([this] {
                std::unique_lock lock(mutex_);
                go_.wait(lock, [this] { return released_; });
            });
    }
    ~HeldPool() { release(); }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        go_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable go_;
    bool released_ = false;
};

}  // namespace testing_support
