// Recognising web links in pasted and typed text, and HTML in downloaded bytes.
#include "web/web.hpp"

#include "util/utf8.hpp"

#include <algorithm>

namespace web {

namespace {

// Steps by code point, so a white-space character of several bytes is tested whole.
bool has_space(std::string_view s) {
    for (std::size_t i = 0; i < s.size();)
        if (util::is_space(util::next_code_point(s, i))) return true;
    return false;
}

}  // namespace

std::optional<std::string> link(std::string_view text) {
    const std::string_view t = util::trim(text);
    const bool web = util::starts_with_nocase(t, "http://") || util::starts_with_nocase(t, "https://");
    if (!web || has_space(t)) return std::nullopt;
    return std::string(t);
}

std::optional<std::string> normalize_link(std::string_view text) {
    const std::string_view t = util::trim(text);
    if (t.empty() || has_space(t)) return std::nullopt;
    if (auto l = link(t)) return l;
    // Only the host has to hold a dot: "example.org/a" passes, but "notes/a.b" gives "notes" and
    // is none.
    const std::string_view host = t.substr(0, t.find_first_of("#/?"));
    if (host.find('.') == std::string_view::npos || host.starts_with('.') || host.ends_with('.')) return std::nullopt;
    return "https://" + std::string(t);
}

bool looks_like_html(std::span<const std::uint8_t> bytes) {
    // first() must not be asked for more bytes than there are, hence the min. The cut may split a
    // character, which the lossy conversion tolerates.
    const auto head = bytes.first(std::min<std::size_t>(bytes.size(), 1024));
    std::string text = util::lossy_utf8(std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text.find("<html") != std::string::npos || text.find("<!doctype html") != std::string::npos;
}

std::string page_text(std::span<const std::uint8_t> body) {
    // A picture_cap body may be far larger than this, so the limit bounds the text that the page
    // functions search.
    const auto head = body.first(std::min<std::size_t>(body.size(), 4'194'304));
    return util::lossy_utf8(std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
}

}  // namespace web
