// Gesture practice (timer steps, pause, the clock), the random picks and the surprise
// candidates over this board and the recent boards.
#include "focus_fixture.hpp"

#include "app/focus/focus.hpp"
#include "board/document.hpp"
#include "boards/boards.hpp"

#include <limits>
#include <map>

namespace {

using namespace focustest;
using namespace std::chrono_literals;
namespace focus = app::focus;
namespace fs = std::filesystem;

// The clock rounds up, so 59.01 shows as 1:00 and 0:00 appears only once no time is left. Negative
// and NaN inputs also give 0:00. Huge ones are capped: 71582788 * 60 + 15 = 4294967295, the
// largest 32-bit unsigned value.
TEST(PracticeTexts, ClockAndDuration) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::pair<float, const char*>> clocks{
        {59.0f, "0:59"}, {59.01f, "1:00"}, {600.0f, "10:00"}, {61.2f, "1:02"}, {0.3f, "0:01"},
        {0.0f, "0:00"},  {-4.0f, "0:00"},  {nan, "0:00"},     {1e12f, "71582788:15"},
    };
    for (const auto& [s, text] : clocks) EXPECT_EQ(focus::clock(s), text) << s;
    // From 60 s on the label counts whole minutes and drops the rest: 90 / 60 gives 1 min.
    const std::vector<std::pair<std::uint32_t, const char*>> labels{
        {30, "30 s"}, {59, "59 s"}, {60, "1 min"}, {90, "1 min"}, {600, "10 min"}};
    for (const auto& [s, text] : labels) EXPECT_EQ(focus::duration_label(s), text) << s;
}

TEST(RandomPicks, StayInRangeAndReachEveryValue) {
    std::map<std::uint64_t, int> seen;
    // With 2000 draws over 5 values the standard deviation per value is about 18. The limit of 250
    // lies some eight deviations below 400, so a fair generator practically never fails here.
    for (int k = 0; k < 2000; ++k) {
        const auto v = focus::random_below(5);
        ASSERT_LT(v, 5u);
        ++seen[v];
    }
    EXPECT_EQ(seen.size(), 5u);
    for (const auto& [v, n] : seen) EXPECT_GT(n, 250) << v;  // about 400 each; a bias shows
    EXPECT_EQ(focus::random_below(1), 0u);
}

// Replaces the random source with one the test steers: each draw returns pick modulo the number of
// choices, so a test decides which picture comes next.
class PracticeTest : public FocusTest {
protected:
    void SetUp() override {
        FocusTest::SetUp();
        // The base SetUp has to run first. The lambda captures this, so changing pick later in a
        // test affects the following draws. A draw among zero choices would divide by zero.
        dice().fixed = [this](std::uint64_t n) { return pick % n; };
    }
    std::uint64_t pick = 0;
};

// An empty board must be refused before any draw takes place, since pick % 0 is undefined.
TEST_F(PracticeTest, StartNeedsPictures) {
    app->start_practice();
    EXPECT_FALSE(focus());
    EXPECT_EQ(toast(), "Add some images first, then start gesture practice");
}

TEST_F(PracticeTest, TimeStepsAndTheirToasts) {
    for (std::uint64_t id = 1; id <= 3; ++id)
        add(support::picture(id)
                .file("missing-" + std::to_string(id) + ".png")
                .at({float(id) * 300, 0})
                .size({200, 100}));
    // Index 1 in the reading order [1, 2, 3] is picture 2.
    pick = 1;
    app->start_practice();
    // Fatal, because the lines below dereference both the focus state and its practice part.
    ASSERT_TRUE(focus() && focus()->practice);
    EXPECT_EQ(focus()->current, 2u);
    EXPECT_EQ(focus()->practice->seconds, 60u);
    EXPECT_EQ(toast(), "Gesture practice: G changes the time, Space pauses");

    // The steps run 60, 120, 300, 600, then off, then 30. A fresh start uses 60, so 30 s is
    // reached only by cycling past off.
    const std::vector<std::pair<std::uint32_t, const char*>> steps{
        {120, "Gesture practice: 2 min per picture"},
        {300, "Gesture practice: 5 min per picture"},
        {600, "Gesture practice: 10 min per picture"}};
    // A count other than 1 is planted so that a time change which restarted the count would be
    // noticed.
    focus()->practice->picture = 4;
    for (const auto& [seconds, text] : steps) {
        app->cycle_practice();
        EXPECT_EQ(focus()->practice->seconds, seconds);
        EXPECT_EQ(focus()->practice->picture, 4u) << "the count survives time changes";
        EXPECT_EQ(toast(), text);
    }
    // After the longest time, practice ends but the focus view stays open. The next call begins a
    // new practice, with the count back at 1.
    app->cycle_practice();
    EXPECT_FALSE(focus()->practice);
    EXPECT_EQ(toast(), "Gesture practice off");
    app->cycle_practice();
    EXPECT_EQ(focus()->practice->seconds, 30u);
    EXPECT_EQ(focus()->practice->picture, 1u);
    EXPECT_EQ(toast(), "Gesture practice: 30 s per picture");

    // not in the compare view
    selection() = {1, 3};
    // Two selected pictures open the compare view, where the call must leave practice off.
    app->open_focus(std::nullopt, {0, 0});
    app->cycle_practice();
    EXPECT_FALSE(focus()->practice);
}

