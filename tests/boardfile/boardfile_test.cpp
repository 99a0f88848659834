/*
 * Checks boardfile::save and boardfile::open against real files in a temporary folder. A test
 * usually puts picture bytes in the source board with picture(), builds a Board that names them,
 * saves it to a ZIP archive and opens that below boards_root(), then compares both the results and
 * what is left on disk. Other tests write archives by hand with make_zip, and some patch the bytes
 * afterwards so that headers and data disagree. Much of the checking is about failure: the error
 * text, the target's old content, and no temporary file or half-made folder staying behind.
 * Symbolic links, FIFOs, inotify and callbacks passed to save and open show what happens during a
 * call.
 */
#include "board/document.hpp"
#include "board/store.hpp"
#include "boardfile/boardfile.hpp"
#include "support/fifo.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace support;
using board::Board;
using board::Item;

namespace {

// Stored by default, so the data stands unchanged in the archive's bytes. The test that damages
// pictures in place relies on this to find them.
struct Entry {
    std::string name;
    std::string data;
    zip_int32_t method = ZIP_CM_STORE;
};

// Writes a ZIP archive with exactly these entries, in this order.
void make_zip(const fs::path& path, const std::vector<Entry>& entries) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // A failed ASSERT returns from this helper alone, and the calling test carries on.
    ASSERT_NE(za, nullptr);
    for (const Entry& e : entries) {
        // The last argument, 0, leaves the buffer with the caller: libzip reads it when zip_close
        // writes the archive, so entries must stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        ASSERT_NE(src, nullptr);
        // Once the add succeeds the archive owns src, so nothing here frees it.
        zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(idx, 0) << e.name << ": " << zip_strerror(za);
        zip_set_file_compression(za, idx, e.method, 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

struct Listed {
    std::string name;
    std::uint64_t size;
    zip_uint16_t method;
    std::time_t mtime;
};

std::vector<Listed> list_zip(const fs::path& path) {
    std::vector<Listed> out;
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
    // ASSERT can't be used in a function that returns a value, so the null case is recorded as a
    // failure and then left by hand.
    EXPECT_NE(za, nullptr);
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        // st.name points into the archive's memory, so it is copied into a std::string before
        // zip_discard releases it.
        out.push_back({st.name, st.size, st.comp_method, st.mtime});
    }
    zip_discard(za);
    return out;
}

// A failed write gives an empty string along with a recorded failure, so the caller needs no check
// of its own.
std::string document_of(const Board& b) {
    auto doc = board::write_document(b);
    EXPECT_TRUE(doc.ok());
    return doc.ok() ? *doc : std::string();
}

// Numbering starts afresh in each call. Items taken from several of these boards therefore share
// an id, which is why tests that gather them call repair_ids before they use the result.
Board board_with(std::initializer_list<std::string> files) {
    Board b;
    for (const std::string& f : files) {
        Item it;
        it.id = b.next_id++;
        it.file = f;
        it.size = {10, 10};
        b.items.push_back(it);
    }
    return b;
}

// Lists files and folders at every depth, relative to dir. A folder that isn't there gives an
// empty list instead of an exception. The sort is needed because directory iteration has no fixed
// order.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

// ZIP's classic date fields carry no time zone and libzip reads them as local time, so the
// expected value goes through mktime. tm_year counts from 1900, the zeroed tm_mon is January, and
// -1 lets mktime work out summer time.
std::time_t local_1980() {
    std::tm tm{};
    tm.tm_year = 80;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Gives each test a source board folder and a separate place to unpack into, both under one
// temporary folder.
class BoardFileTest : public ::testing::Test {
protected:
    // Not created here, so a test can check that a refused open leaves no root behind.
    fs::path boards_root() const { return dir / "boards"; }
    fs::path board_dir() const { return dir / "source"; }
    // Imports the bytes through the Store and returns the name it chose, which is what an Item's
    // file has to hold for save to find the picture under images.
    std::string picture(std::string_view bytes) {
        auto s = board::Store::open(board_dir());
        EXPECT_TRUE(s.ok());
        auto r = s->import({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, "png");
        EXPECT_TRUE(r.ok());
        return r.ok() ? *r : std::string();
    }

    TempDir dir;
};

}  // namespace

TEST(IsBoardFile, ByExtensionInAnyCase) {
    struct Case {
        fs::path path;
        bool yes;
    };
    // A leading dot makes ".quillmere" a bare name without an extension, and a path ending in a
    // slash has an empty file name, so neither counts. The extension has to come last:
    // "trip.quillmere.tmp" is not a board file.
    for (const Case& c : {Case{"/x/Trip.QUILLMERE", true}, Case{"trip.quillmere", true}, Case{"/x/.quillmere", false},
                          Case{"trip.quillmere.tmp", false}, Case{"trip.zip", false}, Case{"quillmere", false},
                          Case{"/x/..", false}, Case{"/", false}, Case{"dir.quillmere/", false}})
        EXPECT_EQ(boardfile::is_board_file(c.path), c.yes) << c.path;
}

TEST_F(BoardFileTest, SaveThenOpenRoundTripsEveryItemAndPicture) {
    const std::string a = picture("picture A"), b = picture("picture B");
    // Five cards but two distinct pictures, and one card without a file: save has to write and
    // count each picture once, hence the 2 below.
    Board board = board_with({b, a, a, "", b});
    board.items[0].caption = "first";
    board.items[3].kind = board::Kind::Note{"a note", 2};
    // Higher than the cards need, so the comparison after loading fails if next_id is worked out
    // again from the items instead of kept.
    board.next_id = 40;

    const fs::path file = dir / "My refs.quillmere";
    auto n = boardfile::save(board_dir(), board, file);
    ASSERT_TRUE(n.ok()) << n.error();
    EXPECT_EQ(*n, 2u);
    EXPECT_FALSE(fs::exists(dir / "My refs.quillmere.tmp"));

    // board.json first, then the pictures by name; fixed dates; the document deflated, pictures stored.
    auto entries = list_zip(file);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "board.json");
    EXPECT_EQ(entries[0].method, ZIP_CM_DEFLATE);
    EXPECT_EQ(entries[1].name, "images/" + std::min(a, b));
    EXPECT_EQ(entries[2].name, "images/" + std::max(a, b));
    for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(entries[i].method, ZIP_CM_STORE);
    for (const Listed& e : entries) EXPECT_EQ(e.mtime, local_1980()) << e.name;

    auto opened = boardfile::open(file, boards_root());
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(*opened, boards_root() / "My refs");
    auto store = board::Store::open(*opened);
    ASSERT_TRUE(store.ok());
    EXPECT_EQ(store->load(), board);
    EXPECT_FALSE(store->load_error);
    EXPECT_EQ(read_file(*opened / "images" / a), "picture A");
    EXPECT_EQ(read_file(*opened / "images" / b), "picture B");
    // The list is complete, so a leftover lock or partly written picture in the unpacked board
    // would fail here.
    EXPECT_EQ(names_in(*opened), (std::vector<std::string>{"board.json", "images", "images/" + std::min(a, b),
                                                           "images/" + std::max(a, b)}));

    // The same file again makes a second folder; an existing one is never reused.
    auto again = boardfile::open(file, boards_root());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, boards_root() / "My refs 2");
    // A plain file takes a name just as a folder does, so the numbering goes past 3 to 4.
    write_file(boards_root() / "My refs 3", "a file, not a folder");
    auto third = boardfile::open(file, boards_root());
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(*third, boards_root() / "My refs 4");
    EXPECT_EQ(read_file(boards_root() / "My refs 3"), "a file, not a folder");
}

TEST_F(BoardFileTest, SaveLeavesOutMissingPicturesAndNamesOutsideImages) {
    const std::string a = picture("kept");
    write_file(board_dir() / "secret.png", "outside images");
    write_file(dir / "abs.png", "absolute");
    Fifos fifos;  // nothing ever writes it: opened to be read, it would hold the save
    const fs::path fifo = board_dir() / "images" / "1111111111111111.png";
    ASSERT_TRUE(fifos.make(fifo));
    fs::create_symlink(fifo, board_dir() / "images" / "2222222222222222.png");
    // it is looked at, never opened, whichever name leads to it
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    // The watch sits on the FIFO itself rather than on its name, so an open through the symbolic
    // link is reported as well. It has to be in place before the save starts.
    ASSERT_GE(::inotify_add_watch(opens, fifo.c_str(), IN_OPEN), 0);
    // Of the six names only the first is a regular file inside images. The others are missing,
    // outside the folder, absolute, a FIFO and a link to that FIFO, so the save succeeds with a
    // count of 1.
    Board board = board_with({a, "0000000000000000.png", "../secret.png", (dir / "abs.png").string(),
                              "1111111111111111.png", "2222222222222222.png"});
    auto n = fifos.aside([&] { return boardfile::save(board_dir(), board, dir / "out.quillmere"); });
    ASSERT_TRUE(n.ok()) << n.error();
    EXPECT_EQ(*n, 1u);
    char event[4096];
    // The descriptor is non-blocking, so with no open queued the read returns -1 at once instead
    // of waiting.
    EXPECT_LT(::read(opens, event, sizeof event), 0) << "the FIFO was opened";
    ::close(opens);
    auto entries = list_zip(dir / "out.quillmere");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "images/" + a);
}

