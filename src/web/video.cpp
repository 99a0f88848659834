// Recognising video links. Pure text work: safe on any thread.
#include "web/web.hpp"

#include <array>

namespace web {

namespace {

constexpr std::string_view main_host = "youtube.com";
constexpr std::string_view short_host = "youtu.be";
constexpr std::string_view music_host = "music.youtube.com";
constexpr std::string_view nocookie_host = "youtube-nocookie.com";

bool is_id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The length must be exactly 11, so an id with anything left on either end is none, not shortened.
std::optional<std::string> valid(std::string_view id) {
    if (id.size() != 11) return std::nullopt;
    for (char c : id)
        if (!is_id_char(c)) return std::nullopt;
    return std::string(id);
}

std::string_view cut_at(std::string_view s, std::string_view stops) {
    const auto p = s.find_first_of(stops);
    return p == std::string_view::npos ? s : s.substr(0, p);
}

}  // namespace

// Reduces the link to host and path, then reads the id from the place that the form of link puts
// it. Hosts are compared whole, so "notyoutube.com" doesn't pass, and each id goes through
// valid().
std::optional<std::string> youtube_id(std::string_view url) {
    std::string_view rest = url;
    if (auto p = url.find("://"); p != std::string_view::npos) {
        rest = url.substr(p + 3);
        if (auto q = rest.find("://"); q != std::string_view::npos) rest = rest.substr(0, q);
    }
    std::string_view host = rest, path;
    if (auto slash = rest.find('/'); slash != std::string_view::npos) {
        host = rest.substr(0, slash);
        path = rest.substr(slash + 1);
    }
    // "www." first, then "m.": "m.www.youtube.com" keeps its "www." and is not ours
    while (host.starts_with("www.")) host.remove_prefix(4);
    while (host.starts_with("m.")) host.remove_prefix(2);

    if (host == short_host) return valid(cut_at(path, "#/?"));
    if (host != main_host && host != music_host && host != nocookie_host) return std::nullopt;

    if (path.starts_with("watch?")) {
        // Drops the six characters of "watch?". For "list=x&v=abcdefghijk#t" the first piece is
        // passed over and the second gives "abcdefghijk". The first "v=" decides, even when its
        // value is not a valid id.
        std::string_view query = path.substr(6);
        for (;;) {
            const auto amp = query.find('&');
            const std::string_view piece = query.substr(0, amp);
            if (piece.starts_with("v=")) return valid(cut_at(piece.substr(2), "#"));
            if (amp == std::string_view::npos) return std::nullopt;
            query.remove_prefix(amp + 1);
        }
    }
    const auto slash = path.find('/');
    // The remaining forms need a word and an id, so a path of one part is none.
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view first = path.substr(0, slash);
    static constexpr std::array<std::string_view, 4> forms = {"v", "live", "embed", "shorts"};
    bool known = false;
    for (auto f : forms) known |= first == f;
    if (!known) return std::nullopt;
    // Takes just the part after the form's name: "embed/abcdefghijk/more" and
    // "shorts/abcdefghijk?t=1" both give "abcdefghijk".
    const std::string_view second = cut_at(path.substr(slash + 1), "/");
    return valid(cut_at(second, "?#"));
}

}  // namespace web
