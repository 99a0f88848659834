// Picture import: the one door through which pictures held in memory become items. Each
// picture is stored once under its content name and placed around a screen point at a size
// that suits the zoom; the first may fill the empty image slot under the point instead.
// Only picture headers are read here; the texture cache decodes the pixels later.
//
//   file tests      looks_like_picture, is_pdf_file, read_regular_file, the folder walk
//   slots           slot_label, tag_with, the slot fill
//   import_all      the main placement
#include "app/core/app.hpp"
#include "app/canvas/view.hpp"

#include "board/store.hpp"
#include "i18n/i18n.hpp"
#include "image/codec.hpp"
#include "image/signature.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace fs = std::filesystem;

// ==== File tests ====================================================================================

namespace {

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Opens a regular file for reading. O_NONBLOCK keeps open() itself from waiting on a FIFO
// with no writer; the type is then checked on the open descriptor, so a swap between a stat
// and the open cannot slip a device in.
util::Result<int> open_regular(const fs::path& path) {
    // Devices are not even opened (opening some of them does something); the check on the
    // descriptor below covers a path swapped in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return util::error(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return util::error(std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) return util::error("not a regular file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return util::error(std::strerror(errno));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return util::error("not a regular file");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// One read() of up to n bytes, as the signature tests ask; a read error counts as nothing read.
std::vector<std::uint8_t> leading_bytes(const fs::path& path, std::size_t n) {
    auto fd = open_regular(path);
    if (!fd) return {};
    Fd f(*fd);
    std::vector<std::uint8_t> buf(n);
    ssize_t got = -1;
    do got = ::read(f.fd, buf.data(), n);
    while (got < 0 && errno == EINTR);
    buf.resize(got > 0 ? std::size_t(got) : 0);
    return buf;
}

}  // namespace

util::Result<std::vector<std::uint8_t>> read_regular_file(const fs::path& path) {
    auto fd = open_regular(path);
    if (!fd) return util::error(fd.error());
    Fd f(*fd);
    // straight into the buffer at the size the file has; a file still growing reads on
    std::vector<std::uint8_t> out;
    struct stat st {};
    if (::fstat(f.fd, &st) == 0 && st.st_size > 0) out.resize(std::size_t(st.st_size));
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

util::Result<image::Size> header_size(const PictureEntry& e) { return image::probe(e.bytes); }

// Reads an entry's file when its turn has come; false when it cannot be read (it is left out).
bool read_in(PictureEntry& e) {
    if (!e.unread || !e.path) return true;
    e.unread = false;
    auto bytes = read_regular_file(*e.path);
    if (!bytes) {
        std::cerr << "quillmere: " << util::path_text(*e.path) << ": " << bytes.error() << '\n';
        return false;
    }
    e.bytes = std::move(*bytes);
    return true;
}

// The picture stored under its content name, with the size its header gives.
struct StoredPicture {
    std::string name;
    image::Size size;
};

// Whether the entry is a picture whose header can be read; it is then stored.
std::optional<StoredPicture> store_picture(board::Store& store, const PictureEntry& e) {
    const auto ext = board::image_ext(e.bytes, e.path);
    const auto size = ext ? header_size(e) : util::Result<image::Size>(util::error("no format"));
    util::Result<std::string> name = util::error("");
    if (ext && size) name = store.import(e.bytes, *ext);
    if (!ext || !size || !name) return std::nullopt;
    return StoredPicture{std::move(*name), *size};
}

// The first picture fills the unlocked image slot right under the point. Returns whether the
// slot took the picture, readable or not: an unreadable one is not placed elsewhere either.
bool fill_slot_under(QuillmereApp& app, board::Vec2 corner, board::Vec2 point, const PictureEntry& entry) {
    const auto hit_id = app.hit(corner, point);
    board::Item* slot = hit_id ? board::find_item(app.session.board.items, *hit_id) : nullptr;
    if (!slot || !slot->kind.is<board::Kind::Placeholder>() || slot->locked) return false;
    auto stored = store_picture(app.session.store, entry);
    if (!stored) {
        app.toast_tr("That file isn't an image I can read");
        return true;
    }
    app.checkpoint();
    const auto label = slots::slot_label(*slot);
    board::Item item;
    item.id = slot->id;
    item.pos = slot->pos;
    item.tags = slot->tags;
    item.file = std::move(stored->name);
    // a header of width or height 0 must not make a ratio of zero or infinity
    item.size = {float(std::max<std::uint32_t>(stored->size.width, 1)),
                 float(std::max<std::uint32_t>(stored->size.height, 1))};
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
board::Item picture_card(std::uint64_t id, StoredPicture picture, board::Vec2 centre, float zoom, float limit) {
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

}  // namespace

// ==== import_all ====================================================================================

std::size_t QuillmereApp::import_all(const Rect& canvas, std::vector<PictureEntry> entries, board::Vec2 point) {
    std::size_t k = 0;
    while (k < entries.size() && !read_in(entries[k])) ++k;
    if (k == entries.size()) return 0;
    const board::Vec2 corner{canvas.x0, canvas.y0};
    // the first picture that could be read may go into a slot
    const std::size_t first = k + (fill_slot_under(*this, corner, point, entries[k]) ? 1 : 0);

    const float zoom = view::zoom(session.board.view);
    const float limit = screen_limit(canvas);
    board::Vec2 centre = view::to_board(session.board.view, corner, point);
    std::size_t added = 0;
    bool unreadable = false;
    std::vector<fs::path> set_aside;  // files that are no picture become file cards
    for (k = first; k < entries.size(); ++k) {
        PictureEntry& e = entries[k];
        if (!read_in(e)) continue;
        const auto ext = board::image_ext(e.bytes, e.path);
        const auto size = ext ? header_size(e) : util::Result<image::Size>(util::error("no format"));
        if (!ext || !size) {
            if (e.path)
                set_aside.push_back(*e.path);
            else
                unreadable = true;
            continue;
        }
        auto name = session.store.import(e.bytes, *ext);
        e.bytes = std::vector<std::uint8_t>();  // stored: the memory goes to the next one
        if (!name) {
            std::cerr << "quillmere: import failed: " << name.error() << '\n';
            unreadable = true;
            continue;
        }
        if (added == 0) {
            checkpoint();
            session.selection.clear();
        }
        board::Item item = picture_card(session.board.next_id++, {std::move(*name), *size}, centre, zoom, limit);
        session.selection.insert(item.id);
        session.board.items.push_back(std::move(item));
        ++added;
        centre = {centre.x + 24.0f / zoom, centre.y + 24.0f / zoom};
    }
    if (added > 0) mark_dirty();
    if (!set_aside.empty()) {
        session.skip_card_checkpoint = added > 0;
        add_file_cards(set_aside, corner, view::to_screen(session.board.view, corner, centre));
    }
    if (unreadable) toast_tr("That isn't a picture I can read");
    return added;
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