TEST_F(BoardFileTest, FailedSaveKeepsTheTargetAndRemovesItsTemporaryFile) {
    const fs::path target = dir / "trip.quillmere";
    write_file(target, "previous");
    Board bad = board_with({});
    // The byte 0xFF can't occur in UTF-8, so the document can't be written and the save fails with
    // the target already in place.
    bad.export_dir = fs::path("/tmp/bad\xff");
    auto n = boardfile::save(board_dir(), bad, target);
    ASSERT_FALSE(n.ok());
    EXPECT_EQ(read_file(target), "previous");
    EXPECT_FALSE(fs::exists(dir / "trip.quillmere.tmp"));

    // Save doesn't create the target's parent folders; the check below looks at the topmost
    // missing one.
    auto missing = boardfile::save(board_dir(), Board{}, dir / "no" / "such" / "x.quillmere");
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(fs::exists(dir / "no"));
}

// What is no file of ours at the names a save makes (where the archive is first written, and
// its lock) is left alone and named in the error: the save neither writes through it nor waits
// on it nor opens it, and the target keeps what it held.
TEST_F(BoardFileTest, ASaveRefusesWhatIsNoFileAtItsTemporaryNames) {
    const fs::path target = dir / "trip.quillmere";
    write_file(target, "previous");
    TempDir elsewhere;
    write_file(elsewhere / "notes.txt", "mine");
    Fifos fifos;
    const char* link = "the temporary file's name is taken by a symbolic link";
    const char* fifo = "the temporary file's name is taken by a FIFO";
    const char* folder = "the temporary file's name is taken by a folder";
    const char* other = "the temporary file's name is taken by something that isn't a file";
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> make;
        const char* error;
        fs::file_type stays;
    };
    const auto to_notes = [&](const fs::path& p) { fs::create_symlink(elsewhere / "notes.txt", p); return true; };
    // The link's target doesn't exist. Creating a file through it would make new.txt, which is
    // what the check for new.txt below looks for.
    const auto to_new = [&](const fs::path& p) { fs::create_symlink(elsewhere / "new.txt", p); return true; };
    const auto a_fifo = [&](const fs::path& p) { return fifos.make(p); };
    const auto a_folder = [&](const fs::path& p) { return fs::create_directory(p); };
    // a null device, where one may be made (it takes root)
    const auto a_device = [&](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; };
    for (const Case& c : {Case{"trip.quillmere.tmp", to_notes, link, fs::file_type::symlink},
                          Case{"trip.quillmere.tmp", to_new, link, fs::file_type::symlink},
                          Case{"trip.quillmere.tmp", a_fifo, fifo, fs::file_type::fifo},
                          Case{"trip.quillmere.tmp.lock", to_notes, link, fs::file_type::symlink},
                          Case{"trip.quillmere.tmp.lock", to_new, link, fs::file_type::symlink},
                          Case{"trip.quillmere.tmp.lock", a_fifo, fifo, fs::file_type::fifo},
                          Case{"trip.quillmere.tmp.lock", a_folder, folder, fs::file_type::directory},
                          Case{"trip.quillmere.tmp.lock", a_device, other, fs::file_type::character}}) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.error);
        const fs::path at = dir / c.name;
        // A case that can't be set up is skipped: without root, mknod fails and the device case is
        // left out.
        if (!c.make(at)) continue;
        auto n = fifos.aside([&] { return boardfile::save(board_dir(), board_with({}), target); });
        ASSERT_FALSE(n.ok());
        EXPECT_EQ(n.error(), c.error);
        // symlink_status looks at the link itself. Plain status would follow it and report the
        // file it leads to.
        EXPECT_EQ(fs::symlink_status(at).type(), c.stays);
        EXPECT_EQ(read_file(target), "previous");
        EXPECT_EQ(read_file(elsewhere / "notes.txt"), "mine");
        EXPECT_FALSE(fs::exists(elsewhere / "new.txt"));
        // Clears the name for the next case. Removing a symbolic link leaves what it points to, so
        // notes.txt survives.
        fs::remove(at);
    }
}

