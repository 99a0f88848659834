// Picture import: the one door through which pictures held in memory become items. Each
// picture is stored once under its content name and placed around a screen point at a size
// that suits the zoom; the first may fill the empty image slot under the point instead.
// Reading, hashing and writing the files run on the job pool, one job per picture, while the
// window goes on. The pictures come back in batches, in the order they were given, each once
// its files and the folder are flushed, so the board never names a picture that is not on
// disk; the loop places each batch as it comes, so a crash loses only what was not yet stored.
// Only picture headers are read; the texture cache decodes the pixels later.
//
//   file tests      looks_like_picture, is_pdf_file, read_regular_file, the folder walk
//   slots           slot_label, tag_with, the slot fill
//   import_all      storing on the pool, then the main placement
#include "app/core/app.hpp"
#include "app/core/view.hpp"

#include "board/store.hpp"
#include "i18n/i18n.hpp"
#include "image/codec.hpp"
#include "image/signature.hpp"
#include "util/files.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace fs = std::filesystem;

// ==== File tests ====================================================================================

namespace {

// One read() of up to n bytes, as the signature tests ask; a read error counts as nothing read.
std::vector<std::uint8_t> leading_bytes(const fs::path& path, std::size_t n) {
    auto fd = util::open_regular(path, O_RDONLY);
    if (!fd) return {};
    util::Fd f(*fd);
    std::vector<std::uint8_t> buf(n);
    ssize_t got = -1;
    do got = ::read(f.fd, buf.data(), n);
    while (got < 0 && errno == EINTR);
    buf.resize(got > 0 ? std::size_t(got) : 0);
    return buf;
}

}  // namespace

util::Result<std::vector<std::uint8_t>> read_regular_file(const fs::path& path, std::uint64_t limit) {
    auto fd = util::open_regular(path, O_RDONLY);
    if (!fd) return util::error(fd.error());
    util::Fd f(*fd);
    auto too_big = [] { return util::error(std::string(i18n::tr("it's too big"))); };
    // straight into the buffer at the size the file has; a file still growing reads on
    std::vector<std::uint8_t> out;
    struct stat st {};
    if (::fstat(f.fd, &st) == 0 && std::uint64_t(st.st_size) > limit) return too_big();
    if (st.st_size > 0) out.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    std::array<std::uint8_t, 1 << 16> more;
    for (;;) {
        // past the expected size a small read tells the end from a file still growing
        const bool full = got == out.size();
        const ssize_t n = full ? ::read(f.fd, more.data(), more.size()) : ::read(f.fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return util::error(std::strerror(errno));
        }
        if (n == 0) break;
        if (got + std::size_t(n) > limit) return too_big();
        if (full) out.insert(out.end(), more.begin(), more.begin() + n);
        got += std::size_t(n);
    }
    out.resize(got);
    return out;
}

bool looks_like_picture(const fs::path& path) { return image::has_picture_signature(leading_bytes(path, 64)); }

bool pdfs::is_pdf_file(const fs::path& path) {
    const auto head = leading_bytes(path, 8);
    return head.size() >= 4 && std::memcmp(head.data(), "%PDF", 4) == 0;
}

void pictures_in::walk(const fs::path& folder, int depth, std::vector<fs::path>& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    std::vector<fs::path> entries;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& p : entries) {
        if (out.size() >= max_pictures) return;
        if (p.filename().native().starts_with('.')) continue;
        std::error_code sec;
        if (fs::is_directory(p, sec)) {
            if (depth != max_depth) walk(p, depth + 1, out);
            continue;
        }
        if (looks_like_picture(p)) out.push_back(p);
    }
}

// ==== Image slots ===================================================================================

std::optional<std::string> slots::slot_label(const board::Item& item) {
    const auto* slot = item.kind.get<board::Kind::Placeholder>();
    if (!slot) return std::nullopt;
    // a label of only white space, non-ASCII spaces included, counts as blank
    const std::string_view label = util::trim(slot->label);
    if (label.empty()) return std::nullopt;
    return std::string(label);
}

void slots::tag_with(board::Item& item, const std::optional<std::string>& label) {
    if (!label) return;
    auto tag = board::normalize_tag(*label);
    if (!tag) return;
    if (std::find(item.tags.begin(), item.tags.end(), *tag) == item.tags.end()) item.tags.push_back(std::move(*tag));
}

