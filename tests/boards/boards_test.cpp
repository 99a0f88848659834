/*
 * Checks how boards are named and how settings.json and recent.json are read and written under the
 * user's config folder. The file tests start from a UserDirs fixture, or from cleared environment
 * variables for the case without a home, and either write a file by hand and read it through the
 * boards functions, or call save_settings or remember and inspect the file left behind. Every case
 * in a table reuses the same path, so each read has to reflect what was written just before it.
 * Reading is lenient: a file that cannot be accepted gives defaults or an empty list.
 */
#include "boards/boards.hpp"
#include "support/files.hpp"
#include "support/user_dirs.hpp"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace support;

TEST(BoardsRoot, IsTheParentOfTheDefaultBoard) {
    {
        // The block ends the fixture's life before the variables are cleared below, so the second
        // check does not run with its folders in place.
        UserDirs user;
        EXPECT_EQ(boards::boards_root(), user.dir / "data" / "quillmere");
    }
    // Without a home the boards resolve against the working directory.
    EnvVar home("HOME", std::nullopt);
    EnvVar data("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(boards::boards_root(), fs::path());
}

TEST(FolderName, KeepsLettersDigitsSpaceDashUnderscore) {
    struct Case {
        std::string text;
        std::optional<std::string> name;
    };
    // Characters that are not kept are dropped, not replaced, and the ends come out trimmed as if
    // after the dropping: "  . a .  " loses its dots, then its outer spaces, and gives "a". Inner
    // spaces are not merged, so removing the slash from "refs / take" leaves two. A text with
    // nothing left gives nullopt, not an empty name.
    const Case cases[] = {
        {"  My refs / take 2.0 ", "My refs  take 20"},
        {"Études", "Études"},
        {"日本 refs_v-2", "日本 refs_v-2"},
        {"///", std::nullopt},
        {"???", std::nullopt},
        {"..", std::nullopt},
        {"  . a .  ", "a"},
        {"tab\there", "tabhere"},
        {"\xC2\xA0nbsp\xC2\xA0", "nbsp"},
        {"", std::nullopt},
        // every Unicode letter and number: superscripts, fractions, Roman numerals, vowel signs
        {"m\u00b2 \u00bd \u2167 \u2460", "m\u00b2 \u00bd \u2167 \u2460"},
        {"\u0939\u093f\u0928\u094d\u0926\u0940", "\u0939\u093f\u0928\u0926\u0940"},  // the virama is neither
        {"\u00aa\u3007\u0e51", "\u00aa\u3007\u0e51"},
        {"a\u00b7b\u2014c\u2022", "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(boards::folder_name(c.text), c.name) << c.text;
}

TEST(DisplayName, LastComponentOrWholePath) {
    struct Case {
        fs::path path;
        std::string name;
    };
    // Trailing separators and "." components are skipped to find the last name, so
    // "/home/u/Trip//./" gives "Trip". When that leaves "..", or no name at all, the path comes
    // back as it was given. A byte that is not UTF-8 becomes U+FFFD, the three bytes EF BF BD.
    const Case cases[] = {
        {"/home/u/boards/Character refs", "Character refs"},
        {"/", "/"},
        {"", ""},
        {"/a/..", "/a/.."},
        {"/a/bad\xff", "bad\xEF\xBF\xBD"},
        {"/home/u/Trip/", "Trip"},
        {"/home/u/Trip/.", "Trip"},
        {"/home/u/Trip//./", "Trip"},
        {"Trip/", "Trip"},
        {"./", "./"},
        {"/a/../", "/a/../"},
    };
    for (const Case& c : cases) EXPECT_EQ(boards::display_name(c.path), c.name) << c.path;
}

TEST(Settings, DefaultsAndPartialFiles) {
    UserDirs user;
    const fs::path file = user.dir / "config" / "quillmere" / "settings.json";
    EXPECT_EQ(boards::settings(), boards::Settings{});

    struct Case {
        std::string json;
        boards::Settings expected;
    };
    // The expected values start from the defaults, since a key absent from the file keeps its
    // default.
    boards::Settings no_minimap;
    no_minimap.minimap = false;
    boards::Settings catalan;
    catalan.language = "ca";
    catalan.animations = false;
    const Case cases[] = {
        {R"({"minimap": false})", no_minimap},
        {"\xEF\xBB\xBF{\"minimap\": false}", no_minimap},  // byte-order mark from an editor
        {R"({"language": "ca", "animations": false, "unknown": [1, {"x": 2}]})", catalan},
        {R"({"minimap": "no"})", {}},                      // wrong type: all defaults
        {R"({"minimap": false, "minimap": false})", {}},   // repeated key
        {R"({"minimap": false} trailing)", {}},
        {R"([true])", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // Each case overwrites the file of the one before, so a result cached between calls to
        // settings() would fail here.
        write_file(file, c.json);
        EXPECT_EQ(boards::settings(), c.expected) << c.json;
    }
}

TEST(Settings, SaveWritesTheFourKeysInOrderAndReadsBack) {
    UserDirs user;
    boards::Settings s;
    s.animations = false;
    s.check_updates = false;
    s.language = "es";
    boards::save_settings(s);
    const fs::path file = user.dir / "config" / "quillmere" / "settings.json";
    // The comparison is byte for byte: two-space indent, no newline at the end, and minimap
    // written out although it was left at its default.
    EXPECT_EQ(read_file(file),
              "{\n  \"animations\": false,\n  \"minimap\": true,\n  \"check_updates\": false,\n  \"language\": \"es\"\n}");
    EXPECT_EQ(boards::settings(), s);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(Settings, WithoutAHomeNothingIsReadOrWritten) {
    TempDir d;
    EnvVar home("HOME", std::nullopt);
    EnvVar config("XDG_CONFIG_HOME", std::nullopt);
    EnvVar data("XDG_DATA_HOME", std::nullopt);
    boards::Settings s;
    // Differs from the default, so a value that was stored after all would show up in the next
    // check.
    s.minimap = false;
    boards::save_settings(s);
    EXPECT_EQ(boards::settings(), boards::Settings{});
    // The folder exists, so the empty list below cannot come from the dropping of vanished boards.
    boards::remember(d.path());
    EXPECT_TRUE(boards::recent().empty());
}

TEST(Recent, MostRecentFirstCanonicalAndAtMostTwelve) {
    UserDirs user;
    std::vector<fs::path> dirs;
    // Thirteen folders, b0 to b12, are one more than the list holds: b12 ends up at the head, b1
    // at the tail, and b0 is gone.
    for (int i = 0; i < 13; ++i) {
        dirs.push_back(user.dir / "boards" / ("b" + std::to_string(i)));
        fs::create_directories(dirs.back());
        boards::remember(dirs.back());
    }
    auto list = boards::recent();
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list.front(), fs::canonical(dirs[12]));
    EXPECT_EQ(list.back(), fs::canonical(dirs[1]));  // the oldest fell off

    // Given again through a link, with a trailing separator or a doubled one: moved, not doubled.
    fs::create_directory_symlink(dirs[5], user.dir / "link");
    // b5, b7 and b9 are all still among the twelve, so each call has to move a row: a second row
    // for the same folder would push out another board and fail the count below.
    for (const fs::path& again : {fs::path(user.dir / "link"), fs::path(dirs[7].string() + "/"),
                                  fs::path((user.dir / "boards").string() + "//b9")}) {
        boards::remember(again);
        list = boards::recent();
        ASSERT_EQ(list.size(), 12u) << again;
        EXPECT_EQ(list.front(), fs::canonical(again)) << again;
        EXPECT_EQ(std::count(list.begin(), list.end(), fs::canonical(again)), 1) << again;
    }
}

// A row that reaches a board through a link (written while the link led nowhere yet, or by
// hand) and the board itself are one board: remembering either one leaves it in one row, at the
// head, the others in their order. A folder that is not there is remembered as given.
TEST(Recent, ABoardAndALinkToItAreOneRow) {
    UserDirs user;
    const fs::path x = user.dir / "boards" / "x", y = user.dir / "boards" / "y", link = user.dir / "link_to_x";
    const fs::path gone = user.dir / "gone";
    fs::create_directories(x);
    fs::create_directories(y);
    fs::create_directory_symlink(x, link);
    const fs::path file = user.dir / "config" / "quillmere" / "recent.json";
    struct Case {
        std::vector<fs::path> rows;
        fs::path remembered;
        std::vector<fs::path> after;
    };
    // The rows are written by hand to get a link into the list. For {y, link} with x remembered,
    // link resolves to x and is dropped, x goes to the head and y follows. In the last case
    // nothing matches, and the link row keeps its spelling instead of being resolved.
    const Case cases[] = {
        {{link, y}, x, {fs::canonical(x), fs::canonical(y)}},
        {{y, link}, x, {fs::canonical(x), fs::canonical(y)}},
        {{x, y}, link, {fs::canonical(x), fs::canonical(y)}},
        {{y, x}, link, {fs::canonical(x), fs::canonical(y)}},
        {{link, y}, gone, {gone, link, y}},
    };
    for (const Case& c : cases) {
        std::string json = "{\"boards\": [";
        // The comma is left out for a row equal to the first, so the first row of a case must not
        // occur again in it, or the JSON would be broken.
        for (const fs::path& row : c.rows) json += (row == c.rows.front() ? "\"" : ", \"") + row.string() + "\"";
        json += "]}";
        write_file(file, json);
        SCOPED_TRACE(json + " then " + c.remembered.string());
        boards::remember(c.remembered);
        // Parsed from the file and not taken from recent(), which would leave out the folder that
        // is not there. A failed parse becomes an empty list, which no case expects.
        EXPECT_EQ(boards::parse_recent(read_file(file)).value_or(std::vector<fs::path>{}), c.after);
    }
}

TEST(Recent, VanishedBoardsDropOut) {
    UserDirs user;
    const fs::path a = user.dir / "a", b = user.dir / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    boards::remember(a);
    boards::remember(b);
    fs::remove(a);
    EXPECT_EQ(boards::recent(), std::vector<fs::path>{fs::canonical(b)});
    // Still in the file until the next remember.
    const fs::path file = user.dir / "config" / "quillmere" / "recent.json";
    EXPECT_NE(read_file(file).find((user.dir / "a").string()), std::string::npos);
    // b is already at the head, yet remembering it again rewrites the file, and that is when the
    // vanished row goes.
    boards::remember(b);
    EXPECT_EQ(read_file(file).find((user.dir / "a").string()), std::string::npos);
}

TEST(Recent, DamagedFilesReadAsEmpty) {
    UserDirs user;
    fs::create_directories(user.dir / "x");
    const std::string x = (user.dir / "x").string();
    const fs::path file = user.dir / "config" / "quillmere" / "recent.json";
    // The last text repeats the key, the first time with a good list, so taking either value is
    // not what is tested: the whole file is refused. The first two literals are wrapped because a
    // braced list in a for loop needs a single element type.
    for (const std::string& json : {std::string("{}"), std::string("not json"), "{\"boards\": \"" + x + "\"}",
                                    "{\"boards\": [\"" + x + "\"], \"boards\": []}"}) {
        write_file(file, json);
        EXPECT_TRUE(boards::recent().empty()) << json;
    }
    // Unknown keys are ignored, and one missing folder costs only its own row, not the list.
    write_file(file, "{\"other\": 1, \"boards\": [\"" + x + "\", \"/no/such/folder\"]}");
    EXPECT_EQ(boards::recent(), std::vector<fs::path>{x});
    write_file(file, "\xEF\xBB\xBF{\"boards\": [\"" + x + "\"]}");
    EXPECT_EQ(boards::recent(), std::vector<fs::path>{x});

    // The next remember replaces a damaged file with a list of just the new board.
    write_file(file, "garbage");
    boards::remember(user.dir / "x");
    EXPECT_EQ(boards::recent(), std::vector<fs::path>{fs::canonical(user.dir / "x")});
}

// Both files are read whole at every start: one past the limit counts as invalid without being
// read, however much it holds (a 20 GB hole once ended every start with bad_alloc).
TEST(ConfigFiles, AFilePastTheLimitIsInvalidAndNotRead) {
    UserDirs user;
    fs::create_directories(user.dir / "x");
    const std::string x = (user.dir / "x").string();
    const fs::path dir = user.dir / "config" / "quillmere";
    boards::Settings no_minimap;
    no_minimap.minimap = false;
    const std::string settings = R"({"minimap": false})", recent = "{\"boards\": [\"" + x + "\"]}";
    // valid JSON padded with spaces: read up to the limit, defaults one byte past it
    const auto padded = [](const std::string& json, std::uint64_t size) {
        // The size must be at least that of the JSON, or the unsigned subtraction wraps round.
        return json + std::string(std::size_t(size) - json.size(), ' ');
    };
    write_file(dir / "settings.json", padded(settings, boards::max_file_bytes));
    write_file(dir / "recent.json", padded(recent, boards::max_file_bytes));
    EXPECT_EQ(boards::settings(), no_minimap);
    EXPECT_EQ(boards::recent(), std::vector<fs::path>{x});
    write_file(dir / "settings.json", padded(settings, boards::max_file_bytes + 1));
    write_file(dir / "recent.json", padded(recent, boards::max_file_bytes + 1));
    EXPECT_EQ(boards::settings(), boards::Settings{});
    EXPECT_TRUE(boards::recent().empty());

    write_sparse(dir / "settings.json", 20ull << 30, settings);
    write_sparse(dir / "recent.json", 20ull << 30, recent);
    // Taken after the files are written and before both reads, so the difference covers the two
    // together: under 1 MiB for 40 GiB of apparent size.
    const std::uint64_t before = bytes_read_so_far();
    EXPECT_EQ(boards::settings(), boards::Settings{});
    EXPECT_TRUE(boards::recent().empty());
    EXPECT_LT(bytes_read_so_far() - before, 1u << 20);
}

TEST(Recent, APathThatIsNotUtf8LeavesTheFileAsItWas) {
    UserDirs user;
    // Both folders are created, so the second is turned down for its name and not for being
    // absent.
    const fs::path good = user.dir / "good", bad = user.dir / "bad\xff";
    fs::create_directories(good);
    fs::create_directories(bad);
    boards::remember(good);
    const fs::path file = user.dir / "config" / "quillmere" / "recent.json";
    const std::string before = read_file(file);
    boards::remember(bad);
    EXPECT_EQ(read_file(file), before);
}
