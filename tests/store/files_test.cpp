#include "support/fifo.hpp"
#include "support/files.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace fs = std::filesystem;
using namespace support;

namespace {
std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}
}  // namespace

TEST(Files, ReadFileTellsMissingFromUnreadable) {
    TempDir d;
    write_file(d / "f", "0123456789");
    int err = -1;
    auto whole = util::read_file(d / "f", SIZE_MAX, &err);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(*whole, "0123456789");
    EXPECT_EQ(err, 0);
    EXPECT_EQ(*util::read_file(d / "f", 4), "0123");

    EXPECT_FALSE(util::read_file(d / "missing", SIZE_MAX, &err).ok());
    EXPECT_EQ(err, ENOENT);
    fs::create_directory(d / "dir");
    EXPECT_FALSE(util::read_file(d / "dir", SIZE_MAX, &err).ok());
    EXPECT_EQ(err, EISDIR);
}

// A FIFO nobody writes would hold the read for good, a device never end it: both are refused
// at once, also behind a link.
TEST(Files, ReadFileRefusesWhatIsNoRegularFile) {
    TempDir d;
    Fifos fifos;
    ASSERT_TRUE(fifos.make(d / "pipe"));
    fs::create_symlink(d / "pipe", d / "link");
    for (const fs::path& p : {d / "pipe", d / "link", fs::path("/dev/zero")}) {
        SCOPED_TRACE(p.string());
        int err = -1;
        auto r = fifos.aside([&] { return util::read_file(p, 1 << 20, &err); });
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "not a regular file");
        EXPECT_EQ(err, EINVAL);
    }
}

// A file over the limit is refused by its size before anything of it is read; one that grows past
// the limit while it is read is refused when it does.
TEST(Files, ReadWithinRefusesALargerFileWithoutReadingIt) {
    TempDir d;
    write_file(d / "ten", "0123456789");
    write_sparse(d / "huge", std::uintmax_t(2) << 30);
    struct Case {
        fs::path file;
        std::uint64_t limit;
        int err;
    };
    for (const Case& c : {Case{d / "ten", 10, 0}, Case{d / "ten", 9, EFBIG}, Case{d / "huge", 512u << 20, EFBIG}}) {
        SCOPED_TRACE(c.file.filename().string() + " within " + std::to_string(c.limit));
        const std::uint64_t before = bytes_read_so_far();
        int err = -1;
        auto r = util::read_file_within(c.file, c.limit, {}, &err);
        const std::uint64_t read = bytes_read_so_far() - before;
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(r.ok(), c.err == 0);
        if (r.ok()) {
            EXPECT_EQ(*r, "0123456789");
        } else {
            EXPECT_LT(read, 4096u);  // what reading /proc/self/io itself costs
        }
    }

    write_file(d / "growing", std::string(100000, 'x'));
    int err = -1;
    auto grown = util::read_file_within(d / "growing", 150000, [&] {
        std::ofstream(d / "growing", std::ios::app) << std::string(100000, 'y');
        return false;
    }, &err);
    EXPECT_FALSE(grown.ok());
    EXPECT_EQ(err, EFBIG);
}

// Asked between chunks, a stop ends a long read where it is.
TEST(Files, ReadWithinStopsBetweenChunks) {
    TempDir d;
    write_sparse(d / "big", 64u << 20);
    int asked = 0;
    int err = -1;
    const std::uint64_t before = bytes_read_so_far();
    auto r = util::read_file_within(d / "big", 512u << 20, [&] { return ++asked == 3; }, &err);
    const std::uint64_t read = bytes_read_so_far() - before;
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(err, ECANCELED);
    EXPECT_EQ(asked, 3);
    EXPECT_LT(read, 1u << 20);
}

TEST(Files, AtomicWriteReplacesWholeOrNotAtAll) {
    TempDir d;
    const fs::path target = d / "settings.json";
    ASSERT_TRUE(util::write_file_atomic(target, "first").ok());
    ASSERT_TRUE(util::write_file_atomic(target, "second", util::unique_tmp_path(target)).ok());
    EXPECT_EQ(read_file(target), "second");
    EXPECT_EQ(entries(d.path()), 1u);

    // A temporary name that cannot be written: the target keeps its content.
    fs::create_directory(d / "settings.json.tmp");
    EXPECT_FALSE(util::write_file_atomic(target, "third").ok());
    EXPECT_EQ(read_file(target), "second");
}