// Only the rename failed: the archive it wrote stays whole under the temporary name, and the
// next save that can take the target's name leaves nothing beside it.
TEST_F(BoardFileTest, AFailedRenameKeepsTheFinishedTemporaryFile) {
    const std::string a = picture("picture A");
    const fs::path out = dir / "out";
    const fs::path target = out / "Trip.quillmere";
    // write_file makes the parent folders, so the target becomes a folder with something in it.
    // The archive can still be written beside it, and the save fails at the last step.
    write_file(target / "inside", "a folder in the way");  // a rename never replaces a non-empty folder
    auto n = boardfile::save(board_dir(), board_with({a}), target);
    ASSERT_FALSE(n.ok());
    EXPECT_FALSE(n.error().empty());
    EXPECT_EQ(read_file(target / "inside"), "a folder in the way");

    const fs::path kept = out / "Trip.quillmere.tmp";
    ASSERT_TRUE(fs::is_regular_file(kept));
    auto entries = list_zip(kept);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "images/" + a);
    // Open goes by the content rather than the extension, so the kept file can be opened under its
    // .tmp name.
    auto opened = boardfile::open(kept, boards_root());
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(read_file(*opened / "images" / a), "picture A");

    fs::remove_all(target);
    ASSERT_TRUE(boardfile::save(board_dir(), board_with({a}), target).ok());
    // The finished .tmp of the failed save was still there when this one began, so the single name
    // shows that it was replaced or removed.
    EXPECT_EQ(names_in(out), std::vector<std::string>{"Trip.quillmere"});
}

// A save killed mid-write leaves its files beside the target, libzip's "<target>.tmp.XXXXXX"
// among them: the next save to that target takes them away, and nothing else.
TEST_F(BoardFileTest, ASaveRemovesWhatKilledSavesToItsTargetLeft) {
    const fs::path out = dir / "out";
    const fs::path target = out / "Trip.quillmere";
    // its lock, the archive it wrote and what libzip was writing: all left by saves that died
    for (const char* dead : {"Trip.quillmere.tmp.lock", "Trip.quillmere.tmp", "Trip.quillmere.tmp.abc123",
                             "Trip.quillmere.tmp.Z9x8Y7"})
        write_file(out / dead, "dead");
    // Near misses that have to stay: another target, no ".tmp", a character that is neither letter
    // nor digit, five and seven characters where libzip uses six, and a leading dot. A looser
    // pattern would delete one of them.
    const std::vector<std::string> others = {
        "Other.quillmere.tmp.abc123", "Trip.quillmere.abc123",     "Trip.quillmere.tmp.ab-123",
        "Trip.quillmere.tmp.abc12",   "Trip.quillmere.tmp.abc1234", ".Trip.quillmere.tmp.abc123",
    };
    for (const std::string& name : others) write_file(out / name, "someone else's");
    // The name fits the pattern, but it is a folder, and the one below is a symbolic link. Neither
    // is a regular file left by a save, so both stay, contents and link target included.
    write_file(out / "Trip.quillmere.tmp.dir123" / "inside", "a folder's");
    write_file(dir / "elsewhere", "linked to");
    fs::create_symlink(dir / "elsewhere", out / "Trip.quillmere.tmp.lnk123");

    auto n = boardfile::save(board_dir(), board_with({}), target);
    ASSERT_TRUE(n.ok()) << n.error();
    std::vector<std::string> left = others, found;
    left.insert(left.end(), {"Trip.quillmere", "Trip.quillmere.tmp.dir123", "Trip.quillmere.tmp.lnk123"});
    std::sort(left.begin(), left.end());
    // Goes through the top level alone, so the file inside the folder is checked separately below.
    for (const auto& e : fs::directory_iterator(out)) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, left);
    EXPECT_TRUE(fs::exists(out / "Trip.quillmere.tmp.dir123" / "inside"));
    EXPECT_EQ(read_file(dir / "elsewhere"), "linked to");
    EXPECT_TRUE(boardfile::open(target, boards_root()).ok());
}

// Saves to one target at once (threads here, processes alike) take turns: none takes away or
// overwrites another's files, and each one ends whole.
TEST_F(BoardFileTest, SavesToOneTargetAtOnceTakeTurns) {
    const std::string a = picture(std::string(1 << 20, 'a'));  // a megabyte, so that writes overlap
    const fs::path target = dir / "out" / "Trip.quillmere";
    fs::create_directories(target.parent_path());
    std::atomic<int> failed{0};
    std::vector<std::thread> savers;
    // Three threads with 15 saves each make 45 turns on one target. Each save builds its own
    // Board, and the threads otherwise share paths and a picture name that nobody changes.
    for (int t = 0; t < 3; ++t)
        savers.emplace_back([&] {
            for (int i = 0; i < 15; ++i)
                if (auto n = boardfile::save(board_dir(), board_with({a}), target); !n) {
                    // ASSERT would merely leave the lambda, ending one thread's loop. Recording
                    // the failure lets the remaining saves run and keep up the contention.
                    ADD_FAILURE() << n.error();
                    ++failed;
                }
        });
    // The lambdas hold references to locals of this test, so they must have ended before the
    // results are read or the test returns.
    for (auto& t : savers) t.join();
    EXPECT_EQ(failed, 0);
    // The last save to finish has to leave neither lock nor temporary file behind.
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"Trip.quillmere"});
    auto opened = boardfile::open(target, boards_root());
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(read_file(*opened / "images" / a), std::string(1 << 20, 'a'));
}

