// The colour picker: mapping the pointer into the picture through mirror, quarter turns and
// crop; palette stripes; the chip; the click that copies; the focus view.
#include "colors_fixture.hpp"

namespace colortest {
namespace {

using app::colors::picture_point;

// ---- the pure parts ----

TEST(PickerMapping, RotationMirrorAndCropTable) {
    // The shown top-left corner (0, 0) and a point a quarter in from the right and near the top.
    struct Case {
        // Quarter turns; only the remainder after division by 4 matters.
        std::uint8_t rotation;
        bool mirrored;
        board::Rect4 crop;
        Vec2 at;    // fractions of the shown card
        Vec2 want;  // fractions of the whole picture
    };
    // The crop is given by its edges: the right half of the width and the upper half of the
    // height.
    const board::Rect4 whole = board::full_crop, right = {0.5f, 0.0f, 1.0f, 0.5f};
    const Case cases[] = {
        {0, false, whole, {0, 0}, {0, 0}},
        {1, false, whole, {0, 0}, {0, 1}},  // one turn: the shown top-left is the bottom-left pixel
        {1, true, whole, {0, 0}, {0, 0}},   // mirrored too: back at the top-left
        {2, false, whole, {0, 0}, {1, 1}},
        {3, false, whole, {0, 0}, {1, 0}},
        {0, true, whole, {0, 0}, {1, 0}},
        {2, true, whole, {0, 0}, {0, 1}},
        {3, true, whole, {0, 0}, {1, 1}},
        {5, false, whole, {0, 0}, {0, 1}},  // turns count modulo 4
        {0, false, right, {0, 0}, {0.5f, 0}},  // the crop's corner, not the picture's
        {0, false, right, {0.5f, 0.5f}, {0.75f, 0.25f}},
        {1, false, right, {0.75f, 0.25f}, {0.625f, 0.125f}},
        {1, true, right, {0.75f, 0.25f}, {0.625f, 0.375f}},
    };
    const Rect card{100, 200, 300, 300};  // 200 x 100 on screen
    // The mapping undoes the mirror first, then the turns, then the crop. In the last row (0.75,
    // 0.25) is mirrored to (0.25, 0.25), one turn makes it (0.25, 1 - 0.25), and the crop gives
    // (0.5 + 0.25 * 0.5, 0.75 * 0.5) = (0.625, 0.375). In another order the turned and mirrored
    // rows would come out differently.
    for (const auto& c : cases) {
        board::Item i = support::picture(1).file("p.png").size({200, 100});
        i.rotation = c.rotation;
        i.flip_x = c.mirrored;
        i.crop = c.crop;
        // Turns the fractions into a screen point on the 200 x 100 card. The item's size is that
        // of the shown card, so it is not swapped for odd turns.
        const Vec2 p{card.x0 + c.at.x * 200.0f, card.y0 + c.at.y * 100.0f};
        const Vec2 got = picture_point(i, card, p);
        EXPECT_NEAR(got.x, c.want.x, 1e-6f) << int(c.rotation) << c.mirrored << c.at.x;
        EXPECT_NEAR(got.y, c.want.y, 1e-6f) << int(c.rotation) << c.mirrored << c.at.y;
    }
}

TEST(PickerMapping, PixelsAreTruncatedAndKeptOnThePicture) {
    const auto img = quad();
    EXPECT_EQ(app::colors::pixel_at(img, {0, 0}), quad_at(0, 0));
    EXPECT_EQ(app::colors::pixel_at(img, {1, 1}), quad_at(3, 1));  // the far edge is the last pixel
    // On the 4 x 2 picture 0.49 * 4 = 1.96 gives column 1 and 0.51 * 2 = 1.02 gives row 1.
    // Rounding would give column 2.
    EXPECT_EQ(app::colors::pixel_at(img, {0.49f, 0.51f}), quad_at(1, 1));
    // Points off the picture are held at the nearest edge: column 0 and the last row.
    EXPECT_EQ(app::colors::pixel_at(img, {-0.2f, 7.0f}), quad_at(0, 1));
    // An empty picture has no last pixel to be held at, so there is no colour.
    EXPECT_EQ(app::colors::pixel_at(image::Image{}, {0, 0}), std::nullopt);
}

// Six colours on a length of 600 give stripes of 100, and a point exactly on a border belongs to
// the earlier one. On the tall card y = 250 falls in the third stripe. The card's far edges still
// count as inside.
TEST(PickerPalette, StripesAlongTheLongerSide) {
    const std::vector<Rgb> six{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}};
    const Rect wide{0, 0, 600, 100}, tall{0, 0, 100, 600};
    EXPECT_EQ(app::colors::palette_at(six, wide, {100, 50}), six[0]);  // on the border: the first
    EXPECT_EQ(app::colors::palette_at(six, wide, {100.5f, 50}), six[1]);
    EXPECT_EQ(app::colors::palette_at(six, wide, {600, 100}), six[5]);
    EXPECT_EQ(app::colors::palette_at(six, tall, {50, 250}), six[2]);
    EXPECT_EQ(app::colors::palette_at(six, wide, {601, 50}), std::nullopt);
    // Without colours there is no stripe width to divide by, so this case has to be caught first.
    EXPECT_EQ(app::colors::palette_at({}, wide, {10, 10}), std::nullopt);
}

TEST(PickerChip, ReadoutOfPureRed) {
    EXPECT_EQ(app::colors::hex({255, 0, 0}), "#FF0000");
    // Each channel takes two digits, so 1 is written 01; 171 is AB.
    EXPECT_EQ(app::colors::hex({1, 171, 255}), "#01ABFF");
    // The bytes C2 B0 are the degree sign in UTF-8. Pure red has a lightness of about 53.2, shown
    // as a whole number. The label is passed in, so it can be translated.
    EXPECT_EQ(app::colors::readout({255, 0, 0}, "Value"), "#FF0000\nH 0\xC2\xB0  S 100%  V 100%\nValue (L*) 53");
    // Black has a maximum of 0, which saturation would be divided by; it must read as 0%.
    EXPECT_EQ(app::colors::readout({0, 0, 0}, "Valor"), "#000000\nH 0\xC2\xB0  S 0%  V 0%\nValor (L*) 0");
}

// The chip normally sits 18 to the right of and below the pointer. At x = 900 it would end at 900
// + 18 + 200 = 1118, past 1000, so it goes to the other side: 900 - 18 - 200 = 682. Each axis
// flips by itself: 780 - 18 - 40 = 722.
TEST(PickerChip, FlipsAwayFromTheEdges) {
    const Rect c{0, 0, 1000, 800};
    const Vec2 size{200, 40};
    EXPECT_EQ(app::colors::chip_corner(c, {100, 100}, size), (Vec2{118, 118}));
    EXPECT_EQ(app::colors::chip_corner(c, {900, 100}, size), (Vec2{682, 118}));  // near the right
    EXPECT_EQ(app::colors::chip_corner(c, {100, 780}, size), (Vec2{118, 722}));  // near the bottom
    EXPECT_EQ(app::colors::chip_corner(c, {900, 780}, size), (Vec2{682, 722}));
}

// ---- on the board ----

TEST_F(ColorTest, SamplesTheTopmostItemUnderThePointer) {
    add(support::picture(1).file("p.png").size({400, 200}));
    // The palette overlaps the picture between x = 300 and 400 and lies on top because it was
    // added later. Its two stripes are 100 wide, so x = 350 is in the first.
    add(support::palette(2, {{9, 9, 9}, {8, 8, 8}}).at({300, 0}).size({200, 100}));
    const Vec2 on_picture{50, 150}, on_palette{350, 50};
    EXPECT_EQ(app->sample_at(canvas, on_picture), std::nullopt);  // no sampling copy yet
    give_sample("p.png", quad());
    // (50, 150) on the 400 x 200 card is (0.125, 0.75) of the picture, thus column 0 and row 1.
    EXPECT_EQ(app->sample_at(canvas, on_picture), quad_at(0, 1));
    EXPECT_EQ(app->sample_at(canvas, on_palette), (Rgb{9, 9, 9}));
    EXPECT_EQ(app->sample_at(canvas, {700, 700}), std::nullopt);
    add(support::note(3, "over everything").at({30, 0}));
    board().items.back().pos = {0, 0};
    // The topmost item decides alone: the picture under the note is not sampled in its place.
    EXPECT_EQ(app->sample_at(canvas, {10, 10}), std::nullopt);  // a note has no colour
}

// The pinned rectangle counts from the canvas corner, so with the corner at (50, 40) the card
// covers (70, 70) to (170, 170) on the screen. No frame has run since it was added, so its board
// position is still far away and must not be used.
TEST_F(ColorTest, PinnedItemsAreSampledWhereTheScreenHasThem) {
    board::Item pinned = support::palette(1, {{1, 2, 3}}).at({5000, 5000}).size({100, 100});
    pinned.pinned = board::Rect4{20, 30, 100, 100};
    add(pinned);
    const Rect shifted{50, 40, 1330, 840};
    EXPECT_EQ(app->sample_at(shifted, {80, 80}), (Rgb{1, 2, 3}));
}

TEST_F(ColorTest, ClickCopiesTheCodeAndIsUsedUp) {
    add(support::picture(1).file("p.png").size({400, 200}));
    give_sample("p.png", quad());
    picker() = true;
    Input in;
    in.canvas = canvas;
    // x = 350 of 400 is column 3 and y = 20 of 200 is row 0, so the colour is (180, 0, 7), written
    // B40007.
    in.pointer = Vec2{350, 20};
    in.buttons.push_back({app::Button::Primary, true, 1, {350, 20}, {}});
    in.down[0] = true;
    frame(std::chrono::milliseconds(1), in);
    EXPECT_EQ(clipboard->held_text, "#B40007");
    EXPECT_EQ(toast(), "Copied #B40007");
    EXPECT_TRUE(selection().empty());  // the press selected nothing
    EXPECT_TRUE(std::holds_alternative<std::monostate>(gesture()));
}

// With no sampling copy there is no colour to give, so the picker must let the press through, and
// it selects the picture as usual.
TEST_F(ColorTest, ClickBesideAnyColourIsAnOrdinaryPress) {
    add(support::picture(1).file("p.png").size({400, 200}));  // no sampling copy
    picker() = true;
    Input in;
    in.canvas = canvas;
    in.pointer = Vec2{50, 50};
    in.buttons.push_back({app::Button::Primary, true, 1, {50, 50}, {}});
    in.down[0] = true;
    frame(std::chrono::milliseconds(1), in);
    EXPECT_EQ(clipboard->held_text, std::nullopt);
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{1}));
}

