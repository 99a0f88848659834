// The Find more window through a scripted Ui: its mode row, the ranked tiles and the copy of a
// clicked one onto the board, the web rows with their colour list and links, closing it.
#include "windows_fixture.hpp"

#include "app/canvas/navigation.hpp"
#include "app/finder/finder.hpp"
#include "image/codec.hpp"

namespace windows_test {
namespace {

using app::FindMode;
using app::Finder;

// Holds one source picture, id 7, and lets tests put the window's state in place by hand. That way
// a test chooses the status itself, be it still scanning, failed or a list of matches, without a
// search having to find anything.
class FinderWindowTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        open_app();
        // No offset and zoom 1, so points on the screen and on the board are the same numbers and
        // positions can be compared directly.
        board().view = {{0.0f, 0.0f}, 1.0f};
        // Well above the 7 given by hand, so the copies made by the tests cannot get the source's
        // id.
        board().next_id = 100;
        board::Item source;
        source.id = 7;
        source.file = "source.png";
        source.pos = {100, 200};
        source.size = {50, 40};
        source.kind = board::Kind::Image{};
        board().items.push_back(source);
    }
    // Replaces the whole state, so a second call starts afresh with no status or subject left
    // over. The reference is good only while this window stays open and is not replaced.
    Finder& open_window(FindMode mode) {
        app->windows.finder = Finder{};
        app->windows.finder->picture = 7;
        app->windows.finder->mode = mode;
        return *app->windows.finder;
    }
    // A picture file of another board; its path.
    fs::path other_picture(const std::string& name) {
        const fs::path p = tmp / "other" / "images" / name;
        fs::create_directories(p.parent_path());
        auto png = image::encode_png(image::Image(4, 4));
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns
        // nothing.
        EXPECT_TRUE(png);
        apptest::write(p, std::string(png->begin(), png->end()));
        return p;
    }
    // In board order, so the source comes first and the copies follow it. The pointers hold only
    // until the item list changes.
    std::vector<const board::Item*> images() const {
        std::vector<const board::Item*> out;
        for (const auto& i : board().items)
            if (i.kind.is<board::Kind::Image>()) out.push_back(&i);
        return out;
    }
};

TEST(FinderWeb, ToneListTextsAndPicking) {
    const auto list = app::finder::tone_choices("blue");
    // The picture's own word moves to the front and is left out further down: 3 entries plus 11
    // other words make 14, with "blue" there only once.
    ASSERT_EQ(list.size(), 14u);  // own word, b&w, any, eleven other words
    EXPECT_EQ(list[0], library::Tone::color("blue"));
    EXPECT_EQ(list[1], library::Tone::black_and_white());
    EXPECT_EQ(list[2], library::Tone::any());
    EXPECT_EQ(list[3], library::Tone::color("red"));
    EXPECT_EQ(std::count(list.begin(), list.end(), library::Tone::color("blue")), 1);

    auto text = [](const library::Tone& t) { return app::finder::tone_text(t, "blue", "Any", "B&W", "{} (own)"); };
    EXPECT_EQ(text(list[0]), "blue (own)");
    EXPECT_EQ(text(list[1]), "B&W");
    EXPECT_EQ(text(list[2]), "Any");
    EXPECT_EQ(text(library::Tone::color("teal")), "teal");

    // While no tone is stored, the list shows the picture's own colour. Picking that same entry
    // must leave it unset; once another tone is stored, picking the same word is a real choice.
    Finder f;
    f.color_word = "blue";
    app::finder::pick_tone(f, library::Tone::color("blue"));  // the shown choice: stays unset
    EXPECT_FALSE(f.web_tone.has_value());
    app::finder::pick_tone(f, library::Tone::any());
    EXPECT_EQ(f.web_tone, library::Tone::any());
    app::finder::pick_tone(f, library::Tone::color("blue"));  // now a change: stored
    EXPECT_EQ(f.web_tone, library::Tone::color("blue"));
}

TEST(FinderWeb, CopyPointBesideTheSourceOrCanvasCentre) {
    const app::Rect canvas{0, 0, 1000, 600};
    // The card spans x 100 to 150, so the point is its right edge plus 0.6 of its width, 150 + 30
    // = 180, at half its height, 220. Without a card on the screen it is the middle of the canvas.
    EXPECT_EQ(app::finder::copy_point(app::Rect{100, 200, 150, 240}, canvas), (board::Vec2{180, 220}));
    EXPECT_EQ(app::finder::copy_point(std::nullopt, canvas), (board::Vec2{500, 300}));
    EXPECT_FALSE(app::finder::can_search(" \t\n"));
    EXPECT_TRUE(app::finder::can_search(" oak "));
}

