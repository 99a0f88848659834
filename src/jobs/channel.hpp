// jobs::Channel: the one result channel of the program. Unbounded, first in first out, many
// senders and one receiver. A background job holds a Sender and sends exactly one message; the
// per-frame loop holds the Receiver and takes messages without ever blocking. Every message
// sent wakes the idle loop through the channel's Wake.
//
// Once the Receiver is gone (the window has closed) further messages are dropped silently, so a
// job that outlives the application never touches destroyed state.
#pragma once

#include "jobs/wake.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace jobs {

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::deque<T> queue;
    bool open = true;  // false once the receiver is gone
    Wake wake;
};
}  // namespace detail

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}

    // Queues the message and wakes the loop; false (message dropped) when the receiver is gone.
    bool send(T message) const {
        if (!state_) return false;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->open) return false;
            state_->queue.push_back(std::move(message));
        }
        state_->wake();
        return true;
    }

    bool connected() const { return state_ != nullptr; }

private:
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // The oldest message, or none when the channel is empty right now. Never blocks.
    std::optional<T> try_receive() {
        if (!state_) return std::nullopt;
        std::lock_guard lock(state_->mutex);
        if (state_->queue.empty()) return std::nullopt;
        T message = std::move(state_->queue.front());
        state_->queue.pop_front();
        return message;
    }

    // Hands every message waiting now to fn, oldest first; returns how many there were.
    // Messages sent while fn runs are taken too, so the channel is empty afterwards.
    template <class F>
    std::size_t drain(F&& fn) {
        std::size_t n = 0;
        while (auto m = try_receive()) {
            fn(std::move(*m));
            ++n;
        }
        return n;
    }

    // A new sending end for one job.
    Sender<T> sender() const { return Sender<T>(state_); }

private:
    void close() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->open = false;
        state_->queue.clear();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
struct Channel {
    Sender<T> sender;
    Receiver<T> receiver;
};

// A fresh channel whose messages call wake once each after they are queued.
template <class T>
Channel<T> make_channel(Wake wake = {}) {
    auto state = std::make_shared<detail::ChannelState<T>>();
    state->wake = std::move(wake);
    return Channel<T>{Sender<T>(state), Receiver<T>(state)};
}

// Results stamped with the board generation they were asked for. Switching boards raises the
// generation; a result of an older one is dropped with everything it carries.
template <class T>
struct Stamped {
    std::uint64_t generation = 0;
    T value;
};

inline bool is_current(std::uint64_t stamped, std::uint64_t current) { return stamped == current; }

// Jobs started and not yet answered, counted by the board generation they were started on: a
// job of a board that was left, even one that never answers, never holds up the next board.
class PerBoard {
public:
    void started(std::uint64_t generation) { ++counts_[generation]; }
    // One answer of a job started on `generation`; an answer never counted is ignored.
    void answered(std::uint64_t generation) {
        const auto it = counts_.find(generation);
        if (it != counts_.end() && --it->second == 0) counts_.erase(it);
    }
    bool on(std::uint64_t generation) const { return counts_.contains(generation); }
    // Every job not yet answered, of any board.
    std::size_t total() const {
        std::size_t n = 0;
        for (const auto& [generation, count] : counts_) n += count;
        return n;
    }

private:
    std::map<std::uint64_t, std::size_t> counts_;
};

}  // namespace jobs