TEST_F(ColorTest, RefusedClipboardStillUsesTheClick) {
    add(support::palette(1, {{1, 2, 3}}).size({100, 100}));
    clipboard->refuse = true;
    // The colour is returned although the copy failed, because the return value tells the caller
    // that the press was used. Only a point without a colour gives nullopt, as the last check
    // shows.
    EXPECT_EQ(app->copy_picked_color(canvas, {10, 10}), (Rgb{1, 2, 3}));
    EXPECT_EQ(toast(), "Couldn't copy: no clipboard");
    app->services.clipboard.reset();
    EXPECT_EQ(app->copy_picked_color(canvas, {10, 10}), (Rgb{1, 2, 3}));
    EXPECT_EQ(app->copy_picked_color(canvas, {500, 500}), std::nullopt);
}

TEST_F(ColorTest, ChipIsPaintedOnlyOverAColour) {
    add(support::palette(1, {{10, 20, 30}}).size({100, 100}));
    paint_test::Recorder empty, chip;
    // Over empty board the painter must not be touched at all, not even for a background.
    app->paint_picker(empty, canvas, {500, 500});
    EXPECT_TRUE(empty.ops.empty());
    app->paint_picker(chip, canvas, {50, 50});
    const auto fills = chip.all<paint_test::FillRect>();
    ASSERT_EQ(fills.size(), 2u);
    // The dark background comes first and the swatch in the picked colour second; in the opposite
    // order the background would cover the swatch.
    EXPECT_EQ(fills[0].c, app::black(220));
    EXPECT_EQ(fills[1].c, app::pack(10, 20, 30, 255));
    const auto texts = chip.all<paint_test::Text>();
    ASSERT_EQ(texts.size(), 1u);
    // 10, 20 and 30 are 0A, 14 and 1E. Only the first line of the readout is compared.
    EXPECT_EQ(texts[0].text.substr(0, 8), "#0A141E\n");
    EXPECT_EQ(texts[0].style.font, app::Font::Mono);
    EXPECT_EQ(chip.all<paint_test::Circle>().size(), 2u);
}

