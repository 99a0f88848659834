// The link prompt: what its text becomes (pure), where it sits, then opening it.
// link_prompt_ui.cpp draws it; its Add puts the card on the board point chosen when it opened.
#include "app/overlays/link_prompt.hpp"

#include "app/core/app.hpp"
#include "app/core/view.hpp"

#include "util/utf8.hpp"
#include "web/web.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace app::link_prompt {

namespace fs = std::filesystem;

namespace {

// The value of one hex digit in either case, such as 15 for 'f' or 'F', and -1 for any other
// character.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" escapes decoded; none for a broken escape or an escaped NUL.
std::optional<std::string> percent_decoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Two characters must follow the percent sign: in "a%2" the sign is at 1 and the size is
        // 3, so the escape is broken.
        if (i + 2 >= s.size()) return std::nullopt;
        const int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
        // An escaped NUL is refused because it would end the path early wherever it is passed on
        // as a C string.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
        out += char(hi * 16 + lo);
        // Skips the two digits. Decoded output is not read again, so "%2541" becomes "%41" and not
        // "A".
        i += 2;
    }
    return out;
}

// The path of a "file://" URL on this machine.
std::optional<std::string> file_url_path(std::string_view url) {
    // Relies on the caller having checked the prefix, in whatever letter case.
    url.remove_prefix(7);  // "file://"
    if (util::starts_with_nocase(url, "localhost/")) url.remove_prefix(9);
    // Any other host leaves text that does not start with a slash, which is refused. A '#' in a
    // file name has to be written as "%23".
    if (!url.starts_with('/') || url.find('#') != std::string_view::npos) return std::nullopt;
    return percent_decoded(url);
}

}  // namespace

std::optional<fs::path> local_path(std::string_view text, const fs::path& home) {
    // Checked on the raw text, since a typed NUL does not pass through the escape decoder.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    std::string named(text);
    if (util::starts_with_nocase(text, "file://")) {
        auto path = file_url_path(text);
        if (!path) return std::nullopt;
        named = std::move(*path);
    } else if (text == "~" || text.starts_with("~/")) {
        // Without a known home folder "~" names nothing, rather than a path relative to the
        // working folder.
        if (home.empty()) return std::nullopt;
        named = text == "~" ? home.string() : (home / std::string(text.substr(2))).string();
    }
    fs::path p(named);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

// Tries the path before the address, and a path counts only if it exists. A missing one falls
// through to the link check and is refused if that fails too.
Outcome decide(std::string_view text, const fs::path& home) {
    const std::string_view t = util::trim(text);
    if (t.empty()) return Nothing{};
    // file managers copy a path with quotes around it
    std::string_view unquoted = t;
    while (unquoted.starts_with('"')) unquoted.remove_prefix(1);
    while (unquoted.ends_with('"')) unquoted.remove_suffix(1);
    if (const auto path = local_path(unquoted, home)) {
        std::error_code ec;
        // The error_code form does not throw on a file system error such as a forbidden folder;
        // the text is then treated as no existing path.
        const fs::file_status st = fs::status(*path, ec);
        if (!ec && fs::exists(st)) return FileCard{*path};
    }
    if (auto url = web::normalize_link(t)) return LinkCard{std::move(*url)};
    return Refused{};
}

// The upper bound is applied first and the lower one last, so the lower one wins. With a canvas
// from 0 to 800 and a width of 300, an x of 700 becomes 500; on a canvas only 200 wide the bound
// is -100 and x becomes 0.
board::Vec2 place(board::Vec2 at, board::Vec2 size, const Rect& canvas) {
    const float x = std::max(canvas.x0, std::min(at.x, canvas.x1 - size.x));
    const float y = std::max(canvas.y0, std::min(at.y, canvas.y1 - size.y));
    return {x, y};
}

fs::path home_folder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    fs::path p(home);
    // A relative $HOME counts as unset, which makes local_path refuse "~".
    return p.is_absolute() ? p : fs::path();
}

}  // namespace app::link_prompt

namespace app {

// Keeps the spot twice: the screen point holds the window still, while the board point lets the
// card land correctly after the view has moved. Opening again replaces a prompt that is already
// there, with its text.
void QuillmereApp::open_link_prompt(const Input& in, board::Vec2 screen_point) {
    const board::Vec2 corner{in.canvas.x0, in.canvas.y0};
    overlays.link_prompt = LinkPrompt{.text = {},
                                      .board_point = view::to_board(session.board.view, corner, screen_point),
                                      .screen_point = screen_point,
                                      .focus = true};
}

}  // namespace app
