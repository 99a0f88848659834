/*
 * Guards what reaches xdg-open: web addresses must pass a scheme test and paths are made absolute,
 * then both go through one launcher that turns a failed start into an error status.
 */
#include "platform/opener.hpp"

#include "util/process.hpp"

#include <string>

namespace platform {

namespace {

util::Status start_opener(const std::string& target) {
    auto started = util::start_detached("xdg-open", {"xdg-open", target});
    if (!started) return util::error("xdg-open: " + started.error());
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
    // With the error code, a failed lookup of the current directory comes back as a status instead
    // of an exception.
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return util::error(ec.message());
    return start_opener(absolute.string());
}

std::size_t reap_children() { return util::reap_detached(); }

}  // namespace platform