// The turn is taken on a descriptor open for writing, whether the save made the lock file or
// found one there: NFS takes flock as a byte-range lock, which a read-only descriptor cannot hold.
TEST_F(BoardFileTest, ASaveTakesItsTurnOnALockOpenForWriting) {
    const fs::path out = dir / "out";
    const fs::path target = out / "Trip.quillmere";
    const std::string lock = "Trip.quillmere.tmp.lock";
    for (const bool left : {false, true}) {
        SCOPED_TRACE(left ? "a lock file is there" : "no lock file");
        fs::create_directories(out);
        if (left) write_file(out / lock, "");
        // Started after the leftover lock is written, so the close from write_file isn't counted
        // among those of the save.
        const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(events, 0);
        // A watch on the folder reports closes of the files in it by name, so it works for a lock
        // file that doesn't exist yet.
        ASSERT_GE(::inotify_add_watch(events, out.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
        auto n = boardfile::save(board_dir(), board_with({}), target);
        ASSERT_TRUE(n.ok()) << n.error();
        // how each descriptor of the lock file was open, told when it closed (a kernel may tell
        // of the O_PATH look too, as a read)
        std::vector<std::string> closes;
        // The bytes are read as inotify_event records, so the buffer needs their alignment.
        alignas(inotify_event) char buf[8192];
        // One read can return several events. The loop ends when the queue is empty, as the
        // non-blocking read then returns -1.
        for (ssize_t got; (got = ::read(events, buf, sizeof buf)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->len > 0 && e->name == lock) closes.push_back(e->mask & IN_CLOSE_WRITE ? "write" : "read");
                // Records vary in length: a fixed header followed by len bytes of padded name.
                // Stepping by the header size alone would land inside a name.
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        ::close(events);
        // Exactly one close for writing means the lock was opened writable once. Read closes are
        // tolerated and merely printed.
        EXPECT_EQ(std::count(closes.begin(), closes.end(), "write"), 1) << testing::PrintToString(closes);
        fs::remove_all(out);
    }
}

// The open's limits hold for the save: what the open would refuse is never written (not even a
// temporary file beside the target), and the text says what is too big and by how much.
TEST_F(BoardFileTest, ASaveTheOpenWouldRefuseWritesNothingAndSaysWhatIsTooBig) {
    const boardfile::Limits limits{.document = 4096, .picture = 1000, .total = 1500};
    const fs::path out = dir / "out";
    fs::create_directories(out);
    struct Case {
        const char* what;
        std::vector<std::size_t> sizes;
        std::uint64_t document;
        // Compared as the start of the message, because the document's size isn't fixed by the
        // table.
        std::string error;  // none: saved, and it opens
    };
    const Case cases[] = {
        {"one picture one byte over", {10, 1001}, 4096,
         "the picture “b.png” is 1001 B, 1 B more than the 1000 B a board file can hold for one picture"},
        {"each under, together over", {800, 800}, 4096,
         "the board's pictures come to 1600 B, 100 B more than the 1500 B a board file can hold"},
        {"the document over", {10}, 100, "the board's document is "},
        {"exactly at both limits", {1000, 500}, 4096, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        for (std::size_t k = 0; k < c.sizes.size(); ++k) {
            const std::string name = std::string(1, char('a' + k)) + ".png";
            write_file(board_dir() / "images" / name, std::string(c.sizes[k], char('A' + k)));
            // Each one-card board starts numbering again, so the cards gathered here share an id
            // until repair_ids runs below.
            board.items.push_back(board_with({name}).items[0]);
        }
        board::repair_ids(board);
        const boardfile::Limits these{.document = c.document, .picture = limits.picture, .total = limits.total};
        const fs::path target = out / "Trip.quillmere";
        auto n = boardfile::save(board_dir(), board, target, these);
        if (c.error.empty()) {
            ASSERT_TRUE(n.ok()) << n.error();
            // 1000 bytes is the picture limit and 1000 + 500 the total, so both limits are
            // inclusive. The same limits are given to open, which has to accept what save wrote.
            EXPECT_EQ(*n, c.sizes.size());
            EXPECT_TRUE(boardfile::open(target, boards_root(), these).ok());
        } else {
            ASSERT_FALSE(n.ok());
            EXPECT_TRUE(n.error().starts_with(c.error)) << n.error();
            // The streamed part is evaluated on failure alone, so front() isn't called on an empty
            // list.
            EXPECT_TRUE(names_in(out).empty()) << names_in(out).front();
        }
        fs::remove_all(out);
        // The pictures go too, so a.png and b.png from one case don't carry over into the next.
        fs::remove_all(board_dir());
        fs::create_directories(out);
    }
}

// With the program's own limits, on sparse pictures: refused by their sizes, without reading them.
TEST_F(BoardFileTest, ASaveOverTheProgramsLimitsIsRefusedUnread) {
    struct Case {
        std::vector<std::uint64_t> mib;
        std::string error;
    };
    // 600 - 512 is 88 for the single picture. Nine of 470 are each under 512 but come to 4230,
    // which is 134 over 4096, so the second case can fail on the total alone.
    const Case cases[] = {
        {{600, 2}, "the picture “a.jpg” is 600 MiB, 88 MiB more than the 512 MiB a board file can hold for one picture"},
        {std::vector<std::uint64_t>(9, 470),
         "the board's pictures come to 4230 MiB, 134 MiB more than the 4096 MiB a board file can hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Board board;
        for (std::size_t k = 0; k < c.mib.size(); ++k) {
            const std::string name = std::string(1, char('a' + k)) + ".jpg";
            // The shift by 20 turns MiB into bytes. FF D8 are the bytes a JPEG starts with.
            write_sparse(board_dir() / "images" / name, c.mib[k] << 20, "\xFF\xD8");
            board.items.push_back(board_with({name}).items[0]);
        }
        board::repair_ids(board);
        const std::uint64_t read_before = bytes_read_so_far();
        auto n = boardfile::save(board_dir(), board, dir / "Big.quillmere");
        ASSERT_FALSE(n.ok());
        EXPECT_EQ(n.error(), c.error);
        // Less than 1 MiB read, against pictures of 600 MiB and more, shows that the sizes came
        // from the file system and not from the contents.
        EXPECT_LT(bytes_read_so_far() - read_before, 1u << 20);
        EXPECT_FALSE(fs::exists(dir / "Big.quillmere"));
        EXPECT_FALSE(fs::exists(dir / "Big.quillmere.tmp"));
        fs::remove_all(board_dir());
    }
}

// Once a picture is measured, what is under its name is read only if it is still that file: one
// swapped for a FIFO (or a link to a device, another file, nothing) ends the save at once with a
// text naming the picture, and leaves no board file.
TEST_F(BoardFileTest, APictureSwappedAfterItWasMeasuredEndsTheSaveNamingIt) {
    const std::string a = picture("picture A"), b = picture("picture B");
    const fs::path b_path = board_dir() / "images" / b;
    Fifos fifos;
    // Two texts are expected: a name that leads to something else is reported as changed, while a
    // name that is gone gives the system's own error.
    const std::string changed = "the picture “" + b + "” changed while the board file was written";
    struct Case {
        const char* what;
        std::function<void()> swap;
        std::string error;
    };
    // Replacements are made beside the picture and then renamed over it, so the name goes from one
    // file to the other without a moment when it is missing. Renaming a symbolic link moves the
    // link, not the device it leads to.
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_TRUE(fifos.make(dir / "fifo")); fs::rename(dir / "fifo", b_path); }, changed},
        {"a link to a device", [&] { fs::create_symlink("/dev/zero", dir / "zero"); fs::rename(dir / "zero", b_path); },
         changed},
        {"another file", [&] { write_file(dir / "other", "other bytes!"); fs::rename(dir / "other", b_path); }, changed},
        {"nothing", [&] { fs::remove(b_path); }, "couldn't read the picture “" + b + "”: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round starts with an ordinary picture again, since the end of the round before
        // removed whatever was under this name.
        write_file(b_path, "picture B");
        const fs::path target = dir / "out" / "Trip.quillmere";
        fs::create_directories(target.parent_path());
        auto n = fifos.aside([&] {
            // The save calls this with a picture's name. Swapping on b alone leaves a as it was,
            // so the error has to name b.
            return boardfile::save(board_dir(), board_with({a, b}), target, {}, [&](const std::string& name) {
                if (name == b) c.swap();
            });
        });
        ASSERT_FALSE(n.ok());
        EXPECT_EQ(n.error(), c.error);
        EXPECT_TRUE(names_in(target.parent_path()).empty()) << names_in(target.parent_path()).front();
        // Takes away the FIFO or link, so that write_file in the next round creates a new file
        // instead of meeting it under this name.
        fs::remove(b_path);
        fifos.paths.clear();
    }
}

// An unpacked board is as open to others as any board folder the program makes.
TEST_F(BoardFileTest, AnUnpackedBoardHasThePermissionsOfAnyBoardFolder) {
    const fs::path file = dir / "Trip.quillmere";
    ASSERT_TRUE(boardfile::save(board_dir(), board_with({picture("A")}), file).ok());
    auto opened = boardfile::open(file, boards_root());
    ASSERT_TRUE(opened.ok()) << opened.error();
    // A board folder made the usual way serves as the reference. Comparing with it, rather than
    // with a fixed mode, keeps the test independent of the umask.
    ASSERT_TRUE(board::Store::open(boards_root() / "Plain").ok());
    EXPECT_EQ(fs::status(*opened).permissions(), fs::status(boards_root() / "Plain").permissions());
    EXPECT_EQ(fs::status(*opened / "images").permissions(), fs::status(boards_root() / "Plain" / "images").permissions());
}

TEST_F(BoardFileTest, OpenNamesTheFolderFromTheFileName) {
    struct Case {
        std::string file;
        std::string folder;
    };
    // A name with no usable character falls back to "Board", while accented letters and inner
    // spaces and dashes are kept. In the third case the outer spaces and the "!" go. The last file
    // has no extension in the file system's sense, yet open takes it.
    for (const Case& c : {Case{"???.quillmere", "Board"}, Case{"Études.quillmere", "Études"},
                          Case{" a - b!.quillmere", "a - b"}, Case{".quillmere", "quillmere"}}) {
        const fs::path file = dir / "in" / fs::path(c.file).filename();
        // Makes the "in" folder, which zip_open wouldn't do. The empty file is then replaced by
        // make_zip.
        write_file(file, "");
        make_zip(file, {{"board.json", document_of(Board{})}});
        auto opened = boardfile::open(file, boards_root());
        ASSERT_TRUE(opened.ok()) << c.file << ": " << opened.error();
        EXPECT_EQ(opened->filename(), fs::path(c.folder)) << c.file;
    }
}

TEST_F(BoardFileTest, HostileEntriesNeverLandOnDisk) {
    const std::string long_name(201, 'x');
    const std::vector<std::string> hostile = {"../x.png", ".hidden", "a:b", "a\\b", long_name, "sub/x.png"};
    Board board = board_with({"good.png"});
    // A card refers to each of these names and the archive holds an entry for each, so it is the
    // form of the name that keeps the picture out, not a missing reference.
    for (const std::string& h : hostile) board.items.push_back(board_with({h}).items[0]);
    board::repair_ids(board);

    std::vector<Entry> entries = {{"board.json", document_of(board)}, {"images/good.png", "good"}};
    for (const std::string& h : hostile) entries.push_back({"images/" + h, "bad"});
    entries.push_back({"../escape.png", "bad"});
    entries.push_back({(dir / "absolute.png").string(), "bad"});
    // An ordinary name that no card uses is left out as well. The entry after it has nothing
    // behind the "images/" prefix.
    entries.push_back({"images/unreferenced.png", "bad"});
    entries.push_back({"images/", "bad"});
    const fs::path file = dir / "evil.quillmere";
    make_zip(file, entries);

    auto opened = boardfile::open(file, boards_root());
    ASSERT_TRUE(opened.ok()) << opened.error();
    // Lists the whole temporary folder and not just the new board, so an entry that climbed out
    // with "../" would show up as well.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"boards", "boards/evil", "boards/evil/board.json",
                                                              "boards/evil/images", "boards/evil/images/good.png",
                                                              "evil.quillmere"}));
    // The board itself keeps all its cards.
    auto store = board::Store::open(*opened);
    ASSERT_TRUE(store.ok());
    // Six cards with refused names plus the good one make seven: the pictures are dropped, the
    // cards are not.
    EXPECT_EQ(store->load().items.size(), hostile.size() + 1);
}