TEST_F(PracticeTest, NextNeverRepeatsThePicture) {
    for (std::uint64_t id = 1; id <= 3; ++id)
        add(support::picture(id)
                .file("missing-" + std::to_string(id) + ".png")
                .at({float(id) * 300, 0})
                .size({200, 100}));
    app->start_practice();  // reading order [1, 2, 3], pick 0
    EXPECT_EQ(focus()->current, 1u);
    // Moves the clock away from the start time, so the later check of started proves that the
    // switch set it anew.
    at(2s);
    // The current picture is taken out before the draw: index 0 of [2, 3] is 2. The selection
    // moves along with it.
    app->practice_next();  // from [2, 3]
    EXPECT_EQ(focus()->current, 2u);
    EXPECT_EQ(focus()->practice->picture, 2u);
    EXPECT_EQ(focus()->practice->started, app->now());
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{2}));
    // Only the current picture is excluded, not those shown earlier, so picture 1 may come back:
    // index 0 of [1, 3] is 1.
    app->practice_next();  // from [1, 3]
    EXPECT_EQ(focus()->current, 1u);
}

TEST_F(PracticeTest, OnePictureTimesOutAndComesBack) {
    // Leaving out the current picture would leave nothing to draw from on this board, so the same
    // picture has to come again.
    add(support::picture(7).file("missing-7.png").size({200, 100}));
    app->start_practice();
    paint_at(59s);
    EXPECT_EQ(focus()->practice->picture, 1u);
    app::Effects fx;
    // The change happens during the paint that finds the time used up. At exactly 60 s the count
    // goes to 2 and the new turn starts with its full 60 s.
    paint_at(60s, &fx);
    ASSERT_TRUE(focus());
    EXPECT_EQ(focus()->current, 7u);
    EXPECT_EQ(focus()->practice->picture, 2u);
    EXPECT_EQ(focus()->practice->left(app->now()), 60.0f);
    ASSERT_TRUE(fx.repaint_after);
    // The view must ask for another paint within 100 ms, or the clock would stand still without
    // input.
    EXPECT_LE(*fx.repaint_after, app::Millis(100));
}

TEST_F(PracticeTest, PauseKeepsTheTimeLeft) {
    add(support::picture(1).file("missing-1.png").size({200, 100}));
    add(support::picture(2).file("missing-2.png").at({300, 0}).size({200, 100}));
    app->start_practice();
    at(48s);
    // 60 - 48 = 12 seconds left, the value that must survive the pause.
    EXPECT_EQ(focus::clock(focus()->practice->left(app->now())), "0:12");
    // The key goes through the normal input path, so this also checks that practice takes Space
    // before the view can use it to close.
    feed(with_key(input(), Key::Space));
    EXPECT_TRUE(focus()->practice->paused);
    EXPECT_FALSE(focus()->closing) << "Space pauses instead of closing";

    // while paused the timer does not run out, and the clock shows the pause
    auto rec = paint_at(120s);
    EXPECT_EQ(focus()->practice->picture, 1u);
    EXPECT_GE(rec.text_index("\xE2\x9D\x9A\xE2\x9D\x9A"), 0);
    EXPECT_GE(rec.text_index("paused"), 0);

    at(130s);
    // The pause lasted from 48 s to 130 s. Those 82 seconds must not count, so 12 are still left
    // on resuming.
    feed(with_key(input(), Key::Space));
    EXPECT_FALSE(focus()->practice->paused);
    EXPECT_EQ(focus::clock(focus()->practice->left(app->now())), "0:12");

    // skipping while paused stays paused with a full time
    app->pause_practice();
    // Ten seconds pass in the new pause before the skip. The next picture gets the full 60 s, not
    // the rest of the old turn, and its time stays frozen.
    at(140s);
    feed(with_key(input(), Key::Down));
    EXPECT_TRUE(focus()->practice->paused);
    EXPECT_EQ(focus()->practice->left(app->now()), 60.0f);
    EXPECT_EQ(focus()->practice->picture, 2u);
}

// ---- Surprise ---------------------------------------------------------------------------------

