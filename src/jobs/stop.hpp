// jobs::Stop: a request to stop, shared by the background jobs it was handed to. A job polls it
// between steps, sleeps on it, or hooks a blocking call to it so the call wakes up at once.
// Once requested it stays requested.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace jobs {

class Stop {
public:
    Stop() = default;
    Stop(const Stop&) = delete;
    Stop& operator=(const Stop&) = delete;

    bool requested() const { return requested_.load(std::memory_order_acquire); }

    // Sets the request, wakes every sleeper and calls every hook once.
    void request() {
        std::lock_guard lock(mutex_);
        if (requested_.exchange(true, std::memory_order_acq_rel)) return;
        for (auto& [id, fn] : hooks_) fn();
        woken_.notify_all();
    }

    // Sleeps for `d` unless a stop is requested first; whether one was.
    template <class Rep, class Period>
    bool wait_for(std::chrono::duration<Rep, Period> d) const {
        std::unique_lock lock(mutex_);
        return woken_.wait_for(lock, d, [this] { return requested(); });
    }

    // While the Hook lives, `fn` is called (once) when a stop is requested; at once when it
    // already was. After the Hook is gone `fn` is never called, so it may point at the caller's
    // locals. `fn` must not block or call back into this Stop.
    class Hook {
    public:
        Hook() = default;
        Hook(Hook&& o) noexcept : stop_(o.stop_), id_(o.id_) { o.stop_ = nullptr; }
        Hook& operator=(Hook&&) = delete;
        Hook(const Hook&) = delete;
        ~Hook() {
            if (!stop_) return;
            std::lock_guard lock(stop_->mutex_);
            stop_->hooks_.erase(id_);
        }

    private:
        friend class Stop;
        Hook(Stop* s, std::uint64_t id) : stop_(s), id_(id) {}
        Stop* stop_ = nullptr;
        std::uint64_t id_ = 0;
    };

    [[nodiscard]] Hook on_request(std::function<void()> fn) {
        std::lock_guard lock(mutex_);
        if (requested()) {
            fn();
            return {};
        }
        const std::uint64_t id = next_id_++;
        hooks_.emplace(id, std::move(fn));
        return Hook(this, id);
    }

private:
    std::atomic<bool> requested_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable woken_;
    std::map<std::uint64_t, std::function<void()>> hooks_;
    std::uint64_t next_id_ = 1;
};

}  // namespace jobs
