#include "util/files.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace util {

Fd::~Fd() {
    if (fd >= 0) ::close(fd);
}

int Fd::release_close() {
    const int r = ::close(fd);
    fd = -1;
    return r;
}

namespace {

Error errno_error(int e) { return error(std::strerror(e)); }

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_error(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Frees the temporary name for a new file: a regular file there is what a write that died left
// (or a hard link to somewhere else) and is removed; anything else is refused, never written
// through: a link could lead out of the folder and a FIFO would hold the open for good.
Status free_tmp_name(const std::filesystem::path& tmp) {
    struct stat st {};
    if (::lstat(tmp.c_str(), &st) != 0) return errno == ENOENT ? Status{} : errno_error(errno);
    if (!S_ISREG(st.st_mode)) return error(std::string(tmp_name_taken(st.st_mode)));
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return errno_error(errno);
    return {};
}

// A file of our own at `tmp`: made new, so no link is followed and nothing else is opened.
Result<int> create_tmp(const std::filesystem::path& tmp) {
    for (int tries = 0;; ++tries) {
        if (Status s = free_tmp_name(tmp); !s) return error(s.error());
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) return fd;
        // something took the name between the look and the open: look again
        if (errno != EEXIST || tries == 2) return errno_error(errno);
    }
}

// Writes and flushes `tmp`; removes it again on any failure after it was made.
Status write_tmp(const std::filesystem::path& tmp, std::string_view bytes) {
    auto made = create_tmp(tmp);
    if (!made) return error(made.error());
    Fd f(*made);
    Status s = write_all(f.fd, bytes);
    if (s.ok() && ::fsync(f.fd) != 0) s = errno_error(errno);
    if (s.ok() && f.release_close() != 0) s = errno_error(errno);
    if (!s.ok()) ::unlink(tmp.c_str());
    return s;
}

// Makes a rename or link in `dir` survive a crash; failure is harmless for correctness.
void sync_dir(const std::filesystem::path& file) {
    std::filesystem::path dir = file.parent_path();
    sync_folder(dir.empty() ? std::filesystem::path(".") : dir);
}

}  // namespace

namespace {

// What a whole-file read takes: `max` cuts the file short, `limit` refuses a larger one.
struct ReadAsk {
    std::size_t max = std::numeric_limits<std::size_t>::max();
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    const std::function<bool()>* stop = nullptr;
};

Result<std::string> read_whole(const std::filesystem::path& path, const ReadAsk& ask, int* errno_out) {
    auto fail = [&](int e) -> Result<std::string> {
        if (errno_out) *errno_out = e;
        return errno_error(e);
    };
    // Only a regular file is read: a FIFO could hold the read forever and a device never end it.
    // Devices are not even opened (opening some of them does something); O_NONBLOCK keeps the
    // open from waiting on a FIFO swapped in after the check, which the descriptor then shows.
    auto refused = [&](mode_t mode) {
        if (errno_out) *errno_out = S_ISDIR(mode) ? EISDIR : EINVAL;
        return S_ISDIR(mode) ? errno_error(EISDIR) : error("not a regular file");
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) return refused(st.st_mode);
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (f.fd < 0) return fail(errno);
    if (::fstat(f.fd, &st) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) return refused(st.st_mode);
    // the size of what is open, not of what the name meant a moment ago
    if (static_cast<std::uint64_t>(st.st_size) > ask.limit) return fail(EFBIG);
    auto stopped = [&] { return ask.stop && *ask.stop && (*ask.stop)(); };
    if (stopped()) return fail(ECANCELED);  // before the buffer is made
    std::string out;
    if (st.st_size > 0)
        out.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), ask.max));
    char buf[65536];
    while (out.size() < ask.max) {
        if (!out.empty() && stopped()) return fail(ECANCELED);
        std::size_t want = std::min(sizeof buf, ask.max - out.size());
        ssize_t n = ::read(f.fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > ask.limit) return fail(EFBIG);
        out.append(buf, static_cast<std::size_t>(n));
    }
    if (errno_out) *errno_out = 0;
    return out;
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path, std::size_t max, int* errno_out) {
    return read_whole(path, ReadAsk{.max = max}, errno_out);
}

Result<std::string> read_file_within(const std::filesystem::path& path, std::uint64_t limit,
                                     const std::function<bool()>& stop, int* errno_out) {
    return read_whole(path, ReadAsk{.limit = limit, .stop = &stop}, errno_out);
}

