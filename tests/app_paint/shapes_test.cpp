// Pure painting geometry: colours, dot grid, picture quads, note heights, chips, badges,
// status line, guides, marks, units, help columns, loupe, minimap and card cover crops.
#include "app/paint/card_faces.hpp"
#include "support/items.hpp"
#include "app/paint/marks.hpp"
#include "app/paint/guides.hpp"
#include "app/paint/help.hpp"
#include "i18n/i18n.hpp"
#include "app/overlays/loupe.hpp"
#include "app/overlays/minimap.hpp"
#include "app/paint/board_paint.hpp"
#include "app/canvas/tools.hpp"
#include "app_paint/recording.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace paint_test;
using app::Color;

struct Rgba {
    // Plain ints, so the channels compare directly with the literals in the tests.
    int r, g, b, a;
};
Rgba split(Color c) { return {app::red(c), app::green(c), app::blue(c), app::alpha(c)}; }
// A macro rather than a function, so that a failure is reported at the calling line. The colour is
// evaluated once into v_, and the do/while makes the four checks a single statement.
#define EXPECT_RGBA(c, R, G, B, A)                            \
    do {                                                      \
        const Rgba v_ = split(c);                             \
        EXPECT_EQ(v_.r, R); EXPECT_EQ(v_.g, G);               \
        EXPECT_EQ(v_.b, B); EXPECT_EQ(v_.a, A);               \
    } while (0)

TEST(PaintColors, PremultipliedByTheFactorRoundedAndClamped) {
    // Colour channels are multiplied by the factor as well as alpha. At 0.5, 31 becomes 15.5 and
    // rounds to 16, and alpha becomes 127.5 and rounds to 128; at 0.14, 90 becomes 12.6 and rounds
    // to 13.
    EXPECT_RGBA(app::rgb_at(30, 31, 34, 1.0f), 30, 31, 34, 255);
    EXPECT_RGBA(app::rgb_at(30, 31, 34, 0.5f), 15, 16, 17, 128);
    EXPECT_RGBA(app::rgb_at(90, 160, 255, 0.14f), 13, 22, 36, 36);
    EXPECT_RGBA(app::rgb_at(255, 255, 255, 2.0f), 255, 255, 255, 255);  // clamped
    // A negative factor and NaN both end at fully transparent, with the colour channels at zero
    // too, as premultiplied colours need.
    EXPECT_RGBA(app::rgb_at(255, 255, 255, -1.0f), 0, 0, 0, 0);
    EXPECT_RGBA(app::rgb_at(255, 255, 255, std::nanf("")), 0, 0, 0, 0);
    // Scaling a packed colour treats its four channels alike: 9 x 0.5 = 4.5 rounds to 5.
    EXPECT_RGBA(app::at(app::pack(9, 9, 9, 9), 0.5f), 5, 5, 5, 5);
    EXPECT_RGBA(app::opaque(0xF7E27C), 0xF7, 0xE2, 0x7C, 255);
}

// The expected values follow from 64 x zoom, multiplied by 4 until it reaches at least 24. Zoom
// 0.02 gives 1.28, 5.12, 20.48 and then 81.92, while 0.1 gives 6.4 and stops at 25.6. Large
// spacings are not reduced: zoom 4 stays at 256.
TEST(DotGrid, SpacingTable) {
    const struct {
        float zoom, spacing;
    } cases[] = {{0.25f, 64.0f}, {0.1f, 25.6f}, {0.02f, 81.92f}, {1.0f, 64.0f}, {4.0f, 256.0f},
                 // a broken zoom is read as 1 instead of looping for ever
                 {0.0f, 64.0f}, {-2.0f, 64.0f}, {std::nanf(""), 64.0f}, {std::numeric_limits<float>::infinity(), 64.0f}};
    for (const auto& c : cases) EXPECT_NEAR(app::grid_spacing(c.zoom), c.spacing, 1e-3f) << c.zoom;
    // a tiny but usable zoom still ends within one step of 4
    const float tiny = app::grid_spacing(1e-30f);
    // The last step multiplies a value below 24 by 4, so the result must lie from 24 up to, but
    // not including, 96.
    EXPECT_GE(tiny, 24.0f);
    EXPECT_LT(tiny, 96.0f);
}

TEST(DotGrid, StaysAttachedToTheBoardOriginAndFillsTheCanvas) {
    Recorder rec;
    board::View v;
    v.zoom = 1.0f;
    v.offset = {-10.0f, 100.0f};  // board 0 at x = -10 + canvas x
    const app::Rect c{5, 5, 205, 105};
    app::draw_grid(rec, c, v, 1.0f);
    const auto dots = rec.all<Circle>();
    ASSERT_FALSE(dots.empty());
    // first column: (-10) mod 64 = 54, first row: 100 mod 64 = 36
    EXPECT_FLOAT_EQ(dots.front().centre.x, 5.0f + 54.0f);
    // The canvas starts at 5, 5, so its corner is added to the remainder of the offset.
    EXPECT_FLOAT_EQ(dots.front().centre.y, 5.0f + 36.0f);
    // The next row would be at 41 + 64 = 105, exactly on the bottom edge, and is not drawn; the
    // next column, at 251, is past the right edge.
    EXPECT_EQ(dots.size(), 3u * 1u);  // x = 59, 123, 187; y = 41 only
    EXPECT_FLOAT_EQ(dots.front().radius, 1.2f);
    EXPECT_RGBA(dots.front().c, 48, 50, 54, 255);
}

TEST(DotGrid, BrokenViewStillEnds) {
    Recorder rec;
    board::View v;
    v.zoom = 0.0f;
    v.offset = {std::nanf(""), std::numeric_limits<float>::infinity()};
    app::draw_grid(rec, {0, 0, 640, 480}, v, 1.0f);
    // The count matches zoom 1 and offset 0: columns at 0 to 576 and rows at 0 to 448, both 64
    // apart.
    EXPECT_EQ(rec.all<Circle>().size(), 10u * 8u);
}

