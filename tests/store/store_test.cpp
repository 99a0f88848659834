/*
 * Runs the board store against real temporary folders: naming and repair helpers first, then
 * loading, saving with dated backups, importing, collecting unused pictures and the lock between
 * processes. The StoreTest fixture replaces the store's clock with `now`; save_on sets it along
 * with the change time of board.json, because these two dates decide whether a save makes a
 * backup. A failed load sets load_error, after which saves and collections leave the disk alone.
 * Collection weighs the board passed in against the document on disk, the backups and the
 * set-aside copies.
 */
#include "board/document.hpp"
#include "board/store.hpp"
#include "i18n/i18n.hpp"
#include "support/fifo.hpp"
#include "support/user_dirs.hpp"
#include "support/other_process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace support;
using board::Board;
using board::Item;
using board::Store;

namespace {

// Only a view of the text: the string behind it has to live until the call that takes the bytes
// returns.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Noon UTC of a calendar day; the tests run with TZ=UTC so local dates are those days.
std::chrono::system_clock::time_point noon(int y, int m, int d) {
    // tm counts years from 1900 and months from 0, so 10 May 2024 is 124, 4, 10. timegm reads the
    // fields as UTC whatever TZ says.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = 12;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// Sets the access and the change time to whole seconds. A failed ASSERT leaves only this helper;
// the test that called it goes on, marked as failed.
void set_mtime(const fs::path& p, std::chrono::system_clock::time_point t) {
    timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = std::chrono::system_clock::to_time_t(t);
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
}

// Ids come from the board's own counter: two files get 0 and 1 and leave next_id at 2. The named
// pictures need not exist on disk.
Board board_with(std::initializer_list<std::string> files) {
    Board b;
    for (const std::string& f : files) {
        Item it;
        it.id = b.next_id++;
        it.file = f;
        it.size = {100, 100};
        b.items.push_back(it);
    }
    return b;
}

// Sorted, because a folder is listed in no fixed order. A folder that is missing gives an empty
// list, as the error goes into `ec`.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Opens a store in a fresh folder for each test, with the time zone fixed to UTC and the clock
// under the test's control.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        tz_.emplace("TZ", "UTC");
        // The C library keeps the zone it last read; tzset makes it look at TZ again.
        tzset();
        auto s = Store::open(dir / "board");
        ASSERT_TRUE(s.ok()) << s.error();
        store.emplace(std::move(s).value());
        // Reads `now` at each call, so a test moves the store's day by assigning to it. It
        // captures `this`, the fixture that also owns the store.
        store->clock = [this] { return now; };
    }
    void TearDown() override {
        // The variable has to be put back first, so that tzset picks up the earlier zone for the
        // tests that follow.
        tz_.reset();
        tzset();
    }

    fs::path root() const { return store->root; }
    // A failed import marks the test as failed and returns an empty name, so the caller can go on
    // without reading an error as a value.
    std::string import(std::string_view bytes, std::string_view ext = "png") {
        auto r = store->import(bytes_of(bytes), ext);
        EXPECT_TRUE(r.ok()) << r.error();
        return r.ok() ? *r : std::string();
    }
    // Saves on the given day with board.json last changed on `changed`.
    void save_on(const Board& b, std::chrono::system_clock::time_point day,
                 std::optional<std::chrono::system_clock::time_point> changed = std::nullopt) {
        // Has to come before the save, which looks at the date of the old document. With `changed`
        // given, board.json must already exist.
        if (changed) set_mtime(root() / "board.json", *changed);
        now = day;
        auto s = store->save(b);
        ASSERT_TRUE(s.ok()) << s.error();
    }

    // Declared first and so destroyed last: the folder is still there while the store is taken
    // down.
    TempDir dir;
    std::optional<EnvVar> tz_;
    std::optional<Store> store;
    std::chrono::system_clock::time_point now = noon(2024, 5, 10);
};

}  // namespace

// ---- names, hashes, formats ----------------------------------------------------------------

TEST(ContentName, IsFnv1a64AsSixteenHexDigits) {
    struct Case {
        std::string_view bytes;
        std::uint64_t hash;
    };
    // Empty input leaves FNV-1a at its starting value, so the first hash is also the name of an
    // empty picture, checked below.
    for (const Case& c : {Case{"", 0xcbf29ce484222325ull}, Case{"a", 0xaf63dc4c8601ec8cull},
                          Case{"foobar", 0x85944171f73967e8ull}}) {
        EXPECT_EQ(board::content_hash(bytes_of(c.bytes)), c.hash) << c.bytes;
    }
    EXPECT_EQ(board::content_name(bytes_of(""), "png"), "cbf29ce484222325.png");
    // Leading zeros are kept: the name is always 16 digits.
    EXPECT_EQ(board::content_name(bytes_of("a"), "jpg").size(), 20u);
}

// The form is 16 lower-case hex digits, a dot and an extension that is not empty. Garbage
// collection deletes only names of this form, so accepting more here would put a user's own files
// at risk of deletion.
TEST(ContentName, RecognisesOnlyTheStoresOwnForm) {
    struct Case {
        std::string_view name;
        bool content;
    };
    for (const Case& c : {Case{"cbf29ce484222325.png", true}, Case{"0000000000000000.webp", true},
                          Case{"CBF29CE484222325.png", false}, Case{"cbf29ce484222325", false},
                          Case{"cbf29ce484222325.", false}, Case{"cbf29ce48422232.png", false},
                          Case{"holiday.jpg", false}, Case{"cbf29ce484222325xpng", false},
                          Case{".cbf29ce484222325.png.1.0.tmp", false}}) {
        EXPECT_EQ(board::is_content_name(c.name), c.content) << c.name;
    }
}

// A picture's name has to be a single plain path component. Spaces are fine; an empty name, a dot
// name, a separator or a NUL byte gives no path at all.
TEST(PicturePath, NeverLeavesTheImagesFolder) {
    struct Case {
        std::string_view file;
        bool ok;
    };
    // The last case gives its length, 3, because a view made from the bare literal would end at
    // the NUL and become a valid "a".
    for (const Case& c : {Case{"cbf29ce484222325.png", true}, Case{"my picture.jpg", true}, Case{"", false},
                          Case{".", false}, Case{"..", false}, Case{"../../x.png", false},
                          Case{"/etc/passwd", false}, Case{"sub/x.png", false},
                          Case{std::string_view("a\0b", 3), false}}) {
        auto p = board::picture_path("/boards/b", c.file);
        EXPECT_EQ(p.has_value(), c.ok) << c.file;
        if (p) {
            EXPECT_EQ(p->parent_path(), fs::path("/boards/b/images"));
        }
    }
}

