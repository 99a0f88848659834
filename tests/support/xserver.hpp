// The X server a test draws on: the one the test runs under (DISPLAY), or a private Xvfb
// started for the test and stopped after it.
#pragma once

#include "support/child.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace support {

class XServer {
public:
    enum Kind {
        shared,  // the server in DISPLAY when there is one
        own,     // always a private one: the clipboard and the pointer are per server, and tests
                 // running side by side must not share them
    };

    // With an audit log, always a private server, which writes each client's connecting and
    // leaving there.
    explicit XServer(Kind kind = shared, const std::filesystem::path& audit_log = {}) {
        if (const char* d = std::getenv("DISPLAY"); kind == shared && audit_log.empty() && d && *d) {
            name = d;
            return;
        }
        // Xvfb picks a free display number and writes it to this pipe
        int fds[2];
        if (::pipe(fds) != 0) return;
        std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                      "1600x1000x24", "-nolisten", "tcp"};
        ChildIo io;
        if (!audit_log.empty()) {
            args.insert(args.end(), {"-audit", "4"});
            io.err = audit_log;
        }
        xvfb_.emplace(std::move(args), std::move(io));
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) name = ":" + number;
    }
    ~XServer() {
        // a terminated Xvfb removes its socket and lock file; a killed one would leave them
        if (xvfb_) {
            xvfb_->signal(SIGTERM);
            xvfb_->wait(std::chrono::seconds(30));
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", or "" when no server could be had.
    std::string name;

private:
    std::optional<Child> xvfb_;
};

}  // namespace support
