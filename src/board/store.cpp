// board::Store: the board folder on disk. Sections: names and hashes · picture formats ·
// lock, open and load · save and backups · import · unreadable documents · garbage collection.
#include "board/store.hpp"

#include "board/document.hpp"
#include "i18n/i18n.hpp"
#include "util/files.hpp"
#include "util/paths.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace board {

namespace fs = std::filesystem;

// ---- names and hashes --------------------------------------------------------------------

std::uint64_t content_hash(std::span<const std::uint8_t> bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string content_name(std::span<const std::uint8_t> bytes, std::string_view ext) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(content_hash(bytes)));
    std::string out(hex, 16);
    out += '.';
    out += ext;
    return out;
}

bool is_plain_file_name(std::string_view file) {
    if (file.empty() || file == "." || file == "..") return false;
    return file.find('/') == std::string_view::npos && file.find('\0') == std::string_view::npos;
}

bool is_content_name(std::string_view name) {
    if (name.size() < 18 || name[16] != '.' || !is_plain_file_name(name)) return false;
    return std::all_of(name.begin(), name.begin() + 16,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<fs::path> picture_path(const fs::path& board_dir, std::string_view file) {
    if (!is_plain_file_name(file)) return std::nullopt;
    return board_dir / "images" / fs::path(std::string(file));
}

std::optional<fs::path> Store::picture_path(std::string_view file) const {
    return board::picture_path(root, file);
}

bool repair_ids(Board& board) {
    std::unordered_set<std::uint64_t> used;
    used.reserve(board.items.size() * 2);
    std::uint64_t top = 0;
    for (const Item& it : board.items) {
        top = std::max(top, it.id);
        used.insert(it.id);
        if (it.group) {
            top = std::max(top, *it.group);
            used.insert(*it.group);
        }
    }
    bool changed = false;
    // An id at the very top of the range leaves nothing above it; the counter stays put then.
    if (!board.items.empty() && top != UINT64_MAX && board.next_id <= top) {
        board.next_id = top + 1;
        changed = true;
    }
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(board.items.size());
    for (Item& it : board.items) {
        if (seen.insert(it.id).second) continue;
        // Skipping ids in use only matters when the counter could not be raised above them.
        do it.id = board.next_id++;
        while (used.contains(it.id));
        used.insert(it.id);
        seen.insert(it.id);
        changed = true;
    }
    return changed;
}

// ---- picture formats ---------------------------------------------------------------------

namespace {

struct Signature {
    std::string_view bytes;  // '?' matches any byte
    std::string_view ext;
};

using namespace std::string_view_literals;

constexpr Signature signatures[] = {
    {"\x89PNG\r\n\x1a\n"sv, "png"},  {"\xff\xd8\xff"sv, "jpg"},    {"GIF89a"sv, "gif"},
    {"GIF87a"sv, "gif"},             {"RIFF????WEBP"sv, "webp"},   {"MM\0\x2a"sv, "tiff"},
    {"II\x2a\0"sv, "tiff"},          {"DDS "sv, "dds"},            {"BM"sv, "bmp"},
    {"\0\0\x01\0"sv, "ico"},         {"#?RADIANCE"sv, "hdr"},      {"\0\0??ftypavif"sv, "avif"},
    {"\x76\x2f\x31\x01"sv, "exr"},   {"qoif"sv, "qoi"},            {"P1"sv, "pbm"},
    {"P2"sv, "pbm"},                 {"P3"sv, "pbm"},              {"P4"sv, "pbm"},
    {"P5"sv, "pbm"},                 {"P6"sv, "pbm"},              {"P7"sv, "pbm"},
    {"farbfeld"sv, "ff"},
};

bool matches(std::span<const std::uint8_t> bytes, std::string_view sig) {
    if (bytes.size() < sig.size()) return false;
    for (std::size_t i = 0; i < sig.size(); ++i)
        if (sig[i] != '?' && static_cast<std::uint8_t>(sig[i]) != bytes[i]) return false;
    return true;
}

}  // namespace

std::optional<std::string> image_ext(std::span<const std::uint8_t> bytes, const std::optional<fs::path>& path) {
    for (const Signature& s : signatures)
        if (matches(bytes, s.bytes)) return std::string(s.ext);
    if (!path) return std::nullopt;
    std::string name = path->filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return util::to_lower(util::lossy_utf8(std::string_view(name).substr(dot + 1)));
}

fs::path default_board_dir() {
    if (auto data = util::data_dir()) return *data / "default";
    return "quillmere-board";
}

// ---- lock, open and load ------------------------------------------------------------------

// The advisory lock on a board folder: flock on the folder itself, so it dies with the process
// and leaves no file behind. Stores of one process on one folder share it (a switch to the open
// board opens a second store before the first goes).
struct Store::Lock {
    util::Fd fd;
    std::pair<dev_t, ino_t> key;
    Lock(int f, std::pair<dev_t, ino_t> k) : fd(f), key(k) {}
    ~Lock();
};

namespace {

std::mutex locks_mutex;
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<const void>>& held_locks() {
    static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<const void>> held;
    return held;
}

// A forked child is another process: it takes its own locks instead of sharing its parent's.
void forget_locks_in_children() {
    static std::once_flag once;
    std::call_once(once, [] {
        ::pthread_atfork([] { locks_mutex.lock(); }, [] { locks_mutex.unlock(); },
                         [] {
                             held_locks().clear();
                             locks_mutex.unlock();
                         });
    });
}

}  // namespace

Store::Lock::~Lock() {
    // released under the mutex, so a store opened right after never finds it still held
    std::lock_guard guard(locks_mutex);
    auto it = held_locks().find(key);
    if (it != held_locks().end() && it->second.expired()) held_locks().erase(it);
    (void)fd.release_close();
}

util::Result<Store> Store::open(fs::path root) {
    std::error_code ec;
    fs::create_directories(root / "images", ec);
    if (ec) return util::error(ec.message());
    if (!fs::is_directory(root / "images", ec)) return util::error(std::error_code(ENOTDIR, std::generic_category()).message());
    Store s;
    s.root = std::move(root);
    s.loaded_at_ = std::chrono::system_clock::now();

    // A folder that cannot be locked here (some network file systems) opens unlocked, as before.
    util::Fd fd(::open(s.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0) return s;
    const std::pair<dev_t, ino_t> key{st.st_dev, st.st_ino};
    forget_locks_in_children();
    std::lock_guard guard(locks_mutex);
    if (auto mine = held_locks()[key].lock()) {
        s.lock_ = std::static_pointer_cast<const Lock>(mine);
        return s;
    }
    const int locked = ::flock(fd.fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    if (locked == 0) {
        auto lock = std::make_shared<const Lock>(std::exchange(fd.fd, -1), key);
        held_locks()[key] = lock;
        s.lock_ = std::move(lock);
    } else {
        held_locks().erase(key);
        s.open_elsewhere_ = locked == EWOULDBLOCK;
    }
    return s;
}

namespace {

// Missing means nothing at all is there: a dangling link or a folder counts as unreadable.
bool nothing_at(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::not_found;
}

// A board document, its copies and backups: one larger than any board is refused unread, so a
// huge file in the folder never holds a load or a close while it is read whole.
util::Result<std::string> read_doc(const fs::path& p, int* err = nullptr, std::uint64_t limit = max_document_bytes) {
    return util::read_file_within(p, limit, {}, err);
}

}  // namespace

Board Store::load() {
    load_error.reset();
    loaded_at_ = std::chrono::system_clock::now();
    const fs::path doc = root / "board.json";
    int err = 0;
    auto bytes = read_doc(doc, &err, document_limit);
    if (!bytes) {
        if (err == ENOENT && nothing_at(doc)) return Board{};
        const std::string why = err == EFBIG ? std::string(i18n::tr("it's too big")) : bytes.error();
        std::fprintf(stderr, "quillmere: could not read %s: %s\n", doc.c_str(), why.c_str());
        load_error = why;
        return Board{};
    }
    auto board = read_document(*bytes);
    if (!board) {
        std::fprintf(stderr, "quillmere: could not parse %s: %s\n", doc.c_str(), board.error().c_str());
        const fs::path keep = root / "board.json.unreadable-backup";
        if (nothing_at(keep)) (void)util::write_file_new(keep, *bytes, util::unique_tmp_path(keep));
        load_error = board.error();
        return Board{};
    }
    repair_ids(*board);
    return std::move(board).value();
}

// ---- save and backups --------------------------------------------------------------------

namespace {

using Date = std::tuple<int, int, int>;

std::optional<Date> local_date(std::time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::string date_text(const Date& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", std::get<0>(d), std::get<1>(d), std::get<2>(d));
    return buf;
}

std::vector<std::string> backup_dates(const fs::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(root / "backups", ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = util::lossy_utf8(it->path().filename().string());
        if (name.size() != 15 || !name.ends_with(".json")) continue;
        if (!std::all_of(name.begin(), name.begin() + 10, [](char c) { return (c >= '0' && c <= '9') || c == '-'; }))
            continue;
        out.push_back(name.substr(0, 10));
    }
    std::sort(out.begin(), out.end(), std::greater<>());
    return out;
}

}  // namespace

util::Result<std::optional<std::string>> Store::serialise(const Board& board) const {
    if (!keeps_changes()) return std::optional<std::string>();
    auto doc = write_document(board);
    if (!doc) return util::error(doc.error());
    if (doc->size() > document_limit)
        return util::error(i18n::trf("the board's document would be {}, {} more than the {} a board can hold",
                                     util::size_text(doc->size(), false),
                                     util::size_text(doc->size() - document_limit, true),
                                     util::size_text(document_limit, false)));
    return std::optional<std::string>(std::move(doc).value());
}

util::Status Store::save(const Board& board) {
    auto doc = serialise(board);
    if (!doc) return util::error(doc.error());
    if (!*doc) return {};
    util::Status s = write(root, clock, **doc);
    saved(s.ok());
    return s;
}

util::Status Store::write(const fs::path& root, const Clock& clock, std::string_view doc) {
    const fs::path target = root / "board.json";
    const auto today = local_date(std::chrono::system_clock::to_time_t(clock()));

    // Daily backup; every failure here only ends this step.
    struct stat st {};
    if (today && ::stat(target.c_str(), &st) == 0) {
        auto changed = local_date(st.st_mtime);
        if (changed && *changed < *today) {
            const fs::path dir = root / "backups";
            const fs::path copy = dir / (date_text(*changed) + ".json");
            std::error_code ec;
            if (nothing_at(copy) && (fs::create_directories(dir, ec), !ec)) {
                auto old = read_doc(target);
                // a linked "backups" leads out of the board folder: nothing there is pruned
                if (old && util::write_file_new(copy, *old, util::unique_tmp_path(copy)).ok() && !fs::is_symlink(dir, ec)) {
                    auto dates = backup_dates(root);
                    for (std::size_t i = 7; i < dates.size(); ++i) {
                        const fs::path extra = dir / (dates[i] + ".json");
                        if (!fs::is_directory(fs::symlink_status(extra, ec))) fs::remove(extra, ec);
                    }
                }
            }
        }
    }

    if (auto s = util::write_file_atomic(target, doc, root / "board.json.tmp"); !s)
        return util::error(std::string(i18n::tr(s.error())));
    return {};
}

std::vector<std::string> Store::backups() const { return backup_dates(root); }

std::optional<Board> Store::load_backup(std::string_view date) const {
    std::string name = std::string(date) + ".json";
    if (!is_plain_file_name(name)) return std::nullopt;
    auto bytes = read_doc(root / "backups" / name, nullptr, document_limit);
    if (!bytes) return std::nullopt;
    auto board = read_document(*bytes);
    if (!board) return std::nullopt;
    repair_ids(*board);
    return std::move(board).value();
}

// ---- import ------------------------------------------------------------------------------

util::Result<std::string> store_picture(const fs::path& board_dir, std::span<const std::uint8_t> bytes,
                                        std::string_view ext) {
    std::string name = content_name(bytes, ext);
    auto target = picture_path(board_dir, name);
    if (!target) return util::error("invalid picture extension: " + util::lossy_utf8(ext));
    std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    struct stat st {};
    if (::stat(target->c_str(), &st) == 0) {
        // The name is a 64-bit hash: trust an existing file only when it holds these very bytes,
        // so a collision (or a crafted picture) can never make a card show someone else's picture.
        if (static_cast<std::uint64_t>(st.st_size) == bytes.size()) {
            auto existing = util::read_file(*target, bytes.size() + 1);
            if (existing && *existing == data) return name;
        }
        return util::error("another picture is already stored as " + name);
    }
    if (auto s = util::write_file_synced(*target, data, util::unique_tmp_path(*target)); !s)
        return util::error(std::string(i18n::tr(s.error())));
    return name;
}

void flush_pictures(const fs::path& board_dir) { util::sync_folder(board_dir / "images"); }

util::Result<std::string> Store::import(std::span<const std::uint8_t> bytes, std::string_view ext) {
    auto name = store_picture(root, bytes, ext);
    if (!name) return name;
    flush_pictures(root);
    imported_.insert(*name);
    return name;
}

// ---- unreadable documents ----------------------------------------------------------------

namespace {

constexpr std::string_view unreadable_copy = "board.json.unreadable-backup";

// Where the bytes of an unreadable board.json are kept: the first name that is free or already
// holds exactly these bytes.
std::optional<fs::path> unreadable_copy_for(const fs::path& root, std::string_view bytes) {
    for (int n = 1; n <= 99; ++n) {
        std::string name(unreadable_copy);
        if (n > 1) name.append("-").append(std::to_string(n));  // appended: GCC 12 warns falsely on "-" + ...
        const fs::path p = root / name;
        if (nothing_at(p)) return p;
        auto held = util::read_file(p, bytes.size() + 1);
        if (held && *held == bytes) return p;
    }
    return std::nullopt;
}

}  // namespace

util::Status Store::set_aside_unreadable() {
    if (!load_error || open_elsewhere_) return {};  // another process's board stays as it is
    const fs::path doc = root / "board.json";
    int err = 0;
    auto bytes = util::read_file(doc, std::numeric_limits<std::size_t>::max(), &err);
    if (!bytes && err != ENOENT) return util::error(bytes.error());
    if (bytes) {
        auto keep = unreadable_copy_for(root, *bytes);
        if (!keep) return util::error(std::error_code(EEXIST, std::generic_category()).message());
        if (nothing_at(*keep))
            if (auto s = util::write_file_new(*keep, *bytes, util::unique_tmp_path(*keep)); !s)
                return util::error(std::string(i18n::tr(s.error())));
    }
    load_error.reset();
    return {};
}

// ---- garbage collection ------------------------------------------------------------------

// ".<content name>.<pid>.<n>.tmp": the temporary file of an import (util::unique_tmp_path).
static bool is_import_leftover(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(".tmp")) return false;
    name = name.substr(1, name.size() - 5);
    for (int field = 0; field < 2; ++field) {
        const auto dot = name.rfind('.');
        if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
        for (char c : name.substr(dot + 1))
            if (c < '0' || c > '9') return false;
        name = name.substr(0, dot);
    }
    return is_content_name(name);
}

namespace {

// The 16 hex digits of every content name that a set-aside unreadable document mentions: it
// cannot be parsed, so any such run followed by "." counts. None when one cannot be read.
std::optional<std::unordered_set<std::string>> named_by_unreadable(const fs::path& root) {
    std::unordered_set<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (!it->path().filename().string().starts_with(unreadable_copy)) continue;
        std::error_code kind_ec;
        if (!fs::is_regular_file(it->symlink_status(kind_ec))) continue;
        auto bytes = read_doc(it->path());
        if (!bytes) return std::nullopt;
        std::size_t run = 0;
        for (std::size_t i = 0; i < bytes->size(); ++i) {
            const char c = (*bytes)[i];
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
                ++run;
            } else {
                if (c == '.' && run >= 16) out.insert(bytes->substr(i - 16, 16));
                run = 0;
            }
        }
    }
    return out;
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

// Every name the board, the document on disk and each backup hold; none when any of those
// documents cannot be read, and then nothing may be deleted.
std::optional<std::unordered_set<std::string>> Store::names_in_use(const Board& board) const {
    std::unordered_set<std::string> keep;
    auto add = [&](const Board& b) {
        for (const Item& item : b.items) keep.insert(item.file);
    };
    add(board);

    // Whatever the document on disk names stays, even if the board in memory never got saved.
    const fs::path doc = root / "board.json";
    int err = 0;
    if (auto bytes = read_doc(doc, &err)) {
        auto on_disk = read_document(*bytes);
        if (!on_disk) return std::nullopt;
        add(*on_disk);
    } else if (!(err == ENOENT && nothing_at(doc))) {
        return std::nullopt;
    }

    for (const std::string& date : backups()) {
        auto b = load_backup(date);
        if (!b) return std::nullopt;
        add(*b);
    }
    return keep;
}

namespace {

// Every PictureHold of the process: by "images" folder, each held name once per hold.
struct Holds {
    std::mutex mutex;
    std::map<PictureHold::Folder, std::unordered_multiset<std::string>> names;
};

Holds& holds() {
    static Holds h;
    return h;
}

PictureHold::Folder folder_of(const struct stat& st) { return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}; }

bool held(const PictureHold::Folder& images, const std::string& name) {
    Holds& h = holds();
    std::lock_guard lock(h.mutex);
    const auto it = h.names.find(images);
    return it != h.names.end() && it->second.contains(name);
}

}  // namespace

PictureHold::PictureHold(const fs::path& board_dir, const std::vector<Item>& items) {
    struct stat st {};
    if (::stat((board_dir / "images").c_str(), &st) != 0) return;
    images_ = folder_of(st);
    for (const Item& item : items)
        if (!item.file.empty()) names_.push_back(item.file);
    Holds& h = holds();
    std::lock_guard lock(h.mutex);
    auto& names = h.names[*images_];
    for (const std::string& name : names_) names.insert(name);
}

PictureHold::PictureHold(PictureHold&& other) noexcept
    : images_(std::exchange(other.images_, std::nullopt)), names_(std::move(other.names_)) {}

void PictureHold::release() {
    if (!images_) return;
    Holds& h = holds();
    std::lock_guard lock(h.mutex);
    auto& names = h.names[*images_];
    for (const std::string& name : names_)
        if (auto it = names.find(name); it != names.end()) names.erase(it);
    if (names.empty()) h.names.erase(*images_);
    images_.reset();
}

void Store::collect_garbage(const Board& board) {
    if (!keeps_changes() || last_save_failed_) return;
    // Opened without following a link: a linked "images" holds nothing of this board's to delete.
    util::Fd dir(::open((root / "images").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.fd < 0) return;
    const auto keep = names_in_use(board);
    if (!keep) return;
    const auto mentioned = named_by_unreadable(root);
    if (!mentioned) return;

    struct stat images {};
    if (::fstat(dir.fd, &images) != 0) return;
    std::unique_ptr<DIR, DirCloser> listing(::fdopendir(::dup(dir.fd)));
    if (!listing) return;
    const auto now = std::chrono::system_clock::to_time_t(clock());
    // Another process may have added a picture after this board was read; a little slack for
    // file systems that keep times in whole seconds.
    const auto cutoff = std::chrono::system_clock::to_time_t(loaded_at_ - std::chrono::seconds(2));
    while (const dirent* e = ::readdir(listing.get())) {
        const std::string_view raw = e->d_name;
        struct stat st {};
        if (::fstatat(dir.fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::string name = util::lossy_utf8(raw);
        if (is_import_leftover(name)) {
            // An import cut short by a crash; a day old, it can no longer be a write in progress.
            if (now - st.st_mtime > 24 * 3600) ::unlinkat(dir.fd, e->d_name, 0);
            continue;
        }
        // Only the store's own names: a folder of the user's files opened as a board keeps them.
        if (!is_content_name(name) || keep->contains(name) || mentioned->contains(name.substr(0, 16))) continue;
        if (st.st_mtime >= cutoff && !imported_.contains(name)) continue;
        if (held(folder_of(images), name)) continue;  // a running export reads it
        ::unlinkat(dir.fd, e->d_name, 0);
    }
}

}  // namespace board