// The leading bytes decide first; only when no signature fits does the source name's extension
// count, lower-cased. RIFF alone is not enough: the WEBP mark after the four length bytes is
// needed too. A name ending in a dot gives an empty extension, while ".hidden" and "README" give
// none.
TEST(ImageExt, SignaturesThenTheSourceName) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view bytes;
        std::optional<fs::path> path;
        std::optional<std::string> ext;
    };
    // The sv suffix keeps embedded zero bytes, where a plain literal would end at the first. The
    // avif row is split in two so that the "f" is not read as a further hex digit of \x1c.
    const Case cases[] = {
        {"\x89PNG\r\n\x1a\n...."sv, std::nullopt, "png"},
        {"\xff\xd8\xff\xe0"sv, std::nullopt, "jpg"},
        {"GIF87a"sv, std::nullopt, "gif"},
        {"RIFF\x01\x02\x03\x04WEBPVP8"sv, std::nullopt, "webp"},
        {"RIFF\x01\x02\x03\x04WAVE"sv, std::nullopt, std::nullopt},
        {"II\x2a\0"sv, std::nullopt, "tiff"},
        {"\0\0\x01\0"sv, std::nullopt, "ico"},
        {"\0\0\0\x1c" "ftypavif"sv, std::nullopt, "avif"},
        {"P6\n3 2\n255\n"sv, std::nullopt, "pbm"},
        {"farbfeld"sv, std::nullopt, "ff"},
        // Too short for its signature: "\x89PNG" alone is not a PNG.
        {"\x89PNG"sv, std::nullopt, std::nullopt},
        // The table wins over the name.
        {"BMxxxx"sv, fs::path("photo.png"), "bmp"},
        {"plain text"sv, fs::path("/docs/Notes.TXT"), "txt"},
        {"plain text"sv, fs::path("/docs/ÉTÉ.ÀB"), "àb"},
        {"plain text"sv, fs::path("/docs/.hidden"), std::nullopt},
        {"plain text"sv, fs::path("/docs/README"), std::nullopt},
        {"plain text"sv, fs::path("/docs/trailing."), ""},
        {"plain text"sv, fs::path("/docs/.."), std::nullopt},
        {"plain text"sv, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(board::image_ext(bytes_of(c.bytes), c.path), c.ext) << c.bytes << " " << (c.path ? *c.path : "");
}

TEST(RepairIds, RenumbersLaterDuplicatesAndRaisesTheCounter) {
    Board b;
    for (std::uint64_t id : {4, 7, 4, 7, 2}) {
        Item it;
        it.id = id;
        b.items.push_back(it);
    }
    // The group is higher than any id in the list, so the counter has to rise to 10, not 8. The
    // second 4 and the second 7 then get 10 and 11, which leaves it at 12.
    b.items[4].group = 9;
    b.next_id = 3;
    EXPECT_TRUE(board::repair_ids(b));
    std::vector<std::uint64_t> ids;
    for (const Item& it : b.items) ids.push_back(it.id);
    // The first of each id keeps it; the later ones get fresh ids above every id and group in use.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{4, 7, 10, 11, 2}));
    EXPECT_EQ(b.next_id, 12u);

    // At the top of the id range the counter cannot rise; fresh ids still avoid every id in use.
    Board top;
    for (std::uint64_t id : {std::uint64_t(UINT64_MAX), std::uint64_t(0), std::uint64_t(0)}) {
        Item it;
        it.id = id;
        top.items.push_back(it);
    }
    top.next_id = 0;
    EXPECT_TRUE(board::repair_ids(top));
    // The first 0 keeps its id and nothing lies above UINT64_MAX, so the second 0 gets the lowest
    // free id, 1.
    EXPECT_EQ(top.items[2].id, 1u);

    // Distinct ids below the counter need no repair: the result is false and next_id stays as it
    // was.
    Board sound = board_with({"a.png", "b.png"});
    EXPECT_FALSE(board::repair_ids(sound));
    EXPECT_EQ(sound.next_id, 2u);
}

TEST(DefaultBoardDir, FollowsTheXdgDataFolder) {
    TempDir d;
    {
        EnvVar home("HOME", (d / "home").string());
        EnvVar data("XDG_DATA_HOME", (d / "data").string());
        EXPECT_EQ(board::default_board_dir(), d / "data" / "quillmere" / "default");
    }
    {
        EnvVar home("HOME", (d / "home").string());
        EnvVar data("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(board::default_board_dir(), d / "home" / ".local/share" / "quillmere" / "default");
        // A relative XDG value is not a valid base folder and is passed over.
        EnvVar relative("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(board::default_board_dir(), d / "home" / ".local/share" / "quillmere" / "default");
    }
    {
        EnvVar home("HOME", std::nullopt);
        EnvVar data("XDG_DATA_HOME", std::nullopt);
        // With neither variable there is no base folder to build on, and the result is a relative
        // path.
        EXPECT_EQ(board::default_board_dir(), fs::path("quillmere-board"));
    }
}

// ---- open and load -------------------------------------------------------------------------

TEST(StoreOpen, MakesTheFolderAndImagesOrFails) {
    TempDir d;
    // Both levels are missing, so the open has to make the parents as well.
    auto s = Store::open(d / "a" / "b");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_TRUE(fs::is_directory(d / "a" / "b" / "images"));
    EXPECT_FALSE(s->load_error);
    // Opening again is fine.
    EXPECT_TRUE(Store::open(d / "a" / "b").ok());

    // A plain file where the board folder should be: no folder can be made there, and the open has
    // to say so.
    write_file(d / "file", "x");
    auto bad = Store::open(d / "file");
    ASSERT_FALSE(bad.ok());
    EXPECT_FALSE(bad.error().empty());
}

// A board never saved is not a failure. Were load_error set here, saves would write nothing and a
// new board could never be kept.
TEST_F(StoreTest, MissingDocumentLoadsEmptyWithoutError) {
    EXPECT_EQ(store->load(), Board{});
    EXPECT_FALSE(store->load_error);
}

TEST_F(StoreTest, SavedBoardLoadsBack) {
    Board b = board_with({import("one"), import("two")});
    b.items[1].caption = "Ünïcode caption";
    save_on(b, now);
    EXPECT_EQ(store->load(), b);
    EXPECT_FALSE(fs::exists(root() / "board.json.tmp"));
    EXPECT_FALSE(fs::exists(root() / "backups"));  // first save: nothing to back up
}

TEST_F(StoreTest, LoadRepairsDuplicateIds) {
    Board b = board_with({"a.png", "b.png", "c.png"});
    // The ids are now 0, 1, 0 with the counter at 0. The first two stay, the third gets 2, the
    // lowest value above those in use, and the counter ends at 3.
    b.items[2].id = b.items[0].id;
    b.next_id = 0;
    save_on(b, now);
    Board loaded = store->load();
    EXPECT_EQ(loaded.items[0].id, 0u);
    EXPECT_EQ(loaded.items[1].id, 1u);
    EXPECT_EQ(loaded.items[2].id, 2u);
    EXPECT_EQ(loaded.next_id, 3u);
}

TEST_F(StoreTest, UnparsableDocumentIsNeverWrittenOverNorItsPicturesDeleted) {
    // Cut off inside a string, as a half-written file would be, so that the parser fails at a
    // position it can report.
    const std::string broken = "{\"items\": [ {\"id\": 1, \"file\": \"";
    const std::string pic = import("picture");
    write_file(root() / "board.json", broken);

    // The load reports on standard error; capturing it lets the text be checked and keeps it out
    // of the test's output.
    testing::internal::CaptureStderr();
    Board loaded = store->load();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, Board{});
    ASSERT_TRUE(store->load_error);
    EXPECT_NE(store->load_error->find(" at line "), std::string::npos) << *store->load_error;
    EXPECT_EQ(err.rfind("quillmere: could not parse ", 0), 0u) << err;
    // The broken bytes are copied beside the document at load time, unchanged.
    EXPECT_EQ(read_file(root() / "board.json.unreadable-backup"), broken);

    // Saving "succeeds" without writing; garbage collection keeps everything.
    EXPECT_TRUE(store->save(Board{}).ok());
    // The empty board names no picture, so without the load error this call would delete the one
    // imported above.
    store->collect_garbage(Board{});
    EXPECT_EQ(read_file(root() / "board.json"), broken);
    EXPECT_TRUE(fs::exists(root() / "images" / pic));
    EXPECT_FALSE(fs::exists(root() / "board.json.tmp"));

    // A second load keeps the first copy.
    write_file(root() / "board.json", broken + "x");
    testing::internal::CaptureStderr();
    (void)store->load();
    (void)testing::internal::GetCapturedStderr();
    // The document on disk now ends in an extra "x", yet the copy still holds the first failure.
    EXPECT_EQ(read_file(root() / "board.json.unreadable-backup"), broken);
}

// Here the bytes cannot be read at all, rather than read and not parsed. A missing target behind a
// link must not pass for a missing document: a save would then write where the link points.
TEST_F(StoreTest, UnreadableDocumentIsTreatedLikeAnUnparsableOne) {
    const std::string pic = import("picture");
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<void()> check;
    };
    const fs::path doc = root() / "board.json";
    const Case cases[] = {
        {"a folder in its place", [&] { fs::create_directory(doc); }, [&] { EXPECT_TRUE(fs::is_directory(doc)); }},
        {"a dangling link",
         [&] { fs::create_symlink(dir / "elsewhere.json", doc); },
         [&] {
             // The link is still a link and its target was not made, so the save wrote neither
             // over it nor through it.
             EXPECT_TRUE(fs::is_symlink(doc));
             EXPECT_FALSE(fs::exists(dir / "elsewhere.json"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        testing::internal::CaptureStderr();
        EXPECT_EQ(store->load(), Board{});
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(store->load_error);
        EXPECT_EQ(err.rfind("quillmere: ", 0), 0u);
        EXPECT_TRUE(store->save(board_with({"x.png"})).ok());
        store->collect_garbage(Board{});
        c.check();
        EXPECT_TRUE(fs::exists(root() / "images" / pic));
        // There were no bytes to copy, so no backup file appears.
        EXPECT_FALSE(fs::exists(root() / "board.json.unreadable-backup"));
        std::error_code ec;
        // Clears the name for the next case. The error code is ignored, as the next make() shows
        // whether it worked.
        fs::remove(doc, ec);
    }
}

// A FIFO where a board document belongs would hold every read of it: each reader refuses it at
// once and treats it as a document that cannot be read.
TEST_F(StoreTest, ADocumentThatIsAFifoIsRefusedWithoutWaiting) {
    const std::string pic = import("picture");
    // Leaves a readable document that does not name the picture, so nothing but the FIFO put in
    // its place can keep the picture from being collected.
    save_on(Board{}, now);
    Fifos fifos;
    const fs::path doc = root() / "board.json";

    // the board on disk replaced after the load: the clean-up cannot tell what it names
    (void)store->load();
    fs::remove(doc);
    ASSERT_TRUE(fifos.make(doc));
    // The load went well, so load_error is not set: the collection itself has to notice that the
    // document cannot be read.
    fifos.aside([&] { store->collect_garbage(Board{}); });
    EXPECT_TRUE(fs::exists(root() / "images" / pic));

    testing::internal::CaptureStderr();
    EXPECT_EQ(fifos.aside([&] { return store->load(); }), Board{});
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(store->load_error);
    EXPECT_EQ(*store->load_error, "not a regular file");
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
    EXPECT_FALSE(fifos.aside([&] { return store->set_aside_unreadable(); }).ok());
    EXPECT_TRUE(store->load_error);  // no bytes to keep: a restore may not replace it
    EXPECT_TRUE(store->save(board_with({"x.png"})).ok());
    // A save that went through would have put a regular file here.
    EXPECT_TRUE(fs::is_fifo(doc));

    // a backup that is a FIFO
    fs::remove(doc);
    (void)store->load();
    // The load just before found no document and cleared the error, so from here on the backup
    // alone has to stop the collection.
    ASSERT_TRUE(fifos.make(root() / "backups" / "2024-01-01.json"));
    // Dates are listed by name without opening the files, so the FIFO is listed although it cannot
    // be loaded.
    EXPECT_EQ(store->backups(), std::vector<std::string>{"2024-01-01"});
    EXPECT_FALSE(fifos.aside([&] { return store->load_backup("2024-01-01"); }));
    fifos.aside([&] { store->collect_garbage(Board{}); });
    EXPECT_TRUE(fs::exists(root() / "images" / pic));
}

// A document larger than any board (a 2 GiB hole here) is refused by its size before any of it is
// read or copied: the board opens read-only at once, saying why.
TEST_F(StoreTest, ADocumentLargerThanAnyBoardIsRefusedUnread) {
    const std::string pic = import("picture");
    // A sparse file: its size is 2 GiB, but the hole takes up next to no disk space. It begins
    // with a brace, so its first byte does not give it away.
    const fs::path doc = write_sparse(root() / "board.json", std::uintmax_t(2) << 30, "{");
    const std::uint64_t before = bytes_read_so_far();
    testing::internal::CaptureStderr();
    EXPECT_EQ(store->load(), Board{});
    const std::string err = testing::internal::GetCapturedStderr();
    // Compares the bytes read around the load. The allowance of 1 MiB covers small reads on the
    // way but not the document.
    EXPECT_LT(bytes_read_so_far() - before, 1u << 20);
    ASSERT_TRUE(store->load_error);
    EXPECT_EQ(*store->load_error, "it's too big");
    EXPECT_NE(err.find("could not read"), std::string::npos) << err;
    EXPECT_NE(err.find("it's too big"), std::string::npos) << err;
    // An unparsable document is copied aside; this one is not, since the copy would have to read
    // it whole.
    EXPECT_FALSE(fs::exists(root() / "board.json.unreadable-backup"));

    EXPECT_TRUE(store->save(board_with({"x.png"})).ok());
    store->collect_garbage(Board{});
    // The size is the same as before, so the save reported success without replacing the file.
    EXPECT_EQ(fs::file_size(doc), std::uintmax_t(2) << 30);
    EXPECT_TRUE(fs::exists(root() / "images" / pic));
}

// The close saves and collects garbage: a huge backup, set-aside copy or document put there by
// someone else is never read whole on the way, and nothing is deleted without knowing it.
TEST_F(StoreTest, HugeDocumentsBesideTheBoardAreNotReadBySavesOrCollection) {
    const std::string pic = import("picture");
    // Saved and loaded normally first, so load_error is clear and each refusal below comes from
    // the collection's own reading.
    save_on(Board{}, noon(2024, 5, 1));
    (void)store->load();
    const std::string backup = "backups/2024-01-01.json";
    for (const std::string& name : {backup, std::string("board.json.unreadable-backup"), std::string("board.json")}) {
        SCOPED_TRACE(name);
        // a backup that reads, naming nothing: only the huge one in its place is refused
        write_file(root() / backup, *board::write_document(Board{}));
        const fs::path huge = write_sparse(root() / name, std::uintmax_t(2) << 30);
        const std::uint64_t before = bytes_read_so_far();
        store->collect_garbage(Board{});
        // The backup loads in the two rounds where another file is the huge one, and fails only
        // when it is huge itself.
        EXPECT_EQ(store->load_backup("2024-01-01").has_value(), name != backup);
        EXPECT_LT(bytes_read_so_far() - before, 1u << 20);
        EXPECT_TRUE(fs::exists(root() / "images" / pic));
        fs::remove(huge);
    }
    fs::remove(root() / backup);

    // the first save of a later day copies the old document, unless it is too big to be a board
    write_sparse(root() / "board.json", std::uintmax_t(2) << 30);
    set_mtime(root() / "board.json", noon(2024, 5, 1));
    const std::uint64_t before = bytes_read_so_far();
    // No load has failed, so this save does write. The date calls for a backup of 1 May, but the
    // old document is too big, so the copy is skipped and the save goes on.
    save_on(Board{}, noon(2024, 5, 2));
    EXPECT_LT(bytes_read_so_far() - before, 1u << 20);
    EXPECT_TRUE(store->backups().empty());
    EXPECT_EQ(read_file(root() / "board.json"), *board::write_document(Board{}));
}

// load_error describes the latest load only: once the bad document is gone, a new load finds none
// and saves work again.
TEST_F(StoreTest, LoadClearsAnEarlierError) {
    write_file(root() / "board.json", "nonsense");
    testing::internal::CaptureStderr();
    (void)store->load();
    (void)testing::internal::GetCapturedStderr();
    ASSERT_TRUE(store->load_error);
    fs::remove(root() / "board.json");
    (void)store->load();
    EXPECT_FALSE(store->load_error);
}

// ---- save and backups ----------------------------------------------------------------------

TEST_F(StoreTest, FirstSaveOfALaterDayBacksUpThePreviousDocument) {
    Board day1 = board_with({"a.png"});
    save_on(day1, noon(2024, 5, 1));
    // Kept as bytes, so the backup is compared as an exact copy and not just as a board that reads
    // the same.
    const std::string doc1 = read_file(root() / "board.json");

    // Same day as the last change: no copy.
    save_on(day1, noon(2024, 5, 1), noon(2024, 5, 1));
    EXPECT_TRUE(store->backups().empty());

    // Next save days later: the old document is kept under the date it last changed.
    Board day3 = board_with({"a.png", "b.png"});
    save_on(day3, noon(2024, 5, 3), noon(2024, 5, 1));
    EXPECT_EQ(store->backups(), std::vector<std::string>{"2024-05-01"});
    EXPECT_EQ(read_file(root() / "backups" / "2024-05-01.json"), doc1);
    ASSERT_TRUE(store->load_backup("2024-05-01"));
    EXPECT_EQ(*store->load_backup("2024-05-01"), day1);

    // A second save that day makes no further copy (board.json now dates from today).
    save_on(day3, noon(2024, 5, 3), noon(2024, 5, 3));
    EXPECT_EQ(store->backups(), std::vector<std::string>{"2024-05-01"});

    // An existing copy of that date is never replaced.
    write_file(root() / "backups" / "2024-05-03.json", "older copy");
    // The document last changed on 3 May, so its copy would take the name that the file above
    // already holds.
    save_on(day1, noon(2024, 5, 4), noon(2024, 5, 3));
    EXPECT_EQ(read_file(root() / "backups" / "2024-05-03.json"), "older copy");
    EXPECT_EQ(names_in(root() / "backups"), (std::vector<std::string>{"2024-05-01.json", "2024-05-03.json"}));
}

// Pruning is tied to making a copy. Eight old copies plus the one for 1 May make nine, so the two
// oldest go and 2024-04-03 becomes the last. The list runs from newest to oldest.
TEST_F(StoreTest, PruningKeepsTheSevenNewestOnlyWhenACopyIsMade) {
    const std::string doc = "{}";
    for (int day = 1; day <= 8; ++day)
        write_file(root() / "backups" / ("2024-04-0" + std::to_string(day) + ".json"), doc);
    // Not named by a date, so it neither counts towards the seven nor is pruned.
    write_file(root() / "backups" / "notes.json", "mine");
    save_on(board_with({}), noon(2024, 5, 1));

    // No copy made (board.json is new today): nothing pruned.
    save_on(board_with({}), noon(2024, 5, 1), noon(2024, 5, 1));
    EXPECT_EQ(store->backups().size(), 8u);

    save_on(board_with({}), noon(2024, 5, 2), noon(2024, 5, 1));
    auto dates = store->backups();
    ASSERT_EQ(dates.size(), 7u);
    EXPECT_EQ(dates.front(), "2024-05-01");
    EXPECT_EQ(dates.back(), "2024-04-03");
    EXPECT_FALSE(fs::exists(root() / "backups" / "2024-04-01.json"));
    EXPECT_FALSE(fs::exists(root() / "backups" / "2024-04-02.json"));
    EXPECT_TRUE(fs::exists(root() / "backups" / "notes.json"));
}

// The shape is four, two and two digits followed by ".json", with no check against the calendar,
// so 9999-99-99 is listed, and first, since the order is that of the text.
TEST_F(StoreTest, BackupListingGoesByNameShapeOnly) {
    for (const char* name : {"notes.json", "2024-1-1.json", "2024-01-01.json.bak", "9999-99-99.json",
                             "2024-01-02.json", "2023-12-31.json", ".2024-01-03.json.77.0.tmp"})
        write_file(root() / "backups" / name, "{}");
    EXPECT_EQ(store->backups(), (std::vector<std::string>{"9999-99-99", "2024-01-02", "2023-12-31"}));
    EXPECT_FALSE(store->load_backup("2024-01-05"));
    // Only a date names a backup: without that check this would read board.json one folder up.
    EXPECT_FALSE(store->load_backup("../board"));
    write_file(root() / "backups" / "2024-01-06.json", "not json");
    EXPECT_FALSE(store->load_backup("2024-01-06"));
    // A damaged backup gives no board but leaves load_error alone, so the current board can still
    // be saved.
    EXPECT_FALSE(store->load_error);
}

TEST_F(StoreTest, FailedSaveKeepsThePreviousDocument) {
    Board first = board_with({"a.png"});
    save_on(first, now);
    const std::string before = read_file(root() / "board.json");
    fs::create_directory(root() / "board.json.tmp");  // the temporary file cannot be written

    auto s = store->save(board_with({"b.png"}));
    EXPECT_FALSE(s.ok());
    EXPECT_FALSE(s.error().empty());
    // The new document goes to the temporary name first and replaces the old one only when
    // complete, so a failure there cannot touch board.json.
    EXPECT_EQ(read_file(root() / "board.json"), before);
}

// A document longer than the load reads is never written, so a save can't leave a board that
// no longer opens: the one on disk stays and the error says by how much. One at the limit is
// written and loads again.
TEST_F(StoreTest, ASaveNeverWritesADocumentTheLoadWouldRefuse) {
    save_on(board_with({"a.png"}), now);
    const std::string before = read_file(root() / "board.json");
    const Board bigger = board_with({"a.png", "b.png", "c.png"});
    // The length of the text a save would write; the limits below are set one byte under it and
    // exactly at it.
    const std::uint64_t size = board::write_document(bigger)->size();

    store->document_limit = size - 1;
    auto refused = store->save(bigger);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "the board's document would be " + std::to_string(size) + " B, 1 B more than the " +
                                   std::to_string(size - 1) + " B a board can hold");
    EXPECT_EQ(read_file(root() / "board.json"), before);
    // The refusal comes before anything is written: no temporary file and no backups folder are
    // left behind.
    EXPECT_EQ(names_in(root()), (std::vector<std::string>{"board.json", "images"}));

    // The limit itself is allowed, for the save and for the load that follows.
    store->document_limit = size;
    ASSERT_TRUE(store->save(bigger).ok());
    EXPECT_EQ(store->load(), bigger);
    EXPECT_FALSE(store->load_error);
}

// A board folder from elsewhere may hold a link or a FIFO where the next document is written:
// the save fails at once, saying what is in the way in the user's language, and writes neither
// through it nor over the document.
TEST_F(StoreTest, ASaveRefusesALinkOrFifoAtItsTemporaryName) {
    // Puts a good document in place, so the test can see that a refused save leaves it as it was.
    save_on(board_with({"a.png"}), now);
    const std::string before = read_file(root() / "board.json");
    TempDir elsewhere;
    const fs::path outside = elsewhere / "notes.txt";
    write_file(outside, "mine");
    const fs::path tmp = root() / "board.json.tmp";
    struct Case {
        std::function<void()> make;
        const char* spanish;
    };
    Fifos fifos;
    for (const Case& c : {Case{[&] { fs::create_symlink(outside, tmp); },
                               "el nombre del archivo temporal está ocupado por un enlace simbólico"},
                          Case{[&] { ASSERT_TRUE(fifos.make(tmp)); },
                               "el nombre del archivo temporal está ocupado por una FIFO"}}) {
        SCOPED_TRACE(c.spanish);
        c.make();
        i18n::CURRENT = i18n::SPANISH;
        const util::Status s = fifos.aside([&] { return store->save(board_with({"b.png"})); });
        // Put back before the first ASSERT, which could leave the test and pass Spanish on to the
        // ones after it.
        i18n::CURRENT = i18n::ENGLISH;
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error(), c.spanish);
        EXPECT_EQ(read_file(outside), "mine");
        EXPECT_EQ(read_file(root() / "board.json"), before);
        // Removes the link itself and not the file it points at, which the next round still
        // compares.
        fs::remove(tmp);
    }
    save_on(board_with({"c.png"}), now);  // once it is gone, saves work again
    EXPECT_NE(read_file(root() / "board.json").find("c.png"), std::string::npos);
}

// ---- import --------------------------------------------------------------------------------

TEST_F(StoreTest, ImportWritesEachContentOnce) {
    const std::string a = import("same bytes");
    // An old date serves as a mark: writing the file again would move it to today.
    set_mtime(root() / "images" / a, noon(2020, 1, 1));
    EXPECT_EQ(import("same bytes"), a);
    // Not written again.
    struct stat st {};
    ASSERT_EQ(::stat((root() / "images" / a).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, std::chrono::system_clock::to_time_t(noon(2020, 1, 1)));

    const std::string b = import("same bytes", "jpg");
    EXPECT_NE(a, b);
    // The first 16 characters are the hash, which depends on the bytes alone. Another extension
    // therefore makes a second file with the same digits.
    EXPECT_EQ(a.substr(0, 16), b.substr(0, 16));
    // min and max put the two names in the sorted order that names_in returns.
    EXPECT_EQ(names_in(root() / "images"), (std::vector<std::string>{std::min(a, b), std::max(a, b)}));
    EXPECT_EQ(read_file(root() / "images" / b), "same bytes");
}

// A content name promises certain bytes. When the file under it holds others, the import fails:
// returning the name would show the wrong picture, and writing would destroy the file.
TEST_F(StoreTest, ImportNeverTrustsADifferentFileUnderTheSameName) {
    const std::string name = board::content_name(bytes_of("picture"), "png");
    write_file(root() / "images" / name, "something else");
    auto r = store->import(bytes_of("picture"), "png");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(read_file(root() / "images" / name), "something else");
}

// Workers of one import may store the same picture at the same moment: one whole file comes of
// it, every one of them gets its name, and no temporary file stays behind.
TEST_F(StoreTest, StoringOnePictureFromManyThreadsAtOnceGivesOneWholeFile) {
    const std::string bytes(300000, 'p');
    std::vector<std::thread> workers;
    // Sized before the threads start, and each worker writes only its own element, so no lock is
    // needed and no element moves.
    std::vector<std::string> names(8);
    for (std::size_t k = 0; k < names.size(); ++k)
        workers.emplace_back([&, k] {
            // Calls the free function with the folder, so the workers share no Store object.
            auto r = board::store_picture(root(), bytes_of(bytes), "png");
            names[k] = r ? *r : "failed: " + r.error();
        });
    for (auto& w : workers) w.join();
    board::flush_pictures(root());
    const std::string name = board::content_name(bytes_of(bytes), "png");
    for (const auto& n : names) EXPECT_EQ(n, name);
    // Exactly one name also means that the workers which lost the race cleaned up their temporary
    // files.
    EXPECT_EQ(names_in(root() / "images"), (std::vector<std::string>{name}));
    EXPECT_EQ(read_file(root() / "images" / name), bytes);
}

// A leftover is a dot, a content name, two numbers and ".tmp". It goes only when it is old,
// because a fresh one may belong to an import still running.
TEST_F(StoreTest, GarbageCollectionClearsImportLeftoversOnlyWhenOld) {
    const std::string kept = import("kept");
    const fs::path images = root() / "images";
    const std::string old_tmp = "." + kept + ".4242.0.tmp";
    const std::string fresh_tmp = "." + kept + ".4242.1.tmp";
    // Built like a leftover, but "notes" is not a content name, so it stays although it is made
    // just as old.
    const std::string users = ".notes.4242.0.tmp";
    for (const auto& n : {old_tmp, fresh_tmp, users}) write_file(images / n, "partial");
    set_mtime(images / old_tmp, now - std::chrono::hours(48));
    set_mtime(images / users, now - std::chrono::hours(48));
    Board b = board_with({kept});
    save_on(b, now);
    store->collect_garbage(b);
    EXPECT_FALSE(fs::exists(images / old_tmp));
    EXPECT_TRUE(fs::exists(images / fresh_tmp));
    EXPECT_TRUE(fs::exists(images / users));
    EXPECT_TRUE(fs::exists(images / kept));
}

TEST_F(StoreTest, ImportRefusesAnExtensionThatLeavesTheFolder) {
    // Used as it is, this extension would lead out of "images" and up to a file called "escaped"
    // in the board folder.
    auto r = store->import(bytes_of("x"), "png/../../escaped");
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(fs::exists(root() / "escaped"));
}

TEST_F(StoreTest, ImportFailureIsReported) {
    // The folder was there when the store opened; with it gone, the import has to return an error
    // and not a name for a picture never stored.
    fs::remove_all(root() / "images");
    auto r = store->import(bytes_of("x"), "png");
    EXPECT_FALSE(r.ok());
}

// ---- garbage collection --------------------------------------------------------------------

TEST_F(StoreTest, GarbageCollectionDeletesOnlyUnreferencedContentNames) {
    const std::string kept = import("kept");
    const std::string dropped = import("dropped");
    write_file(root() / "images" / "holiday.jpg", "user's own");
    // A folder whose name has the content form: the name alone would allow its deletion, but
    // collection removes no folders.
    fs::create_directory(root() / "images" / "0123456789abcdef.dir");
    Board b = board_with({kept});
    save_on(b, now);
    store->collect_garbage(b);
    EXPECT_EQ(names_in(root() / "images"),
              (std::vector<std::string>{"0123456789abcdef.dir", kept, "holiday.jpg"}));
    (void)dropped;
}

TEST_F(StoreTest, GarbageCollectionOfAnEmptyBoardEmptiesImages) {
    import("one");
    import("two");
    // Replaces the document first, because collection also keeps what the one on disk names.
    save_on(Board{}, now);
    store->collect_garbage(Board{});
    EXPECT_TRUE(names_in(root() / "images").empty());
}

TEST_F(StoreTest, PicturesOfBackupsStayUntilTheBackupIsPruned) {
    const std::string old_pic = import("old picture");
    save_on(board_with({old_pic}), noon(2024, 1, 1));
    // The next day the picture is gone from the board, but the backup of day 1 still names it.
    save_on(Board{}, noon(2024, 1, 2), noon(2024, 1, 1));
    store->collect_garbage(Board{});
    EXPECT_TRUE(fs::exists(root() / "images" / old_pic));

    // Seven more days push the day-1 copy out.
    for (int day = 3; day <= 9; ++day)
        save_on(Board{}, noon(2024, 1, day), noon(2024, 1, day - 1));
    // The saves of 3 to 9 January add copies dated 2 to 8 January. With that of the 1st these are
    // eight, one over the limit, so the oldest goes and with it the last mention of the picture.
    EXPECT_EQ(store->backups().size(), 7u);
    EXPECT_EQ(store->backups().back(), "2024-01-02");
    store->collect_garbage(Board{});
    EXPECT_FALSE(fs::exists(root() / "images" / old_pic));
}

// The board passed in is not enough to judge by: if the program ended now, the next load would
// read the document on disk and look for its pictures.
TEST_F(StoreTest, GarbageCollectionKeepsWhatTheDocumentOnDiskNames) {
    const std::string pic = import("on disk");
    save_on(board_with({pic}), now);
    // The board in memory dropped the picture but was never saved.
    store->collect_garbage(Board{});
    EXPECT_TRUE(fs::exists(root() / "images" / pic));
}

TEST_F(StoreTest, GarbageCollectionDoesNothingAfterAFailedSave) {
    const std::string pic = import("picture");
    // Named by neither the saved document nor the board passed in, so only the failed save
    // explains why it stays.
    const std::string stray = import("stray");
    save_on(board_with({pic}), now);
    fs::create_directory(root() / "board.json.tmp");
    ASSERT_FALSE(store->save(Board{}).ok());
    store->collect_garbage(Board{});
    EXPECT_TRUE(fs::exists(root() / "images" / pic));
    EXPECT_TRUE(fs::exists(root() / "images" / stray));

    // Once a save goes through again, collection resumes.
    fs::remove(root() / "board.json.tmp");
    // A successful save clears the block. It also writes a document without pictures, so both
    // files may go now.
    save_on(Board{}, now);
    store->collect_garbage(Board{});
    EXPECT_TRUE(names_in(root() / "images").empty());
}

// What a damaged file names cannot be known, so its pictures might still be needed and nothing is
// deleted. Load reported no error here; the collection reads the backups and the document afresh
// each time.
TEST_F(StoreTest, GarbageCollectionStopsAtAnUnreadableBackupOrDocument) {
    const std::string pic = import("picture");
    save_on(Board{}, now);
    write_file(root() / "backups" / "2024-01-01.json", "damaged");
    store->collect_garbage(Board{});
    EXPECT_TRUE(fs::exists(root() / "images" / pic));

    // The bad backup goes first, so that the second half tests the document alone.
    fs::remove(root() / "backups" / "2024-01-01.json");
    write_file(root() / "board.json", "damaged after loading");
    store->collect_garbage(Board{});
    EXPECT_TRUE(fs::exists(root() / "images" / pic));
}

// Opening any folder as a board makes its "images" the store's. The files there lack content
// names, so collection passes over them although the board names none of them.
TEST_F(StoreTest, FolderOfUserFilesOpenedAsABoardKeepsThem) {
    TempDir d;
    write_file(d / "refs" / "images" / "sketch.png", "mine");
    write_file(d / "refs" / "images" / "notes.txt", "mine too");
    write_file(d / "refs" / "portrait.jpg", "beside");
    auto s = Store::open(d / "refs");
    ASSERT_TRUE(s.ok());
    Board b = s->load();
    ASSERT_TRUE(s->save(b).ok());
    s->collect_garbage(b);
    EXPECT_EQ(names_in(d / "refs" / "images"), (std::vector<std::string>{"notes.txt", "sketch.png"}));
    EXPECT_TRUE(fs::exists(d / "refs" / "portrait.jpg"));
}

TEST_F(StoreTest, GarbageCollectionNeverDeletesOutsideTheBoardFolder) {
    // Pictures kept on another disk: "images" is a link to a folder elsewhere.
    TempDir elsewhere;
    const std::string used = board::content_name(bytes_of("used"), "png");
    // It has the content form and no board names it, so in a real "images" folder it would be
    // deleted.
    const std::string unused = board::content_name(bytes_of("not this board's"), "png");
    write_file(elsewhere / "shared" / used, "used");
    write_file(elsewhere / "shared" / unused, "not this board's");
    {
        TempDir d;
        fs::create_directory(d / "linked");
        fs::create_directory_symlink(elsewhere / "shared", d / "linked" / "images");
        auto s = Store::open(d / "linked");
        ASSERT_TRUE(s.ok()) << s.error();
        Board b = board_with({used});
        ASSERT_TRUE(s->save(b).ok());
        s->collect_garbage(b);
        // Both are still there: collection stops when "images" is itself a link, as other boards
        // may share the folder.
        EXPECT_EQ(names_in(elsewhere / "shared"), (std::vector<std::string>{std::min(used, unused), std::max(used, unused)}));
        // Pictures are still read through the link.
        EXPECT_EQ(read_file(*s->picture_path(used)), "used");
    }

    // Links inside "images": neither the link nor what it points at goes.
    const std::string linked_name = board::content_name(bytes_of("linked picture"), "png");
    write_file(elsewhere / "picture.png", "linked picture");
    // The link carries a content name that the board does not use, so only its being a link keeps
    // it.
    fs::create_symlink(elsewhere / "picture.png", root() / "images" / linked_name);
    const std::string linked_dir = board::content_name(bytes_of("linked folder"), "png");
    fs::create_directory_symlink(elsewhere / "shared", root() / "images" / linked_dir);
    const std::string stray = import("stray");
    save_on(Board{}, now);
    store->collect_garbage(Board{});
    EXPECT_TRUE(fs::is_symlink(root() / "images" / linked_name));
    EXPECT_TRUE(fs::is_symlink(root() / "images" / linked_dir));
    EXPECT_EQ(read_file(elsewhere / "picture.png"), "linked picture");
    EXPECT_EQ(names_in(elsewhere / "shared").size(), 2u);
    // The stray picture is gone, which shows that the collection ran and passed over the links on
    // purpose.
    EXPECT_FALSE(fs::exists(root() / "images" / stray));
}

TEST_F(StoreTest, PruningNeverDeletesThroughALinkedBackupsFolder) {
    TempDir elsewhere;
    for (int day = 1; day <= 8; ++day) write_file(elsewhere / "copies" / ("2024-04-0" + std::to_string(day) + ".json"), "{}");
    fs::create_directory_symlink(elsewhere / "copies", root() / "backups");
    save_on(board_with({}), noon(2024, 5, 1));
    // Makes the copy for 1 May through the link, which is when pruning would follow. All nine
    // stay, because the folder may hold copies belonging to others.
    save_on(board_with({}), noon(2024, 5, 2), noon(2024, 5, 1));
    EXPECT_TRUE(fs::exists(elsewhere / "copies" / "2024-05-01.json"));
    EXPECT_TRUE(fs::exists(elsewhere / "copies" / "2024-04-01.json"));
    EXPECT_EQ(store->backups().size(), 9u);
}

TEST_F(StoreTest, GarbageCollectionKeepsPicturesAddedSinceTheLoadByOthers) {
    (void)store->load();
    // Written by another process after this board was read: this store cannot know who uses it.
    const std::string theirs = board::content_name(bytes_of("theirs"), "png");
    // Written straight into the folder, not through the store's import, so the store has no record
    // of it.
    write_file(root() / "images" / theirs, "theirs");
    const std::string mine = import("mine");
    save_on(Board{}, now);
    store->collect_garbage(Board{});
    EXPECT_TRUE(fs::exists(root() / "images" / theirs));
    // Also newer than the load, but this store imported it itself and knows that the board does
    // not use it.
    EXPECT_FALSE(fs::exists(root() / "images" / mine));

    // From before the load it is judged like any other.
    set_mtime(root() / "images" / theirs, std::chrono::system_clock::now() - std::chrono::hours(1));
    store->collect_garbage(Board{});
    EXPECT_FALSE(fs::exists(root() / "images" / theirs));
}

using support::OtherProcess;

TEST(StoreLock, ABoardOpenInAnotherProcessIsNeitherSavedNorCollected) {
    TempDir d;
    const fs::path folder = d / "board";
    const std::string pic = board::content_name(bytes_of("theirs"), "png");
    // No document names this picture, so a collection that ignored the lock would delete it.
    write_file(folder / "images" / pic, "theirs");
    write_file(folder / "board.json", *board::write_document(Board{}));
    const std::string before = read_file(folder / "board.json");
    {
        // Holds the board from a second process for the length of this block.
        OtherProcess other(folder);
        ASSERT_TRUE(other.opened());
        auto s = Store::open(folder);
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_TRUE(s->open_elsewhere());
        EXPECT_FALSE(s->keeps_changes());
        Board b = s->load();
        EXPECT_FALSE(s->load_error);  // the board itself reads as usual
        b.items.push_back(Item{});
        // As after a failed load, the save reports success and writes nothing. Callers learn from
        // keeps_changes() that their edits are not kept.
        EXPECT_TRUE(s->save(b).ok());
        s->collect_garbage(Board{});
        EXPECT_EQ(read_file(folder / "board.json"), before);
        EXPECT_TRUE(fs::exists(folder / "images" / pic));
    }
    // The lock went with the other process.
    auto s = Store::open(folder);
    ASSERT_TRUE(s.ok());
    EXPECT_FALSE(s->open_elsewhere());
    // While this process holds it, another one is refused.
    OtherProcess other(folder);
    // The store opened just above is still alive and holds the lock.
    EXPECT_FALSE(other.opened());
}

// The lock is meant to keep out other processes, not a second store in this one, and it has to
// last until the last store on the folder goes.
TEST(StoreLock, StoresOfOneProcessShareTheLock) {
    TempDir d;
    auto first = Store::open(d / "board");
    ASSERT_TRUE(first.ok());
    // Switching to the open board opens it again before the first store goes.
    auto again = Store::open(d / "board");
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again->open_elsewhere());
    // Assigning drops the first store on "board" while `again` still uses it, so the lock must not
    // go with it.
    first = Store::open(d / "other");
    auto third = Store::open(d / "board");
    EXPECT_FALSE(third->open_elsewhere());
    OtherProcess other(d / "board");
    // Two stores on the folder remain, so the other process is still refused.
    EXPECT_FALSE(other.opened());
}

TEST_F(StoreTest, SettingAsideAnUnreadableDocumentKeepsItAndItsPictures) {
    const std::string pic = import("picture of a newer version");
    // The text names the picture but breaks off after a comma, so it cannot be parsed into a
    // board.
    const std::string newer = "{\"items\": [{\"file\": \"" + pic + "\", \"kind\": {\"New\": 1}}], ";
    write_file(root() / "board.json.unreadable-backup", "an older failure");
    write_file(root() / "board.json", newer);
    testing::internal::CaptureStderr();
    (void)store->load();
    (void)testing::internal::GetCapturedStderr();
    ASSERT_TRUE(store->load_error);

    ASSERT_TRUE(store->set_aside_unreadable().ok());
    // Clearing the error is what lets the next save write over the document, so it happens only
    // once the bytes are kept elsewhere.
    EXPECT_FALSE(store->load_error);
    EXPECT_EQ(read_file(root() / "board.json.unreadable-backup"), "an older failure");
    // The plain backup name held different bytes, so the copy took the next numbered one.
    EXPECT_EQ(read_file(root() / "board.json.unreadable-backup-2"), newer);
    // Setting the same bytes aside again makes no third copy.
    write_file(root() / "board.json", newer);
    testing::internal::CaptureStderr();
    (void)store->load();
    (void)testing::internal::GetCapturedStderr();
    ASSERT_TRUE(store->set_aside_unreadable().ok());
    EXPECT_FALSE(fs::exists(root() / "board.json.unreadable-backup-3"));

    // Now a board saves over it, and the set-aside document's picture survives collection.
    const std::string stray = import("stray");
    // Moves the picture clearly before the load, so it is not spared as a newcomer; only the
    // set-aside copy that names it can keep it.
    set_mtime(root() / "images" / pic, std::chrono::system_clock::now() - std::chrono::hours(1));
    save_on(Board{}, now);
    EXPECT_NE(read_file(root() / "board.json"), newer);
    store->collect_garbage(Board{});
    EXPECT_TRUE(fs::exists(root() / "images" / pic));
    // Nothing names this one, and its deletion shows that the collection was not simply blocked.
    EXPECT_FALSE(fs::exists(root() / "images" / stray));
}

TEST_F(StoreTest, AnUnreadableDocumentThatCannotBeKeptIsNotSetAside) {
    // A folder in the document's place has no bytes to copy. The setting aside therefore fails and
    // load_error stays, which keeps the later save from writing.
    fs::create_directory(root() / "board.json");
    testing::internal::CaptureStderr();
    (void)store->load();
    (void)testing::internal::GetCapturedStderr();
    EXPECT_FALSE(store->set_aside_unreadable().ok());
    EXPECT_TRUE(store->load_error);
    EXPECT_TRUE(store->save(board_with({"x.png"})).ok());
    EXPECT_TRUE(fs::is_directory(root() / "board.json"));
}
