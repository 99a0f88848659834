// util::files: whole-file reads and crash-safe writes. A file written here is either the old
// one or the complete new one: bytes go to a temporary name in the same folder, are flushed to
// disk, and only then take the target's name.
#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace util {

// An open file descriptor, closed when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
    // Closing reports delayed write errors on some file systems, so the write path checks it.
    int release_close();
};

// A file size for a message: whole bytes, KiB, MiB or GiB, whichever keeps the number at ten
// or more; rounded down, or up for an excess that must not read as zero.
std::string size_text(std::uint64_t bytes, bool round_up);

// The whole file (at most `max` bytes; the rest is left unread). On failure the system's error
// text, and *errno_out (when given) the errno value, so callers can tell a missing file apart.
// Anything but a regular file (links followed) fails at once, never blocking: a folder with
// EISDIR, a FIFO, a socket or a device with EINVAL ("not a regular file").
Result<std::string> read_file(const std::filesystem::path& path,
                              std::size_t max = std::numeric_limits<std::size_t>::max(),
                              int* errno_out = nullptr);

// The whole file when it holds at most `limit` bytes. A larger one fails with EFBIG before a byte
// of it is read or a buffer made for it (its size taken from the open descriptor); a file that
// grows past the limit while it is read fails the same way. `stop` is asked between reads of
// 64 KiB: once it says so the read ends with ECANCELED. Refuses what is no regular file as
// read_file does.
Result<std::string> read_file_within(const std::filesystem::path& path, std::uint64_t limit,
                                     const std::function<bool()>& stop = {}, int* errno_out = nullptr);

// Opens `path` with `flags` (O_RDONLY or O_WRONLY, and O_NOFOLLOW to take a link as itself)
// only once a descriptor of what the name leads to shows a regular file, and then that very
// file: nothing else is ever opened, so a FIFO cannot hold the open and a device is never acted
// on. Anything else fails with EINVAL ("not a regular file"), or EISDIR for a folder. *found
// (when given) gets what was looked at, also when it was refused; *errno_out the errno value.
Result<int> open_regular(const std::filesystem::path& path, int flags, struct stat* found = nullptr,
                         int* errno_out = nullptr);

// Every write below makes its temporary file new (never opening what is there, so never
// writing through a link): a regular file left at the name is removed first, anything else
// there (a link, a FIFO, a folder) fails the write with a text naming it, which callers pass
// through i18n::tr.

// Writes `tmp`, flushes it, renames it over `target` and flushes the folder. On failure the
// target is untouched and the temporary file is removed.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         const std::filesystem::path& tmp);
// As above with the temporary name "<target>.tmp".
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// Like write_file_atomic, but a failed rename leaves the complete temporary file in place.
Status write_file_then_rename(const std::filesystem::path& target, std::string_view bytes,
                              const std::filesystem::path& tmp);
// write_file_atomic without flushing the folder: a writer of many files in one folder flushes
// it once with sync_folder after the last one, before anything relies on their names.
Status write_file_synced(const std::filesystem::path& target, std::string_view bytes,
                         const std::filesystem::path& tmp);
// Flushes a folder's entries (renames and links in it) to disk; failure is not reported.
void sync_folder(const std::filesystem::path& dir);

// Like write_file_atomic, but never replaces anything: fails with EEXIST when `target` exists.
Status write_file_new(const std::filesystem::path& target, std::string_view bytes,
                      const std::filesystem::path& tmp);

// Why a temporary file can't be made where something of this type (an st_mode) holds its name:
// a translation key.
std::string_view tmp_name_taken(mode_t mode);

// A no-replace rename (renameat2 with RENAME_NOREPLACE) failed with `e` because the file system
// has none, rather than because of the names: the caller falls back to another exclusive way.
bool no_exclusive_rename(int e);

// Frees a temporary name for a file made there by someone else (a library writing through
// its own rename): removes a regular file, fails as the writes above on anything else.
Status prepare_tmp_name(const std::filesystem::path& tmp);

// A temporary name beside `target` that no other writer of this process or another uses:
// ".<name>.<pid>.<n>.tmp".
std::filesystem::path unique_tmp_path(const std::filesystem::path& target);

}  // namespace util