// What is not a board file is refused, and at once: a FIFO (or a link to one) would otherwise
// hold the open until someone wrote to it.
TEST_F(BoardFileTest, NotABoardFileCreatesNothing) {
    Fifos fifos;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string error;
    };
    // The damaged document's message goes on after the bracket, so errors are compared by their
    // beginning. The two FIFO cases also show that open returns at all.
    const Case cases[] = {
        {"text", [](const fs::path& p) { write_file(p, "just some text"); }, "this isn't a Quillmere file"},
        {"no board.json", [](const fs::path& p) { make_zip(p, {{"images/a.png", "x"}}); },
         "this isn't a Quillmere file"},
        {"damaged document", [](const fs::path& p) { make_zip(p, {{"board.json", "{\"items\": ["}}); },
         "it was made by a newer Quillmere, or is damaged ("},
        {"a FIFO", [&](const fs::path& p) { ASSERT_TRUE(fifos.make(p)); }, "this isn't a Quillmere file"},
        {"a link to a FIFO",
         [&](const fs::path& p) {
             ASSERT_TRUE(fifos.make(dir / "pipe"));
             fs::create_symlink(dir / "pipe", p);
         },
         "this isn't a Quillmere file"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "this isn't a Quillmere file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "x.quillmere";
        // remove_all rather than remove, since a case may have left a folder under this name.
        fs::remove_all(file);
        c.make(file);
        auto r = fifos.aside([&] { return boardfile::open(file, boards_root()); });
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << r.error();
        EXPECT_FALSE(fs::exists(boards_root()));
    }
    auto missing = boardfile::open(dir / "none.quillmere", boards_root());
    ASSERT_FALSE(missing.ok());
    // A file that isn't there gives the system's text instead of the message for a file of the
    // wrong kind.
    EXPECT_EQ(missing.error(), std::strerror(ENOENT));
}

