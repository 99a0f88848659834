// A gate a test opens by hand and a count of the jobs that reached it (each with a note), so a
// test holds jobs or waits for them without depending on timing. Share it (shared_ptr): a job
// left running never waits on a freed one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace support {

struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t arrived = 0;
    bool open = false;
    std::vector<std::string> notes;

    void arrive(std::string note = {}) {
        std::lock_guard lock(mutex);
        ++arrived;
        notes.push_back(std::move(note));
        changed.notify_all();
    }
    // Waits (generously) until `n` have arrived; whether they did.
    bool wait_arrived(std::size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return arrived >= n; });
    }
    void wait_open() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return open; });
    }
    // Waits (generously) until opened; whether it was. For a job a fault could leave held for good.
    bool wait_opened() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return open; });
    }
    void let_through() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

}  // namespace support