TEST(ImageShape, TextureCornersFollowTurnsAndMirror) {
    board::Item item;
    // The crop has different margins across and down, and four distinct corners, so a swapped or
    // unturned corner shows up in the comparison.
    item.crop = {0.1f, 0.2f, 0.9f, 0.8f};
    const board::Vec2 tl{0.1f, 0.2f}, tr{0.9f, 0.2f}, br{0.9f, 0.8f}, bl{0.1f, 0.8f};
    // Rotation counts clockwise quarter turns: after one, the texture's bottom-left corner is at
    // the screen's top-left. The mirror acts on the turned picture, swapping screen left and
    // right, which is why {1, true} is the {1, false} row with its neighbours exchanged.
    const struct {
        int rotation;
        bool flip;
        board::Vec2 uv[4];  // at screen corners top-left, top-right, bottom-right, bottom-left
    } cases[] = {
        {0, false, {tl, tr, br, bl}},
        {1, false, {bl, tl, tr, br}},
        {2, false, {br, bl, tl, tr}},
        {3, false, {tr, br, bl, tl}},
        {0, true, {tr, tl, bl, br}},
        {1, true, {tl, bl, br, tr}},
        {5, false, {bl, tl, tr, br}},  // used modulo 4
    };
    for (const auto& c : cases) {
        item.rotation = std::uint8_t(c.rotation);
        item.flip_x = c.flip;
        const auto shape = app::image_shape(7, {10, 20, 110, 70}, item, app::white, 0.0f);
        EXPECT_EQ(shape.texture, 7u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(shape.vertices[i].uv.x, c.uv[i].x) << c.rotation << c.flip << i;
            EXPECT_FLOAT_EQ(shape.vertices[i].uv.y, c.uv[i].y) << c.rotation << c.flip << i;
        }
        // the loupe maps the same corners the same way
        const app::Rect r{10, 20, 110, 70};
        // Same order as the uv column and the vertices, so one index serves all three.
        const board::Vec2 corners[4] = {{10, 20}, {110, 20}, {110, 70}, {10, 70}};
        for (int i = 0; i < 4; ++i) {
            const auto uv = app::loupe::uv_at(item, r, corners[i]);
            EXPECT_NEAR(uv.x, c.uv[i].x, 1e-5f);
            EXPECT_NEAR(uv.y, c.uv[i].y, 1e-5f);
        }
    }
}

// With y growing downwards, a clockwise quarter turn takes (x, y) to (-y, x).
TEST(ImageShape, AngleTurnsClockwiseAboutTheCentre) {
    board::Item item;
    const auto shape = app::image_shape(1, {0, 0, 100, 50}, item, app::white, float(M_PI / 2));
    // top-left (-50, -25) from the centre turns to (25, -50)
    EXPECT_NEAR(shape.vertices[0].pos.x, 50.0f + 25.0f, 1e-3f);
    // This is -25, above the rectangle: the turned picture keeps its size and is not refitted into
    // the original bounds.
    EXPECT_NEAR(shape.vertices[0].pos.y, 25.0f - 50.0f, 1e-3f);
}

TEST(NoteHeight, FollowsTheLaidOutText) {
    Recorder rec;  // 9 points per character at size 18
    // Text of one line needs 18 + 24 = 42, which is under the minimum of 47.4, so an empty note
    // and a one-line note are equally high. From two lines on, the text height plus 24 decides.
    EXPECT_FLOAT_EQ(app::note_height(rec, "", 200.0f), 47.4f);
    EXPECT_FLOAT_EQ(app::note_height(rec, "one line", 200.0f), 47.4f);
    EXPECT_FLOAT_EQ(app::note_height(rec, "two\nlines", 200.0f), 36.0f + 24.0f);
    // wrap width 200 - 24 = 176: 20 characters per line, so 30 characters take two lines
    EXPECT_FLOAT_EQ(app::note_height(rec, std::string(30, 'x'), 200.0f), 60.0f);
    // a note narrower than its padding still lays out (wrap width 1)
    EXPECT_GT(app::note_height(rec, "abc", 10.0f), 47.4f);
}

TEST(TagChips, OneRowCutAtTheFirstChipThatDoesNotFit) {
    Recorder rec;  // 5.75 points per character at 11.5
    // card 100 wide: limit is x0 + 160
    const app::Rect k{0, 0, 100, 50};
    // For this narrow card the limit is 160 rather than its own width of 100, so chips may run
    // past its right edge.
    const auto chips = app::tag_chips(rec, k, {"aaaaaaaaaa", "bbbbbbbbbbbbbbbbbb", "c"});
    // chip 1: 57.5 + 12 = 69.5 wide; chip 2 starts at 73.5 and is 103.5 + 12 wide -> 189 > 160, cut;
    // "c" would fit but comes after the cut
    ASSERT_EQ(chips.size(), 1u);
    // The row starts 6 below the card's bottom edge at 50. The text sits 6 in and 2 down from the
    // chip's corner, which accounts for the 12 added to the text width.
    EXPECT_FLOAT_EQ(chips[0].rect.y0, 56.0f);
    EXPECT_FLOAT_EQ(chips[0].rect.x1, 69.5f);
    EXPECT_FLOAT_EQ(chips[0].text_at.x, 6.0f);
    EXPECT_FLOAT_EQ(chips[0].text_at.y, 58.0f);
    // a wide card lets chips run to its right edge
    const auto wide = app::tag_chips(rec, {0, 0, 400, 50}, {"aaaaaaaaaa", "bbbbbbbbbbbbbbbbbb", "c"});
    // Chip 2 ends at 73.5 + 115.5 = 189 and "c" at 193 + 17.75 = 210.75, both well inside 400.
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_FLOAT_EQ(wide[1].rect.x0, 69.5f + 4.0f);
}