namespace {

using Outcome = importing::Stored::Outcome;

// A slot fill's undo step, and the slot's id, which the picture keeps.
struct Fill {
    std::uint64_t step = 0;
    std::uint64_t id = 0;
};

// The first picture fills the unlocked image slot right under the point. Returns whether the
// slot took the picture, readable or not: an unreadable one is not placed elsewhere either.
// A fill that took an undo step sets `fill`.
bool fill_slot_under(QuillmereApp& app, board::Vec2 corner, board::Vec2 point, importing::Stored& picture, Fill& fill) {
    const auto hit_id = app.hit(corner, point);
    board::Item* slot = hit_id ? board::find_item(app.session.board.items, *hit_id) : nullptr;
    if (!slot || !slot->kind.is<board::Kind::Placeholder>() || slot->locked) return false;
    if (picture.outcome != Outcome::Stored) {
        // a picture that could not be stored is told with the others' outcome, by its cause
        if (picture.outcome != Outcome::Failed) app.toast_tr("That file isn't an image I can read");
        return true;
    }
    fill = {app.checkpoint(), slot->id};
    const auto label = slots::slot_label(*slot);
    board::Item item;
    item.id = slot->id;
    item.pos = slot->pos;
    item.tags = slot->tags;
    item.file = std::move(picture.name);
    // a header of width or height 0 must not make a ratio of zero or infinity
    item.size = {float(std::max<std::uint32_t>(picture.size.width, 1)),
                 float(std::max<std::uint32_t>(picture.size.height, 1))};
    item.cover(slot->size);
    slots::tag_with(item, label);
    const std::uint64_t id = item.id;
    *slot = std::move(item);
    app.slot_filled(id, label);
    return true;
}

// On screen a picture never takes more than half the canvas's smaller side. A canvas with no
// area (a minimised window) sets no limit rather than shrinking pictures to nothing.
float screen_limit(const Rect& canvas) {
    float limit = std::numeric_limits<float>::infinity();
    for (float side : {canvas.x1 - canvas.x0, canvas.y1 - canvas.y0})
        if (!std::isnan(side)) limit = std::min(limit, 0.5f * side);
    if (!(limit > 0.0f)) limit = std::numeric_limits<float>::infinity();
    return limit;
}

// A new picture card centred on board point `centre`, scaled down to the screen limit.
board::Item picture_card(std::uint64_t id, importing::Stored& picture, board::Vec2 centre, float zoom, float limit) {
    // a zero side in a header still gives a card that can be seen and grabbed
    const float w = float(std::max<std::uint32_t>(picture.size.width, 1));
    const float h = float(std::max<std::uint32_t>(picture.size.height, 1));
    const float shown = std::max(w, h) * zoom;
    const float scale = shown > limit ? limit / shown : 1.0f;
    board::Item item;
    item.id = id;
    item.file = std::move(picture.name);
    item.size = {w * scale, h * scale};
    item.pos = {centre.x - item.size.x / 2.0f, centre.y - item.size.y / 2.0f};
    item.kind = board::Kind::Image{};
    return item;
}

// One import on the pool: each entry is stored by a job of its own. Whoever finishes the next
// entry in order sends it, with every entry after it that is done too, once the folder is
// flushed; one worker sends at a time, so the batches go out in order.
struct StoreJobs {
    std::filesystem::path board_dir;
    std::vector<PictureEntry> entries;
    std::uint64_t ticket;
    jobs::Sender<importing::Batch> out;

    std::mutex mutex;
    std::vector<importing::Stored> stored;  // by entry, until sent
    std::vector<bool> done;
    std::size_t sent = 0;  // entries sent so far
    bool sending = false;

    StoreJobs(std::filesystem::path dir, std::vector<PictureEntry> e, std::uint64_t t, jobs::Sender<importing::Batch> o)
        : board_dir(std::move(dir)), entries(std::move(e)), ticket(t), out(std::move(o)),
          stored(entries.size()), done(entries.size(), false) {}

