// board::Store: the board folder on disk. Sections: names and hashes · picture formats ·
// open and load · save and backups · import · garbage collection.
#include "board/store.hpp"

#include "board/document.hpp"
#include "util/files.hpp"
#include "util/paths.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>
#include <sys/stat.h>
#include <tuple>
#include <unordered_set>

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

// ---- open and load -----------------------------------------------------------------------

util::Result<Store> Store::open(fs::path root) {
    std::error_code ec;
    fs::create_directories(root / "images", ec);
    if (ec) return util::error(ec.message());
    if (!fs::is_directory(root / "images", ec)) return util::error(std::error_code(ENOTDIR, std::generic_category()).message());
    Store s;
    s.root = std::move(root);
    return s;
}

namespace {

// Missing means nothing at all is there: a dangling link or a folder counts as unreadable.
bool nothing_at(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::not_found;
}

}  // namespace

Board Store::load() {
    load_error.reset();
    const fs::path doc = root / "board.json";
    int err = 0;
    auto bytes = util::read_file(doc, std::numeric_limits<std::size_t>::max(), &err);
    if (!bytes) {
        if (err == ENOENT && nothing_at(doc)) return Board{};
        std::fprintf(stderr, "quillmere: could not read %s: %s\n", doc.c_str(), bytes.error().c_str());
        load_error = bytes.error();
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

}  // namespace

util::Status Store::save(const Board& board) {
    if (load_error) return {};
    auto doc = write_document(board);
    if (!doc) return util::error(doc.error());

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
                auto old = util::read_file(target);
                if (old && util::write_file_new(copy, *old, util::unique_tmp_path(copy)).ok()) {
                    auto dates = backups();
                    for (std::size_t i = 7; i < dates.size(); ++i) {
                        const fs::path extra = dir / (dates[i] + ".json");
                        if (!fs::is_directory(fs::symlink_status(extra, ec))) fs::remove(extra, ec);
                    }
                }
            }
        }
    }

    util::Status s = util::write_file_atomic(target, *doc, root / "board.json.tmp");
    last_save_failed_ = !s.ok();
    return s;
}

std::vector<std::string> Store::backups() const {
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

std::optional<Board> Store::load_backup(std::string_view date) const {
    std::string name = std::string(date) + ".json";
    if (!is_plain_file_name(name)) return std::nullopt;
    auto bytes = util::read_file(root / "backups" / name);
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
        return util::error(s.error());
    return name;
}

void flush_pictures(const fs::path& board_dir) { util::sync_folder(board_dir / "images"); }

util::Result<std::string> Store::import(std::span<const std::uint8_t> bytes, std::string_view ext) {
    auto name = store_picture(root, bytes, ext);
    if (name) flush_pictures(root);
    return name;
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

void Store::collect_garbage(const Board& board) {
    if (load_error || last_save_failed_) return;
    std::error_code ec;
    fs::directory_iterator it(root / "images", ec);
    if (ec) return;

    std::unordered_set<std::string> keep;
    auto add = [&](const Board& b) {
        for (const Item& item : b.items) keep.insert(item.file);
    };
    add(board);

    // Whatever the document on disk names stays, even if the board in memory never got saved.
    const fs::path doc = root / "board.json";
    int err = 0;
    if (auto bytes = util::read_file(doc, std::numeric_limits<std::size_t>::max(), &err)) {
        auto on_disk = read_document(*bytes);
        if (!on_disk) return;
        add(*on_disk);
    } else if (!(err == ENOENT && nothing_at(doc))) {
        return;
    }

    for (const std::string& date : backups()) {
        auto b = load_backup(date);
        if (!b) return;
        add(*b);
    }

    const auto now = std::chrono::system_clock::to_time_t(clock());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = util::lossy_utf8(it->path().filename().string());
        if (is_import_leftover(name)) {
            // An import cut short by a crash; a day old, it can no longer be a write in progress.
            struct stat st {};
            if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > 24 * 3600) {
                std::error_code rm_ec;
                fs::remove(it->path(), rm_ec);
            }
            continue;
        }
        // Only the store's own names: a folder of the user's files opened as a board keeps them.
        if (!is_content_name(name) || keep.contains(name)) continue;
        std::error_code kind_ec;
        if (fs::is_directory(it->symlink_status(kind_ec))) continue;
        std::error_code rm_ec;
        fs::remove(it->path(), rm_ec);
    }
}

}  // namespace board
