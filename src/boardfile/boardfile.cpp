// boardfile: saving and opening single-file boards with libzip.
#include "boardfile/boardfile.hpp"

#include "board/document.hpp"
#include "board/store.hpp"
#include "boards/boards.hpp"
#include "i18n/i18n.hpp"
#include "util/files.hpp"
#include "util/paths.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace boardfile {

namespace fs = std::filesystem;

namespace {

std::string sys_error(int e) { return std::strerror(e); }

// Why an unpack that was asked to stop did not finish.
std::string stopped_text() { return std::string(i18n::tr("it was stopped")); }

struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileClose>;
using util::Fd;


// Entries carry 1980-01-01 00:00:00, the earliest time a ZIP header can hold, so the same board
// gives the same bytes. ZIP times are local, hence mktime.
std::time_t zip_epoch() {
    std::tm tm{};
    tm.tm_year = 80;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The last component's extension: after its last ".", when that "." is not its first character.
std::optional<std::string> extension(const fs::path& p) {
    std::string name = p.filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::string stem_text(const fs::path& p) {
    std::string name = util::last_name(p).string();
    if (name.empty()) return {};
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) name.resize(dot);
    return util::lossy_utf8(name);
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// A picture entry's name after "images/" that may become a file in the new folder.
bool safe_entry_name(std::string_view rest) {
    if (rest.empty() || rest.size() > 200 || rest.front() == '.') return false;
    return rest.find_first_of(std::string_view("/:\\\0", 4)) == std::string_view::npos;
}

}  // namespace

bool is_board_file(const fs::path& path) {
    auto ext = extension(path);
    return ext && ascii_iequal(*ext, "quillmere");
}

// ---- save --------------------------------------------------------------------------------

namespace {

// Saves to one target take turns: each holds the lock of "<tmp>.lock" while it writes. The
// file is removed at the end of a save (the next one then makes its own) and never renamed,
// unlike <tmp>, which libzip replaces with the archive it wrote as "<tmp>.XXXXXX".
class TurnLock {
public:
    explicit TurnLock(fs::path path) : path_(std::move(path)) {}
    TurnLock(const TurnLock&) = delete;
    TurnLock& operator=(const TurnLock&) = delete;
    ~TurnLock() {
        if (taken_) ::unlink(path_.c_str());  // while still held: whoever waits on it makes a new one
    }

    // Waits for the turn; false on a file system without locks, where the save goes on unlocked.
    util::Result<bool> take() {
        for (;;) {
            // O_NONBLOCK: a FIFO under the name fails at once instead of waiting for a reader
            Fd f(::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
            if (f.fd < 0) return util::error(sys_error(errno));
            struct stat held {}, there {};
            if (::fstat(f.fd, &held) != 0) return util::error(sys_error(errno));
            if (!S_ISREG(held.st_mode)) return util::error("not a regular file");
            int r = 0;
            do r = ::flock(f.fd, LOCK_EX);
            while (r != 0 && errno == EINTR);
            // the save that held it before may have removed it: the turn is on the file there now
            if (r == 0 && (::lstat(path_.c_str(), &there) != 0 || there.st_dev != held.st_dev || there.st_ino != held.st_ino))
                continue;
            std::swap(fd_.fd, f.fd);
            taken_ = true;
            return r == 0;
        }
    }

private:
    fs::path path_;
    Fd fd_{-1};
    bool taken_ = false;
};

// "<tmp>.XXXXXX", the name libzip writes an archive under before it becomes <tmp>.
bool is_libzip_temporary(std::string_view name, std::string_view tmp) {
    if (name.size() != tmp.size() + 7 || !name.starts_with(tmp) || name[tmp.size()] != '.') return false;
    return std::all_of(name.begin() + std::ptrdiff_t(tmp.size()) + 1, name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// Removes what saves to this target that died mid-write left: libzip's temporaries, regular
// files only. Called in the save's turn, when none of them can be a save still writing.
void remove_dead_temporaries(const fs::path& tmp) {
    const std::string own = tmp.filename().string();
    std::error_code ec;
    fs::directory_iterator it(tmp.has_parent_path() ? tmp.parent_path() : fs::path("."), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code kind_ec;
        if (is_libzip_temporary(it->path().filename().string(), own) && fs::is_regular_file(it->symlink_status(kind_ec)))
            ::unlink(it->path().c_str());  // never a folder; a link swapped in is removed, not followed
    }
}

}  // namespace

util::Result<std::size_t> save(const fs::path& board_dir, const board::Board& board, const fs::path& target) {
    fs::path tmp = target;
    tmp.replace_extension("quillmere.tmp");

    fs::path lock_path = tmp;
    lock_path += ".lock";
    TurnLock turn(lock_path);
    auto ours = turn.take();
    if (!ours) return util::error(ours.error());
    if (*ours) remove_dead_temporaries(tmp);
    // libzip renames the archive onto this name; a link or FIFO there is refused, not replaced
    if (auto freed = util::prepare_tmp_name(tmp); !freed) return util::error(std::string(i18n::tr(freed.error())));
    auto fail = [&](std::string text) -> util::Result<std::size_t> {
        ::unlink(tmp.c_str());
        return util::error(std::move(text));
    };

    auto doc = board::write_document(board);
    if (!doc) return fail(doc.error());

    int zerr = 0;
    Zip za(zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr));
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, zerr);
        std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        return fail(text);
    }
    auto zip_fail = [&] { return fail(zip_strerror(za.get())); };
    const std::time_t epoch = zip_epoch();

    // libzip keeps a buffer source until the archive is closed, so the document stays alive here.
    zip_source_t* src = zip_source_buffer(za.get(), doc->data(), doc->size(), 0);
    if (!src) return zip_fail();
    zip_int64_t idx = zip_file_add(za.get(), "board.json", src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
        zip_source_free(src);
        return zip_fail();
    }
    if (zip_set_file_compression(za.get(), idx, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_mtime(za.get(), idx, epoch, 0) != 0)
        return zip_fail();

    std::vector<std::string> names;
    for (const board::Item& item : board.items)
        if (!item.file.empty()) names.push_back(item.file);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    std::size_t written = 0;
    for (const std::string& name : names) {
        // A name that is not one plain file name would lead outside "images": never packed.
        auto path = board::picture_path(board_dir, name);
        if (!path) continue;
        // Pictures are read when the archive is closed; one that cannot be opened now is left out.
        struct stat st {};
        Fd probe(::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (probe.fd < 0 || ::fstat(probe.fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* file_src = zip_source_file_create(path->c_str(), 0, -1, &err);
        zip_error_fini(&err);
        if (!file_src) continue;
        std::string entry = "images/" + name;
        idx = zip_file_add(za.get(), entry.c_str(), file_src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(file_src);
            return zip_fail();
        }
        if (zip_set_file_compression(za.get(), idx, ZIP_CM_STORE, 0) != 0 ||
            zip_file_set_mtime(za.get(), idx, epoch, 0) != 0)
            return zip_fail();
        ++written;
    }

    if (zip_close(za.get()) != 0) return zip_fail();
    (void)za.release();

    // libzip wrote through its own temporary file; make ours durable before it takes the target's name.
    {
        Fd f(::open(tmp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (f.fd < 0 || ::fsync(f.fd) != 0) return fail(sys_error(errno));
    }
    // A failed rename keeps the finished archive: the next save to this target replaces it.
    if (::rename(tmp.c_str(), target.c_str()) != 0) return util::error(sys_error(errno));
    return written;
}

// ---- open --------------------------------------------------------------------------------

namespace {

// Reads an entry in chunks, counting what actually comes out of the decompressor; more than
// `cap` bytes stops the read at once. `sink` takes each chunk and returns false on its own error.
enum class ReadEnd { Ok, TooBig, Error };

template <class Sink>
ReadEnd read_entry(zip_file_t* f, std::uint64_t cap, std::uint64_t& count, Sink&& sink) {
    std::vector<char> buf(1 << 16);
    count = 0;
    for (;;) {
        zip_int64_t n = zip_fread(f, buf.data(), buf.size());
        if (n < 0) return ReadEnd::Error;
        if (n == 0) return ReadEnd::Ok;
        std::uint64_t room = cap - std::min(cap, count);
        std::uint64_t take = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), room);
        count += static_cast<std::uint64_t>(n);
        if (take > 0 && !sink(buf.data(), take)) return ReadEnd::Error;
        if (count > cap) return ReadEnd::TooBig;
    }
}

// The size an entry's headers claim once it is unpacked; none when it cannot be read.
std::optional<std::uint64_t> declared_size(zip_t* za, zip_uint64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
    return st.size;
}

struct Unpack {
    zip_t* za;
    const Limits& limits;
    const board::Board& board;
    fs::path folder;
    const std::function<bool()>& stop;
    bool stop_seen = false;

    // Once it said so, it stays said.
    bool stopped() {
        if (!stop_seen && stop) stop_seen = stop();
        return stop_seen;
    }

    // The entries that become pictures, by index: "images/<name>" with a safe name the board uses.
    std::vector<std::pair<zip_uint64_t, std::string>> wanted() const {
        std::unordered_set<std::string> files;
        for (const board::Item& item : board.items) files.insert(item.file);
        std::vector<std::pair<zip_uint64_t, std::string>> out;
        const zip_int64_t entries = zip_get_num_entries(za, 0);
        for (zip_int64_t i = 0; i < entries; ++i) {
            const char* raw = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
            if (!raw) continue;  // read again when extracting, which reports it
            std::string_view name(raw);
            if (!name.starts_with("images/")) continue;
            std::string rest(name.substr(7));
            if (safe_entry_name(rest) && files.contains(rest)) out.emplace_back(static_cast<zip_uint64_t>(i), rest);
        }
        return out;
    }

    // Before anything is written: what the headers claim must fit the limits, one entry and all
    // of them together, so a file that is too big is refused without filling the disk first.
    bool claims_fit(const std::vector<std::pair<zip_uint64_t, std::string>>& entries) const {
        std::uint64_t total = 0;
        for (const auto& [index, name] : entries) {
            const auto size = declared_size(za, index);
            if (!size) continue;  // its read reports what is wrong
            if (*size > limits.picture || *size > limits.total - std::min(limits.total, total)) return false;
            total += *size;
        }
        return true;
    }

    util::Result<bool> pictures() {
        const auto entries = wanted();
        const std::string too_big(i18n::tr("it's too big"));
        if (!claims_fit(entries)) return util::error(too_big);
        std::uint64_t total = 0;
        for (const auto& [index, rest] : entries) {
            if (stopped()) return util::error(stopped_text());
            ZipFile zf(zip_fopen_index(za, index, 0));
            if (!zf) return util::error(zip_strerror(za));

            // Written under a name no board uses, and given its own name only once whole: a
            // picture cut short never sits under a name that promises other bytes.
            const fs::path part = folder / "images" / (".part-" + rest);
            Fd fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
            if (fd.fd < 0) return util::error(sys_error(errno));
            int write_errno = 0;
            std::uint64_t got = 0;
            // A header may lie: what comes out is held to the room left, whatever it claimed.
            const std::uint64_t cap = std::min(limits.picture, limits.total - std::min(limits.total, total));
            ReadEnd end = read_entry(zf.get(), cap, got, [&](const char* p, std::uint64_t n) {
                if (stopped()) return false;
                while (n > 0) {
                    ssize_t w = ::write(fd.fd, p, n);
                    if (w < 0) {
                        if (errno == EINTR) continue;
                        write_errno = errno;
                        return false;
                    }
                    p += w;
                    n -= static_cast<std::uint64_t>(w);
                }
                return true;
            });
            if (end == ReadEnd::TooBig) return util::error(too_big);
            if (stopped()) return util::error(stopped_text());
            if (end == ReadEnd::Error)
                return util::error(write_errno ? sys_error(write_errno) : std::string(zip_file_strerror(zf.get())));
            // whole: libzip read it to the end its header gives and checked its CRC there
            total += got;
            if (::fsync(fd.fd) != 0) return util::error(sys_error(errno));
            if (::rename(part.c_str(), (folder / "images" / rest).c_str()) != 0) return util::error(sys_error(errno));
        }
        return true;
    }
};

// A descriptor of `file` when it is a regular file (links followed); anything else fails at once
// with `not_ours`: a FIFO would hold the open, and later libzip's reads, for good.
util::Result<int> open_regular(const fs::path& file, const std::string& not_ours) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return util::error(sys_error(errno));
    if (!S_ISREG(st.st_mode)) return util::error(not_ours);
    // O_NONBLOCK: a FIFO swapped in after the look does not hold the open; the descriptor tells
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.fd < 0) return util::error(sys_error(errno));
    if (::fstat(fd.fd, &st) != 0) return util::error(sys_error(errno));
    if (!S_ISREG(st.st_mode)) return util::error(not_ours);
    const int flags = ::fcntl(fd.fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return util::error(sys_error(errno));
    return std::exchange(fd.fd, -1);
}

// An unpack works in a hidden folder of its own, "<root>/.opening-<pid>-XXXXXX", and gives it the
// board's name only once it is whole: a process killed meanwhile leaves no half board among the
// boards, and the next unpack removes what it left.
constexpr std::string_view staging_prefix = ".opening-";

util::Result<fs::path> make_staging(const fs::path& root) {
    std::string templ = (root / (std::string(staging_prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(templ.data())) return util::error(sys_error(errno));
    return fs::path(templ);
}

// The hidden folders of unpacks whose process is gone.
void remove_dead_staging(const fs::path& root) {
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(staging_prefix)) continue;
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + staging_prefix.size()));
        std::error_code kind_ec;
        if (pid <= 0 || !it->is_directory(kind_ec) || it->is_symlink(kind_ec)) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // still unpacking, or not ours to judge
        std::error_code rm;
        fs::remove_all(it->path(), rm);
    }
}

// Gives the whole board its name: root/<name>, root/<name 2>, ... whichever is free. A folder
// that exists, or appears meanwhile, is never replaced.
util::Result<fs::path> publish(const fs::path& staging, const fs::path& root, const std::string& name) {
    for (unsigned n = 1; n < 1000000; ++n) {
        fs::path candidate = root / (n == 1 ? name : name + " " + std::to_string(n));
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) return candidate;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return util::error(sys_error(errno));
        // a file system without the exclusive rename: an empty folder made here is replaced
        if (::mkdir(candidate.c_str(), 0777) != 0) {
            if (errno == EEXIST) continue;
            return util::error(sys_error(errno));
        }
        if (::rename(staging.c_str(), candidate.c_str()) == 0) return candidate;
        const int e = errno;
        ::rmdir(candidate.c_str());
        return util::error(sys_error(e));
    }
    return util::error(sys_error(EEXIST));
}

}  // namespace

util::Result<fs::path> open(const fs::path& file, const fs::path& boards_root, const Limits& limits,
                            const std::function<bool()>& stop) {
    const std::string not_ours(i18n::tr("this isn't a Quillmere file"));
    auto opened = open_regular(file, not_ours);
    if (!opened) return util::error(opened.error());
    Fd fd(*opened);

    int zerr = 0;
    Zip za(zip_fdopen(fd.fd, ZIP_RDONLY, &zerr));
    if (!za) return util::error(not_ours);
    fd.fd = -1;  // the archive owns it now

    zip_int64_t doc_index = zip_name_locate(za.get(), "board.json", 0);
    if (doc_index < 0) return util::error(not_ours);

    // A document over the limit is refused before it is read (by its header) or as soon as
    // more comes out than the limit (a header that lies).
    const std::string too_big(i18n::tr("it's too big"));
    const auto claimed = declared_size(za.get(), static_cast<zip_uint64_t>(doc_index));
    if (claimed && *claimed > limits.document) return util::error(too_big);
    std::string doc;
    {
        ZipFile zf(zip_fopen_index(za.get(), static_cast<zip_uint64_t>(doc_index), 0));
        if (!zf) return util::error(zip_strerror(za.get()));
        std::uint64_t got = 0;
        bool stopped = false;
        ReadEnd end = read_entry(zf.get(), limits.document, got, [&](const char* p, std::uint64_t n) {
            doc.append(p, n);
            stopped = stop && stop();
            return !stopped;
        });
        if (end == ReadEnd::TooBig) return util::error(too_big);
        if (stopped) return util::error(stopped_text());
        if (end == ReadEnd::Error) return util::error(std::string(zip_file_strerror(zf.get())));
    }
    auto parsed = board::read_document(doc);
    if (!parsed) return util::error(i18n::trf("it was made by a newer Quillmere, or is damaged ({})", parsed.error()));
    board::Board board = std::move(parsed).value();
    board::repair_ids(board);

    std::string name = boards::folder_name(stem_text(file)).value_or("Board");

    // The folders of the root that this call makes, deepest first, so a failure can take them
    // away again (only while empty: anything another program put there meanwhile stays).
    std::vector<fs::path> made_parents;
    std::error_code ec;
    for (fs::path p = boards_root; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
        made_parents.push_back(p);
        if (p == p.parent_path()) break;
    }
    auto drop_parents = [&] {
        for (const fs::path& p : made_parents) ::rmdir(p.c_str());
    };
    if (!boards_root.empty()) {
        fs::create_directories(boards_root, ec);
        if (ec) {
            drop_parents();
            return util::error(ec.message());
        }
    }
    const fs::path root = boards_root.empty() ? fs::path(".") : boards_root;
    remove_dead_staging(root);
    auto staging = make_staging(root);
    if (!staging) {
        drop_parents();
        return util::error(staging.error());
    }
    const fs::path made = *staging;

    // The folder was made exclusively by this call, so everything inside it is ours.
    auto undo = [&](std::string text) -> util::Result<fs::path> {
        std::error_code rm;
        fs::remove_all(made, rm);
        drop_parents();
        return util::error(std::move(text));
    };
    if (::mkdir((made / "images").c_str(), 0777) != 0) return undo(sys_error(errno));

    Unpack unpack{za.get(), limits, board, made, stop};
    if (auto r = unpack.pictures(); !r) return undo(r.error());
    board::flush_pictures(made);  // the pictures' names are on disk before the document naming them

    auto again = board::write_document(board);
    if (!again) return undo(again.error());
    if (auto s = util::write_file_atomic(made / "board.json", *again); !s)
        return undo(std::string(i18n::tr(s.error())));
    auto named = publish(made, root, name);
    if (!named) return undo(named.error());
    util::sync_folder(root);
    // Keep the caller's form of the root ("" stays relative) in the returned path.
    return boards_root / named->filename();
}

}  // namespace boardfile
