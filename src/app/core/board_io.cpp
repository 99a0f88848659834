#include "app/core/board_io.hpp"

#include "boardfile/boardfile.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace app {

namespace {

struct Job {
    std::optional<BoardIo::Save> save;
    std::function<void(bool)> run;
    bool writes = false;
};

}  // namespace

// Shared with the worker thread, which may outlive the BoardIo while it finishes a load.
struct BoardIo::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    std::size_t writes = 0;  // writing jobs queued or running
    bool busy = false;       // a job is running
    std::size_t unpacking = 0;  // detached jobs still running
    bool stopping = false;   // no new jobs; writes still run, other work is dropped
    bool threaded = false;
    bool last_write_ok = true;  // touched by the job that runs only
    Writer writer = [](const std::filesystem::path& root, const board::Clock& clock, std::string_view doc) {
        return board::Store::write(root, clock, doc);
    };
    jobs::Sender<SaveDone> saved;

    void run(Job& job) {
        if (job.save) {
            Writer write;
            {
                std::lock_guard lock(mutex);
                write = writer;
            }
            SaveDone done = std::move(job.save->done);
            done.status = write(job.save->root, job.save->clock, job.save->doc);
            last_write_ok = done.status.ok();
            job.save.reset();  // the document's memory goes before the message
            saved.send(std::move(done));
        } else {
            job.run(last_write_ok);
        }
    }

    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || !queue.empty(); });
            if (queue.empty()) return;
            Job job = std::move(queue.front());
            queue.pop_front();
            if (stopping && !job.writes) continue;
            busy = true;
            lock.unlock();
            run(job);
            lock.lock();
            busy = false;
            if (job.writes) --writes;
            changed.notify_all();
        }
    }
};

BoardIo::BoardIo(jobs::Wake wake)
    : saves(jobs::make_channel<SaveDone>(wake)), loads(jobs::make_channel<BoardLoaded>(wake)),
      files(jobs::make_channel<BoardFileOpened>(wake)), saved_files(jobs::make_channel<BoardFileSaved>(wake)),
      state_(std::make_shared<State>()) {
    state_->saved = saves.sender;
    opener = [](const std::filesystem::path& file, const std::filesystem::path& root,
                const std::function<bool()>& stop) { return boardfile::open(file, root, {}, stop); };
}

BoardIo::~BoardIo() {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->changed.notify_all();
    state_->changed.wait(lock, [&] { return state_->writes == 0; });
    const bool loading = state_->busy;
    lock.unlock();
    if (!worker_.joinable()) return;
    // An idle worker ends at once: joined, it has let go of everything it held (the libraries'
    // per-thread state too) before the process ends. A load still running is left to end alone.
    if (loading)
        worker_.detach();
    else
        worker_.join();
}

void BoardIo::start_thread() {
    std::lock_guard lock(state_->mutex);
    if (state_->threaded) return;
    state_->threaded = true;
    // At the close only the writes are waited for (the destructor), never a load.
    worker_ = std::thread([state = state_] { state->work(); });
}

bool BoardIo::threaded() const {
    std::lock_guard lock(state_->mutex);
    return state_->threaded;
}

void BoardIo::set_writer(Writer writer) {
    std::lock_guard lock(state_->mutex);
    state_->writer = std::move(writer);
}

void BoardIo::save(Save s) {
    std::unique_lock lock(state_->mutex);
    if (!state_->threaded) {
        lock.unlock();
        Job job{std::move(s), {}, true};
        state_->run(job);
        return;
    }
    // A save still waiting for the same folder is replaced: only the newest board matters.
    if (!state_->queue.empty()) {
        Job& last = state_->queue.back();
        if (last.save && last.save->root == s.root) {
            SaveDone& old = last.save->done;
            s.done.announce = s.done.announce || old.announce;
            if (old.dirty_since && (!s.done.dirty_since || *old.dirty_since < *s.done.dirty_since))
                s.done.dirty_since = old.dirty_since;
            last.save = std::move(s);
            return;
        }
    }
    state_->queue.push_back(Job{std::move(s), {}, true});
    ++state_->writes;
    state_->changed.notify_all();
}

void BoardIo::after_saves(std::function<void(bool)> job, bool writes) {
    std::unique_lock lock(state_->mutex);
    if (!state_->threaded) {
        lock.unlock();
        Job now{std::nullopt, std::move(job), writes};
        state_->run(now);
        return;
    }
    state_->queue.push_back(Job{std::nullopt, std::move(job), writes});
    if (writes) ++state_->writes;
    state_->changed.notify_all();
}

void BoardIo::detached(std::function<void()> job) {
    if (!threaded()) {
        job();
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        ++state_->unpacking;
    }
    std::thread([state = state_, job = std::move(job)] {
        job();
        std::lock_guard lock(state->mutex);
        --state->unpacking;
        state->changed.notify_all();
    }).detach();
}

void BoardIo::wait_for_writes() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->writes == 0; });
}

void BoardIo::wait_idle() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->queue.empty() && !state_->busy && state_->unpacking == 0; });
}

bool BoardIo::idle() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.empty() && !state_->busy && state_->unpacking == 0;
}

bool BoardIo::writing() const {
    std::lock_guard lock(state_->mutex);
    return state_->writes > 0;
}

}  // namespace app
