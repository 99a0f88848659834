// Palette extraction: which pictures are asked for, where the cards go, one undo step per frame
// of results, and the results that are dropped.
#include "colors_fixture.hpp"

#include "app/canvas/navigation.hpp"
#include "app/core/commands.hpp"

namespace colortest {
namespace {

// Returns the palette cards in board order. The pointers lead into b.items, so they are good only
// until that vector changes.
std::vector<const board::Item*> palettes(const board::Board& b) {
    std::vector<const board::Item*> out;
    for (const auto& i : b.items)
        if (i.kind.is<board::Kind::Palette>()) out.push_back(&i);
    return out;
}

// The card is as wide as the picture and one stripe high, width / count, and the gap above it is
// 0.15 of that height. For six colours: 600 / 6 = 100 high, gap 15, top 50 + 400 + 15 = 465. For
// ten: 30 high, gap 4.5, top 204.5.
TEST(PaletteCard, SitsUnderThePictureAsWideAsIt) {
    EXPECT_EQ(app::colors::palette_card({100, 50}, {600, 400}, 6), (board::Rect4{100, 465, 600, 100}));
    EXPECT_EQ(app::colors::palette_card({0, 0}, {300, 200}, 10), (board::Rect4{0, 204.5f, 300, 30}));
    EXPECT_EQ(app::colors::palette_card({0, 0}, {300, 200}, 1), (board::Rect4{0, 245, 300, 300}));
}

TEST(PaletteKeys, PAndShiftPAndTheRadialSlot) {
    app::KeyEvent p;
    p.key = app::Key::P;
    EXPECT_EQ(app::command_for(app::Context::Canvas, p), app::Command::ExtractPalette);
    // Alt makes no difference to either command: with P alone it still gives the ordinary palette,
    // and with Shift the large one.
    p.mods.alt = true;
    EXPECT_EQ(app::command_for(app::Context::Canvas, p), app::Command::ExtractPalette);
    p.mods.shift = true;
    EXPECT_EQ(app::command_for(app::Context::Canvas, p), app::Command::ExtractLargePalette);
    // Replaces all modifiers, so Shift and Alt are off again and Command alone is tested. It must
    // leave the key unbound.
    p.mods = {.command = true};
    EXPECT_EQ(app::command_for(app::Context::Canvas, p), std::nullopt);
    EXPECT_EQ(app::navigation::radial_command(app::RadialSlot::ExtractPalette), app::Command::ExtractPalette);
}

TEST_F(ColorTest, PKeyOnTheBoardStartsTheJobs) {
    // a readable picture: its job may finish within the frame, and only a failure would toast
    add(support::picture(1).file(store_png(quad())).size({600, 400}));
    selection() = {1};
    Input in;
    app::KeyEvent p;
    p.key = p.physical = app::Key::P;
    in.keys.push_back(p);
    frame(std::chrono::milliseconds(1), in);
    // The last three bytes are the UTF-8 ellipsis. The toast is raised when the jobs start, so
    // there is no need to wait for a card.
    EXPECT_EQ(toast(), "Extracting colors\xE2\x80\xA6");
}

TEST_F(ColorTest, WithoutPicturesNothingStarts) {
    add(support::note(1, "a note").at({10, 0}));
    selection() = {1};
    Input in;
    in.canvas = canvas;
    app->run(app::Command::ExtractPalette, in);
    EXPECT_EQ(toast(), "Select images to extract colors from");
    // A frame is run so that a job started by mistake would have a chance to deliver something.
    frame(std::chrono::milliseconds(1));
    EXPECT_EQ(board().items.size(), 1u);
    EXPECT_TRUE(undo_stack().empty());
}

TEST_F(ColorTest, ExtractsFromTheCropOnlyAndPlacesTheCard) {
    // left half red, right half blue; the crop keeps the right half
    auto img = quad();
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            // Only the three colour bytes are rewritten; the alpha of 255 from quad() stays, so
            // every pixel remains visible.
            auto* p = img.px(x, y);
            p[0] = x < 2 ? 255 : 0, p[1] = 0, p[2] = x < 2 ? 0 : 255;
        }
    board::Item pic = support::picture(1).file(store_png(img)).at({100, 50}).size({600, 400});
    // A crop holds its left, top, right and bottom edges as fractions of the picture, unlike a
    // pinned rectangle, which holds position and size.
    pic.crop = {0.5f, 0.0f, 1.0f, 1.0f};
    add(pic);
    add(support::note(2, "ignored").at({20, 0}));
    selection() = {1, 2};
    Input in;
    in.canvas = canvas;
    app->run(app::Command::ExtractLargePalette, in);
    EXPECT_EQ(toast(), "Extracting colors\xE2\x80\xA6");
    // Two items are on the board beforehand and one card is expected, since the selected note
    // yields none.
    wait_for_cards(2, 1);
    const auto cards = palettes(board());
    ASSERT_EQ(cards.size(), 1u);
    // A large palette was asked for, but the kept half has a single colour, so there is one
    // stripe. Any red here would mean the crop was ignored.
    EXPECT_EQ(cards[0]->kind.get<board::Kind::Palette>()->colors, (std::vector<Rgb>{{0, 0, 255}}));
    EXPECT_EQ(cards[0]->pos, (Vec2{100, 540}));  // one stripe: 600 square, 90 below
    EXPECT_EQ(cards[0]->size, (Vec2{600, 600}));
    // The card takes the board's next id, which the fixture set to 100, and moves it on by one.
    // The new card then replaces the whole selection.
    EXPECT_EQ(cards[0]->id, 100u);
    EXPECT_EQ(board().next_id, 101u);
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{100}));
    EXPECT_TRUE(dirty_since().has_value());
}