TEST_F(BoardFileTest, SizeLimitsCountTheBytesThatComeOut) {
    const boardfile::Limits limits{.document = 4096, .picture = 1000, .total = 1500};
    // The board names two pictures, while most cases pack just one. An entry that is missing
    // doesn't fail the open, as the first case shows.
    Board board = board_with({"a.png", "b.png"});
    const std::string doc = document_of(board);
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        bool ok;
    };
    const Case cases[] = {
        {"exactly at the picture cap", {{"board.json", doc}, {"images/a.png", std::string(1000, 'a')}}, true},
        {"one byte over", {{"board.json", doc}, {"images/a.png", std::string(1001, 'a')}}, false},
        {"compressed well under, decompressed over",
         {{"board.json", doc}, {"images/a.png", std::string(5000, 'a'), ZIP_CM_DEFLATE}}, false},
        {"total over", {{"board.json", doc}, {"images/a.png", std::string(800, 'a')}, {"images/b.png", std::string(800, 'b')}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "big.quillmere";
        make_zip(file, c.entries);
        auto r = boardfile::open(file, boards_root(), limits);
        EXPECT_EQ(r.ok(), c.ok) << (r.ok() ? "" : r.error());
        if (!r.ok()) {
            EXPECT_EQ(r.error(), "it's too big");
            // The half-made folder is gone, and so is the root this call had to make.
            EXPECT_FALSE(fs::exists(boards_root()));
        }
        std::error_code ec;
        fs::remove_all(boards_root(), ec);
    }
}

TEST_F(BoardFileTest, AHeaderThatLiesAboutItsSizeIsNotBelieved) {
    const boardfile::Limits limits{.document = 4096, .picture = 1000, .total = 1500};
    Board board = board_with({"a.png"});
    const fs::path file = dir / "liar.quillmere";
    // 50000 equal bytes deflate to far less than the 1000 byte picture limit, so neither the
    // packed size nor the claim written below gives the real size away.
    make_zip(file, {{"board.json", document_of(board)}, {"images/a.png", std::string(50000, 'a'), ZIP_CM_DEFLATE}});

    // Claim 10 bytes in both the local header and the central directory.
    std::string bytes = read_file(file);
    const std::string name = "images/a.png";
    std::size_t patched = 0;
    for (std::size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1)) {
        std::uint32_t ten = 10;
        // In a local header the name starts at byte 30 and the unpacked size stands at byte 22; in
        // a central directory record these are 46 and 24. The check on at keeps the subtraction
        // from wrapping round, and the signature tells a header from a chance match.
        if (at >= 30 && bytes.compare(at - 30, 4, "PK\x03\x04") == 0) {
            std::memcpy(&bytes[at - 30 + 22], &ten, 4);
            ++patched;
        } else if (at >= 46 && bytes.compare(at - 46, 4, "PK\x01\x02") == 0) {
            std::memcpy(&bytes[at - 46 + 24], &ten, 4);
            ++patched;
        }
    }
    // Both copies have to be changed. With one left honest, the open could be refused because of
    // that copy and the test would show nothing about the data.
    ASSERT_EQ(patched, 2u);
    write_file(file, bytes);

    auto r = boardfile::open(file, boards_root(), limits);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "it's too big");
    EXPECT_FALSE(fs::exists(boards_root()));
}

