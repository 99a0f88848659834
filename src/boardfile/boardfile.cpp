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
#include <random>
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
            auto f = open_lock();
            if (!f) return util::error(f.error());
            if (*f < 0) continue;  // removed between two looks
            Fd held_fd(*f);
            struct stat held {}, there {};
            if (::fstat(held_fd.fd, &held) != 0) return util::error(sys_error(errno));
            int r = 0;
            do r = ::flock(held_fd.fd, LOCK_EX);
            while (r != 0 && errno == EINTR);
            // the save that held it before may have removed it: the turn is on the file there now
            if (r == 0 && (::lstat(path_.c_str(), &there) != 0 || there.st_dev != held.st_dev || there.st_ino != held.st_ino))
                continue;
            std::swap(fd_.fd, held_fd.fd);
            taken_ = true;
            return r == 0;
        }
    }

private:
    // The lock file made new, or the regular file another save made there; -1 when that one
    // went between the two looks. Anything else there is refused with its cause, never opened.
    // Open for writing either way: NFS takes flock as a byte-range lock, which needs that.
    util::Result<int> open_lock() const {
        const int made = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
        if (made >= 0) return made;
        if (errno != EEXIST) return util::error(sys_error(errno));
        struct stat found {};
        int e = 0;
        auto shared = util::open_regular(path_, O_WRONLY | O_NOFOLLOW, &found, &e);
        if (shared) return *shared;
        if (e == ENOENT) return -1;
        if (e == EINVAL || e == EISDIR) return util::error(std::string(i18n::tr(util::tmp_name_taken(found.st_mode))));
        return util::error(shared.error());
    }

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

namespace {

// A picture to pack, as it was when it was measured: what is read later must still be that file.
struct Measured {
    std::string name;
    fs::path path;
    struct stat st;
};

// The pictures the board names that can be read now, each looked at through a descriptor that
// showed a regular file; the others are left out. `measured` hears of each one.
std::vector<Measured> measure_pictures(const fs::path& board_dir, const board::Board& board,
                                       const std::function<void(const std::string&)>& measured) {
    std::vector<std::string> names;
    for (const board::Item& item : board.items)
        if (!item.file.empty()) names.push_back(item.file);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    std::vector<Measured> out;
    for (const std::string& name : names) {
        // A name that is not one plain file name would lead outside "images": never packed.
        auto path = board::picture_path(board_dir, name);
        if (!path) continue;
        struct stat st {};
        auto fd = util::open_regular(*path, O_RDONLY, &st);
        if (!fd) continue;
        ::close(*fd);
        out.push_back({name, *path, st});
        if (measured) measured(name);
    }
    return out;
}

// What the open would refuse, said with what is over and by how much; none when it all fits.
std::optional<std::string> over_limits(std::uint64_t document, const std::vector<Measured>& pictures,
                                       const Limits& limits) {
    if (document > limits.document)
        return i18n::trf("the board's document is {}, {} more than the {} a board file can hold",
                         util::size_text(document, false), util::size_text(document - limits.document, true),
                         util::size_text(limits.document, false));
    std::uint64_t total = 0;
    for (const Measured& m : pictures) {
        const auto size = static_cast<std::uint64_t>(m.st.st_size);
        if (size > limits.picture)
            return i18n::trf("the picture “{}” is {}, {} more than the {} a board file can hold for one picture",
                             m.name, util::size_text(size, false), util::size_text(size - limits.picture, true),
                             util::size_text(limits.picture, false));
        total += size;
    }
    if (total > limits.total)
        return i18n::trf("the board's pictures come to {}, {} more than the {} a board file can hold",
                         util::size_text(total, false), util::size_text(total - limits.total, true),
                         util::size_text(limits.total, false));
    return std::nullopt;
}

// A measured picture as libzip reads it when the archive is closed, one picture at a time (a
// board may hold more pictures than the process may hold descriptors). Its file is read only
// through a descriptor that shows the regular file measured, and no further than the size
// measured, so what the limits allowed is what is written; anything else ends the save with
// `refusal` naming the picture.
class PictureSource {
public:
    PictureSource(const Measured& m, std::string& refusal) : m_(m), refusal_(refusal) { zip_error_init(&error_); }
    ~PictureSource() { zip_error_fini(&error_); }
    PictureSource(const PictureSource&) = delete;
    PictureSource& operator=(const PictureSource&) = delete;

    // libzip owns the source from here and frees it with FREE.
    static zip_source_t* make(zip_t* za, const Measured& m, std::string& refusal) {
        auto* self = new PictureSource(m, refusal);
        zip_source_t* src = zip_source_function(za, &PictureSource::call, self);
        if (!src) delete self;
        return src;
    }

private:
    static zip_int64_t call(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* self = static_cast<PictureSource*>(ud);
        switch (cmd) {
        case ZIP_SOURCE_OPEN: return self->open();
        case ZIP_SOURCE_READ: return self->read(static_cast<char*>(data), len);
        case ZIP_SOURCE_CLOSE: self->fd_.reset(); return 0;
        case ZIP_SOURCE_STAT: return self->stat(data, len);
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->error_, data, len);
        case ZIP_SOURCE_FREE: delete self; return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }

    zip_int64_t fail(int zip_code, int sys, std::string text) {
        zip_error_set(&error_, zip_code, sys);
        if (refusal_.empty()) refusal_ = std::move(text);
        return -1;
    }