    void run(std::size_t k) {
        importing::Stored s;
        try {
            s = importing::store_entry(board_dir, std::move(entries[k]));
        } catch (const std::exception& e) {
            s.outcome = Outcome::Failed;
            s.error = e.what();
        }
        std::unique_lock lock(mutex);
        stored[k] = std::move(s);
        done[k] = true;
        if (sending) return;  // the worker sending takes this one along
        sending = true;
        for (;;) {
            std::size_t end = sent;
            while (end < done.size() && done[end]) ++end;
            if (end == sent) break;
            importing::Batch batch{ticket, {}, end == done.size()};
            for (std::size_t j = sent; j < end; ++j) batch.pictures.push_back(std::move(stored[j]));
            sent = end;
            lock.unlock();
            send(std::move(batch));
            lock.lock();
        }
        sending = false;
    }

    // The names are made durable before any board can name them.
    void send(importing::Batch batch) {
        const bool any = std::any_of(batch.pictures.begin(), batch.pictures.end(),
                                     [](const importing::Stored& p) { return p.outcome == Outcome::Stored; });
        if (any) board::flush_pictures(board_dir);
        out.send(std::move(batch));
    }
};

}  // namespace

importing::Stored importing::store_entry(const fs::path& board_dir, PictureEntry e) {
    Stored out;
    out.path = e.path;
    if (e.unread && e.path) {
        auto bytes = read_regular_file(*e.path, image::max_file_bytes);
        if (!bytes) {
            out.error = bytes.error();
            return out;
        }
        e.bytes = std::move(*bytes);
    }
    const auto ext = board::image_ext(e.bytes, e.path);
    const auto size = ext ? image::probe(e.bytes) : util::Result<image::Size>(util::error("no format"));
    if (!ext || !size) {
        out.outcome = Stored::Outcome::NotPicture;
        return out;
    }
    auto name = board::store_picture(board_dir, e.bytes, *ext);
    if (!name) {
        out.outcome = Stored::Outcome::Failed;
        out.error = name.error();
        return out;
    }
    out.outcome = Stored::Outcome::Stored;
    out.name = std::move(*name);
    out.size = *size;
    return out;
}

// ==== import_all ====================================================================================