// Sets the size both headers of `entry` claim once unpacked.
void claim_size(std::string& bytes, const std::string& entry, std::uint32_t size) {
    // Goes through each occurrence of the name and changes those that follow a header signature.
    // The count at the end makes sure that both copies were found; if it fails, the caller still
    // carries on.
    std::size_t patched = 0;
    for (std::size_t at = bytes.find(entry); at != std::string::npos; at = bytes.find(entry, at + 1)) {
        if (at >= 30 && bytes.compare(at - 30, 4, "PK\x03\x04") == 0) {
            std::memcpy(&bytes[at - 30 + 22], &size, 4);
            ++patched;
        } else if (at >= 46 && bytes.compare(at - 46, 4, "PK\x01\x02") == 0) {
            std::memcpy(&bytes[at - 46 + 24], &size, 4);
            ++patched;
        }
    }
    ASSERT_EQ(patched, 2u) << entry;
}

TEST_F(BoardFileTest, ALongDocumentIsRefused) {
    Board board = board_with({});
    board.items.resize(50);
    board::repair_ids(board);
    const std::string doc = document_of(board);
    // Makes sure the document really passes the limit of 2000 used below, even if the format gets
    // shorter.
    ASSERT_GT(doc.size(), 2000u);
    const fs::path file = dir / "long.quillmere";
    make_zip(file, {{"board.json", doc, ZIP_CM_DEFLATE}});
    // The limits not named here keep their defaults, so the document is the one thing that can be
    // too big.
    auto r = boardfile::open(file, boards_root(), {.document = 2000});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "it's too big");
    // A limit equal to the document's size is enough, so this bound is inclusive too.
    EXPECT_TRUE(boardfile::open(file, boards_root(), {.document = doc.size()}).ok());

    // A header that claims less is caught by what comes out.
    std::string bytes = read_file(file);
    // 100 is under the limit of 2000, so a check of the headers passes and the refusal has to come
    // from counting the unpacked bytes.
    claim_size(bytes, "board.json", 100);
    write_file(file, bytes);
    r = boardfile::open(file, boards_root(), {.document = 2000});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "it's too big");
}

// Every picture entry's bytes are damaged, so reading any of them fails with the archive's own
// error: "it's too big" shows the file was refused by its headers before a byte was unpacked.
TEST_F(BoardFileTest, ClaimsOverALimitAreRefusedBeforeAnythingIsUnpacked) {
    const boardfile::Limits limits{.document = 4096, .picture = 1000, .total = 1500};
    struct Case {
        const char* what;
        std::vector<std::size_t> sizes;
        bool fits;
    };
    // Ten entries of 400 claim 4000 against a total of 1500, though none reaches 1000. Three of
    // 500 come to exactly 1500 and pass the header check, so that case goes on to read the damaged
    // data.
    const Case cases[] = {
        {"one entry one byte over", {1001}, false},
        {"ten entries, each under, together over", {400, 400, 400, 400, 400, 400, 400, 400, 400, 400}, false},
        {"a late entry over", {10, 10, 10, 2000}, false},
        {"all of them fit", {500, 500, 500}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> files;
        for (std::size_t k = 0; k < c.sizes.size(); ++k) files.push_back(std::string(1, char('a' + k)) + ".png");
        Board board = board_with({});
        for (const std::string& f : files) board.items.push_back(board_with({f}).items[0]);
        board::repair_ids(board);
        std::vector<Entry> entries{{"board.json", document_of(board)}};
        for (std::size_t k = 0; k < files.size(); ++k)
            entries.push_back({"images/" + files[k], std::string(c.sizes[k], char('A' + k))});
        const fs::path file = dir / "claims.quillmere";
        make_zip(file, entries);
        std::string bytes = read_file(file);
        for (std::size_t k = 0; k < files.size(); ++k) {
            // entries[0] is the document, hence k + 1. The pictures are stored, so their bytes can
            // be found as they are, and a different letter for each file tells them apart.
            const auto at = bytes.find(entries[k + 1].data);
            ASSERT_NE(at, std::string::npos);
            // One changed byte in the middle leaves the sizes right but breaks the entry's
            // checksum, so reading it fails.
            bytes[at + c.sizes[k] / 2] = '!';
        }
        write_file(file, bytes);

        auto r = boardfile::open(file, boards_root(), limits);
        ASSERT_FALSE(r.ok());
        if (c.fits)
            EXPECT_NE(r.error(), "it's too big");  // read, and found damaged
        else
            EXPECT_EQ(r.error(), "it's too big");
        EXPECT_FALSE(fs::exists(boards_root()));
    }
}

// Headers that claim little while the data inflates past the limit: the first such entry stops
// the open while it is written, and what was written goes with the half-made folder.
TEST_F(BoardFileTest, LyingHeadersAreCaughtAtTheFirstEntryThatPassesALimit) {
    const boardfile::Limits limits{.document = 4096, .picture = 1000, .total = 1500};
    Board board = board_with({"a.png", "b.png", "c.png"});
    const fs::path file = dir / "liars.quillmere";
    // With b and c claiming 10 bytes, the headers add up to 900 + 10 + 10 = 920 and pass both
    // limits. The honest 900 of a leaves 600 of the total, so b goes over long before its megabyte
    // is out.
    make_zip(file, {{"board.json", document_of(board)},
                    {"images/a.png", std::string(900, 'a'), ZIP_CM_DEFLATE},
                    {"images/b.png", std::string(1 << 20, 'b'), ZIP_CM_DEFLATE},
                    {"images/c.png", std::string(1 << 20, 'c'), ZIP_CM_DEFLATE}});
    std::string bytes = read_file(file);
    claim_size(bytes, "images/b.png", 10);
    claim_size(bytes, "images/c.png", 10);
    write_file(file, bytes);

    auto r = boardfile::open(file, boards_root(), limits);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "it's too big");
    EXPECT_FALSE(fs::exists(boards_root()));
}

