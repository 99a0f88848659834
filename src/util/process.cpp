/*
 * Starts programs through one shared posix_spawn helper, either detached or waited for. Detached
 * pids go into a list that start_detached and reap_detached both sweep under one mutex, without
 * blocking. run_and_wait keeps its pid out of that list, so a sweep cannot collect the child it is
 * waiting for.
 */
#include "util/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace util {

namespace {

std::mutex children_mutex;
std::vector<pid_t> children;  // started and not yet collected

// posix_spawn(p) with a clean signal state; returns 0 or the error number.
int spawn_clean(pid_t& pid, const char* program, std::vector<std::string>& args, bool search_path) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // posix_spawn finds the end of the array by this null; the pointers borrow from args, which
    // must stay unchanged until the call returns.
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    if (int e = posix_spawnattr_init(&attr); e != 0) return e;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so the child would inherit that without this
    // set.
    for (int s : {SIGCHLD, SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int e = search_path ? posix_spawnp(&pid, program, nullptr, &attr, argv.data(), environ)
                              : posix_spawn(&pid, program, nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return e;
}

// Collects the ended children; the caller holds children_mutex.
std::size_t reap_locked() {
    std::erase_if(children, [](pid_t pid) {
        int status = 0;
        pid_t r = 0;
        do r = ::waitpid(pid, &status, WNOHANG);
        while (r < 0 && errno == EINTR);
        // WNOHANG gives 0 for a child still running, which keeps it listed.
        return r != 0;  // ended (collected now), or no longer ours to wait for
    });
    return children.size();
}

}  // namespace

Status start_detached(const std::filesystem::path& program, std::vector<std::string> args) {
    if (args.empty()) args.push_back(program.string());
    std::lock_guard lock(children_mutex);
    reap_locked();
    pid_t pid = 0;
    // "foo" has no parent path and is searched for; "./foo" has one and is used as it stands.
    const bool search_path = !program.has_parent_path();
    if (int e = spawn_clean(pid, program.c_str(), args, search_path); e != 0) return error(std::strerror(e));
    children.push_back(pid);
    return {};
}

std::size_t reap_detached() {
    std::lock_guard lock(children_mutex);
    return reap_locked();
}

Result<std::filesystem::path> own_executable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return error(ec.message());
    return path;
}

Result<int> run_and_wait(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return error(std::strerror(ENOENT));
    std::vector<std::string> args = argv;
    pid_t pid = 0;
    if (int e = spawn_clean(pid, args.front().c_str(), args, true); e != 0)
        return error(args.front() + ": " + std::strerror(e));

    int status = 0;
    pid_t r = 0;
    do r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    if (r < 0) return error(std::strerror(errno));
    // A child killed by signal 9 gives 128 + 9 = 137, as shells report it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace util
