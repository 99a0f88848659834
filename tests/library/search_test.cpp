// The board list, the two scores and the search over the other boards.
#include "jobs/stop.hpp"
#include "library/library.hpp"
#include "support.hpp"

#include <algorithm>

namespace librarytest {
namespace {

// ---- the boards ----

class KnownBoards : public TempTest {
protected:
    fs::path board(const std::string& name, bool with_document = true) {
        const auto dir = root / name;
        fs::create_directories(dir);
        if (with_document) write(dir / "board.json", "{}");
        return dir;
    }
    fs::path root = tmp / "root";
};

TEST_F(KnownBoards, OpenBoardFirstThenRecentThenTheRoot) {
    const auto open = board("open"), a = board("a");
    board("no document", false);
    const auto elsewhere = tmp / "elsewhere";
    fs::create_directories(elsewhere);  // a recent board is searched wherever it lies
    const auto list = library::known_boards(open, {elsewhere}, root);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], open);
    EXPECT_EQ(list[1], elsewhere);
    EXPECT_EQ(list[2], a);
}

TEST_F(KnownBoards, ABoardReachedTwiceIsListedOnceAsFirstSpelled) {
    const auto open = board("open"), a = board("a");
    fs::create_directory_symlink(a, tmp / "link-to-a");
    fs::create_directory_symlink(open, root / "link-to-open");
    // the open board again through the recent list, "a" through a link and through the root
    const auto list = library::known_boards(open, {root / "." / "open", tmp / "link-to-a"}, root);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], open);
    EXPECT_EQ(list[1], tmp / "link-to-a");
}

TEST_F(KnownBoards, MissingRootGivesTheOthersOnly) {
    const auto open = tmp / "x";
    const auto list = library::known_boards(open, {tmp / "gone"}, tmp / "no root");
    EXPECT_EQ(list, (std::vector<fs::path>{open, tmp / "gone"}));
}

// ---- the scores ----

TEST(Scores, Layout) {
    std::vector<std::uint8_t> a(64), mirror(64), far(64, 100), near(64);
    for (std::size_t i = 0; i < 64; ++i) {
        a[i] = std::uint8_t((i % 8) * 10);
        mirror[(i / 8) * 8 + 7 - i % 8] = a[i];
        near[i] = std::uint8_t(a[i] + 4);
    }
    EXPECT_FLOAT_EQ(library::layout_score(a, a), 1.0f);
    EXPECT_FLOAT_EQ(library::layout_score(a, mirror), 1.0f);
    EXPECT_FLOAT_EQ(library::layout_score(a, near), 0.9f);
    EXPECT_FLOAT_EQ(library::layout_score(std::vector<std::uint8_t>(64, 0), far), 0.0f);
    EXPECT_FLOAT_EQ(library::layout_score(a, {}), 0.0f);
    EXPECT_FLOAT_EQ(library::layout_score(a, std::vector<std::uint8_t>(63, 0)), 0.0f);
    const std::vector<std::uint8_t> odd{1, 2, 3};  // only a hand-edited cache has these
    EXPECT_FLOAT_EQ(library::layout_score(odd, {3, 2, 1}), 1.0f);
}

TEST(Scores, Color) {
    const std::vector<filters::Weighted> red{{{255, 0, 0}, 1.0f}};
    const std::vector<filters::Weighted> mixed{{{255, 0, 0}, 0.5f}, {{0, 0, 255}, 0.5f}};
    EXPECT_FLOAT_EQ(library::color_score(red, red), 1.0f);
    EXPECT_FLOAT_EQ(library::color_score(red, {}), 0.0f);
    EXPECT_FLOAT_EQ(library::color_score(red, {{{0, 255, 0}, 1.0f}}), 0.0f);  // far more than 60 apart
    // red against red+blue: A = 0 (red finds red), B = 0.5 x d(blue, red)
    const float s = library::color_score(red, mixed);
    EXPECT_GT(s, 0.0f);
    EXPECT_LT(s, 1.0f);
    EXPECT_FLOAT_EQ(s, library::color_score(mixed, red));
    // a grey one step off scores just under 1
    EXPECT_GT(library::color_score({{{128, 128, 128}, 1.0f}}, {{{129, 129, 129}, 1.0f}}), 0.98f);
}

// ---- the search ----