TEST(FinderRadial, SlotsOpenTheWindowInTheirMode) {
    namespace nav = app::navigation;
    EXPECT_EQ(nav::radial_command(app::RadialSlot::SimilarValues), app::Command::FindSimilarValues);
    EXPECT_EQ(nav::radial_command(app::RadialSlot::SimilarPalette), app::Command::FindSimilarPalette);
    EXPECT_EQ(nav::radial_command(app::RadialSlot::SearchWeb), app::Command::SearchWeb);
}

TEST_F(FinderWindowTest, RadialCommandOpensOnTheSelectedPicture) {
    selection() = {7};
    // Goes through the command instead of open_window(), so the picture's id has to come from the
    // selection.
    app->run(app::Command::SearchWeb, {}, std::nullopt);
    ASSERT_TRUE(app->windows.finder.has_value());
    EXPECT_EQ(app->windows.finder->mode, FindMode::SearchWeb);
    EXPECT_EQ(app->windows.finder->picture, 7u);
}

TEST_F(FinderWindowTest, StatusRowsAndModeRow) {
    open_window(FindMode::SimilarValues);
    // No status has been set, and a fresh window counts as still scanning.
    step();
    EXPECT_EQ(script.panels, std::vector<std::string>{"quillmere-find-more"});
    // its top-right corner 12 points in from the canvas's (1280 x 800)
    EXPECT_EQ(script.panel_looks.back().centre, (board::Vec2{1268, 12}));
    EXPECT_EQ(script.panel_looks.back().pivot, (board::Vec2{1, 0}));
    EXPECT_TRUE(std::any_of(script.shown.begin(), script.shown.end(), [](const auto& w) { return w.kind == "spinner"; }));
    EXPECT_TRUE(script.has("Scanning your boards…"));
    ASSERT_TRUE(script.find("Similar values"));
    EXPECT_TRUE(script.find("Similar values")->enabled);  // selected
    EXPECT_FALSE(script.find("Similar palette")->enabled);

    app->windows.finder->status = Finder::Failed{"bad header"};
    step();
    EXPECT_TRUE(script.has("Couldn't read this image: bad header"));

    // A finished search with no results. Changing the mode must leave it alone, since going back
    // to scanning would mean a second search.
    app->windows.finder->status = Finder::Matches{};
    script.clicks.insert("Search the web");
    step();
    EXPECT_EQ(app->windows.finder->mode, FindMode::SearchWeb);
    EXPECT_TRUE(std::holds_alternative<Finder::Matches>(app->windows.finder->status));  // no new search
    step();
    EXPECT_TRUE(script.has("Opens an image search in your browser."));
}

TEST_F(FinderWindowTest, TilesRankedByTheModesScoreWithCaptions) {
    auto& f = open_window(FindMode::SimilarPalette);
    // Each match is a board folder, a file, its score by values and its score by palette. By
    // palette the order is b2, b3, b1 (0.75, 0.75, 0.2); by values b1 leads with 0.9.
    f.status = Finder::Matches{{tmp / "b1", tmp / "b1/images/a.png", 0.9f, 0.2f},
                               {tmp / "b2", tmp / "b2/images/b.png", 0.1f, 0.75f},
                               {tmp / "b3", tmp / "b3/images/c.png", 0.5f, 0.75f}};
    step();
    ASSERT_EQ(script.tiles_shown.size(), 3u);
    EXPECT_EQ(script.tiles_shown[0].caption, "75% · b2");  // equal scores keep the search's order
    EXPECT_EQ(script.tiles_shown[1].caption, "75% · b3");
    EXPECT_EQ(script.tiles_shown[2].caption, "20% · b1");
    EXPECT_EQ(script.tiles_shown[0].hover, "From b2\nClick to copy onto this board");
    EXPECT_FALSE(script.tiles_shown[0].picture.has_value());  // thumbnails still loading

    script.clicks.insert("Similar values");
    step();
    // The click is taken in one frame and the tiles are read from the next, drawn in the new mode.
    step();
    EXPECT_EQ(script.tiles_shown[0].caption, "90% · b1");
}

TEST_F(FinderWindowTest, ClickedTileIsCopiedBesideTheSourceAndTheWindowStays) {
    const auto path = other_picture("pic.png");
    open_window(FindMode::SimilarValues).status = Finder::Matches{{tmp / "other", path, 0.5f, 0.5f}};
    script.tile_click = 0;
    step();
    settle_imports();  // the copy is stored on the pool, then placed
    ASSERT_TRUE(app->windows.finder.has_value());
    // The source is still the first picture, so the copy is the second.
    const auto pics = images();
    ASSERT_EQ(pics.size(), 2u);
    const board::Item& copy = *pics[1];
    EXPECT_TRUE(fs::exists(store().root / "images" / copy.file));
    // beside the source: centred on (150 + 0.6 * 50, 220) on screen, the view at 1:1
    EXPECT_NEAR(copy.pos.x + copy.size.x / 2, 180.0f, 1.0f);
    EXPECT_NEAR(copy.pos.y + copy.size.y / 2, 220.0f, 1.0f);

    // Each click has to be scripted anew; the same tile may be copied any number of times, each
    // time as a new card.
    script.tile_click = 0;
    step();
    settle_imports();
    EXPECT_EQ(images().size(), 3u);  // copied again: the window stayed open
}