namespace {

// What an import placed so far, carried from one batch to the next.
struct Landing {
    Rect canvas;
    board::Vec2 at;      // board point of the import
    bool begun = false;  // a picture that could be read came: the slot had its chance
    float zoom = 1.0f;   // of the first placement: later batches fan out on the same steps
    float limit = 0.0f;
    board::Vec2 centre;  // where the next picture goes
    std::size_t added = 0;
    std::uint64_t step = 0;                   // the undo step the slot fill or the pictures went into last
    std::vector<std::uint64_t> ids;           // the filled slot and the pictures placed
    std::set<std::uint64_t> selected;         // the selection the last batch left
    std::vector<fs::path> set_aside;          // files that are no picture become file cards
    std::optional<std::string> store_failed;  // the first cause: it says more than any other outcome
    bool unreadable = false;
};

// The lines a batch's failures print; the first store failure is kept for the toast.
void note_failures(Landing& l, const std::vector<importing::Stored>& pictures) {
    for (const auto& p : pictures) {
        if (p.outcome == Outcome::Unread && p.path)
            std::cerr << "quillmere: " << util::path_text(*p.path) << ": " << p.error << '\n';
        if (p.outcome != Outcome::Failed) continue;
        std::cerr << "quillmere: import failed: " << p.error << '\n';
        if (!l.store_failed) l.store_failed = p.error;
    }
}

// The import's first picture that could be read settles the slot under the point and the steps
// the pictures fan out on. Returns where the batch's placement starts.
std::size_t begin_landing(QuillmereApp& app, Landing& l, std::vector<importing::Stored>& pictures) {
    if (l.begun) return 0;
    std::size_t k = 0;
    while (k < pictures.size() && pictures[k].outcome == Outcome::Unread) ++k;
    if (k == pictures.size()) return k;
    l.begun = true;
    l.zoom = view::zoom(app.session.board.view);
    l.limit = screen_limit(l.canvas);
    l.centre = l.at;
    const board::Vec2 corner{l.canvas.x0, l.canvas.y0};
    const board::Vec2 point = view::to_screen(app.session.board.view, corner, l.at);
    Fill fill;
    if (!fill_slot_under(app, corner, point, pictures[k], fill)) return k;
    if (fill.step != 0) {
        l.step = fill.step;
        l.ids.push_back(fill.id);
    }
    return k + 1;
}

// Where the import's step is once its first cards are placed.
enum class Place {
    Board,   // on the undo side: the cards are on the board
    Undone,  // taken back by the user: the cards wait on the redo side
    Gone,    // taken back, and the redo list emptied by a change since
};

Place place_of(QuillmereApp& app, const Landing& l) {
    if (l.step == 0 || app.step_done(l.step)) return Place::Board;
    if (app.undone_step(l.step)) return Place::Undone;
    // a step pushed out of the history by 200 newer ones still has its pictures on the board;
    // a slot whose fill was taken back is a slot again
    const bool shown = std::any_of(l.ids.begin(), l.ids.end(), [&](std::uint64_t id) {
        const board::Item* item = board::find_item(app.session.board.items, id);
        return item && item->kind.is<board::Kind::Image>();
    });
    return shown ? Place::Board : Place::Gone;
}

// The items the next cards of an import go to. The import is one undo step whatever the user
// does while it lands: its cards join that step while it is the newest, and redo's copy of it
// once the user took it back, so that redo brings the whole import back. After another
// command's step, or after a slot fill, they take one of their own, so undoing that command
// never takes them away unseen; only the import's first step empties the redo list, a later
// one leaves the user's redo to them. A slot fill taken back takes the pictures along. None
// once the import is gone from the history: the rest stays off the board too.
std::vector<board::Item>* landing_items(QuillmereApp& app, Landing& l) {
    switch (place_of(app, l)) {
    case Place::Undone: return app.undone_step(l.step);
    case Place::Gone: return nullptr;
    case Place::Board: break;
    }
    auto& items = app.session.board.items;
    if (l.added > 0 && app.step_on_top(l.step)) return &items;
    if (l.added == 0) app.session.selection.clear();
    l.step = l.step == 0 ? app.checkpoint() : app.checkpoint_keeping_redo();
    return &items;
}

// The pictures of one batch, after those of the batches before it. The selection grows with
// them unless the user changed it meanwhile. Steps the user took after the import's step and
// then undid get them too: a redo that brings such a step back keeps them.
void place_batch(QuillmereApp& app, Landing& l, std::vector<importing::Stored> pictures) {
    note_failures(l, pictures);
    const bool selecting = l.added == 0 || app.session.selection == l.selected;
    std::vector<board::Item>* into = nullptr;
    std::size_t placed = 0;
    for (std::size_t k = begin_landing(app, l, pictures); k < pictures.size(); ++k) {
        importing::Stored& p = pictures[k];
        if (p.outcome == Outcome::Unread || p.outcome == Outcome::Failed) continue;
        if (p.outcome == Outcome::NotPicture) {
            if (p.path)
                l.set_aside.push_back(*p.path);
            else
                l.unreadable = true;
            continue;
        }
        if (placed == 0 && !(into = landing_items(app, l))) return;
        board::Item item = picture_card(app.session.board.next_id++, p, l.centre, l.zoom, l.limit);
        if (selecting && into == &app.session.board.items) app.session.selection.insert(item.id);
        l.ids.push_back(item.id);
        into->push_back(std::move(item));
        ++placed;
        ++l.added;
        l.centre = {l.centre.x + 24.0f / l.zoom, l.centre.y + 24.0f / l.zoom};
    }
    if (placed == 0) return;
    app.carry_forward(*into, placed);
    if (into != &app.session.board.items) return;
    if (selecting) l.selected = app.session.selection;
    app.mark_dirty();
}

// After the last batch: the files that were no picture become cards where the next picture
// would have gone, in the import's step wherever it is now. The selection stays as the batches
// left it: one the user made meanwhile is theirs. Returns how many pictures are on the board.
std::size_t finish_landing(QuillmereApp& app, Landing& l) {
    const Place place = place_of(app, l);
    if (!l.set_aside.empty()) {
        const board::Vec2 corner{l.canvas.x0, l.canvas.y0};
        const board::Vec2 point = view::to_screen(app.session.board.view, corner, l.centre);
        if (place != Place::Gone)
            app.add_file_cards_to_step(l.set_aside, corner, point, l.step, place == Place::Undone, l.added > 0);
    }
    if (l.store_failed)
        app.toast(i18n::trf("Couldn't store the picture: {}", *l.store_failed));
    else if (l.unreadable)
        app.toast_tr("That isn't a picture I can read");
    return place == Place::Board ? l.added : 0;
}

}  // namespace