TEST_F(ColorTest, BoardPainterDrawsTheChipWhileThePickerIsOn) {
    add(support::palette(1, {{10, 20, 30}}).size({100, 100}));
    Input in;
    in.canvas = canvas;
    in.pointer = Vec2{50, 50};
    // Paints one frame into a fresh recorder and looks for the lightness mark that the chip's
    // readout contains, so nothing from an earlier frame can count.
    auto chip_drawn = [&] {
        paint_test::Recorder rec;
        app->frame(in, t0 + std::chrono::milliseconds(5), &rec, &quiet_ui);
        const auto texts = rec.all<paint_test::Text>();
        return std::any_of(texts.begin(), texts.end(), [](const auto& t) { return t.text.find("(L*)") != std::string::npos; });
    };
    EXPECT_FALSE(chip_drawn());
    picker() = true;
    EXPECT_TRUE(chip_drawn());
}

// ---- in the focus view ----

TEST_F(ColorTest, FocusViewSamplesThePictureUnderThePointer) {
    add(support::picture(1).file("a.png").size({400, 200}));
    add(support::picture(2).file("b.png").at({500, 0}).size({400, 200}));
    give_sample("a.png", quad());
    image::Image blue(2, 2);
    // Every byte becomes 255, then the first byte of each four-byte pixel becomes 0. Every pixel
    // is therefore (0, 255, 255) and opaque, a colour quad() does not contain.
    for (auto& b : blue.pixels) b = 255;
    for (std::size_t i = 0; i < blue.pixels.size(); i += 4) blue.pixels[i] = 0;
    give_sample("b.png", blue);
    app->open_focus_on(1);
    // A second picture to compare with gives the view two panes, and each must sample its own
    // picture.
    focus()->compare = 2;
    const auto layout = app->focus_layout(canvas);
    ASSERT_EQ(layout.size(), 2u);
    const auto rects = app->focus_rects(layout);
    // The centre of the 4 x 2 picture is 0.5 * 4 = column 2 and 0.5 * 2 = row 1.
    EXPECT_EQ(app->sample_at(canvas, rects[0].centre()), quad_at(2, 1));
    EXPECT_EQ(app->sample_at(canvas, rects[1].centre()), (Rgb{0, 255, 255}));
    // inside a pane but beside its shown picture
    const Vec2 beside{layout[0].pane.x0 + 1.0f, layout[0].pane.y0 + 1.0f};
    // Makes sure the point really lies outside the shown picture; otherwise the next check would
    // prove nothing.
    ASSERT_FALSE(app::inside(rects[0], beside));
    EXPECT_EQ(app->sample_at(canvas, beside), std::nullopt);
}

TEST_F(ColorTest, FocusViewClickCopiesInsteadOfClosing) {
    add(support::picture(1).file("a.png").size({400, 200}));
    give_sample("a.png", quad());
    app->open_focus_on(1);
    frame(std::chrono::seconds(1));  // fully open
    picker() = true;
    const auto rects = app->focus_rects(app->focus_layout(canvas));
    const Vec2 p = rects[0].centre();
    Input in;
    in.canvas = canvas;
    in.pointer = p;
    // Press and release arrive in the same frame, a complete click. The picker has to use up both,
    // or the view would close.
    in.buttons.push_back({app::Button::Primary, true, 1, p, {}});
    in.buttons.push_back({app::Button::Primary, false, 1, p, {}});
    frame(std::chrono::seconds(2), in);
    EXPECT_EQ(clipboard->held_text, app::colors::hex(quad_at(2, 1)));
    EXPECT_TRUE(focus().has_value());
}

}  // namespace
}  // namespace colortest