    zip_int64_t open() {
        struct stat now {};
        int e = 0;
        auto fd = util::open_regular(m_.path, O_RDONLY, &now, &e);
        const bool same = now.st_dev == m_.st.st_dev && now.st_ino == m_.st.st_ino && now.st_size == m_.st.st_size;
        if (fd) fd_.emplace(*fd);
        if ((fd || e == EINVAL || e == EISDIR) && !same)
            return fail(ZIP_ER_OPEN, 0, i18n::trf("the picture “{}” changed while the board file was written", m_.name));
        if (!fd) return fail(ZIP_ER_OPEN, e, i18n::trf("couldn't read the picture “{}”: {}", m_.name, sys_error(e)));
        done_ = 0;
        return 0;
    }

    zip_int64_t read(char* data, zip_uint64_t len) {
        const std::uint64_t left = static_cast<std::uint64_t>(m_.st.st_size) - done_;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(len, left));
        if (want == 0) return 0;
        ssize_t n = 0;
        do n = ::read(fd_->fd, data, want);
        while (n < 0 && errno == EINTR);
        if (n < 0) return fail(ZIP_ER_READ, errno, i18n::trf("couldn't read the picture “{}”: {}", m_.name, sys_error(errno)));
        if (n == 0)  // shorter than measured
            return fail(ZIP_ER_READ, 0, i18n::trf("the picture “{}” changed while the board file was written", m_.name));
        done_ += static_cast<std::uint64_t>(n);
        return n;
    }

    zip_int64_t stat(void* data, zip_uint64_t len) {
        if (len < sizeof(zip_stat_t)) return fail(ZIP_ER_INVAL, 0, {});
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = st->comp_size = static_cast<zip_uint64_t>(m_.st.st_size);
        st->comp_method = ZIP_CM_STORE;
        st->encryption_method = ZIP_EM_NONE;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        return sizeof(zip_stat_t);
    }

    const Measured m_;
    std::string& refusal_;
    zip_error_t error_;
    std::optional<Fd> fd_;
    std::uint64_t done_ = 0;
};

// Adds an entry with the fixed time; false with libzip's error on failure (`src` is then freed).
bool add_entry(zip_t* za, const std::string& name, zip_source_t* src, zip_int32_t method) {
    if (!src) return false;
    const zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
        zip_source_free(src);
        return false;
    }
    const auto index = static_cast<zip_uint64_t>(idx);
    return zip_set_file_compression(za, index, method, 0) == 0 && zip_file_set_mtime(za, index, zip_epoch(), 0) == 0;
}

}  // namespace

util::Result<std::size_t> save(const fs::path& board_dir, const board::Board& board, const fs::path& target,
                               const Limits& limits, const std::function<void(const std::string&)>& measured) {
    // What the open would refuse is never written: everything is measured first.
    auto doc = board::write_document(board);
    if (!doc) return util::error(doc.error());
    const std::vector<Measured> pictures = measure_pictures(board_dir, board, measured);
    if (auto over = over_limits(doc->size(), pictures, limits)) return util::error(std::move(*over));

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

    int zerr = 0;
    Zip za(zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr));
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, zerr);
        std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        return fail(text);
    }
    // libzip keeps a buffer source until the archive is closed, so the document stays alive here.
    if (!add_entry(za.get(), "board.json", zip_source_buffer(za.get(), doc->data(), doc->size(), 0), ZIP_CM_DEFLATE))
        return fail(zip_strerror(za.get()));
    // why a picture's read ended the save, said by its source
    std::string refusal;
    for (const Measured& m : pictures)
        if (!add_entry(za.get(), "images/" + m.name, PictureSource::make(za.get(), m, refusal), ZIP_CM_STORE))
            return fail(zip_strerror(za.get()));

    if (zip_close(za.get()) != 0) return fail(refusal.empty() ? std::string(zip_strerror(za.get())) : refusal);
    (void)za.release();

    // libzip wrote through its own temporary file; make ours durable before it takes the target's name.
    {
        Fd f(::open(tmp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (f.fd < 0 || ::fsync(f.fd) != 0) return fail(sys_error(errno));
    }
    // A failed rename keeps the finished archive: the next save to this target replaces it.
    if (::rename(tmp.c_str(), target.c_str()) != 0) return util::error(sys_error(errno));
    util::sync_folder(target.has_parent_path() ? target.parent_path() : fs::path("."));  // the name, durable
    return pictures.size();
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
// with `not_ours`, never opened: a FIFO would hold the open, and later libzip's reads, for good.
util::Result<int> open_regular(const fs::path& file, const std::string& not_ours) {
    int e = 0;
    auto fd = util::open_regular(file, O_RDONLY, nullptr, &e);
    if (!fd && (e == EINVAL || e == EISDIR)) return util::error(not_ours);
    return fd;
}

// An unpack works in a hidden folder of its own, "<root>/.opening-<pid>-XXXXXX", and gives it the
// board's name only once it is whole: a process killed meanwhile leaves no half board among the
// boards, and the next unpack removes what it left.
constexpr std::string_view staging_prefix = ".opening-";

// Made with the permissions any board folder gets (mkdtemp's would keep it to its owner).
util::Result<fs::path> make_staging(const fs::path& root) {
    static constexpr char letters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<std::size_t> letter(0, sizeof letters - 2);
    const std::string prefix = std::string(staging_prefix) + std::to_string(::getpid()) + "-";
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = prefix;
        for (int k = 0; k < 6; ++k) name += letters[letter(pick)];
        const fs::path folder = root / name;
        if (::mkdir(folder.c_str(), 0777) == 0) return folder;
        if (errno != EEXIST) return util::error(sys_error(errno));
    }
    return util::error(sys_error(EEXIST));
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
        if (!util::no_exclusive_rename(errno)) return util::error(sys_error(errno));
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
