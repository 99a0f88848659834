// A second process with a board open: a forked child that opens a board::Store on the folder and
// keeps it until the object goes, as a second copy of the program would.
#pragma once

#include "board/store.hpp"

#include <filesystem>
#include <stdexcept>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

class OtherProcess {
public:
    explicit OtherProcess(const std::filesystem::path& folder) {
        int ready[2], done[2];
        if (::pipe(ready) != 0 || ::pipe(done) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            auto s = board::Store::open(folder);
            const char ok = s.ok() && !s->open_elsewhere() ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(done[0], &c, 1);  // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        done_ = done[1];
        char c = 'n';
        (void)!::read(ready[0], &c, 1);
        ::close(ready[0]);
        opened_ = c == 'y';
    }
    ~OtherProcess() {
        ::close(done_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    // Whether the child got the board to itself (no other process held it).
    bool opened() const { return opened_; }

private:
    pid_t pid_ = -1;
    int done_ = -1;
    bool opened_ = false;
};

}  // namespace support