TEST(Badges, PositionsAndSizeLimit) {
    const app::Rect s{0, 0, 200, 100};
    auto both = app::badges(s, true, true);
    ASSERT_EQ(both.size(), 2u);
    // The order of the result matters: the lock comes first and takes the place nearest the
    // corner, 13 in from the right and 13 down. The second badge is 24 further left, at 163.
    EXPECT_STREQ(both[0].glyph, "\xF0\x9F\x94\x92");  // lock at the right
    EXPECT_FLOAT_EQ(both[0].centre.x, 187.0f);
    EXPECT_FLOAT_EQ(both[0].centre.y, 13.0f);
    EXPECT_STREQ(both[1].glyph, "\xF0\x9F\x93\x8C");
    EXPECT_FLOAT_EQ(both[1].centre.x, 163.0f);
    auto pin = app::badges(s, false, true);
    ASSERT_EQ(pin.size(), 1u);
    // Without a lock the pin moves into the corner place instead of leaving a gap.
    EXPECT_FLOAT_EQ(pin[0].centre.x, 187.0f);
    // Being tall does not help: a side of 35 is too short whatever the other one is, and 36 is the
    // smallest that passes.
    EXPECT_TRUE(app::badges({0, 0, 35, 200}, true, true).empty());
    EXPECT_EQ(app::badges({0, 0, 36, 36}, true, false).size(), 1u);
}

