// Child programs for the platform tests: started with an argument list, their output caught.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Starts a child program, hands it optional input and collects what it prints while the caller's
// own work keeps running. The constructor wires two pipes and spawns; run_until_done then empties
// the output pipe, polls for the exit and calls the tick in turn; the destructor kills and reaps a
// child that has not ended. output() grows only during run_until_done.
extern char** environ;

namespace ptest {

using namespace std::chrono_literals;

class Child {
public:
    // stdin_text: written to the child's standard input, which is then closed.
    explicit Child(const std::vector<std::string>& args, const std::optional<std::string>& stdin_text = std::nullopt) {
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        // Without this the child would hold a writer on its own standard input and never see it
        // end.
        posix_spawn_file_actions_addclose(&fa, in[1]);
        std::vector<char*> argv;
        // argv needs writable char pointers; the copy they point into has to live until the spawn
        // returns.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        ::close(in[0]);
        out_ = out[0];
        // Non-blocking, so that drain() returns when the pipe is empty instead of holding up the
        // tick.
        fcntl(out_, F_SETFL, O_NONBLOCK);
        if (stdin_text) {
            std::size_t done = 0;
            while (done < stdin_text->size()) {
                // A pipe may take only part of the text, so each write goes on from `done`.
                const ssize_t n = ::write(in[1], stdin_text->data() + done, stdin_text->size() - done);
                if (n <= 0) break;
                done += std::size_t(n);
            }
        }
        ::close(in[1]);
    }
    ~Child() {
        // Once reaped, the process number may belong to another process, so it is not signalled
        // again.
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // Runs `tick` until the child ends or the limit passes; true when it ended.
    bool run_until_done(const std::function<void()>& tick, std::chrono::milliseconds limit = 10000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            drain();
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                // Output written between the first drain and the exit is still in the pipe.
                drain();
                return true;
            }
            tick();
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    const std::string& output() const { return output_; }

private:
    void drain() {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(out_, buf, sizeof buf)) > 0) output_.append(buf, std::size_t(n));
    }
    pid_t pid_ = -1;
    int out_ = -1;
    bool ended_ = false;
    std::string output_;
};

}  // namespace ptest
