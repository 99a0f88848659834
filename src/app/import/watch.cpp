// The watched folder: start_watching remembers what is there already; poll_watch lists the
// folder every 1.5 s and hands files whose size has settled to import_watched, which has them
// stored on the job pool; once they are, they are laid out in rows inside the watch's frame
// (made again when the user deleted it), and their names are marked seen in that same step, so
// no save says a file was handled before its picture is on the board.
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

bool watch::Watching::on_its_way(const fs::path& folder, std::string_view name) const {
    return std::any_of(storing.begin(), storing.end(), [&](const auto& call) {
        return call.second.folder == folder &&
               std::find(call.second.names.begin(), call.second.names.end(), name) != call.second.names.end();
    });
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
    // the window that has the board open takes the new files in
    if (!session.board.watch || session.store.open_elsewhere()) return;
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
        if (seen.contains(f.name) || w.on_its_way(session.board.watch->path, f.name)) continue;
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

// Only a regular file no larger than the cap is handed on to be read, so a FIFO, a device or a
// huge file in the folder never holds anything up. Looks at the entry alone, as the listing does.
bool readable_watched(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (std::uintmax_t(st.st_size) > watch::max_bytes) {
        std::cerr << "quillmere: import failed: " << util::path_text(path) << ": larger than 512 MiB\n";
        return false;
    }
    return true;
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

// A file whose outcome is known: it is never looked at again.
static void mark_seen(board::WatchFolder& w, const std::string& name) {
    if (std::find(w.seen.begin(), w.seen.end(), name) == w.seen.end()) w.seen.push_back(name);
    std::erase(w.skipped, name);
}

// The files are read, hashed and stored on the job pool, and land in the frame in a later frame,
// as one undo step per call. Names that are never read are handled at once.
void QuillmereApp::import_watched(std::vector<std::string> names) {
    if (!session.board.watch || names.empty() || refuses_pictures()) return;
    auto& w = *session.board.watch;
    watch::Call call{w.path, {}, std::nullopt};
    std::vector<PictureEntry> entries;
    bool handled = false;
    for (auto& name : names) {
        if (imports.watch.on_its_way(w.path, name)) continue;
        imports.watch.pending.erase(name);
        // a name from board.json may not lead out of the watched folder
        if (!board::is_plain_file_name(name) || !readable_watched(w.path / name)) {
            mark_seen(w, name);  // so a file that is never read is not tried again
            handled = true;
            continue;
        }
        entries.push_back(PictureEntry{{}, w.path / name, true});
        call.names.push_back(std::move(name));
    }
    // the names handled are board data even when no picture came of them
    if (handled) mark_dirty();
    if (entries.empty()) return;
    const std::uint64_t number = imports.watch.next_call++;
    imports.watch.storing.emplace(number, std::move(call));
    store_all(
        std::move(entries),
        [this, number](std::vector<importing::Stored> stored) {
            const auto it = imports.watch.storing.find(number);
            if (it == imports.watch.storing.end()) return;
            std::vector<watch::Picture> pictures;
            for (std::size_t k = 0; k < stored.size(); ++k)
                if (stored[k].outcome == importing::Stored::Outcome::Stored)
                    pictures.push_back({it->second.names[k], std::move(stored[k].name), stored[k].size});
            it->second.stored = std::move(pictures);
            land_watched();
        },
        importing::Notice::None);
}

// The call's pictures go into the frame, and all its names, pictures or not, are seen from now.
static void place_watched(QuillmereApp& app, const fs::path& folder, const std::vector<std::string>& names,
                          std::vector<watch::Picture> pictures) {
    // a watch stopped or moved to another folder meanwhile takes nothing more from this one
    if (!app.session.board.watch || app.session.board.watch->path != folder) return;
    for (const auto& name : names) mark_seen(*app.session.board.watch, name);
    app.mark_dirty();
    if (pictures.empty()) return;
    app.checkpoint();
    for (auto& stored : pictures) {
        const std::size_t f = watch_frame(app);
        const float pw = float(stored.size.width) * watch::picture_height / float(std::max<std::uint32_t>(stored.size.height, 1));
        const board::Vec2 in = watch::place(app.session.board.watch->cursor, pw);
        board::Item pic;
        pic.id = app.session.board.next_id++;
        pic.file = std::move(stored.file);
        pic.pos = {app.session.board.items[f].pos.x + watch::inset.x + in.x, app.session.board.items[f].pos.y + watch::inset.y + in.y};
        pic.size = {pw, watch::picture_height};
        pic.kind = board::Kind::Image{};
        board::Item& frame = app.session.board.items[f];
        frame.size = {std::max(frame.size.x, pic.pos.x + pic.size.x + watch::margin - frame.pos.x),
                      std::max(frame.size.y, pic.pos.y + pic.size.y + watch::margin - frame.pos.y)};
        app.session.board.items.push_back(std::move(pic));
    }
    const std::string shown = boards::display_name(folder);
    if (pictures.size() == 1)
        app.toast(i18n::trf("Added {} from {}", pictures.front().name, shown));
    else
        app.toast(i18n::trf("Added {} from {}", i18n::trf("{} images", pictures.size()), shown));
}

void QuillmereApp::land_watched() {
    auto& storing = imports.watch.storing;
    while (!storing.empty() && storing.begin()->second.stored) {
        watch::Call call = std::move(storing.begin()->second);
        storing.erase(storing.begin());
        place_watched(*this, call.folder, call.names, std::move(*call.stored));
    }
}

// Files still being stored when the board is left are handled no more. Their names were never
// marked seen, so the poll finds them again the next time this board is open, and none is lost.
void QuillmereApp::give_back_watched() { imports.watch.storing.clear(); }

}  // namespace app