TEST_F(FinderWindowTest, UnreadableResultSaysSoAndLeavesTheBoard) {
    // This file is never written, so reading it has to fail.
    const fs::path gone = tmp / "other" / "images" / "gone.png";
    open_window(FindMode::SimilarValues).status = Finder::Matches{{tmp / "other", gone, 0.5f, 0.5f}};
    // A full copy of the items, so the comparison below notices a changed card as well as an added
    // one.
    const auto before = board().items;
    script.tile_click = 0;
    step();
    settle_imports();  // read on the pool
    EXPECT_EQ(toast(), "Can't read " + gone.string());
    EXPECT_EQ(board().items, before);
}

TEST_F(FinderWindowTest, WebRowsOpenTheSearchOnlyWithASubject) {
    auto& f = open_window(FindMode::SearchWeb);
    f.color_word = "blue";
    // Clicked while there is no subject: the button is disabled, so no address may be opened.
    script.clicks.insert("Unsplash");
    auto fx = step();
    EXPECT_TRUE(fx.open_urls.empty());
    EXPECT_FALSE(script.find("Unsplash")->enabled);
    EXPECT_TRUE(script.has("Type a subject to search."));
    EXPECT_TRUE(script.has("blue (from this image)"));  // the closed list shows the picture's colour
    ASSERT_EQ(script.lists["web-tone"].size(), 14u);
    EXPECT_EQ(script.lists["web-tone"][1], "Black & white");

    // Removes any click the disabled button left behind, which could otherwise open the search as
    // soon as a subject makes the button work.
    script.clicks.clear();
    script.typing["web-subject"] = "oak tree";
    script.picks["web-tone"] = 1;
    step();
    EXPECT_EQ(app->windows.finder->subject, "oak tree");
    EXPECT_EQ(app->windows.finder->web_tone, library::Tone::black_and_white());

    script.clicks.insert("Unsplash");
    fx = step();
    ASSERT_EQ(fx.open_urls.size(), 1u);
    // The expected address comes from the library's own function, so this checks that the right
    // site, subject and tone are passed on, not how the address is spelled.
    EXPECT_EQ(fx.open_urls[0], library::search_url(1, "oak tree", library::Tone::black_and_white()));
    EXPECT_FALSE(script.has("Type a subject to search."));
}

// The window keeps its width and its right edge in every mode: the four search buttons wrap
// within its 372 points (less its margins) rather than widening it.
TEST_F(FinderWindowTest, TheSearchButtonsWrapWithinTheWindowsWidth) {
    open_window(FindMode::SearchWeb).subject = "oak";
    step();
    const auto panel = std::find_if(script.panel_looks.begin(), script.panel_looks.end(),
                                    [](const app::Panel& p) { return p.id == "quillmere-find-more"; });
    ASSERT_NE(panel, script.panel_looks.end());
    // The panel is given the width of its content, without margins: 344 points plus 28 for both
    // sides make 372.
    const float content = panel->min_width;
    EXPECT_FLOAT_EQ(content + 28.0f, 372.0f);
    // Three entries for four buttons: nothing stands before the first one, so it needs no wrap.
    // Each of the others is measured against the same content width.
    const std::vector<std::pair<std::string, float>> wraps{
        {"Unsplash", content}, {"Pinterest", content}, {"ArtStation", content}};
    EXPECT_EQ(script.wraps, wraps);
}

TEST_F(FinderWindowTest, ClosesWithItsButtonAndWithEscape) {
    open_window(FindMode::SimilarValues);
    script.close_panel = true;
    step();
    EXPECT_FALSE(app->windows.finder.has_value());

    open_window(FindMode::SimilarValues);
    step(key(app::Key::Escape));
    EXPECT_FALSE(app->windows.finder.has_value());

    // a window above it takes the Escape first
    open_window(FindMode::SimilarValues);
    // With both windows open, one Escape may close only the upper one; the finder has to wait for
    // another.
    app->windows.boards = app::BoardsWindow{};
    step(key(app::Key::Escape));
    EXPECT_TRUE(app->windows.finder.has_value());
    EXPECT_FALSE(app->windows.boards.has_value());
}

}  // namespace
}  // namespace windows_test