TEST(StatusLine, FirstApplyingModeOnly) {
    using F = app::StatusFacts;
    F base;
    base.items = 3;
    struct Case {
        const char* name;
        F facts;
        std::string want;
    };
    // Changes a copy of base, so a case sets just the facts it is about and cannot affect the next
    // one.
    auto with = [&](auto fn) {
        F f = base;
        fn(f);
        return f;
    };
    const std::string dot = "  \xC2\xB7  ";
    // Several cases switch on more than one mode to fix the priority: on top beats draw and crop,
    // and draw and vision beat the board values. The selection count is no mode, so it is added
    // after the mode's text rather than competing with it.
    const Case cases[] = {
        {"plain", base, "3 items"},
        {"opacity", with([](F& f) { f.opacity = 0.555f; }), "3 items" + dot + "opacity 56%"},
        {"on top wins", with([](F& f) { f.on_top = true; f.draw_mode = true; f.cropping = true; }), "3 items" + dot + "on top"},
        {"draw", with([](F& f) { f.draw_mode = true; f.board_values = 1; }), "3 items" + dot + "DRAW: drag anywhere, Esc when done"},
        {"vision", with([](F& f) { f.vision = filters::Vision::Protanopia; f.board_values = 2; }),
         "3 items" + dot + "Color-blind check: protanopia (no red) (Alt+B)"},
        {"values", with([](F& f) { f.board_values = 2; }), "3 items" + dot + "VALUES: whole board in 3 tones (Shift+B)"},
        {"crop", with([](F& f) { f.cropping = true; }), "3 items" + dot + "CROP: drag over the image, Enter when done"},
        {"selection", with([](F& f) { f.selected = 2; f.board_values = 1; }),
         "3 items" + dot + "VALUES: whole board in grayscale (Shift+B)" + dot + "2 selected"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::status_line(c.facts), c.want) << c.name;
}

TEST(UnitsLabel, HalvesWithinTolerance) {
    // Ratios close to a whole or a half snap to it: 2.49 reads as two and a half, 3.97 as 4, and
    // 0.47 as a bare half sign without a leading zero. Others get one decimal; 1.25 is an exact
    // tie and goes to the even digit, 1.2.
    const struct {
        float ratio;
        const char* want;
    } cases[] = {{2.49f, "2\xC2\xBD"}, {2.3f, "2.3"}, {0.47f, "\xC2\xBD"}, {0.02f, "0"}, {1.03f, "1"},
                 {3.97f, "4"},         {1.5f, "1\xC2\xBD"}, {1.25f, "1.2"}, {10.0f, "10"}};
    for (const auto& c : cases) EXPECT_EQ(app::tools::units_label(true, c.ratio * 40.0f, 40.0f), c.want) << c.ratio;
    EXPECT_EQ(app::tools::units_label(false, 10.0f, 40.0f), "unit");
    // A unit of length zero cannot be divided by, so it gives the same text as having no unit.
    EXPECT_EQ(app::tools::units_label(true, 10.0f, 0.0f), "unit");
}

TEST(MeasureSegments, UnitFirstAndShiftStraightens) {
    app::tools::Measure m;
    m.drag_start = board::Vec2{0, 0};
    // Straightening keeps the axis with the larger movement and resets the other to the start:
    // (10, 3) becomes (10, 0), and (3, 10) below becomes (0, 10).
    auto live = app::tools::measure_segments(m, board::Vec2{10, 3}, true);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_TRUE(live[0].second);  // the first line is the unit
    EXPECT_EQ(live[0].first.second, (board::Vec2{10, 0}));
    live = app::tools::measure_segments(m, board::Vec2{3, 10}, true);
    EXPECT_EQ(live[0].first.second, (board::Vec2{0, 10}));
    // Once a unit exists the list runs unit, finished lines, live drag, and the flag in second is
    // true for the unit alone.
    m.unit = app::tools::Segment{{0, 0}, {5, 0}};
    m.lines.push_back({{1, 1}, {2, 2}});
    live = app::tools::measure_segments(m, board::Vec2{3, 10}, false);
    ASSERT_EQ(live.size(), 3u);
    EXPECT_TRUE(live[0].second);
    EXPECT_FALSE(live[1].second);
    EXPECT_FALSE(live[2].second);  // later drags are amber
}

TEST(Guides, FractionAndDiagonalLines) {
    const auto thirds = app::guide_lines({0, 0, 300, 150}, board::Guide::Thirds, 0);
    // Vertical and horizontal lines alternate, so even entries are checked by x and odd ones by y.
    ASSERT_EQ(thirds.size(), 4u);
    EXPECT_FLOAT_EQ(thirds[0][0].x, 100.0f);
    EXPECT_FLOAT_EQ(thirds[1][0].y, 50.0f);
    EXPECT_FLOAT_EQ(thirds[2][0].x, 200.0f);
    EXPECT_FLOAT_EQ(thirds[3][0].y, 100.0f);

    const auto d = app::guide_lines({0, 0, 200, 100}, board::Guide::Diagonals, 0);
    ASSERT_EQ(d.size(), 6u);
    // Lines from the corners, perpendicular to a diagonal. In 200 x 100 they meet the long side
    // 100 x 100 / 200 = 50 from a corner: (200, 0) to (150, 100) has direction (-50, 100), at
    // right angles to (200, 100).
    const board::Vec2 ends[4][2] = {{{200, 0}, {150, 100}}, {{0, 100}, {50, 0}}, {{0, 0}, {50, 100}}, {{200, 100}, {150, 0}}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j) {
            // These four lines start at index 2 of the six.
            EXPECT_NEAR(d[2 + i][j].x, ends[i][j].x, 1e-3f) << i;
            EXPECT_NEAR(d[2 + i][j].y, ends[i][j].y, 1e-3f) << i;
        }
    // In a square the two diagonals are themselves perpendicular, so the line from a corner runs
    // the full side length, 100 x 100 / 100 = 100.
    const auto sq = app::guide_lines({0, 0, 100, 100}, board::Guide::Diagonals, 0);
    EXPECT_NEAR(sq[2][1].x, 0.0f, 1e-3f);  // ends on the opposite corner
    EXPECT_NEAR(sq[2][1].y, 100.0f, 1e-3f);
    EXPECT_TRUE(app::guide_lines({0, 0, 10, 10}, board::Guide::None, 0).empty());
    EXPECT_EQ(app::guide_lines({0, 0, 10, 10}, board::Guide::Center, 0).size(), 2u);
}

TEST(Guides, GoldenSpiralOrientations) {
    // Orientation 1 mirrors the divider: 1 - 0.618034 = 0.381966, so at width 300 it moves from
    // about 185.4 to 114.6. The longer side picks the direction of the first cut.
    const struct {
        app::Rect r;
        std::uint8_t orientation;
        bool vertical;   // first dividing line vertical (landscape) or horizontal (portrait)
        float at;        // its place as a fraction of the width or height
    } cases[] = {{{0, 0, 300, 200}, 0, true, 0.618034f},
                 {{0, 0, 300, 200}, 1, true, 0.381966f},
                 {{0, 0, 200, 300}, 0, false, 0.618034f},
                 {{0, 0, 200, 200}, 0, true, 0.618034f}};  // square counts as landscape
    for (const auto& c : cases) {
        const auto lines = app::guide_lines(c.r, board::Guide::GoldenSpiral, c.orientation);
        ASSERT_EQ(lines.size(), 20u);
        // A curve of 16 straight steps follows the first dividing line in the list.
        EXPECT_EQ(lines[1].size(), 17u);
        const auto& first = lines[0];
        if (c.vertical) {
            EXPECT_NEAR(first[0].x, c.at * c.r.width(), 1e-2f);
            EXPECT_NEAR(first[1].x, c.at * c.r.width(), 1e-2f);
        } else {
            EXPECT_NEAR(first[0].y, c.at * c.r.height(), 1e-2f);
        }
    }
}

TEST(Guides, DarkPassBeforeLightPass) {
    Recorder rec;
    app::draw_guide(rec, {0, 0, 300, 150}, board::Guide::Thirds, 0);
    const auto lines = rec.all<Polyline>();
    ASSERT_EQ(lines.size(), 8u);
    // All four dark lines come before the first light one; drawn in pairs, a later dark line would
    // cut across a light one where they cross. The widths 3 and 1.2 leave a dark rim of 0.9 on
    // both sides.
    for (int i = 0; i < 4; ++i) {
        EXPECT_RGBA(lines[i].c, 0, 0, 0, 140);
        EXPECT_FLOAT_EQ(lines[i].width, 3.0f);
        // White at alpha 220 in premultiplied form, hence four equal channels.
        EXPECT_RGBA(lines[4 + i].c, 220, 220, 220, 220);
        EXPECT_FLOAT_EQ(lines[4 + i].width, 1.2f);
    }
}

TEST(Marks, WidthColourAndOrder) {
    const struct {
        // The width is 5 times the zoom, held between 1.5 and 24: zoom 0.2 would give 1 and zoom
        // 10 would give 50.
        float z, w;
    } widths[] = {{1.0f, 5.0f}, {0.2f, 1.5f}, {10.0f, 24.0f}};
    for (const auto& c : widths) EXPECT_FLOAT_EQ(app::marks::stroke_width(c.z), c.w);

    board::Mark m;
    m.shape = board::MarkShape::Box;
    m.color = 7;  // yellow
    m.points = {{0, 0}, {1, 1}};
    const auto shapes = app::marks::mark_shapes({0, 0, 100, 100}, m, 1.0f, 1.0f);
    // The shadow pass comes first and the ink pass starts at index 3, so the ink covers the shadow
    // and leaves a rim of (7.5 - 5) / 2 = 1.25 on both sides.
    ASSERT_EQ(shapes.size(), 6u);
    const auto& shadow = std::get<app::marks::Path>(shapes[0]);
    EXPECT_FLOAT_EQ(shadow.width, 7.5f);
    EXPECT_RGBA(shadow.color, 0, 0, 0, 110);
    const auto& ink = std::get<app::marks::Path>(shapes[3]);
    EXPECT_FLOAT_EQ(ink.width, 5.0f);
    EXPECT_RGBA(ink.color, 0xFF, 0xD6, 0x00, 255);
    // Half the ink width, so the dot is as wide as the stroke it sits on.
    EXPECT_FLOAT_EQ(std::get<app::marks::Dot>(shapes[4]).radius, 2.5f);
    // dimmed with the card
    const auto dim = app::marks::mark_shapes({0, 0, 100, 100}, m, 1.0f, 0.18f);
    // The dimming factor multiplies the shadow's own alpha: 110 x 0.18 = 19.8, rounded to 20.
    EXPECT_RGBA(std::get<app::marks::Path>(dim[0]).color, 0, 0, 0, 20);
}

TEST(Marks, PreviewOfShortStrokes) {
    const app::Rect r{0, 0, 100, 100};
    const auto dot = app::marks::preview_mark(r, board::MarkShape::Pen, 0, {{50, 50}}, 1.0f);
    ASSERT_FALSE(dot.empty());
    // A pen stroke of one point may come out as a dot or as a path of a single point. The type is
    // tested first because std::get throws when the variant holds something else.
    for (const auto& s : dot) EXPECT_TRUE(std::holds_alternative<app::marks::Dot>(s) || std::get<app::marks::Path>(s).points.size() == 1);
    // An arrow needs two ends to have a direction, so a single point draws nothing.
    EXPECT_TRUE(app::marks::preview_mark(r, board::MarkShape::Arrow, 0, {{50, 50}}, 1.0f).empty());
    // a preview is never dimmed
    const auto box = app::marks::preview_mark(r, board::MarkShape::Box, 0, {{10, 10}, {30, 30}, {60, 60}}, 1.0f);
    EXPECT_RGBA(std::get<app::marks::Path>(box[0]).color, 0, 0, 0, 110);
    // Box keeps only the first and last points
    const auto& path = std::get<app::marks::Path>(box[0]);
    // Point 2 is the corner opposite the start. It lies at 60, from the last input point, and not
    // at 30 from the middle one.
    EXPECT_FLOAT_EQ(path.points[2].x, 60.0f);
}

TEST(HelpLayout, ColumnsFollowTheCanvasHeight) {
    // A section takes 38 plus 18 per row: 17 rows give 344 and 4 rows give 110. Adding a row to
    // the help table changes its entry here and the total of 56 below.
    const float heights[] = {344, 200, 182, 236, 110, 164};
    const auto sections = app::help_sections();
    ASSERT_EQ(sections.size(), 6u);
    std::size_t rows = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(app::help_section_height(sections[i].rows.size()), heights[i]);
        rows += sections[i].rows.size();
    }
    EXPECT_EQ(rows, 56u);
    using Cols = std::vector<std::vector<std::size_t>>;
    // Sections keep their order and fill a column until the next one no longer fits: 344 + 200 is
    // over 500, while 200 + 182 fits.
    EXPECT_EQ(app::help_columns(500), (Cols{{0}, {1, 2}, {3, 4}, {5}}));
    // The heights of the first four add up to 962, yet the fourth starts a new column, so room
    // beyond the bare section heights is counted as well.
    EXPECT_EQ(app::help_columns(1000), (Cols{{0, 1, 2}, {3, 4, 5}}));
    // Section 0 is 344 high and fits nowhere at 250; it still gets a column of its own instead of
    // being dropped.
    EXPECT_EQ(app::help_columns(250), (Cols{{0}, {1}, {2}, {3}, {4}, {5}}));
}

