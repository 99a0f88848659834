// The radial menu: its sectors as convex pieces, what is painted while it is open, and how the
// canvas opens it, picks from it and closes it, frame by frame.
#include "app/overlays/radial.hpp"
#include "app_interaction/script.hpp"
#include "app_overlays/fake_ui.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using namespace interaction;
using overlay_test::FakeUi;
using paint_test::Circle;
using paint_test::Mesh;
using paint_test::Polyline;
using paint_test::Text;
namespace radial = app::radial;

constexpr double pi = std::numbers::pi;
using Quad = std::array<Vec2, 4>;

float cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

float area(std::span<const Vec2> poly) {
    float twice = 0.0f;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::abs(twice) / 2.0f;
}

// Every turn of the outline goes the same way, none straight back.
bool convex(std::span<const Vec2> poly) {
    int sign = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const float c = cross(poly[i], poly[(i + 1) % poly.size()], poly[(i + 2) % poly.size()]);
        if (std::abs(c) < 1e-4f) return false;
        const int s = c > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

bool strictly_inside(const Quad& q, Vec2 p) {
    int sign = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const float c = cross(q[i], q[(i + 1) % 4], p);
        const int s = c > 0 ? 1 : c < 0 ? -1 : 0;
        if (s == 0 || (sign != 0 && s != sign)) return false;
        sign = s;
    }
    return true;
}

// The quadrilaterals the fill's triangles make, two triangles (i0 i1 i2, i0 i2 i3) a piece.
std::vector<Quad> pieces_of(const std::vector<Vec2>& outline, const std::vector<std::uint16_t>& tris) {
    std::vector<Quad> out;
    for (std::size_t k = 0; k + 5 < tris.size(); k += 6) {
        EXPECT_EQ(tris[k], tris[k + 3]);
        EXPECT_EQ(tris[k + 2], tris[k + 4]);
        out.push_back({outline[tris[k]], outline[tris[k + 1]], outline[tris[k + 2]], outline[tris[k + 5]]});
    }
    return out;
}

Vec2 at_angle(Vec2 c, double r, double a) { return {float(c.x + r * std::sin(a)), float(c.y - r * std::cos(a))}; }

TEST(RadialPieces, AreConvexAndTileTheirSector) {
    const Vec2 c{400, 300};
    for (int l = 0; l < 8; ++l) {
        const auto outline = radial::sector_outline(c, l);
        ASSERT_EQ(outline.size(), 18u);
        const auto tris = radial::sector_triangles();
        const auto pieces = pieces_of(outline, tris);
        EXPECT_EQ(pieces.size(), outline.size() / 2 - 1);
        float pieces_area = 0.0f;
        for (const auto& q : pieces) {
            EXPECT_TRUE(convex(q)) << "sector " << l;
            pieces_area += area(q);
            for (const Vec2 corner : q)  // no point of their own: they cut the sector along its points
                EXPECT_NE(std::find(outline.begin(), outline.end(), corner), outline.end());
        }
        EXPECT_FALSE(convex(outline)) << "a sector as one shape would need a concave fill";
        // each piece's two triangles cover it
        ASSERT_EQ(tris.size(), 6 * pieces.size());
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const std::array<Vec2, 3> a{outline[tris[6 * k]], outline[tris[6 * k + 1]], outline[tris[6 * k + 2]]};
            const std::array<Vec2, 3> b{outline[tris[6 * k + 3]], outline[tris[6 * k + 4]], outline[tris[6 * k + 5]]};
            EXPECT_NEAR(area(a) + area(b), area(pieces[k]), 1e-2f);
        }
        EXPECT_NEAR(pieces_area, area(outline), area(outline) * 1e-4f);

        // points well inside the sector lie in exactly one piece; points of the neighbours in none
        const double start = l * pi / 4.0 - pi / 8.0 + 0.01;
        for (double r : {40.0, 60.0, 76.0, 100.0, 115.0})
            for (int j = 0; j < 24; ++j) {
                const double a = start + (j + 0.37) / 24.0 * (pi / 4.0);
                const Vec2 p = at_angle(c, r, a);
                const auto n = std::count_if(pieces.begin(), pieces.end(), [&](const auto& q) { return strictly_inside(q, p); });
                EXPECT_EQ(n, 1) << "sector " << l << " r " << r << " a " << a;
                const Vec2 beside = at_angle(c, r, a + pi / 4.0);
                EXPECT_TRUE(std::none_of(pieces.begin(), pieces.end(), [&](const auto& q) { return strictly_inside(q, beside); }));
            }
    }
}

