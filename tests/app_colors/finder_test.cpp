// The Find more search as the window will use it: the subject, the search job and the step
// that takes its result in only for the window's picture on the same board; the ranking.
#include "colors_fixture.hpp"

#include "app/finder/finder.hpp"

#include <limits>

namespace colortest {
namespace {

using app::FindMode;
using app::Finder;

// The subject comes from the first frame enclosing the picture, then from the picture's tags
// joined by spaces, then from the open window's subject, and is otherwise empty. An untitled frame
// ends the search for a title, even if a later frame has one.
TEST(FinderSubject, Table) {
    board::Item pic = support::picture(1).file("p.png").at({100, 100}).size({100, 100});
    pic.tags = {"oak", "dusk"};
    const board::Item untagged = support::picture(2).file("q.png").at({100, 100}).size({100, 100});
    const std::string typed = "typed";
    const board::Item holds = support::frame(10, "Forest").size({300, 300});
    const board::Item exact = support::frame(11, "Exact").at({100, 100}).size({100, 100});
    // The picture spans 100 to 200 both ways, and this frame starts at x = 150, so the picture's
    // left part sticks out.
    const board::Item partly = support::frame(12, "Partly").at({150, 0}).size({300, 300});
    const board::Item untitled = support::frame(13, "Untitled").size({300, 300});
    // The bytes C3 AD are the UTF-8 form of an accented i. The same text is handed to subject_for
    // as the translated untitled title, so a frame bearing it counts as having none.
    const board::Item sin_titulo = support::frame(14, "Sin t\xC3\xADtulo").size({300, 300});
    const board::Item blank = support::frame(15, "").size({300, 300});
    const board::Item spaces = support::frame(16, " \t ").size({300, 300});
    struct Case {
        const char* name;
        std::vector<board::Item> items;
        board::Item picture;
        // Null stands for no open window, so there is no earlier subject to fall back on.
        const std::string* current;
        std::string want;
    };
    const Case cases[] = {
        {"enclosing frame", {holds}, pic, nullptr, "Forest"},
        {"edges count as inside", {exact}, pic, nullptr, "Exact"},
        {"partly inside: tags", {partly}, pic, nullptr, "oak dusk"},
        {"first frame untitled: tags, not a later title", {untitled, holds}, pic, nullptr, "oak dusk"},
        {"translated untitled", {sin_titulo, holds}, pic, nullptr, "oak dusk"},
        {"blank title counts as untitled", {blank, holds}, pic, nullptr, "oak dusk"},
        {"white-space title counts as untitled", {spaces, holds}, pic, nullptr, "oak dusk"},
        {"blank title, no tags: the open window's subject", {blank}, untagged, &typed, "typed"},
        {"no tags: the open window's subject", {untitled}, untagged, &typed, "typed"},
        {"nothing", {}, untagged, nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::finder::subject_for(c.items, c.picture, "Sin t\xC3\xADtulo", c.current), c.want) << c.name;
}

TEST(FinderRanking, ByTheModesScoreStableAndCutAtThirty) {
    std::vector<library::Match> matches;
    // The third field cycles through 0, 0.25, 0.5 and 0.75, ten matches each, and is what
    // SimilarValues ranks by. The fourth falls steadily from 1.0 and is what SimilarPalette ranks
    // by.
    for (int i = 0; i < 40; ++i) matches.push_back({"b", "p" + std::to_string(i), float(i % 4) / 4.0f, float(40 - i) / 40.0f});
    const auto values = app::finder::ranked(matches, FindMode::SimilarValues);
    ASSERT_EQ(values.size(), 30u);
    EXPECT_EQ(values[0]->picture, "p3");  // 0.75 first, equal scores in search order
    EXPECT_EQ(values[1]->picture, "p7");
    // The ten matches scoring 0.75 are p3, p7 and so on to p39, filling places 0 to 9; p2 then
    // leads those scoring 0.5. The cut at thirty drops exactly the ten scoring 0.
    EXPECT_EQ(values[9]->picture, "p39");
    EXPECT_EQ(values[10]->picture, "p2");
    const auto palette = app::finder::ranked(matches, FindMode::SimilarPalette);
    EXPECT_EQ(palette[0]->picture, "p0");
    EXPECT_EQ(palette[29]->picture, "p29");
}

TEST(FinderRanking, TotalOrderOfScores) {
    // NaN above everything, +0 above -0: one order whatever the scores hold
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A plain less-than gives no consistent order once NaN is present, which a sort requires, and
    // treats both zeros as equal. Here minus-zero stands before zero-again in the input yet must
    // come out after it, while the two positive zeros keep their input order.
    const std::vector<library::Match> matches{
        {"b", "zero", 0.0f, 0}, {"b", "minus-zero", -0.0f, 0}, {"b", "nan", nan, 0}, {"b", "one", 1.0f, 0},
        {"b", "zero-again", 0.0f, 0}};
    std::vector<std::string> order;
    for (const auto* m : app::finder::ranked(matches, FindMode::SimilarValues)) order.push_back(m->picture.string());
    EXPECT_EQ(order, (std::vector<std::string>{"nan", "one", "zero", "zero-again", "minus-zero"}));
}

TEST_F(ColorTest, FinderNeedsAPicture) {
    add(support::note(1, "n").at({10, 0}));
    selection() = {1};
    app->open_finder(FindMode::SimilarValues);
    EXPECT_EQ(toast(), "Select an image to find more like it");
    EXPECT_FALSE(app->windows.finder.has_value());
}

TEST_F(ColorTest, FinderSearchesTheFirstSelectedPictureInBoardOrder) {
    // other boards live under the boards root of this test's own data folder
    const auto other = tmp / "data" / "quillmere" / "other";
    apptest::write(other / "board.json", "{}");
    // Picture 5 is added before picture 3, so board order and id order disagree. The selection is
    // a set sorted by id, and taking its first element would pick 3.
    add(support::picture(5).file(store_png(quad())).size({100, 100}));
    add(support::picture(3).file(store_png(image::Image(3, 3))).size({100, 100}));
    selection() = {3, 5};
    // The board is saved and the write settled first, so that no board write is still under way
    // when the search begins.
    ASSERT_TRUE(app->save_now());
    settle_board_io();
    app->open_finder(FindMode::SimilarPalette);
    ASSERT_TRUE(app->windows.finder.has_value());
    EXPECT_EQ(app->windows.finder->picture, 5u);
    EXPECT_EQ(app->windows.finder->mode, FindMode::SimilarPalette);
    // The search ends on its own time and only a frame takes its result in, so this polls for up
    // to 1000 rounds of 10 ms. On a timeout the status is still Pending and the next assertion
    // fails.
    for (int i = 0; i < 1000 && std::holds_alternative<Finder::Pending>(app->windows.finder->status); ++i) {
        frame(std::chrono::milliseconds(i));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::holds_alternative<Finder::Matches>(app->windows.finder->status));
    // The other board has no pictures, and the second picture on this board does not turn up as a
    // match either.
    EXPECT_TRUE(std::get<Finder::Matches>(app->windows.finder->status).empty());
    EXPECT_TRUE(std::filesystem::exists(root / "signatures.json"));
}

TEST_F(ColorTest, FinderTakesOnlyItsOwnResult) {
    // The window is set up by hand instead of through open_finder(), so no search is started and
    // the results the test sends are the only ones to arrive. A new Finder starts as Pending with
    // the word gray.
    app->windows.finder = Finder{};
    app->windows.finder->picture = 7;
    library::Found found;
    // One pure blue with the full weight of 1, from which the window derives its colour word.
    found.source.palette = {{{0, 0, 255}, 1.0f}};
    found.matches = {{"b", "b/images/x.png", 0.5f, 0.25f}};
    // Sends a result through the same channel as the search job and runs one frame, because
    // results are taken in during a frame.
    auto send = [&](std::uint64_t generation, std::uint64_t picture, util::Result<library::Found> r) {
        app->finding.results.sender().send({generation, picture, std::move(r)});
        frame(std::chrono::milliseconds(1));
    };
    send(generation(), 8, found);      // another picture
    send(generation() + 1, 7, found);  // another board
    EXPECT_TRUE(std::holds_alternative<Finder::Pending>(app->windows.finder->status));
    EXPECT_EQ(app->windows.finder->color_word, "gray");

    send(generation(), 7, found);
    ASSERT_TRUE(std::holds_alternative<Finder::Matches>(app->windows.finder->status));
    EXPECT_EQ(std::get<Finder::Matches>(app->windows.finder->status), found.matches);
    EXPECT_EQ(app->windows.finder->color_word, "blue");
    EXPECT_EQ(app::finder::shown_tone(*app->windows.finder), library::Tone::color("blue"));

    // A failure for the same picture replaces the matches already shown.
    send(generation(), 7, util::error("bad picture"));
    ASSERT_TRUE(std::holds_alternative<Finder::Failed>(app->windows.finder->status));
    EXPECT_EQ(std::get<Finder::Failed>(app->windows.finder->status).error, "bad picture");

    app->windows.finder.reset();
    send(generation(), 7, found);  // the window is closed
    EXPECT_FALSE(app->windows.finder.has_value());
}

}  // namespace
}  // namespace colortest