std::string_view tmp_name_taken(mode_t mode) {
    if (S_ISLNK(mode)) return "the temporary file's name is taken by a symbolic link";
    if (S_ISFIFO(mode)) return "the temporary file's name is taken by a FIFO";
    if (S_ISDIR(mode)) return "the temporary file's name is taken by a folder";
    return "the temporary file's name is taken by something that isn't a file";
}

bool no_exclusive_rename(int e) { return e == EINVAL || e == ENOSYS || e == EOPNOTSUPP; }

Result<int> open_regular(const std::filesystem::path& path, int flags, struct stat* found, int* errno_out) {
    auto fail = [&](int e, Error err) -> Result<int> {
        if (errno_out) *errno_out = e;
        return err;
    };
    // O_PATH opens nothing: no FIFO waits on it and no device acts on it
    Fd look(::open(path.c_str(), O_PATH | O_CLOEXEC | (flags & O_NOFOLLOW)));
    if (look.fd < 0) return fail(errno, errno_error(errno));
    struct stat st {};
    if (::fstat(look.fd, &st) != 0) return fail(errno, errno_error(errno));
    if (found) *found = st;
    if (S_ISDIR(st.st_mode)) return fail(EISDIR, errno_error(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail(EINVAL, error("not a regular file"));
    const int how = (flags & ~(O_NOFOLLOW | O_CREAT | O_EXCL | O_TRUNC)) | O_CLOEXEC | O_NOCTTY;
    // through the descriptor, not the name, which may lead elsewhere by now
    const std::string via = "/proc/self/fd/" + std::to_string(look.fd);
    int fd = ::open(via.c_str(), how);
    if (fd < 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        // no /proc: the name again, taken only if it still leads to the file looked at
        fd = ::open(path.c_str(), how | O_NONBLOCK | (flags & O_NOFOLLOW));
        struct stat again {};
        if (fd >= 0 && (::fstat(fd, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino)) {
            ::close(fd);
            return fail(EINVAL, error("not a regular file"));
        }
        if (fd >= 0 && !(how & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (fd < 0) return fail(errno, errno_error(errno));
    if (errno_out) *errno_out = 0;
    return fd;
}

std::string size_text(std::uint64_t bytes, bool round_up) {
    static constexpr std::pair<std::uint64_t, const char*> units[] = {
        {1ull << 30, "GiB"}, {1ull << 20, "MiB"}, {1ull << 10, "KiB"}};
    for (const auto& [unit, symbol] : units)
        if (bytes >= 10 * unit) return std::to_string(round_up ? (bytes + unit - 1) / unit : bytes / unit) + " " + symbol;
    return std::to_string(bytes) + " B";
}

Status prepare_tmp_name(const std::filesystem::path& tmp) { return free_tmp_name(tmp); }

void sync_folder(const std::filesystem::path& dir) {
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0) ::fsync(d.fd);
}

Status write_file_synced(const std::filesystem::path& target, std::string_view bytes,
                         const std::filesystem::path& tmp) {
    if (Status s = write_tmp(tmp, bytes); !s.ok()) return s;
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        return errno_error(e);
    }
    return {};
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         const std::filesystem::path& tmp) {
    if (Status s = write_file_synced(target, bytes, tmp); !s.ok()) return s;
    sync_dir(target);
    return {};
}

Status write_file_then_rename(const std::filesystem::path& target, std::string_view bytes,
                              const std::filesystem::path& tmp) {
    if (Status s = write_tmp(tmp, bytes); !s.ok()) return s;
    if (::rename(tmp.c_str(), target.c_str()) != 0) return errno_error(errno);
    sync_dir(target);
    return {};
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
    std::filesystem::path tmp = target;
    tmp += ".tmp";
    return write_file_atomic(target, bytes, tmp);
}

Status write_file_new(const std::filesystem::path& target, std::string_view bytes,
                      const std::filesystem::path& tmp) {
    if (Status s = write_tmp(tmp, bytes); !s.ok()) return s;
    // Both refuse an existing target, so a file that appeared meanwhile is never replaced.
    // File systems without the no-replace rename still have hard links, and the other way round.
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        sync_dir(target);
        return {};
    }
    int e = errno;
    if (no_exclusive_rename(e)) {
        e = ::link(tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
    }
    ::unlink(tmp.c_str());
    if (e != 0) return errno_error(e);
    sync_dir(target);
    return {};
}

std::filesystem::path unique_tmp_path(const std::filesystem::path& target) {
    static std::atomic<unsigned long> counter{0};
    std::string name(1, '.');
    name += target.filename().string();
    name += '.';
    name += std::to_string(::getpid());
    name += '.';
    name += std::to_string(counter.fetch_add(1));
    name += ".tmp";
    return target.parent_path() / name;
}

}  // namespace util
