// boards: boards root, names, settings.json and recent.json.
#include "boards/boards.hpp"

#include "board/store.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "util/files.hpp"
#include "util/paths.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <sys/stat.h>
#include <system_error>

namespace boards {

namespace fs = std::filesystem;

// ---- folders and names -------------------------------------------------------------------

fs::path boards_root() {
    fs::path dir = board::default_board_dir();
    // An empty file name means the path is empty or ends in a separator, so its parent would not
    // be the folder above the default board; the current directory stands in.
    if (!dir.filename().empty()) return dir.parent_path();
    return ".";
}

std::optional<std::string> folder_name(std::string_view text) {
    // Repaired first, so the loop decodes valid UTF-8 even from a damaged name.
    const std::string repaired = util::lossy_utf8(text);
    const std::string_view trimmed = util::trim(repaired);
    std::string kept;
    // next_code_point moves i past the whole character, which is why the loop has no step of its
    // own. Other characters are dropped, not replaced: "Trip: 2/3" gives "Trip 23". With "/" and
    // "." gone, the result is one path component and can't be "..".
    for (std::size_t i = 0; i < trimmed.size();) {
        char32_t c = util::next_code_point(trimmed, i);
        if (c == U' ' || c == U'-' || c == U'_' || util::is_alphanumeric(c)) util::append_utf8(kept, c);
    }
    // Dropping characters can expose a space at either end: "! Trip" leaves " Trip". The copy is
    // made before the assignment because trim returns a view into kept.
    kept = std::string(util::trim(kept));
    if (kept.empty()) return std::nullopt;
    return kept;
}

std::string display_name(const fs::path& board_dir) {
    // "Trip/" and "Trip/." are the folder Trip, as a shell's completion leaves it
    const fs::path last = util::last_name(board_dir);
    if (!last.empty()) return util::path_text(last);
    return util::path_text(board_dir);
}

// ---- settings.json -----------------------------------------------------------------------

std::optional<Settings> parse_settings(std::string_view text) {
    // Starts from the defaults, so a key missing from the file keeps its default. Unknown keys are
    // skipped, but a duplicate, a wrong type or trailing text rejects the whole file and no
    // half-read settings get out.
    Settings s;
    try {
        json::Reader r(text);
        r.begin_object();
        bool seen[4] = {};
        // Each known key has its own slot in seen; a new setting needs a new number and a larger
        // array.
        auto once = [&](int k) {
            if (seen[k]) r.fail_here("duplicate field");
            seen[k] = true;
        };
        std::string key;
        while (r.next_key(key)) {
            if (key == "animations") once(0), s.animations = r.read_bool();
            else if (key == "minimap") once(1), s.minimap = r.read_bool();
            else if (key == "check_updates") once(2), s.check_updates = r.read_bool();
            else if (key == "language") once(3), s.language = r.read_string();
            else r.skip_value();
        }
        r.end_object();
        r.expect_end();
    } catch (const json::ParseError&) {
        return std::nullopt;
    }
    return s;
}

std::string write_settings(const Settings& s) {
    json::Writer w;
    w.begin_object();
    w.key("animations");
    w.boolean(s.animations);
    w.key("minimap");
    w.boolean(s.minimap);
    w.key("check_updates");
    w.boolean(s.check_updates);
    w.key("language");
    w.string(s.language);
    w.end_object();
    return w.take();
}

Settings settings() {
    auto dir = util::config_dir();
    if (!dir) return {};
    auto bytes = util::read_file_within(*dir / "settings.json", max_file_bytes);
    if (!bytes) return {};
    return parse_settings(*bytes).value_or(Settings{});
}

void save_settings(const Settings& s) {
    auto dir = util::config_dir();
    if (!dir) return;
    std::error_code ec;
    // The error is not looked at: without the folder the write below fails too, and its result is
    // dropped as well.
    fs::create_directories(*dir, ec);
    const fs::path file = *dir / "settings.json";
    (void)util::write_file_atomic(file, write_settings(s), util::unique_tmp_path(file));
}

// ---- recent.json -------------------------------------------------------------------------

std::optional<std::vector<fs::path>> parse_recent(std::string_view text) {
    std::vector<fs::path> out;
    try {
        json::Reader r(text);
        r.begin_object();
        bool seen = false;
        std::string key;
        while (r.next_key(key)) {
            if (key != "boards") {
                r.skip_value();
                continue;
            }
            if (seen) r.fail_here("duplicate field `boards`");
            seen = true;
            r.begin_array();
            while (r.next_element()) out.emplace_back(r.read_string());
            r.end_array();
        }
        r.end_object();
        r.expect_end();
        // A file without "boards" is invalid, while an empty array is a valid empty list.
        if (!seen) return std::nullopt;
    } catch (const json::ParseError&) {
        return std::nullopt;
    }
    return out;
}

std::vector<fs::path> recent() {
    auto dir = util::config_dir();
    if (!dir) return {};
    auto bytes = util::read_file_within(*dir / "recent.json", max_file_bytes);
    if (!bytes) return {};
    auto list = parse_recent(*bytes);
    if (!list) return {};
    // The error_code overload doesn't throw; a folder that can't be examined counts as gone. Since
    // remember() writes back what this returns, an entry left out here is lost from the file at
    // the next remember().
    std::erase_if(*list, [](const fs::path& p) {
        std::error_code ec;
        return !fs::is_directory(p, ec);
    });
    // *list is not a plain local variable, so without the move the vector would be copied.
    return std::move(*list);
}

namespace {

// Equal components, so "a//b" and "a/b/" name the same folder as "a/b".
bool same_text(const fs::path& a, const fs::path& b) {
    // Iterating "a/b/" gives "a", "b" and an empty last component; skipping empty ones on both
    // sides lines the rest up.
    auto ia = a.begin(), ib = b.begin();
    for (;;) {
        while (ia != a.end() && ia->empty()) ++ia;
        while (ib != b.end() && ib->empty()) ++ib;
        // Equal only when both run out together, so "a" doesn't match "a/b".
        if (ia == a.end() || ib == b.end()) return ia == a.end() && ib == b.end();
        if (*ia != *ib) return false;
        ++ia, ++ib;
    }
}

// The same folder however each path reaches it (through a link, or ".."): by device and inode
// while both are there, else by the paths with what is there of them resolved.
bool same_folder(const fs::path& a, const fs::path& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ea, eb;
    const fs::path ra = fs::weakly_canonical(a, ea), rb = fs::weakly_canonical(b, eb);
    // weakly_canonical gives an empty path on error. Comparing the original text then keeps two
    // unresolvable paths from matching as two empty ones.
    return same_text(ea ? a : ra, eb ? b : rb);
}

}  // namespace

void remember(const fs::path& board_dir) {
    auto dir = util::config_dir();
    if (!dir) return;
    std::error_code ec;
    fs::path canon = fs::canonical(board_dir, ec);
    // A path that can't be resolved is remembered as given.
    if (ec) canon = board_dir;

    std::vector<fs::path> list = recent();
    // Must come before the insert, or the new entry would match itself and go. A board opened
    // again thus moves to the head instead of appearing twice.
    std::erase_if(list, [&](const fs::path& p) { return same_folder(p, canon); });
    list.insert(list.begin(), canon);
    // Cut after the insert, so the oldest entry falls off and never the new one.
    if (list.size() > max_recent) list.resize(max_recent);

    json::Writer w;
    w.begin_object();
    w.key("boards");
    w.begin_array();
    for (const fs::path& p : list) {
        if (!util::valid_utf8(p.native())) return;  // not representable in JSON: keep the old file
        w.string(p.native());
    }
    w.end_array();
    w.end_object();

    fs::create_directories(*dir, ec);
    const fs::path file = *dir / "recent.json";
    (void)util::write_file_atomic(file, w.take(), util::unique_tmp_path(file));
}

}  // namespace boards
