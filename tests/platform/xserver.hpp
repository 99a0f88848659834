// The X server a test draws on: the one the test runs under (DISPLAY), else a private Xvfb
// started for the test and stopped after it.
#pragma once

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class XServer {
public:
    XServer() {
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            name = d;
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&xvfb_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) xvfb_ = -1;
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) name = ":" + number;
    }
    ~XServer() {
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
    }
    std::string name;

private:
    pid_t xvfb_ = -1;
};

