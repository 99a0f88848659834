// The watched folder: start_watching remembers what is there already; poll_watch lists the
// folder every 1.5 s and hands files whose size has settled to import_watched, which lays
// them out in rows inside the watch's frame (made again when the user deleted it).
#include "app/import/watch.hpp"

#include "app/core/app.hpp"

#include "board/store.hpp"
#include "boards/boards.hpp"
#include "i18n/i18n.hpp"
#include "image/codec.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <iostream>
#include <string_view>
#include <sys/stat.h>
#include <unordered_set>

namespace app {

namespace fs = std::filesystem;

namespace {

bool picture_extension(const fs::path& name) {
    std::string ext = name.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    static constexpr std::array<std::string_view, 7> known{".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp", ".jfif"};
    return std::find(known.begin(), known.end(), ext) != known.end();
}

bool older(const std::timespec& a, const std::timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

}  // namespace

util::Result<std::vector<watch::Listed>> watch::image_files(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return util::error(ec.message());
    std::vector<Listed> out;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return util::error(ec.message());
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (name.starts_with('.') || !picture_extension(p.filename())) continue;
        // lstat: a symbolic link is not followed, and only regular files are ever opened later
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out.push_back({name, std::uintmax_t(st.st_size), st.st_mtim});
    }
    // names first, so files of one modification time come in the same order on every listing
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    std::stable_sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return older(a.modified, b.modified); });
    return out;
}

board::Vec2 watch::place(std::array<float, 3>& cursor, float w) {
    auto& [x, y, row] = cursor;
    if (x + w > row_limit && x > 0.0f) {
        x = 0.0f;
        y += row + gap;
        row = picture_height;
    } else {
        row = std::max(row, picture_height);
    }
    const board::Vec2 at{x, y};
    x += w + gap;
    return at;
}

void QuillmereApp::start_watching(const fs::path& folder) {
    auto listed = watch::image_files(folder);
    if (!listed) {
        toast(i18n::trf("Can't watch {}: {}", util::path_text(folder), listed.error()));
        return;
    }
    board::WatchFolder w;
    w.path = folder;
    for (const auto& f : *listed) {
        w.seen.push_back(f.name);
        w.skipped.push_back(f.name);
    }
    session.board.watch = std::move(w);
    imports.watch.pending.clear();
    imports.watch.error.reset();
    toast(i18n::trf("Watching {} · new images will appear here", boards::display_name(folder)));
    mark_dirty();
}

void QuillmereApp::poll_watch(Effects& fx) {
    if (!session.board.watch) return;
    fx.repaint_in(watch::poll_every);
    auto& w = imports.watch;
    const Instant t = now();
    if (t < w.last_poll || t - w.last_poll < watch::poll_every) return;
    w.last_poll = t;
    auto listed = watch::image_files(session.board.watch->path);
    if (!listed) {
        w.error = listed.error();
        return;
    }
    w.error.reset();

    const auto& seen_list = session.board.watch->seen;
    const std::unordered_set<std::string_view> seen(seen_list.begin(), seen_list.end());
    std::vector<std::string> ready;
    for (const auto& f : *listed) {
        if (seen.contains(f.name)) continue;
        auto p = w.pending.find(f.name);
        if (p == w.pending.end() || p->second.size != f.size) {
            w.pending[f.name] = {f.size, t};  // new, or still growing: the wait starts again
        } else if (f.size != 0 && t - p->second.since >= watch::settle) {
            ready.push_back(f.name);
        }
    }
    if (!ready.empty()) import_watched(std::move(ready));
}

namespace {

struct Stored {
    std::string file;
    image::Size size;
};

// Only a regular file no larger than the cap is read, so a FIFO, a device or a huge file in
// the folder never holds up the window.
std::optional<Stored> store_watched(board::Store& store, const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (std::uintmax_t(st.st_size) > watch::max_bytes) {
        std::cerr << "quillmere: import failed: " << util::path_text(path) << ": larger than 512 MiB\n";
        return std::nullopt;
    }
    auto bytes = read_regular_file(path);
    if (!bytes) return std::nullopt;
    const auto ext = board::image_ext(*bytes, path);
    const auto size = image::probe(*bytes);
    if (!ext || !size) return std::nullopt;
    auto name = store.import(*bytes, *ext);
    if (!name) return std::nullopt;
    return Stored{std::move(*name), *size};
}

}  // namespace

// The watch's frame, made beside everything on the board when there is none (any more).
static std::size_t watch_frame(QuillmereApp& app) {
    auto& items = app.session.board.items;
    auto& w = *app.session.board.watch;
    if (w.frame)
        for (std::size_t k = 0; k < items.size(); ++k)
            if (items[k].id == *w.frame && items[k].kind.is<board::Kind::Frame>()) return k;
    board::Vec2 at{0.0f, 0.0f};
    if (!items.empty()) {
        at = {items.front().pos.x + items.front().size.x, items.front().pos.y};
        for (const auto& i : items) at = {std::max(at.x, i.pos.x + i.size.x), std::min(at.y, i.pos.y)};
        at.x += watch::frame_gap;
    }
    board::Item frame;
    frame.id = app.session.board.next_id++;
    frame.pos = at;
    frame.size = watch::frame_size;
    frame.kind = board::Kind::Frame{i18n::trf("Watching: {}", boards::display_name(w.path))};
    w.frame = frame.id;
    w.cursor = {0.0f, 0.0f, 0.0f};
    items.push_back(std::move(frame));
    return items.size() - 1;
}

void QuillmereApp::import_watched(std::vector<std::string> names) {
    if (!session.board.watch || names.empty()) return;
    std::size_t added = 0;
    std::string last;
    for (auto& name : names) {
        auto& w = *session.board.watch;
        // marked handled before reading, so a file that fails is not tried again
        w.seen.push_back(name);
        std::erase(w.skipped, name);
        imports.watch.pending.erase(name);
        // a name from board.json may not lead out of the watched folder
        if (!board::is_plain_file_name(name)) continue;
        auto stored = store_watched(session.store, w.path / name);
        if (!stored) continue;
        if (added == 0) checkpoint();

        const std::size_t f = watch_frame(*this);
        const float pw = float(stored->size.width) * watch::picture_height / float(std::max<std::uint32_t>(stored->size.height, 1));
        const board::Vec2 in = watch::place(session.board.watch->cursor, pw);
        board::Item pic;
        pic.id = session.board.next_id++;
        pic.file = std::move(stored->file);
        pic.pos = {session.board.items[f].pos.x + watch::inset.x + in.x, session.board.items[f].pos.y + watch::inset.y + in.y};
        pic.size = {pw, watch::picture_height};
        pic.kind = board::Kind::Image{};
        board::Item& frame = session.board.items[f];
        frame.size = {std::max(frame.size.x, pic.pos.x + pic.size.x + watch::margin - frame.pos.x),
                      std::max(frame.size.y, pic.pos.y + pic.size.y + watch::margin - frame.pos.y)};
        session.board.items.push_back(std::move(pic));
        ++added;
        last = name;
    }
    // the names handled are board data even when no picture came of them
    mark_dirty();
    if (added == 0) return;
    const std::string folder = boards::display_name(session.board.watch->path);
    if (added == 1)
        toast(i18n::trf("Added {} from {}", last, folder));
    else
        toast(i18n::trf("Added {} from {}", i18n::trf("{} images", added), folder));
}

}  // namespace app