TEST(Files, NewFileNeverReplacesAnExistingOne) {
    TempDir d;
    const fs::path target = d / "2024-01-01.json";
    ASSERT_TRUE(util::write_file_new(target, "one", util::unique_tmp_path(target)).ok());
    auto again = util::write_file_new(target, "two", util::unique_tmp_path(target));
    EXPECT_FALSE(again.ok());
    EXPECT_EQ(read_file(target), "one");
    EXPECT_EQ(entries(d.path()), 1u);
}

TEST(Files, TemporaryNamesDiffer) {
    EXPECT_NE(util::unique_tmp_path("/a/b.png"), util::unique_tmp_path("/a/b.png"));
    EXPECT_EQ(util::unique_tmp_path("/a/b.png").parent_path(), fs::path("/a"));
}

// A folder from a sync service or a colleague may hold anything at a temporary file's name.
// No write ever goes through it: a link (to a file outside, or to nowhere yet), a FIFO or a
// folder fails the write at once with a text naming it and stays as it was; a file left there,
// even a hard link to one outside, is replaced by a new file of the write's own.
TEST(Files, WritesNeverGoThroughWhatHoldsTheTemporaryName) {
    using Make = std::function<bool(const fs::path& tmp, const fs::path& outside)>;
    struct Case {
        const char* what;
        Make make;
        const char* refused;  // the error, or null when the write goes on
        fs::file_type stays;
    };
    const std::vector<Case> cases = {
        {"a file left behind", [](const fs::path& tmp, const fs::path&) { write_file(tmp, "stale"); return true; },
         nullptr, fs::file_type::not_found},
        {"a hard link to a file outside",
         [](const fs::path& tmp, const fs::path& outside) { return ::link(outside.c_str(), tmp.c_str()) == 0; },
         nullptr, fs::file_type::not_found},
        {"a link to a file outside",
         [](const fs::path& tmp, const fs::path& outside) { return ::symlink(outside.c_str(), tmp.c_str()) == 0; },
         "the temporary file's name is taken by a symbolic link", fs::file_type::symlink},
        {"a link to nowhere yet",
         [](const fs::path& tmp, const fs::path& outside) {
             return ::symlink((outside.parent_path() / "made").c_str(), tmp.c_str()) == 0;
         },
         "the temporary file's name is taken by a symbolic link", fs::file_type::symlink},
        {"a FIFO", [](const fs::path& tmp, const fs::path&) { return ::mkfifo(tmp.c_str(), 0600) == 0; },
         "the temporary file's name is taken by a FIFO", fs::file_type::fifo},
        {"a folder", [](const fs::path& tmp, const fs::path&) { return fs::create_directory(tmp); },
         "the temporary file's name is taken by a folder", fs::file_type::directory},
    };
    using Write = std::function<util::Status(const fs::path& target, const fs::path& tmp)>;
    const std::vector<std::pair<const char*, Write>> writes = {
        {"atomic", [](const fs::path& t, const fs::path& tmp) { return util::write_file_atomic(t, "new", tmp); }},
        {"synced", [](const fs::path& t, const fs::path& tmp) { return util::write_file_synced(t, "new", tmp); }},
        {"then rename",
         [](const fs::path& t, const fs::path& tmp) { return util::write_file_then_rename(t, "new", tmp); }},
        {"new", [](const fs::path& t, const fs::path& tmp) { return util::write_file_new(t, "new", tmp); }},
    };
    for (const Case& c : cases)
        for (const auto& [name, write] : writes) {
            SCOPED_TRACE(std::string(c.what) + ", " + name);
            TempDir folder, elsewhere;
            const fs::path outside = elsewhere / "precious";
            write_file(outside, "outside");
            const fs::path target = folder / "board.json", tmp = folder / "board.json.tmp";
            const bool replaces = std::string_view(name) != "new";
            if (replaces) write_file(target, "old");
            ASSERT_TRUE(c.make(tmp, outside));
            Fifos fifos;
            if (c.stays == fs::file_type::fifo) fifos.paths.push_back(tmp);

            const util::Status s = fifos.aside([&] { return write(target, tmp); });
            EXPECT_EQ(read_file(outside), "outside");
            EXPECT_FALSE(fs::exists(elsewhere / "made"));
            EXPECT_EQ(fs::symlink_status(tmp).type(), c.stays);
            if (c.refused) {
                ASSERT_FALSE(s.ok());
                EXPECT_EQ(s.error(), c.refused);
                EXPECT_EQ(read_file(target), replaces ? "old" : "");
            } else {
                ASSERT_TRUE(s.ok()) << s.error();
                EXPECT_EQ(read_file(target), "new");
            }
        }
}
