#include "util/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace util {

Result<int> run_and_wait(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return error(std::strerror(ENOENT));
    std::vector<std::string> args = argv;
    std::vector<char*> ptrs;
    for (auto& a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);

    // Whatever the window toolkit did to this process's signals, the child starts clean.
    posix_spawnattr_t attr;
    if (int e = posix_spawnattr_init(&attr); e != 0) return error(std::strerror(e));
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGCHLD, SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int e = posix_spawnp(&pid, ptrs[0], nullptr, &attr, ptrs.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (e != 0) return error(args.front() + ": " + std::strerror(e));

    int status = 0;
    pid_t r = 0;
    do r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    if (r < 0) return error(std::strerror(errno));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace util
