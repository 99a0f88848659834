/*
 * Starts xdg-open and blocks the caller until it exits, turning a failed start, wait or exit into
 * an error status.
 */
#include "platform/system.hpp"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace platform {

util::Status open_with_system(const std::string& target) {
    if (target.empty() || target.front() == '-') return util::error("nothing to open");
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns its error number rather than setting errno.
    if (int e = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ); e != 0)
        return util::error(std::strerror(e));
    int status = 0;
    // A signal can interrupt the wait; trying again still collects the child.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return util::error(std::strerror(errno));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return util::error("xdg-open failed");
    return {};
}

}  // namespace platform
