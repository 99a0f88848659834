// Keeps every worker of a job pool waiting until released, so the jobs started meanwhile stay
// queued: a test sees the frames that run while background work is pending, without timing.
#pragma once

#include "jobs/pool.hpp"
#include "support/gate.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace testing_support {

class HeldPool {
public:
    explicit HeldPool(jobs::Pool& pool) {
        // the waiting jobs share the gate, which outlives this object until the last one ends
        for (std::size_t k = 0; k < pool.size(); ++k)
            pool.start([gate = gate_] {
                std::unique_lock lock(gate->mutex);
                ++gate->holding;
                gate->open.notify_all();
                gate->open.wait(lock, [&] { return gate->released; });
            });
        workers_ = pool.size();
    }
    ~HeldPool() { release(); }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    // Returns once every worker is held, so the pool's queue holds exactly the jobs started since.
    void wait_until_held() {
        std::unique_lock lock(gate_->mutex);
        gate_->open.wait(lock, [&] { return gate_->holding == workers_ || gate_->released; });
    }

    void release() {
        {
            std::lock_guard lock(gate_->mutex);
            gate_->released = true;
        }
        gate_->open.notify_all();
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable open;
        bool released = false;
        std::size_t holding = 0;
    };
    std::size_t workers_ = 0;
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

// Holds every worker of `pool` until the pool, being destroyed, drops the jobs it has queued:
// a job queued meanwhile runs then only when the pool keeps it for the end.
inline void hold_until_the_pool_goes(jobs::Pool& pool) {
    auto gate = std::make_shared<support::Gate>();
    for (std::size_t k = 0; k < pool.size(); ++k)
        pool.start([gate] {
            gate->arrive();
            EXPECT_TRUE(gate->wait_opened()) << "the pool never dropped its queue";
        });
    ASSERT_TRUE(gate->wait_arrived(pool.size()));
    // the last job queued: dropping it opens the gate
    const std::shared_ptr<void> opener(nullptr, [gate](void*) { gate->let_through(); });
    pool.start([opener] {});
}

}  // namespace testing_support