TEST_F(ColorTest, UnreadablePictureSaysWhy) {
    // No picture was stored under this name, so the job has nothing to read and must fail.
    add(support::picture(1).file("0000000000000000.png").size({10, 10}));
    selection() = {1};
    app->extract_palettes(6);
    // Waits up to 500 rounds of 10 ms for the failure toast, which follows the one that announces
    // the start. A backward search from 0 gives 0 only if the text begins with the prefix.
    for (int i = 0; i < 500 && toast().rfind("Color extraction failed: ", 0) != 0; ++i) {
        frame(std::chrono::milliseconds(i));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(toast().rfind("Color extraction failed: ", 0), 0u) << toast();
    EXPECT_EQ(board().items.size(), 1u);
}

TEST_F(ColorTest, ResultsOfOneFrameAreOneUndoStep) {
    add(support::picture(1).file("a.png").size({600, 400}));
    add(support::picture(2).file("b.png").at({1000, 0}).size({300, 300}));
    selection() = {1, 2};
    // Results are put straight into the channel, so neither picture file has to exist. Both are
    // waiting when the single frame below runs.
    send({generation(), 1, std::vector<Rgb>{{1, 1, 1}, {2, 2, 2}}});
    send({generation(), 2, std::vector<Rgb>{{3, 3, 3}}});
    frame(std::chrono::milliseconds(1));
    auto cards = palettes(board());
    ASSERT_EQ(cards.size(), 2u);
    // Two colours on a width of 600 make the card 300 high with a gap of 45, so it starts at 400 +
    // 45. The second card, one stripe 300 high, starts at 300 + 45.
    EXPECT_EQ(cards[0]->pos, (Vec2{0, 445}));
    EXPECT_EQ(cards[1]->pos, (Vec2{1000, 345}));
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{cards[0]->id, cards[1]->id}));
    EXPECT_EQ(undo_stack().size(), 1u);
    // A single undo has to remove both cards.
    app->undo();
    EXPECT_TRUE(palettes(board()).empty());
}