TEST(RadialPieces, OutlineStartsAHairPastTheSectorEdge) {
    const Vec2 c{0, 0};
    const auto up = radial::sector_outline(c, 0);
    const double a0 = -pi / 8.0 + 0.01;
    EXPECT_NEAR(up[0].x, 118.0 * std::sin(a0), 1e-3);
    EXPECT_NEAR(up[0].y, -118.0 * std::cos(a0), 1e-3);
    EXPECT_NEAR(up[9].x, 34.0 * std::sin(a0 + pi / 4.0), 1e-3);  // the inner arc runs back
    EXPECT_NEAR(up[17].x, 34.0 * std::sin(a0), 1e-3);
    const Vec2 right = radial::label_centre(c, 2);
    EXPECT_NEAR(right.x, 76.0f, 1e-3);
    EXPECT_NEAR(right.y, 0.0f, 1e-3);
}

// ---- painted while open ----

class RadialMenu : public Canvas {
protected:
    void SetUp() override {
        Canvas::SetUp();
        ui = &fake;
    }
    // Opens the menu at `centre` over empty canvas and paints one frame with the pointer at p.
    void paint_at(Vec2 centre, std::optional<Vec2> p) {
        hover(centre);
        key(Key::Q);
        ASSERT_TRUE(radial().open);
        pointer = p;
        fake.painter.ops.clear();
        fake.calls.clear();
        step();
    }
    // The sectors filled in colour c (each one mesh of a single colour).
    std::vector<Mesh> sectors_in(app::Color c) const {
        std::vector<Mesh> out;
        for (const auto& m : fake.painter.all<Mesh>())
            if (!m.vertices.empty() && m.vertices[0].color == c) out.push_back(m);
        return out;
    }
    FakeUi fake;
};

TEST_F(RadialMenu, PaintsDiscSectorsLabelsAndTheCentre) {
    paint_at({400, 300}, Vec2{500, 300});  // 100 points right: sector 2, "Image\nslot" on the board ring
    EXPECT_NE(std::find(fake.calls.begin(), fake.calls.end(), "layer quillmere-radial"), fake.calls.end());
    const auto& ops = fake.painter.ops;
    ASSERT_FALSE(ops.empty());
    const auto* disc = std::get_if<Circle>(&ops.front());
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->centre, (Vec2{400, 300}));
    EXPECT_EQ(disc->radius, 124.0f);
    EXPECT_EQ(disc->c, app::black(150));

    const auto meshes = fake.painter.all<Mesh>();
    ASSERT_EQ(meshes.size(), 8u);
    for (const auto& m : meshes) {
        EXPECT_EQ(m.texture, 0u);
        EXPECT_EQ(m.vertices.size(), 18u);
        EXPECT_EQ(m.indexes, radial::sector_triangles());
        EXPECT_TRUE(std::all_of(m.vertices.begin(), m.vertices.end(),
                                [&](const app::Vertex& v) { return v.color == m.vertices[0].color; }));
    }
    const auto lit = sectors_in(app::rgb_at(90, 160, 255, 217.0f / 255.0f));
    ASSERT_EQ(lit.size(), 1u);
    for (const auto& v : lit[0].vertices) EXPECT_GT(v.pos.x, 400.0f);  // the sector to the right
    EXPECT_EQ(sectors_in(app::pack(44, 46, 52, 255)).size(), 7u);

    const auto outlines = fake.painter.all<Polyline>();
    ASSERT_EQ(outlines.size(), 8u);
    for (const auto& o : outlines) {
        EXPECT_EQ(o.points.size(), 18u);
        EXPECT_TRUE(o.closed);
        EXPECT_EQ(o.width, 1.0f);
        EXPECT_EQ(o.c, app::pack(25, 25, 25, 255));
    }

    // the two-line label as two lines, each centred on the label point (476, 300)
    const auto texts = fake.painter.all<Text>();
    const auto find = [&](std::string_view s) { return std::find_if(texts.begin(), texts.end(), [&](const Text& t) { return t.text == s; }); };
    const auto image = find("Image"), slot = find("slot");
    ASSERT_NE(image, texts.end());
    ASSERT_NE(slot, texts.end());
    EXPECT_EQ(image->style.size, 12.5f);
    EXPECT_EQ(image->c, app::white);
    EXPECT_NEAR(image->at.x + 5 * 6.25f / 2.0f, 476.0f, 1e-3);
    EXPECT_NEAR(slot->at.x + 4 * 6.25f / 2.0f, 476.0f, 1e-3);
    EXPECT_NEAR(image->at.y, 300.0f - 12.5f, 1e-3);
    EXPECT_NEAR(slot->at.y, 300.0f, 1e-3);
    EXPECT_NE(find("Note"), texts.end());
    EXPECT_NE(find("Help"), texts.end());

    const auto* centre = std::get_if<Circle>(&ops[ops.size() - 2]);
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->radius, 28.0f);
    EXPECT_EQ(centre->c, app::pack(30, 31, 34, 255));
    const auto* q = std::get_if<Text>(&ops.back());
    ASSERT_TRUE(q);
    EXPECT_EQ(q->text, "Q");
    EXPECT_EQ(q->style.size, 13.0f);
    EXPECT_EQ(q->c, app::pack(150, 150, 150, 255));
}

