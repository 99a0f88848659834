// FIFOs put where the program expects files. Nothing is ever written to them or read from them,
// so code that opens one waits for good: `aside` runs such code on a thread of its own and, if
// it is still waiting after a minute, fails the test and lets it go (a reader with an end of
// file, a writer with a reader that takes what it writes) instead of hanging the test program.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace support {

struct Fifos {
    std::vector<std::filesystem::path> paths;

    // A FIFO at `p`, its folder made first; whether it was made.
    bool make(const std::filesystem::path& p) {
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
        if (::mkfifo(p.c_str(), 0600) != 0) return false;
        paths.push_back(p);
        return true;
    }

    // Opens each FIFO for writing and closes it again: a reader waiting on one sees its end.
    // Each also gets a reader of its own (opened once into `readers`, drained on every call),
    // so a writer waiting on one goes on and never writes into a pipe nobody reads.
    void let_go(std::vector<int>& readers) const {
        if (readers.empty())
            for (const auto& p : paths) {
                const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) readers.push_back(fd);
            }
        char sink[4096];
        for (int fd : readers)
            while (::read(fd, sink, sizeof sink) > 0) {
            }
        for (const auto& p : paths) {
            const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }

    // What `work` returns, run aside; a wait of more than a minute is a failure, ended by let_go.
    template <class F>
    auto aside(F&& work) const {
        auto done = std::async(std::launch::async, std::forward<F>(work));
        if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
            ADD_FAILURE() << "blocked on a FIFO";
            std::vector<int> readers;
            while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) let_go(readers);
            for (int fd : readers) ::close(fd);
        }
        return done.get();
    }
};

}  // namespace support
