/*
 * Checks a video address, chooses a title, appends log lines and starts the player as a separate
 * process. The functions share no state; log_path's result fits log_line, where no path means no
 * logging.
 */
#include "player/player.hpp"

#include "util/process.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace player {

bool web_address(std::string_view url) {
    std::string head(url.substr(0, 8));
    for (auto& c : head)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return head.starts_with("http://") || head.starts_with("https://");
}

std::string window_title(std::string_view title) {
    return title.empty() ? std::string("Quillmere video") : std::string(title);
}

void log_line(const std::optional<std::string>& path, std::string_view line) {
    if (!path) return;
    const int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return;
    std::string text(line);
    text += '\n';
    // one write, so lines of players sharing the file do not interleave
    ssize_t n = 0;
    do n = ::write(fd, text.data(), text.size());
    while (n < 0 && errno == EINTR);
    ::close(fd);
}

std::optional<std::string> log_path() {
    const char* p = std::getenv(log_variable);
    if (!p) return std::nullopt;
    return std::string(p);
}

util::Status open(const std::string& url, const std::string& title) {
    auto exe = util::own_executable();
    if (!exe) return util::error(exe.error());
    // The link leads to the running binary even after its file was renamed or replaced. The path
    // in the list fills args[0], which puts the mode at args[1], where startup::helper_mode looks.
    return util::start_detached("/proc/self/exe", {exe->string(), "--play-video", url, title});
}

}  // namespace player