TEST_F(RadialMenu, NothingIsLitInTheDeadCentreOrWithoutAPointer) {
    paint_at({400, 300}, Vec2{420, 300});
    EXPECT_EQ(sectors_in(app::pack(44, 46, 52, 255)).size(), 8u);
    key_up(Key::Q);  // released 20 points from the centre: nothing runs
    EXPECT_FALSE(radial().open);
    EXPECT_TRUE(board().items.empty());

    paint_at({400, 300}, std::nullopt);
    EXPECT_EQ(sectors_in(app::pack(44, 46, 52, 255)).size(), 8u);
    key_up(Key::Q);
    EXPECT_FALSE(radial().open);

    fake.painter.ops.clear();
    fake.calls.clear();
    step();
    EXPECT_TRUE(fake.painter.ops.empty());  // closed: not painted
    EXPECT_EQ(std::find(fake.calls.begin(), fake.calls.end(), "layer quillmere-radial"), fake.calls.end());
}

TEST_F(RadialMenu, PictureRingLabelsAreTheirOwn) {
    board_with({support::picture(1).at({300, 200}).size({100, 100})});
    paint_at({350, 250}, Vec2{350, 150});  // over the picture, pointer straight up
    EXPECT_EQ(radial().slots, app::picture_ring);
    const auto texts = fake.painter.all<Text>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const Text& t) { return t.text == "Similar"; }));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const Text& t) { return t.text == "Crop"; }));
    EXPECT_FALSE(std::any_of(texts.begin(), texts.end(), [](const Text& t) { return t.text == "Note"; }));
}

// ---- opening, picking, closing ----

TEST_F(RadialMenu, OpensOverAPictureOnlyOnTheFirstPlainPress) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({200, 0}).size({100, 100}),
                support::picture(3).at({400, 0}).size({100, 100})});
    selection() = {1, 2};
    hover({450, 50});  // the unselected picture
    key(Key::Q, cmd);
    EXPECT_FALSE(radial().open);  // Command+Q never opens it
    key(Key::Q);
    EXPECT_TRUE(radial().open);
    EXPECT_EQ(selection(), (Ids{3}));
    EXPECT_EQ(radial().slots, app::picture_ring);

    hover({700, 500});
    key(Key::Q, none, Key::Unknown, /*repeat=*/true);  // held: the repeat neither reopens nor moves it
    EXPECT_EQ(radial().centre, (Vec2{450, 50}));
    EXPECT_EQ(radial().slots, app::picture_ring);

    key(Key::Escape);  // closes without picking, and the selection stays
    EXPECT_FALSE(radial().open);
    EXPECT_EQ(selection(), (Ids{3}));
    EXPECT_FALSE(focus());

    selection().clear();
    hover({-40, 300});  // the pointer off the canvas: it opens at the canvas centre
    key(Key::Q);
    EXPECT_EQ(radial().centre, (Vec2{640, 400}));
    EXPECT_EQ(radial().slots, app::board_ring);
}

TEST_F(RadialMenu, APressPicksAndIsUsedUpButNotOverAPanel) {
    board_with({support::picture(1).at({600, 300}).size({100, 100})});
    hover({300, 300});
    key(Key::Q);
    auto in = base();
    in.over_panel = true;  // a press on a window over the canvas is the window's
    in.buttons.push_back({app::Button::Primary, true, 1, {300, 220}, none});
    step(in);
    EXPECT_TRUE(radial().open);
    EXPECT_TRUE(board().items.size() == 1);

    press({300, 220});  // straight up: "Note" at the centre
    EXPECT_FALSE(radial().open);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(gesture()));  // the press starts nothing
    release();
    ASSERT_EQ(board().items.size(), 2u);
    EXPECT_TRUE(board().items[1].kind.is<board::Kind::Note>());
    EXPECT_EQ(board().items[1].pos, (Vec2{300, 300}));
}

TEST_F(RadialMenu, EscapeGoesToThePromptBeforeTheMenu) {
    app->open_link_prompt(base(), {100, 100});
    hover({600, 400});
    key(Key::Q);
    ASSERT_TRUE(radial().open);
    key(Key::Escape);
    EXPECT_FALSE(link_prompt());
    EXPECT_TRUE(radial().open);  // one Escape, one receiver
    key(Key::Escape);
    EXPECT_FALSE(radial().open);
}

}  // namespace
