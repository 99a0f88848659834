#include "platform/opener.hpp"

#include "util/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

std::mutex children_mutex;
std::vector<pid_t> children;  // started and not yet collected

std::size_t reap_locked() {
    std::erase_if(children, [](pid_t pid) {
        int status = 0;
        pid_t r = 0;
        do r = ::waitpid(pid, &status, WNOHANG);
        while (r < 0 && errno == EINTR);
        return r != 0;  // ended (collected now), or no longer ours to wait for
    });
    return children.size();
}

util::Status start_opener(const std::string& target) {
    std::string program = "xdg-open";
    std::string arg = target;
    char* argv[] = {program.data(), arg.data(), nullptr};

    // The child starts with default signal handling and nothing blocked, whatever the window
    // toolkit did to this process's signals.
    posix_spawnattr_t attr;
    if (int e = posix_spawnattr_init(&attr); e != 0) return util::error(std::strerror(e));
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGCHLD, SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::lock_guard lock(children_mutex);
    reap_locked();
    pid_t pid = 0;
    const int e = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (e != 0) return util::error(std::string("xdg-open: ") + std::strerror(e));
    children.push_back(pid);
    return {};
}

bool web_address(std::string_view url) {
    std::string head(url.substr(0, 8));
    for (auto& c : head)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return head.starts_with("http://") || head.starts_with("https://");
}

}  // namespace

util::Status open_url(std::string_view url) {
    if (!web_address(url)) return util::error("only web addresses (http, https) are opened");
    return start_opener(std::string(url));
}

util::Status open_path(const std::filesystem::path& path) {
    if (path.empty()) return util::error("nothing to open");
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return util::error(ec.message());
    return start_opener(absolute.string());
}

std::size_t reap_children() {
    std::lock_guard lock(children_mutex);
    // the helper windows this one started are collected here too
    return reap_locked() + util::reap_detached();
}

}  // namespace platform