// Most of the key column comes from the keymap's shortcut texts; what the panel shows must stay
// exactly these texts, and the titles and descriptions translation keys.
TEST(HelpTable, KeyTextsStayAndTheOtherTextsAreTranslationKeys) {
    // The ellipsis is split from the digit after it because a hex escape has no length limit:
    // written together, the 9 would be read as part of the last byte's escape.
    const std::vector<std::vector<std::string>> keys{
        {"Drag & drop / Ctrl+V", "Alt+S", "Alt+B", "Ctrl+Shift+1\xE2\x80\xA6" "9 / Ctrl+1\xE2\x80\xA6" "9",
         "Ctrl+V a web link", "Ctrl+click empty spot", "Double-click a card", "Scroll / pinch",
         "Right/middle/Space drag", "F / 1", "Drag empty space", "Shift+click", "Corner handle", "Del",
         "Ctrl+Z / Ctrl+Shift+Z", "Ctrl+D", "Ctrl+C"},
        {"G / Shift+G", "Alt+arrows, Alt+C / M", "Alt+H / Alt+V", "Alt+L / Alt+R", "Alt while dragging",
         "Arrows / Shift+arrows", "L / Shift+L", "Ctrl+G", "Ctrl+Shift+G"},
        {"R / Shift+R", "M", "X / Shift+X", "Double-click image", "Enter", "2 images + Enter", "S", "Shift+S"},
        {"V / Shift+V", "Hold Z", "B", "Shift+B", "C / Shift+C", "I", "K", "J / Shift+J", "P / Shift+P", "A",
         "Hold Q"},
        {"N / Shift+N", "E", "Double-click", "D / Shift+D"},
        {"Ctrl+O", "Ctrl+Shift+S", "Ctrl+T / Ctrl+F", "Ctrl+E", "[ / ]", "T", "H"},
    };
    // One translation table serves as the list of known keys: a title or description missing from
    // it is text that cannot be looked up.
    const auto& translated = i18n::spanish();
    const auto sections = app::help_sections();
    // Has to stop the test on failure, since keys is indexed by section number below.
    ASSERT_EQ(sections.size(), keys.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        EXPECT_TRUE(translated.contains(sections[i].title)) << sections[i].title;
        std::vector<std::string> shown;
        for (const auto& row : sections[i].rows) {
            shown.push_back(row.key);
            EXPECT_TRUE(translated.contains(row.description)) << row.description;
        }
        // Compares the whole list, so a missing, added or moved row fails as well as a changed
        // text.
        EXPECT_EQ(shown, keys[i]) << sections[i].title;
    }
}