void write_board(const fs::path& dir, std::vector<board::Item> items) {
    board::Board b;
    b.items = std::move(items);
    // Kept above the ids used in the written boards, 11 to 13.
    b.next_id = 100;
    auto doc = board::write_document(b);
    // A fatal assertion needs a function returning void. It leaves only this helper; the calling
    // test goes on.
    ASSERT_TRUE(doc);
    apptest::write(dir / "board.json", *doc);
}

TEST_F(PracticeTest, SurpriseCandidatesReadEachBoardOnce) {
    const fs::path other = tmp / "other";
    write_board(other, {support::picture(11).file("missing-11.png").size({10, 10}), support::note(12, "x").at({120, 0}),
                        support::picture(13).file("missing-13.png").at({20, 0}).size({10, 10})});
    const fs::path broken = tmp / "broken";
    // A document that does not parse must be skipped without ending the search through the other
    // boards.
    apptest::write(broken / "board.json", "{ not json");
    fs::create_directories(tmp / "empty");
    // The links give one folder two names, so comparing plain path text would list a board twice
    // or offer this board as another one.
    fs::create_symlink(other, tmp / "other-link");
    fs::create_symlink(root, tmp / "this-link");
    const fs::path huge = tmp / "huge";
    // A sparse file has a size of 2 GiB without taking that much disk space.
    support::write_sparse(huge / "board.json", std::uintmax_t(2) << 30, "{");

    add(support::picture(1).file("missing-1.png").size({10, 10}));
    add(support::picture(2).file("missing-2.png").at({20, 0}).size({10, 10}));
    const fs::path here = focus::canonical_or_same(root);
    // The first two entries both lead to this board and are dropped. other-link comes before
    // other, so that board is listed once, under the link's path as given rather than the resolved
    // one.
    const std::vector<fs::path> recent{root.string() + "/", tmp / "this-link", tmp / "other-link", broken,
                                       huge, tmp / "empty", other, tmp / "missing"};
    // The counter runs on for the whole process, so only the difference counts. The limit is 16
    // MiB, far below the size of the huge document.
    const std::uint64_t before = support::bytes_read_so_far();
    const auto got = focus::surprise_candidates(board().items, 2u, focus::other_board_candidates(here, recent));
    EXPECT_LT(support::bytes_read_so_far() - before, 16u << 20);  // a document larger than any board is not read
    // An empty folder means this board. Picture 2 is missing because it is the current one, and
    // note 12 because only pictures are candidates.
    const std::vector<focus::Candidate> expected{
        {std::nullopt, 1}, {tmp / "other-link", 11}, {tmp / "other-link", 13}};
    EXPECT_EQ(got, expected);
}

// The reading runs on the pool while the window may be closing: it ends between boards then.
TEST_F(PracticeTest, SurpriseCandidatesStopBeingReadWhenTheWindowCloses) {
    const fs::path other = tmp / "other";
    write_board(other, {support::picture(11).file("missing-11.png").size({10, 10})});
    const fs::path here = focus::canonical_or_same(root);
    jobs::Stop closing;
    // The same call with the stop not yet requested finds picture 11, so the empty result after
    // the request can only come from the stop.
    EXPECT_EQ(focus::other_board_candidates(here, {other}, &closing).size(), 1u);
    closing.request();
    EXPECT_TRUE(focus::other_board_candidates(here, {other}, &closing).empty());
}

TEST_F(PracticeTest, SurpriseOnThisBoard) {
    add(support::picture(1).file("missing-1.png").size({10, 10}));
    app->open_focus_on(1);
    app->surprise();
    // Other boards are read on the pool, so the outcome has to be waited for before anything is
    // checked. With only the current picture there is no candidate: a toast says so and the
    // picture stays.
    settle_surprise();
    EXPECT_EQ(toast(), "Add some images first, then press S for a surprise");
    EXPECT_EQ(focus()->current, 1u);

    add(support::picture(2).file("missing-2.png").at({50, 0}).size({10, 10}));
    // Clears the earlier message, so that the empty toast below proves no new one was raised.
    toast_slot().reset();
    app->surprise();
    settle_surprise();
    EXPECT_EQ(focus()->current, 2u);
    EXPECT_EQ(toast(), "") << "a picture of this board opens without a toast";
}

// Repeated and trailing slashes do not matter, but whole path parts must match: /a/bc merely
// begins with the same letters as /a/b, and a relative path never equals an absolute one.
TEST(SurprisePaths, SameFolder) {
    EXPECT_TRUE(focus::same_folder("/a/b", "/a/b/"));
    EXPECT_TRUE(focus::same_folder("/a/b", "/a//b"));
    EXPECT_FALSE(focus::same_folder("/a/b", "/a/bc"));
    EXPECT_FALSE(focus::same_folder("/a/b", "a/b"));
}

}  // namespace
