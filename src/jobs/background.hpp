// jobs::Background: jobs that may wait on the world outside (the network, a PDF, a helper tool)
// and so must never hold a worker of the picture Pool. Each job gets a detached thread of its
// own, copies of what it needs and a Sender, like a Pool job; it never touches the application.
//
// stop() asks every job to stop through one shared Stop (network transfers handed it abort at
// once) and waits a short grace for them to end; a job still running then is left to finish on
// its own, into channels whose receivers may be gone, which is safe.
#pragma once

#include "jobs/stop.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace jobs {

class Background {
public:
    static constexpr std::chrono::milliseconds default_grace{1000};

    Background() : state_(std::make_shared<State>()) {}
    // Stops the jobs, waiting at most the default grace.
    ~Background() { stop(default_grace); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // Runs `job` on a thread of its own and returns at once; `job` is called with the shared Stop
    // when it takes one. After stop() nothing starts. A job that throws ends quietly.
    template <class F>
    void start(F&& job) {
        if (!state_->begin()) return;
        try {
            launch(std::forward<F>(job));
        } catch (...) {
            state_->end();  // no thread: the system is out of them
            throw;
        }
    }

    // Asks every job to stop and waits until all have ended or `grace` has passed; whether all
    // ended.
    bool stop(std::chrono::milliseconds grace) {
        state_->stop->request();
        std::unique_lock lock(state_->mutex);
        return state_->ended.wait_for(lock, grace, [this] { return state_->running == 0; });
    }

    // The Stop every job sees, to hand to the network client of the services the jobs call.
    const std::shared_ptr<Stop>& stop_flag() const { return state_->stop; }

    std::size_t running() const {
        std::lock_guard lock(state_->mutex);
        return state_->running;
    }

private:
    template <class F>
    void launch(F&& job) {
        std::thread([state = state_, job = std::forward<F>(job)]() mutable {
            {
                auto run = std::move(job);  // its copies go before the job counts as ended
                try {
                    if constexpr (std::is_invocable_v<decltype(run)&, const Stop&>)
                        run(std::as_const(*state->stop));
                    else
                        run();
                } catch (...) {
                }
            }
            state->end();
        }).detach();
    }

    // Shared with every job thread, so a thread left running never touches a freed object.
    struct State {
        std::shared_ptr<Stop> stop = std::make_shared<Stop>();
        std::mutex mutex;
        std::condition_variable ended;
        std::size_t running = 0;

        bool begin() {
            std::lock_guard lock(mutex);
            if (stop->requested()) return false;
            ++running;
            return true;
        }
        void end() {
            std::lock_guard lock(mutex);
            if (--running == 0) ended.notify_all();
        }
    };

    std::shared_ptr<State> state_;
};

}  // namespace jobs