TEST(HelpLayout, PanelStaysInsideTheLeftEdgeOnANarrowCanvas) {
    Recorder rec;
    const auto panel = app::paint_help(rec, {0, 0, 300, 1000});
    EXPECT_FLOAT_EQ(panel.x0, 0.0f);  // x0 = C.x0 + 12, panel 12 to its left
    // When the columns need more room than the canvas has, the panel runs off the right side, and
    // its left edge with the first column stays visible.
    EXPECT_GT(panel.x1, 300.0f);
    EXPECT_GE(rec.text_index("ADD & MOVE AROUND"), 0);
    const auto wide = app::paint_help(rec, {0, 0, 3000, 1000});
    // With enough room the panel is placed from the right: the content ends 26 before the edge and
    // the panel reaches 12 beyond the content.
    EXPECT_FLOAT_EQ(wide.x1, 3000.0f - 26.0f + 12.0f);
}

TEST(Loupe, ClipToRect) {
    const std::vector<board::Vec2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // wholly inside: unchanged
    EXPECT_EQ(app::loupe::clip_to_rect(square, {-5, -5, 20, 20}).size(), 4u);
    // half cut away
    const auto half = app::loupe::clip_to_rect(square, {5, -5, 20, 20});
    // The two corners at x = 10 remain and two new ones appear where the edges cross x = 5, so the
    // count is four again.
    ASSERT_EQ(half.size(), 4u);
    for (const auto& p : half) EXPECT_GE(p.x, 5.0f);
    // outside: nothing
    EXPECT_TRUE(app::loupe::clip_to_rect(square, {20, 20, 30, 30}).empty());
    // the circle over a rectangle that lies inside it gives the rectangle's outline
    const auto circle = app::loupe::circle({0, 0});
    const auto inner = app::loupe::clip_to_rect(circle, {-20, -20, 20, 20});
    for (const auto& p : inner) {
        // Points made by cutting an edge are interpolated, hence the small tolerance.
        EXPECT_LE(std::abs(p.x), 20.0f + 1e-3f);
        EXPECT_LE(std::abs(p.y), 20.0f + 1e-3f);
    }
    // covering the whole circle leaves the circle
    EXPECT_EQ(app::loupe::clip_to_rect(circle, {-500, -500, 500, 500}).size(), 72u);
}

TEST(Loupe, SourceSquareAndLabel) {
    const auto s3 = app::loupe::source_square({100, 100}, 3.0f);
    // The source side times the zoom is constant: 80 x 3 = 30 x 8 = 240, so a stronger zoom reads
    // a smaller part of the board.
    EXPECT_FLOAT_EQ(s3.x1 - s3.x0, 80.0f);
    const auto s8 = app::loupe::source_square({100, 100}, 8.0f);
    EXPECT_FLOAT_EQ(s8.x1 - s8.x0, 30.0f);
    EXPECT_EQ(app::loupe::label(2.0f), "2.0\xC3\x97");
    // One decimal is kept even for whole zooms.
    EXPECT_EQ(app::loupe::label(8.0f), "8.0\xC3\x97");
}

TEST(MinimapPlan, ScaleAndVisibility) {
    board::View v;  // zoom 1 at the origin
    const app::Rect canvas{0, 0, 800, 600};
    // everything visible: no minimap
    EXPECT_FALSE(app::minimap::plan({support::picture().at({10, 10}).size({100, 100})}, v, canvas, std::nullopt));
    // one card out of view: shown
    const auto p = app::minimap::plan(
        {support::picture().at({10, 10}).size({100, 100}), support::picture().at({2000, 10}).size({100, 100})}, v,
        canvas, std::nullopt);
    ASSERT_TRUE(p);
    // The map hangs in the bottom-right corner, 14 from the right edge and 34 from the bottom.
    EXPECT_FLOAT_EQ(p->area.x1, 800.0f - 14.0f);
    EXPECT_FLOAT_EQ(p->area.y1, 600.0f - 34.0f);
    // only pinned cards: none
    board::Item pinned = support::picture().at({2000, 10}).size({100, 100});
    // The card lies out of view on the board, which would call for a map, but being pinned takes
    // it out of the count.
    pinned.pinned = board::Rect4{0, 0, 100, 100};
    EXPECT_FALSE(app::minimap::plan({pinned}, v, canvas, std::nullopt));
    // a frozen world keeps its mapping
    const app::Rect world{0, 0, 1000, 1000};
    const auto frozen = app::minimap::plan({support::picture().at({10, 10}).size({100, 100})}, v, canvas, world);
    // The same single visible card gave no plan above; passing a world is enough to keep the map
    // shown.
    ASSERT_TRUE(frozen);
    // The map must fit into 200 x 140 and the tighter side decides: 140 / 1000 = 0.14 here, and
    // 200 / 4000 = 0.05 for the flat world below, which is then 500 x 0.05 = 25 high.
    EXPECT_FLOAT_EQ(frozen->scale, 0.14f);
    EXPECT_FLOAT_EQ(frozen->area.x1 - frozen->area.x0, 140.0f);
    const auto flat =
        app::minimap::plan({support::picture().at({10, 10}).size({100, 100})}, v, canvas, app::Rect{0, 0, 4000, 500});
    EXPECT_FLOAT_EQ(flat->scale, 0.05f);
    EXPECT_FLOAT_EQ(flat->area.x1 - flat->area.x0, 200.0f);
    EXPECT_FLOAT_EQ(flat->area.y1 - flat->area.y0, 25.0f);
}

