#include "jobs/pool.hpp"

#include <algorithm>

namespace jobs {

std::size_t Pool::default_size() {
    const std::size_t cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores, 2, 8);
}

Pool::Pool(std::size_t threads) {
    const std::size_t n = threads == 0 ? default_size() : threads;
    workers_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
}

Pool::~Pool() {
    std::deque<std::packaged_task<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    ready_.notify_all();
    for (auto& t : workers_) t.join();
    // dropped tasks are destroyed here, outside the lock; their captured senders go with them
}

std::size_t Pool::waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void Pool::push(std::packaged_task<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void Pool::work() {
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // packaged_task keeps an exception in its (unread) future instead of ending the thread
        task();
    }
}

}  // namespace jobs
