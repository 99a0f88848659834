// Files and folders of a test: a private temporary folder that goes with the test, and whole-file
// reads and writes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace support {

// The whole file, or "" when it cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file with `bytes`, making its folders first.
inline void write_file(const std::filesystem::path& p, std::string_view bytes) {
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// Makes `p` a file of `size` bytes that takes no disk: a hole, read back as zeros.
inline std::filesystem::path write_sparse(const std::filesystem::path& p, std::uintmax_t size,
                                          std::string_view head = {}) {
    write_file(p, head);
    std::filesystem::resize_file(p, size);
    return p;
}

// Bytes read() and its kin have handed this process so far, all threads together: a read of a
// big file shows here however fast it went, and a refused one does not.
inline std::uint64_t bytes_read_so_far() {
    std::ifstream in("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (in >> key >> value)
        if (key == "rchar:") return value;
    throw std::runtime_error("no rchar in /proc/self/io");
}

// A fresh folder under the system's temporary folder, removed with everything in it when the
// test is done, whether it passed or not.
class TempDir {
public:
    // prefix: names the test in the folder name, e.g. "qm-window-"
    explicit TempDir(const std::string& prefix = "quillmere-test-") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // a test may have taken the write permission away to make writes fail
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

    // The folder `name` inside, made with its parents.
    std::filesystem::path subdir(const std::filesystem::path& name) const {
        std::filesystem::create_directories(path_ / name);
        return path_ / name;
    }
    // Writes `bytes` to `name` inside, making its folders; returns its path.
    std::filesystem::path write(const std::filesystem::path& name, std::string_view bytes) const {
        write_file(path_ / name, bytes);
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

}  // namespace support