TEST_F(ColorTest, ResultsOfTwoFramesAreTwoStepsAndTheLaterCardStaysSelected) {
    add(support::picture(1).file("a.png").size({600, 400}));
    add(support::picture(2).file("b.png").at({1000, 0}).size({300, 300}));
    send({generation(), 1, std::vector<Rgb>{{1, 1, 1}}});
    frame(std::chrono::milliseconds(1));
    send({generation(), 2, std::vector<Rgb>{{3, 3, 3}}});
    frame(std::chrono::milliseconds(2));
    const auto cards = palettes(board());
    ASSERT_EQ(cards.size(), 2u);
    // The second frame's card replaces the first one's selection; it is not added to it.
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{cards[1]->id}));
    EXPECT_EQ(undo_stack().size(), 2u);
    app->undo();
    EXPECT_EQ(palettes(board()).size(), 1u);
}

TEST_F(ColorTest, CardFollowsThePictureMovedMeanwhile) {
    add(support::picture(1).file("a.png").size({600, 400}));
    // Stands for a move made while the job was running. The card is placed from the picture's
    // geometry when the result is taken in: 300 / 3 = 100 high, gap 15, top 60 + 200 + 15 = 275.
    board().items[0].pos = {50, 60};
    board().items[0].size = {300, 200};
    send({generation(), 1, std::vector<Rgb>{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}});
    frame(std::chrono::milliseconds(1));
    const auto cards = palettes(board());
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0]->pos, (Vec2{50, 275}));
    EXPECT_EQ(cards[0]->size, (Vec2{300, 100}));
}

TEST_F(ColorTest, StaleEmptyAndOrphanResultsChangeNothing) {
    add(support::picture(1).file("a.png").size({600, 400}));
    selection() = {1};
    send({generation() + 1, 1, std::vector<Rgb>{{1, 1, 1}}});  // another board's
    send({generation(), 1, std::vector<Rgb>{}});                 // nothing visible in it
    send({generation(), 9, std::vector<Rgb>{{1, 1, 1}}});        // its picture was deleted
    send({generation() + 1, 1, util::error("boom")});            // another board's failure
    frame(std::chrono::milliseconds(1));
    EXPECT_EQ(board().items.size(), 1u);
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{1}));
    // Dropped results must leave no trace: an undo step that changes nothing, a toast about a
    // board no longer open or a needless save would each be wrong.
    EXPECT_TRUE(undo_stack().empty());
    EXPECT_EQ(toast(), "");
    EXPECT_FALSE(dirty_since().has_value());
}

// In a picture 4 pixels wide the crop runs from 3.04 to 3.0404. Both ends truncate to column 3,
// which would leave a width of 0 unless at least one column is kept.
TEST(PaletteJob, ThinCropStillSamplesOneColumn) {
    const support::TempDir temp{"qm-palette-"};
    const std::filesystem::path& dir = temp.path();
    auto img = quad();
    auto png = image::encode_png(img);
    ASSERT_TRUE(png);
    apptest::write(dir / "p.png", std::string(png->begin(), png->end()));
    // a crop far thinner than one pixel at x = 0.76: column 3, both rows
    const auto colors = app::colors::extract(dir / "p.png", {0.76f, 0.0f, 0.7601f, 1.0f}, 6);
    ASSERT_TRUE(colors) << colors.error();
    // Sorted before comparing, so the test does not depend on the order in which the colours are
    // returned.
    std::vector<Rgb> sorted = *colors;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<Rgb>{quad_at(3, 0), quad_at(3, 1)}));
    // a crop outside the picture has nothing left
    const auto outside = app::colors::extract(dir / "p.png", {1.5f, 0.0f, 2.0f, 1.0f}, 6);
    // An empty crop is a success without colours, not an error, so the result is checked before
    // its contents.
    ASSERT_TRUE(outside);
    EXPECT_TRUE(outside->empty());
}

}  // namespace
}  // namespace colortest