class Search : public TempTest {
protected:
    BoardDir open{tmp / "open"}, a{tmp / "a"}, b{tmp / "b"};
    std::vector<fs::path> boards() const { return {open.dir(), a.dir(), b.dir()}; }

    static std::vector<fs::path> pictures(const library::Found& f) {
        std::vector<fs::path> out;
        for (const auto& m : f.matches) out.push_back(m.picture);
        return out;
    }
};

TEST_F(Search, MirrorImageOnAnotherBoardScoresALayoutOfOne) {
    const auto key = open.add(split());
    const auto mirrored = a.add(split(true));
    const auto found = library::find_similar(boards(), key);
    ASSERT_TRUE(found) << found.error();
    ASSERT_EQ(found->matches.size(), 1u);
    const auto& m = found->matches[0];
    EXPECT_EQ(m.board, a.dir());
    EXPECT_EQ(m.picture, a.dir() / "images" / mirrored);
    EXPECT_NEAR(m.layout, 1.0f, 1e-6f);
    EXPECT_GT(m.color, 0.95f);
}

TEST_F(Search, EveryContentIsListedOnceAndNeverOneOfTheOpenBoard) {
    const auto key = open.add(split());
    const auto also_here = open.add(flat({0, 0, 200}));
    a.add(split());      // the source itself on another board
    a.add(flat({0, 0, 200}));
    const auto shared = a.add(flat({200, 200, 0}));
    b.add(flat({200, 200, 0}));  // the same content as on "a"
    const auto only_b = b.add(flat({10, 10, 10}));
    const auto found = library::find_similar(boards(), key);
    ASSERT_TRUE(found) << found.error();
    auto got = pictures(*found);
    std::sort(got.begin(), got.end());
    std::vector<fs::path> want{a.dir() / "images" / shared, b.dir() / "images" / only_b};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    (void)also_here;
}

// Only the pictures the open board's saved document lists are left out: a source added since
// the last save has its copies on the other boards listed.
TEST_F(Search, CopiesOfASourceTheSavedBoardDoesNotListAreListed) {
    // the picture file is there but board.json does not name it yet
    const auto key = open.add(split());
    open.clear_items();
    const auto copy = a.add(split());
    const auto found = library::find_similar(boards(), key);
    ASSERT_TRUE(found) << found.error();
    ASSERT_EQ(pictures(*found), std::vector<fs::path>{a.dir() / "images" / copy});
    EXPECT_NEAR(found->matches[0].layout, 1.0f, 1e-6f);
    EXPECT_EQ(found->source.values, library::signature(open.dir() / "images" / key)->values);
}

TEST_F(Search, NoOtherBoardsGivesTheSourceAlone) {
    const auto key = open.add(split());
    const auto found = library::find_similar(std::vector<fs::path>{open.dir()}, key);
    ASSERT_TRUE(found) << found.error();
    EXPECT_TRUE(found->matches.empty());
    EXPECT_EQ(found->source.values.size(), 64u);
}

TEST_F(Search, AnUndecodableSourceFailsTheSearch) {
    a.add(split());
    write(open.dir() / "images" / "0000000000000000.png", "not a png");
    const auto found = library::find_similar(boards(), "0000000000000000.png");
    ASSERT_FALSE(found);
    EXPECT_FALSE(found.error().empty());
    EXPECT_FALSE(library::find_similar(boards(), "../escape.png"));
}

TEST_F(Search, OtherBoardsGetTheirCachesToo) {
    const auto key = open.add(split());
    a.add(flat({1, 100, 1}));
    ASSERT_TRUE(library::find_similar(boards(), key));
    EXPECT_TRUE(fs::exists(open.cache()));
    EXPECT_TRUE(fs::exists(a.cache()));
    EXPECT_FALSE(fs::exists(b.cache()));  // an empty board changed nothing
}

// A search whose stop was requested before it came to a picture reads none and answers
// "stopped": no cache is brought up to date, no list is made.
TEST_F(Search, AStoppedSearchReadsNoPicture) {
    const auto key = open.add(split());
    open.add(flat({0, 200, 0}));
    a.add(flat({1, 100, 1}));
    jobs::Stop stop;
    stop.request();
    const auto found = library::find_similar(boards(), key, nullptr, &stop);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "stopped");
    EXPECT_FALSE(fs::exists(open.cache()));
    EXPECT_FALSE(fs::exists(a.cache()));
}

}  // namespace
}  // namespace librarytest