TEST(MinimapPointer, ClickDragOutsideAndDragBy) {
    app::minimap::Plan plan;
    plan.world = {0, 0, 1000, 1000};
    plan.scale = 0.1f;
    plan.area = {500, 400, 600, 500};
    // In board units; the scale and the corner of area turn it into the drawn box.
    plan.view = {0, 0, 200, 200};  // drawn box 500..520 x 400..420
    app::minimap::Pointer ptr;
    ptr.clicked = true;
    ptr.pos = board::Vec2{550, 450};
    auto a = app::minimap::read_pointer(plan, ptr);
    EXPECT_EQ(a.kind, app::minimap::Action::Kind::Click);
    // Map to board: (550 - 500) / 0.1 = 500, and the same for y.
    EXPECT_EQ(a.point, (board::Vec2{500, 500}));
    // Cleared between cases so that a flag left from the previous one cannot decide the result.
    ptr = {};
    ptr.drag_started = true;
    ptr.pos = board::Vec2{510, 410};  // inside the view box: no jump
    a = app::minimap::read_pointer(plan, ptr);
    EXPECT_EQ(a.kind, app::minimap::Action::Kind::None);
    // The start is still reported although there is no action, so the caller can tell that a drag
    // has begun.
    EXPECT_TRUE(a.drag_started);
    ptr.pos = board::Vec2{590, 490};
    a = app::minimap::read_pointer(plan, ptr);
    EXPECT_EQ(a.kind, app::minimap::Action::Kind::DragOutside);
    ptr = {};
    ptr.dragging = true;
    ptr.delta = {2, -1};
    a = app::minimap::read_pointer(plan, ptr);
    EXPECT_EQ(a.kind, app::minimap::Action::Kind::DragBy);
    // A movement is divided by the scale without subtracting the corner of the area: 2 / 0.1 = 20
    // and -1 / 0.1 = -10.
    EXPECT_EQ(a.point, (board::Vec2{20, -10}));
}

TEST(MinimapDraw, TinyItemsAndLoadingPictures) {
    Recorder rec;
    app::minimap::Plan plan;
    plan.world = {0, 0, 100000, 100000};
    plan.scale = 0.0014f;
    plan.area = {0, 0, 140, 140};
    plan.view = {0, 0, 10, 10};
    board::Item img = support::picture().at({50000, 50000}).size({10, 10});
    img.kind = board::Kind::Image{};
    img.file = "a.png";
    // The lookup returns texture 0 for the picture, which makes the map fill a plain grey box in
    // its place.
    app::minimap::draw(rec, plan, {&img}, [](const board::Item&) { return app::TextureId(0); });
    const auto fills = rec.all<FillRect>();
    ASSERT_GE(fills.size(), 2u);
    // True to scale the card would be 10 x 0.0014 = 0.014 wide and could not be seen.
    EXPECT_FLOAT_EQ(fills[1].r.x1 - fills[1].r.x0, 2.0f);  // at least 2 x 2
    EXPECT_RGBA(fills[1].c, 95, 95, 95, 255);
}

TEST(CardCover, CutsAtTheSidesOrTopAndBottom) {
    const auto wide = app::card_faces::cover_crop(160, 90, 200, 100);  // 2:1 in 16:9
    // The picture is wider than the box, so its full height is kept and the sides are cut: the
    // visible share of the width is 1.778 / 2 = 0.889.
    EXPECT_GT(wide.u0, 0.0f);
    EXPECT_FLOAT_EQ(wide.v0, 0.0f);
    EXPECT_NEAR(wide.u1 - wide.u0, (16.0f / 9.0f) / 2.0f, 1e-5f);
    const auto tall = app::card_faces::cover_crop(160, 90, 100, 200);
    // Taller than the box, so the other way round: full width, with a strip cut off at the top.
    EXPECT_FLOAT_EQ(tall.u0, 0.0f);
    EXPECT_GT(tall.v0, 0.0f);
}

TEST(CardText, OneLineEndsInEllipsis) {
    Recorder rec;
    const app::TextStyle style{app::Font::Prop, 10.0f};  // 5 points per character
    EXPECT_EQ(app::card_faces::one_line(rec, style, "short", 100.0f), "short");
    // The ellipsis has to fit too: five letters and the ellipsis are 6 x 5 = 30, exactly the
    // limit.
    EXPECT_EQ(app::card_faces::one_line(rec, style, "abcdefghij", 30.0f), "abcde\xE2\x80\xA6");
    // The cut falls between code points: two accented letters and the ellipsis make 15. Cutting by
    // bytes could leave half a letter and invalid UTF-8.
    EXPECT_EQ(app::card_faces::one_line(rec, style, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 15.0f), "\xC3\xA9\xC3\xA9\xE2\x80\xA6");
}

