/*
 * Checks the board model's geometry, search and value semantics by calling its methods on
 * hand-built items and comparing with worked results. The geometry tests set an item's rotation,
 * mirror, crop and size, then look at the shown crop, at mark points mapped to the card and back,
 * and at the polylines drawn for a mark. The search tests follow a query from its split into
 * pieces to the match against tags, captions and card texts. No state is shared: each test builds
 * its own items, mostly from a table of cases.
 */
#include "board/model.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace board;

// The tolerance holds for x and y separately. A failure is reported at the lines in here, not at
// the caller's.
void expect_near(Vec2 a, Vec2 b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

TEST(Geometry, DisplayCropFollowsTurnsAndMirror) {
    struct Case {
        std::uint8_t rotation;
        bool flip;
        Rect4 crop;
        Rect4 shown;
    };
    const Case cases[] = {
        {1, false, {0, 0, 0.5f, 1}, {0, 0, 1, 0.5f}},
        {5, false, {0, 0, 0.5f, 1}, {0, 0, 1, 0.5f}},  // only the two low bits count
        {0, true, {0.1f, 0.2f, 0.4f, 0.9f}, {0.6f, 0.2f, 0.9f, 0.9f}},
        {2, false, {0.1f, 0.2f, 0.4f, 0.9f}, {0.6f, 0.1f, 0.9f, 0.8f}},
        {3, false, {0.1f, 0.2f, 0.4f, 0.9f}, {0.2f, 0.6f, 0.9f, 0.9f}},
    };
    for (const Case& c : cases) {
        Item it;
        it.rotation = c.rotation;
        it.flip_x = c.flip;
        it.crop = c.crop;
        const Rect4 d = it.display_crop();
        // The int cast is needed because a uint8_t streams as a character. A failure labelled 302
        // means rotation 3, no mirror, edge 2.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(d[k], c.shown[k], 1e-6f) << int(c.rotation) << c.flip << k;
    }
}

TEST(Geometry, MarkPointsRoundTripUnderEveryTurnAndMirror) {
    // The last point lies outside the picture, so a mapping that clamped to 0..1 would lose it on
    // the way back.
    const Vec2 picture_points[] = {{0.2f, 0.3f}, {0.55f, 0.61f}, {0.05f, 0.9f}, {1.3f, -0.2f}};
    // Rotations 4 to 7 repeat 0 to 3 in the two low bits, so they must round-trip the same way.
    for (int r = 0; r < 8; ++r) {
        for (bool flip : {false, true}) {
            Item it;
            it.rotation = static_cast<std::uint8_t>(r);
            it.flip_x = flip;
            it.crop = {0.1f, 0.25f, 0.7f, 0.95f};
            for (Vec2 p : picture_points) {
                const Vec2 local = it.mark_to_local(p);
                expect_near(it.local_to_mark(local), p);
            }
            // The crop's corners land on the card's corners.
            const Vec2 a = it.mark_to_local({0.1f, 0.25f});
            const Vec2 b = it.mark_to_local({0.7f, 0.95f});
            // Turn and mirror decide which of the two crop corners comes first on an axis, so the
            // smaller and larger values are compared rather than a and b.
            EXPECT_NEAR(std::min(a.x, b.x), 0.0f, 1e-5f);
            EXPECT_NEAR(std::max(a.x, b.x), 1.0f, 1e-5f);
            EXPECT_NEAR(std::min(a.y, b.y), 0.0f, 1e-5f);
            EXPECT_NEAR(std::max(a.y, b.y), 1.0f, 1e-5f);
        }
    }
    Item mirrored;
    mirrored.flip_x = true;
    expect_near(mirrored.mark_to_local({0.2f, 0.3f}), {0.8f, 0.3f});
    expect_near(mirrored.local_to_mark({0.8f, 0.3f}), {0.2f, 0.3f});
}

TEST(Geometry, ZeroWidthCropNeverGivesNaN) {
    Item it;
    // Left and right are equal, so a plain (x - left) / (right - left) would be 0 / 0 here, which
    // is NaN.
    it.crop = {0.5f, 0.5f, 0.5f, 0.9f};
    const Vec2 q = it.mark_to_local({0.5f, 0.7f});
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
}

TEST(Geometry, CoverShrinksOneAxisAroundTheCentre) {
    struct Case {
        Vec2 from, to;
        Rect4 crop;
    };
    // 400x200 into 200x200 keeps the height and shows 200 of 400 across, so a quarter goes from
    // each side: 0.25 to 0.75. Into 400x100 the same happens to the height. With an equal aspect
    // ratio nothing is cut.
    const Case cases[] = {
        {{400, 200}, {200, 200}, {0.25f, 0, 0.75f, 1}},
        {{400, 200}, {400, 100}, {0, 0.25f, 1, 0.75f}},
        {{400, 200}, {800, 400}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        Item it;
        it.size = c.from;
        it.cover(c.to);
        EXPECT_EQ(it.size, c.to);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(it.crop[k], c.crop[k], 1e-6f);
    }
    // Turned a quarter, the displayed width is the picture's height.
    Item turned;
    turned.rotation = 1;
    turned.size = {400, 200};
    turned.cover({200, 200});
    // The crop stays in the picture's own axes, so halving the shown width of a turned item cuts y
    // and leaves x whole.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(turned.crop[k], (Rect4{0, 0.25f, 1, 0.75f})[k], 1e-6f);
}

TEST(Geometry, CoverOfDegenerateSizesStaysFinite) {
    for (Vec2 from : {Vec2{0, 0}, Vec2{100, 0}, Vec2{0, 100}}) {
        for (Vec2 to : {Vec2{0, 0}, Vec2{50, 0}, Vec2{0, 50}, Vec2{30, 60}}) {
            Item it;
            it.size = from;
            it.cover(to);
            for (float v : it.crop) EXPECT_TRUE(std::isfinite(v));
            // An empty crop is allowed here, a reversed one isn't.
            EXPECT_LE(it.crop[0], it.crop[2]);
            EXPECT_LE(it.crop[1], it.crop[3]);
        }
    }
}

TEST(Geometry, MarkPolylines) {
    // Both ends coincide, so there is no direction to point a head in and nothing is drawn.
    Mark arrow{MarkShape::Arrow, {{0.5f, 0.5f}, {0.5f, 0.5f}}, 0};
    EXPECT_TRUE(arrow.polylines(100, 100, 2).empty());

    // Reads the head from the second polyline, with the tip at index 1, so it needs at least two
    // polylines of two points.
    auto head_length = [](const std::vector<std::vector<Vec2>>& lines) {
        const Vec2 tip = lines[1][1], wing = lines[1][0];
        return std::hypot(tip.x - wing.x, tip.y - wing.y);
    };
    Mark short_arrow{MarkShape::Arrow, {{0, 0}, {0.1f, 0}}, 0};
    auto lines = short_arrow.polylines(100, 100, 2);
    ASSERT_EQ(lines.size(), 2u);
    // Points are fractions of the drawing size: 0.1 of 100 gives a shaft 10 long, with a head of
    // 6. The full-width arrow below has a shaft of 100 and a head of 20.
    EXPECT_NEAR(head_length(lines), 6.0f, 1e-4f);
    Mark long_arrow{MarkShape::Arrow, {{0, 0}, {1, 0}}, 0};
    EXPECT_NEAR(head_length(long_arrow.polylines(100, 100, 5)), 20.0f, 1e-4f);

    Mark circle{MarkShape::Circle, {{0, 0}, {1, 0.5f}}, 0};
    auto ring = circle.polylines(200, 100, 1);
    ASSERT_EQ(ring.size(), 1u);
    // 48 steps plus the first point again to close the ring, so index 12 is a quarter of the way
    // round. The box 0..200 by 0..50 has its centre at (100, 25): the ring starts at (200, 25) and
    // reaches (100, 50) there.
    ASSERT_EQ(ring[0].size(), 49u);
    EXPECT_EQ(ring[0].front(), ring[0].back());
    expect_near(ring[0][0], {200, 25});
    expect_near(ring[0][12], {100, 50}, 1e-3f);

    // The first and last points span the box and the middle one has no effect. Five points close
    // it: index 1 is the top right corner and index 3 the bottom left.
    Mark box{MarkShape::Box, {{0, 0}, {0.3f, 0.3f}, {1, 1}}, 0};
    auto square = box.polylines(10, 20, 1);
    ASSERT_EQ(square[0].size(), 5u);
    expect_near(square[0][1], {10, 0});
    expect_near(square[0][3], {0, 20});

    Mark pen{MarkShape::Pen, {{0, 0}, {0.5f, 0.5f}, {1, 0}}, 0};
    EXPECT_EQ(pen.polylines(10, 10, 1)[0].size(), 3u);
    EXPECT_TRUE(Mark{}.polylines(10, 10, 1).empty());
}

TEST(Geometry, SearchMatching) {
    Item picture;
    picture.tags = {"reference"};
    picture.caption = "Old OAK at dusk";
    Item tagged_oak;
    tagged_oak.tags = {"oak"};
    Item note;
    note.kind = Kind::Note{"ΣΟΦΙΑ sketch", 0};
    Item link;
    link.kind = Kind::Link{"https://example.org/a", "Anatomy Plates"};

    struct Case {
        const Item* item;
        const char* query;
        bool hit;
    };
    // A hit needs each piece of the query somewhere in the item: "ref" is in the tag and "Oak" in
    // the caption, regardless of case. A blank query matches, the ideographic space included. The
    // Greek capitals in the "ΣΚΕΤ" case look partly like Latin letters but are not found in
    // "sketch".
    const Case cases[] = {
        {&picture, "ref  Oak", true},  {&tagged_oak, "ref  Oak", false}, {&picture, "", true},
        {&picture, " \t\u3000", true}, {&picture, "dusk elm", false},    {&note, "σοφια", true},
        {&note, "ΣΚΕΤ", false},        {&note, "SKETCH", true},          {&link, "example anatomy", true},
        {&tagged_oak, "OA", true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.item->matches(c.query), c.hit) << c.query;
}

TEST(Geometry, QuotedPhrasesAreOnePiece) {
    struct Case {
        const char* query;
        std::vector<std::string_view> pieces;
    };
    // Spaces at a phrase's ends go, but those inside stay as typed, like the double space in "red
    // sun" and the no-break space in the last case. A phrase with nothing left gives no piece.
    const Case cases[] = {
        {"ref  Oak", {"ref", "Oak"}},
        {"\"dark sky\"", {"dark sky"}},
        {"\"dark sky\" oak \"red  sun\"", {"dark sky", "oak", "red  sun"}},
        {"\" dark sky \"", {"dark sky"}},
        {"\"dark sky", {"dark sky"}},              // not closed: to the end
        {"\"say \"hi\"\"", {"say \"hi\""}},       // a quote inside a word stays
        {"5\" tall", {"5\"", "tall"}},             // a quote only opens a phrase at a word's start
        {"\"\"", {}},
        {"\"  \" oak", {"oak"}},
        {"\u3000\"a\u00a0b\"\u3000", {"a\u00a0b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(query_pieces(c.query), c.pieces) << c.query;
}

TEST(Geometry, AQuotedTagFindsThatTagOnly) {
    Item dark_sky;
    dark_sky.tags = {"dark sky"};
    Item apart;
    apart.tags = {"dark", "sky"};
    Item in_text;
    in_text.tags = {"dark"};
    in_text.caption = "Sky at noon";
    const std::string query = tag_query("dark sky");
    EXPECT_TRUE(dark_sky.matches(query));
    EXPECT_FALSE(apart.matches(query));
    EXPECT_FALSE(in_text.matches(query));
    EXPECT_TRUE(in_text.matches("\"sky at\""));  // a phrase of the text too
    EXPECT_EQ(tag_query("sky"), "sky");
    EXPECT_EQ(tag_query("dark sky"), "\"dark sky\"");
    // Wrapped although it has no space: left bare, its first quote would open a phrase and be lost
    // from the search.
    EXPECT_EQ(tag_query("\"hi\""), "\"\"hi\"\"");
}

TEST(Geometry, NormalizeTag) {
    EXPECT_EQ(normalize_tag("  Dark   Forest "), "dark forest");
    // The no-break space, tab and em space count as white space too, and lowering the case goes
    // beyond ASCII. A tag with nothing left gives nullopt, not an empty string.
    EXPECT_EQ(normalize_tag("\u00a0Ébauche\tÁRBOL\u2003"), "ébauche árbol");
    EXPECT_EQ(normalize_tag("   "), std::nullopt);
    EXPECT_EQ(normalize_tag(""), std::nullopt);
}

TEST(Model, CopiesAreIndependentAndEqualityIsFieldwise) {
    Item a;
    a.tags = {"x"};
    a.marks = {Mark{MarkShape::Pen, {{0, 0}}, 0}};
    Item b = a;
    b.tags.push_back("y");
    b.marks[0].points.push_back({1, 1});
    EXPECT_EQ(a.tags.size(), 1u);
    EXPECT_EQ(a.marks[0].points.size(), 1u);

    EXPECT_NE(Kind(Kind::Note{"t", 0}), Kind(Kind::Note{"t", 1}));
    EXPECT_NE(Kind(Kind::Palette{{{1, 2, 3}, {4, 5, 6}}}), Kind(Kind::Palette{{{4, 5, 6}, {1, 2, 3}}}));
    EXPECT_EQ(Kind(Kind::Image{}), Kind(Kind::Image{}));
    Item n;
    // NaN differs from itself, so equality compares floats by value and an item holding one is
    // unequal even to its own copy.
    n.pos.x = std::nanf("");
    Item copy = n;
    EXPECT_FALSE(n == copy);
}

}  // namespace