std::size_t place_imported(QuillmereApp& app, const Rect& canvas, board::Vec2 at,
                           std::vector<importing::Stored> pictures) {
    Landing l;
    l.canvas = canvas;
    l.at = at;
    place_batch(app, l, std::move(pictures));
    return finish_landing(app, l);
}

void QuillmereApp::import_all(const Rect& canvas, std::vector<PictureEntry> entries, board::Vec2 point,
                              importing::Then then) {
    if (entries.empty() || refuses_pictures()) {
        if (then) then(0);
        return;
    }
    auto landing = std::make_shared<Landing>();
    landing->canvas = canvas;
    landing->at = view::to_board(session.board.view, {canvas.x0, canvas.y0}, point);
    store_all(
        std::move(entries),
        [this, landing, then = std::move(then)](std::vector<importing::Stored>) {
            const std::size_t added = finish_landing(*this, *landing);
            imports.importing.landed_step = landing->step;
            if (then) then(added);
            imports.importing.landed_step = 0;
        },
        importing::Notice::WhenLong,
        [this, landing](std::vector<importing::Stored> pictures) { place_batch(*this, *landing, std::move(pictures)); });
}

void QuillmereApp::store_all(std::vector<PictureEntry> entries, importing::Done done, importing::Notice notice,
                             importing::Each each) {
    if (refuses_pictures()) return;
    auto& im = imports.importing;
    if (!im.channel.sender.connected()) im.channel = jobs::make_channel<importing::Batch>(services.wake);
    const std::uint64_t ticket = im.next_ticket++;
    const bool quiet = notice == importing::Notice::None;
    im.pending.emplace(ticket, importing::Pending{session.generation, now_, quiet, std::move(done), std::move(each), {}});
    // nothing to store still goes through the loop, so `done` always runs in a later frame
    if (entries.empty()) {
        im.channel.sender.send(importing::Batch{ticket, {}, true});
        return;
    }
    const std::size_t n = entries.size();
    auto jobs = std::make_shared<StoreJobs>(session.store.root, std::move(entries), ticket, im.channel.sender);
    for (std::size_t k = 0; k < n; ++k) pool.start([jobs, k] { jobs->run(k); });
}

// One batch of an import: its names are the store's, then it is placed, or kept for the end.
static void take_batch(QuillmereApp& app, importing::Pending& p, std::vector<importing::Stored> pictures) {
    // stored beside the store: it must know them, or the close keeps them once they are removed
    for (const auto& picture : pictures)
        if (picture.outcome == importing::Stored::Outcome::Stored) app.session.store.imported(picture.name);
    if (p.each) {
        const importing::Each each = p.each;  // what it places may start other imports
        each(std::move(pictures));
        return;
    }
    std::move(pictures.begin(), pictures.end(), std::back_inserter(p.gathered));
}

void QuillmereApp::take_imports(Effects& fx) {
    auto& im = imports.importing;
    im.channel.receiver.drain([&](importing::Batch b) {
        auto it = im.pending.find(b.ticket);
        if (it == im.pending.end()) return;
        if (!jobs::is_current(it->second.generation, session.generation)) {
            // the pictures stay in the folder of the board that was left, unnamed, until its next clean-up
            if (b.last) im.pending.erase(it);
            return;
        }
        take_batch(*this, it->second, std::move(b.pictures));
        if (!b.last) return;
        it = im.pending.find(b.ticket);
        if (it == im.pending.end()) return;
        importing::Pending p = std::move(it->second);
        im.pending.erase(it);
        if (p.done) p.done(std::move(p.gathered));
    });
    for (auto& [ticket, p] : im.pending)
        if (p.generation == session.generation && importing::tell_now(p.told, p.started, now_, fx))
            toast_tr("Adding pictures…");
}

bool importing::tell_now(bool& told, Instant started, Instant now, Effects& fx) {
    if (told) return false;
    const Instant due = started + tell_after;
    if (now < due) {
        fx.repaint_in(std::chrono::ceil<Millis>(due - now));
        return false;
    }
    told = true;
    return true;
}

void QuillmereApp::slot_filled(std::uint64_t picture, const std::optional<std::string>& label) {
    session.selection = {picture};
    if (label)
        toast(i18n::trf("Filled “{}”", *label));
    else
        toast_tr("Slot filled");
    mark_dirty();
}

}  // namespace app