TEST(CardLayout, DefaultFileCardAtZoomOne) {
    Recorder rec;
    board::CardFace face{"notes.txt", "Documents", "TXT", {200, 100, 50}};
    // The layout scales with height / 76, so this card has scale 1 and the numbers below are the
    // unscaled sizes.
    app::card_faces::draw_card(rec, {0, 0, 300, 76}, face, std::nullopt, false, 1.0f);
    const auto fills = rec.all<FillRect>();
    ASSERT_GE(fills.size(), 3u);
    EXPECT_FLOAT_EQ(fills[0].r.y0, 2.0f);  // shadow offset
    EXPECT_FLOAT_EQ(fills[0].radius, 8.0f);
    EXPECT_RGBA(fills[0].c, 0, 0, 0, 70);
    const auto& badge = fills[2];
    EXPECT_FLOAT_EQ(badge.r.x0, 12.0f);
    // The badge is 76 - 2 x 12 = 52 high and 0.86 times as wide, 44.72. The title starts another
    // 12 to its right.
    EXPECT_NEAR(badge.r.x1 - badge.r.x0, 44.72f, 1e-3f);
    EXPECT_FLOAT_EQ(badge.r.y1 - badge.r.y0, 52.0f);
    const int title = rec.text_index("notes.txt");
    ASSERT_GE(title, 0);
    const auto& t = std::get<Text>(rec.ops[std::size_t(title)]);
    EXPECT_NEAR(t.at.x, 12.0f + 44.72f + 12.0f, 1e-3f);
    EXPECT_FLOAT_EQ(t.style.size, 17.0f);
    // two characters or fewer are sized as two
    const int b = rec.text_index("TXT");
    ASSERT_GE(b, 0);
    // Fitting three letters would allow 44.72 / 2.04 = 21.9, so the cap of 15 decides here.
    EXPECT_NEAR(std::get<Text>(rec.ops[std::size_t(b)]).style.size, std::min(44.72f / (0.68f * 3.0f), 15.0f), 1e-3f);

    Recorder small;
    app::card_faces::draw_card(small, {0, 0, 90, 22.8f}, face, std::nullopt, false, 1.0f);  // s = 0.3
    // At this scale the text is left out entirely and two fills remain, one fewer than the full
    // card needs to reach its badge.
    EXPECT_TRUE(small.all<Text>().empty());
    EXPECT_EQ(small.all<FillRect>().size(), 2u);
}

TEST(CardLayout, VideoCardNeedsRoomForTheVideoLayout) {
    Recorder video;
    board::CardFace face{"A film", "example.com", "WEB", {10, 10, 10}};
    const app::card_faces::Preview pic{5, 200, 100};
    app::card_faces::draw_card(video, {0, 0, 320, 180}, face, pic, true, 1.0f);
    EXPECT_EQ(video.all<Convex>().size(), 1u);  // the play triangle
    // The same face, picture and flag in a card of 100 instead of 180 height: too low for the
    // video layout, so the play triangle disappears.
    Recorder flat;
    app::card_faces::draw_card(flat, {0, 0, 320, 100}, face, pic, true, 1.0f);
    EXPECT_TRUE(flat.all<Convex>().empty());
    ASSERT_EQ(flat.all<Mesh>().size(), 1u);  // preview box of the standard layout
    // The preview's left inset is 6 at scale 1, and the scale is 100 / 76, which gives about 7.89.
    EXPECT_FLOAT_EQ(flat.all<Mesh>()[0].vertices[0].pos.x, 100.0f / 76.0f * 6.0f);
}

TEST(SlotCard, BlankLabelAndSmallZoom) {
    Recorder rec;
    // A label of nothing but spaces counts as empty and gets the default text.
    app::slots::draw_placeholder(rec, {0, 0, 200, 150}, "   ", false, false, 1.0f, 1.0f);
    const int i = rec.text_index("Drop an image here");
    ASSERT_GE(i, 0);
    const auto& t = std::get<Text>(rec.ops[std::size_t(i)]);
    EXPECT_RGBA(t.c, 112, 112, 112, 204);  // the grey accent at 0.8
    // The text is clipped to the slot, so a long label cannot spill over neighbouring cards.
    EXPECT_EQ(t.clip, (app::Rect{0, 0, 200, 150}));
    Recorder tiny;
    app::slots::draw_placeholder(tiny, {0, 0, 200, 150}, "Hero", false, false, 0.3f, 1.0f);
    EXPECT_TRUE(tiny.all<Text>().empty());
    // icon stays centred without a label
    const auto icon = tiny.all<StrokeRect>();
    ASSERT_EQ(icon.size(), 1u);
    // The middle of the slot's height, 150 / 2; with a label there would be text to share the
    // space with.
    EXPECT_NEAR((icon[0].r.y0 + icon[0].r.y1) / 2.0f, 75.0f, 1e-3f);
    Recorder target;
    // The first flag is what differs from the cases above, and with it the outline is made of
    // separate dashes.
    app::slots::draw_placeholder(target, {0, 0, 200, 150}, "Hero", true, false, 1.0f, 1.0f);
    const auto dashes = target.all<Line>();
    ASSERT_FALSE(dashes.empty());
    EXPECT_FLOAT_EQ(dashes[0].width, 2.5f);
    // The first dash runs left to right along an edge and is 8 long.
    EXPECT_FLOAT_EQ(dashes[0].b.x - dashes[0].a.x, 8.0f);
}

TEST(ClockArc, StartsAtTwelveAndRunsClockwise) {
    const auto half = app::clock_arc({0, 0}, 10.0f, 0.5f);
    // 32 steps for half a turn, so index 16 is the quarter turn.
    ASSERT_EQ(half.size(), 33u);
    EXPECT_NEAR(half.front().x, 0.0f, 1e-4f);
    // y grows downwards, so twelve o'clock is at minus the radius.
    EXPECT_NEAR(half.front().y, -10.0f, 1e-4f);
    EXPECT_NEAR(half[16].x, 10.0f, 1e-4f);  // three o'clock after a quarter
    EXPECT_NEAR(half.back().y, 10.0f, 1e-4f);
    // No progress leaves just the starting point, so there is no segment to draw.
    EXPECT_EQ(app::clock_arc({0, 0}, 10.0f, 0.0f).size(), 1u);
}

}  // namespace
