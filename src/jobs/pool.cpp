#include "jobs/pool.hpp"

#include <algorithm>
#include <exception>
#include <memory>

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
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        std::deque<Task> kept;
        for (auto& t : queue_) (t.kept ? kept : dropped).push_back(std::move(t));
        queue_.swap(kept);
    }
    ready_.notify_all();
    // outside the lock, and before the wait: their captured senders go with them now
    dropped.clear();
    for (auto& t : workers_) t.join();
}

namespace {

// One run_all call. Workers that start after every index was taken find nothing left and never
// touch fn, which lives only as long as the caller waits.
struct Batch {
    std::size_t count;
    const std::function<void(std::size_t)>* fn;
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t next = 0, done = 0;
    std::exception_ptr error;

    void work() {
        for (;;) {
            std::size_t i;
            {
                std::lock_guard lock(mutex);
                if (next == count) return;
                i = next++;
            }
            std::exception_ptr failed;
            try {
                (*fn)(i);
            } catch (...) {
                failed = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (failed && !error) error = failed;
            if (++done == count) finished.notify_all();
        }
    }
};

}  // namespace

void Pool::run_all(std::size_t n, const std::function<void(std::size_t)>& fn) {
    if (n == 0) return;
    auto batch = std::make_shared<Batch>();
    batch->count = n;
    batch->fn = &fn;
    // Helpers are kept: the caller waits for every index anyway, and more hands end it sooner
    // while the pool is going.
    for (std::size_t i = 0; i < std::min(n - 1, workers_.size()); ++i)
        push({std::packaged_task<void()>([batch] { batch->work(); }), true});
    batch->work();
    std::unique_lock lock(batch->mutex);
    batch->finished.wait(lock, [&] { return batch->done == n; });
    if (batch->error) std::rethrow_exception(batch->error);
}

void run_batches(Pool* pool, std::size_t n, std::size_t batch, const std::function<void(std::size_t)>& fn,
                 const std::function<bool(std::size_t first, std::size_t count)>& after) {
    batch = std::max<std::size_t>(batch, 1);
    for (std::size_t first = 0; first < n; first += batch) {
        const std::size_t count = std::min(batch, n - first);
        auto one = [&](std::size_t k) { fn(first + k); };
        if (pool)
            pool->run_all(count, one);
        else
            for (std::size_t k = 0; k < count; ++k) one(k);
        if (!after(first, count)) return;
    }
}

std::size_t Pool::waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void Pool::push(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && !task.kept) return;
        queue_.push_back(std::move(task));
    }
    ready_.notify_one();
}

// A worker ends once the pool is stopping and nothing is queued or running: a job still running
// may yet queue kept work (run_all's helpers).
void Pool::work() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return !queue_.empty() || (stopping_ && running_ == 0); });
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
            ++running_;
        }
        // packaged_task keeps an exception in its (unread) future instead of ending the thread
        task.run();
        bool last = false;
        {
            std::lock_guard lock(mutex_);
            last = --running_ == 0 && stopping_;
        }
        if (last) ready_.notify_all();
    }
}

}  // namespace jobs
