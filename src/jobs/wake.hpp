// jobs::Wake: how a background job tells the idle per-frame loop that something arrived.
// The shell connects it to an event that wakes its wait (any thread may call it); the shell
// disconnects it before the window system goes away, after which waking does nothing.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace jobs {

class Wake {
public:
    Wake() : state_(std::make_shared<State>()) {}

    void connect(std::function<void()> fn) {
        std::lock_guard lock(state_->mutex);
        state_->fn = std::move(fn);
    }
    void disconnect() { connect(nullptr); }

    // Copies share one connection, so connecting later reaches every channel made earlier.
    void operator()() const {
        std::lock_guard lock(state_->mutex);
        if (state_->fn) state_->fn();
    }

private:
    struct State {
        std::mutex mutex;
        std::function<void()> fn;
    };
    std::shared_ptr<State> state_;
};

}  // namespace jobs
