// jobs::Pool: the one background-job mechanism. A fixed set of worker threads, sized from the
// cores, takes jobs from one queue in the order they were started. A job is a callable that
// received copies of what it needs and a Sender; it never touches the application state.
//
// Destroying the pool drops the jobs that have not started, except kept ones, and waits for the
// running and kept ones; their messages go to channels whose receivers may already be gone,
// which is safe.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace jobs {

class Pool {
public:
    // threads == 0: one per core, at least 2 and at most 8.
    explicit Pool(std::size_t threads = 0);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Queues a job and returns at once. A job that throws ends quietly; the worker goes on.
    template <class F>
    void start(F&& job) {
        push({std::packaged_task<void()>(std::forward<F>(job)), false});
    }
    // The same for work promised to the user (a file they asked for): it still runs when the
    // pool is destroyed before it started, and the destructor waits for it.
    template <class F>
    void start_kept(F&& job) {
        push({std::packaged_task<void()>(std::forward<F>(job)), true});
    }

    // Calls fn(0) .. fn(n - 1) on the workers and on the calling thread, and returns once every
    // call has finished. Indices are handed out one at a time, so the caller keeps going even while
    // every worker is busy with other jobs. The first exception fn threw is rethrown at the end.
    void run_all(std::size_t n, const std::function<void(std::size_t)>& fn);

    std::size_t size() const { return workers_.size(); }
    // Jobs queued and not yet started.
    std::size_t waiting() const;

    static std::size_t default_size();

private:
    struct Task {
        std::packaged_task<void()> run;
        bool kept = false;
    };
    void push(Task task);
    void work();

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Task> queue_;
    std::size_t running_ = 0;  // jobs on the workers right now
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// fn(0) .. fn(n - 1) by run_all, `batch` indices at a time (in order on the calling thread without
// a pool), so jobs others start meanwhile take the workers between batches instead of waiting for
// the last index. after(first, count) runs on the calling thread once a batch has finished;
// returning false stops there.
void run_batches(Pool* pool, std::size_t n, std::size_t batch, const std::function<void(std::size_t)>& fn,
                 const std::function<bool(std::size_t first, std::size_t count)>& after);

}  // namespace jobs
