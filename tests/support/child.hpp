// Child processes of a test: started from an argument list (never through a shell), with their
// output caught or sent to a file, and killed if the test leaves them running.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace support {

struct ChildIo {
    // The whole environment of the child; unset: this process's own.
    std::optional<std::vector<std::string>> env;
    // Where its standard error goes (created or emptied); unset: the test's own.
    std::optional<std::filesystem::path> err;
    // Its standard output is kept for output(); otherwise it goes to /dev/null.
    bool capture_output = false;
    // Written to its standard input, which is then closed; unset: the test's own input.
    std::optional<std::string> input;
};

class Child {
public:
    // args[0]: a path, or a program name looked up on this process's PATH (not the one in io.env).
    explicit Child(std::vector<std::string> args, ChildIo io = {}) {
        int out[2] = {-1, -1}, in[2] = {-1, -1};
        // close-on-exec, so other children started meanwhile never hold our pipe ends open
        if (io.capture_output && ::pipe2(out, O_CLOEXEC) != 0) return;
        if (io.input && ::pipe2(in, O_CLOEXEC) != 0) {
            close_fd(out[0]);
            close_fd(out[1]);
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        if (io.capture_output)
            posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        else
            posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        if (io.err) posix_spawn_file_actions_addopen(&fa, 2, io.err->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (io.input) posix_spawn_file_actions_adddup2(&fa, in[0], 0);

        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (io.env) {
            for (auto& e : *io.env) envp.push_back(e.data());
            envp.push_back(nullptr);
        }
        if (argv[0] == nullptr ||
            posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), io.env ? envp.data() : environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);

        close_fd(out[1]);
        close_fd(in[0]);
        out_ = out[0];
        if (out_ >= 0) fcntl(out_, F_SETFL, O_NONBLOCK);
        if (io.input) {
            std::size_t done = 0;
            while (pid_ > 0 && done < io.input->size()) {
                const ssize_t n = ::write(in[1], io.input->data() + done, io.input->size() - done);
                if (n <= 0) break;
                done += std::size_t(n);
            }
            close_fd(in[1]);
        }
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close_fd(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running() { return pid_ > 0 && !poll(); }
    // Sends a signal while it still runs.
    void signal(int sig) {
        if (running()) kill(pid_, sig);
    }
    // Its exit status (128 + the signal when a signal ended it) once it ended within the limit;
    // `tick` runs between looks, for work the child may be waiting on.
    std::optional<int> wait(std::chrono::milliseconds limit, const std::function<void()>& tick = {}) {
        if (pid_ <= 0) return std::nullopt;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (auto s = poll()) return s;
            if (tick) tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return poll();
    }
    // What it wrote to its standard output so far (with capture_output).
    const std::string& output() {
        drain();
        return output_;
    }

private:
    static void close_fd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    std::optional<int> poll() {
        // read first: a child writing more than the pipe holds only ends once it is read
        drain();
        if (status_ || pid_ <= 0) return status_;
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            drain();
        }
        return status_;
    }
    void drain() {
        if (out_ < 0) return;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(out_, buf, sizeof buf)) > 0) output_.append(buf, std::size_t(n));
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::optional<int> status_;
    std::string output_;
};

}  // namespace support