TEST_F(BoardFileTest, AFailedOpenLeavesAnExistingRootAndItsBoardsAlone) {
    // The existing board has the name the archive would take. The check at the end shows that it
    // isn't touched and that no "Other 2" stays behind.
    write_file(boards_root() / "Other" / "board.json", "{}");
    Board board = board_with({"a.png"});
    const fs::path file = dir / "Other.quillmere";
    make_zip(file, {{"board.json", document_of(board)}, {"images/a.png", std::string(2000, 'a')}});
    auto r = boardfile::open(file, boards_root(), {.picture = 1000});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(names_in(boards_root()), (std::vector<std::string>{"Other", "Other/board.json"}));
}

// A process killed mid-unpack can't tidy up: until the board is whole it sits in a hidden folder,
// never among the boards under a board's name, and the next unpack removes what a dead process
// left there (a live one's is left alone).
TEST_F(BoardFileTest, AnUnpackIsHiddenUntilWholeAndADeadOnesFolderIsRemoved) {
    const std::string a = picture(std::string(300 * 1024, 'a'));
    const fs::path file = dir / "Trip.quillmere";
    ASSERT_TRUE(boardfile::save(board_dir(), board_with({a}), file).ok());
    const fs::path root = boards_root();

    const pid_t child = ::fork();
    // _exit skips the exit handlers and the flushing of buffers copied from the parent, so the
    // child leaves no second copy of the test output.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);  // a process that is gone
    // The process number in the folder's name tells whether its owner still runs. The child has
    // been waited for, so its number no longer stands for a process; without the wait it would
    // linger as a zombie and still count as existing.
    const fs::path dead = root / (".opening-" + std::to_string(child) + "-AbC123");
    // Carries this test's own process number, so its owner is alive and the folder has to stay.
    const fs::path live = root / (".opening-" + std::to_string(::getpid()) + "-XyZ789");
    write_file(dead / "images" / ".part-x", "half");
    write_file(live / "images" / ".part-y", "half");

    std::vector<std::string> shown_meanwhile;
    // The callback is asked during the unpack and returns false to let it go on. Each time it
    // notes the names in the root that don't start with a dot, and there should be none until the
    // board is whole.
    auto opened = boardfile::open(file, root, {}, [&] {
        for (const auto& e : fs::directory_iterator(root))
            if (!e.path().filename().string().starts_with(".")) shown_meanwhile.push_back(e.path().filename());
        return false;
    });
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_TRUE(shown_meanwhile.empty()) << shown_meanwhile.front();
    EXPECT_EQ(*opened, root / "Trip");
    EXPECT_TRUE(fs::exists(*opened / "board.json"));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live / "images" / ".part-y"));
    std::vector<std::string> top;
    for (const auto& e : fs::directory_iterator(root)) top.push_back(e.path().filename());
    std::sort(top.begin(), top.end());
    // The open's own hidden folder is gone too. A dot sorts before "T", hence this order.
    EXPECT_EQ(top, (std::vector<std::string>{live.filename().string(), "Trip"}));
}

// An unpack asked to stop, at any point, leaves nothing behind: no folder, and no parent folder
// it made. At every point it is asked, a picture under its own name already holds all its bytes.
TEST_F(BoardFileTest, AnUnpackStoppedAnywhereLeavesNothingAndNamesOnlyWholePictures) {
    // several reads each, so the stop comes in the middle of a picture as well as between two
    const std::string big_a(300 * 1024, 'a'), big_b(200 * 1024, 'b');
    const std::string a = picture(big_a), b = picture(big_b);
    const fs::path file = dir / "Trip.quillmere";
    ASSERT_TRUE(boardfile::save(board_dir(), board_with({a, b}), file).ok());
    const std::map<std::string, std::string> bytes = {{a, big_a}, {b, big_b}};
    const fs::path root = dir / "fresh" / "boards";  // its parents too are made by the unpack

    // Asked once per read; every named picture is checked each time.
    std::size_t asked = 0;
    std::vector<std::string> cut_short;
    // Makes a callback that counts how often it is asked and says stop at the given count. The
    // counter is raised before the comparison, so 0 means it doesn't stop.
    auto watching = [&](std::size_t stop_at) {
        return [&, stop_at] {
            ++asked;
            std::error_code ec;
            // The root may not exist yet when the callback is asked; the error code then gives an
            // empty walk instead of an exception.
            for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
                const std::string name = e.path().filename().string();
                // Names that start with ".part-" are pictures still being written, so they may be
                // incomplete. What is outside images isn't a picture.
                if (e.path().parent_path().filename() != "images" || name.starts_with(".part-")) continue;
                if (read_file(e.path()) != bytes.at(name)) cut_short.push_back(name);
            }
            return asked == stop_at;
        };
    };

    auto whole = boardfile::open(file, root, {}, watching(0));
    ASSERT_TRUE(whole.ok()) << whole.error();
    // The undisturbed run gives the number of points at which the unpack can be stopped, and the
    // loop below goes through them one by one.
    const std::size_t reads = asked;
    ASSERT_GT(reads, 6u);
    EXPECT_EQ(names_in(*whole), (std::vector<std::string>{"board.json", "images", "images/" + std::min(a, b),
                                                          "images/" + std::max(a, b)}));
    // Removes the parents as well, so each stopped run has to make them again and then take them
    // away.
    fs::remove_all(dir / "fresh");

    for (std::size_t stop_at = 1; stop_at <= reads; ++stop_at) {
        SCOPED_TRACE(stop_at);
        // The counter is shared with the callback, so it has to start from zero for stop_at to
        // mean the same point in each run.
        asked = 0;
        auto r = boardfile::open(file, root, {}, watching(stop_at));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "it was stopped");
        EXPECT_FALSE(fs::exists(dir / "fresh"));
    }
    // Collected over the whole run and the stopped ones, so one check at the end covers them
    // together.
    EXPECT_TRUE(cut_short.empty()) << cut_short.front();
}
