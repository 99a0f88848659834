#include "script.hpp"

#include "app/canvas/organize.hpp"
#include "image/codec.hpp"

#include <cmath>

using namespace interaction;
namespace org = app::organize;

TEST(Distribute, EqualGapsInOrderAlongTheAxis) {
    const std::vector<app::Rect> rects{{0, 0, 100, 10}, {500, 0, 600, 10}, {150, 0, 200, 10}};
    const auto placed = org::distribute(rects, true);
    EXPECT_EQ(placed[0].x, 0.0f);
    EXPECT_EQ(placed[2].x, 275.0f);
    EXPECT_EQ(placed[1].x, 500.0f);
    for (const auto& p : placed) EXPECT_EQ(p.y, 0.0f);

    // overlapping cards get a negative gap; equal positions keep the list order
    const auto down = org::distribute({{0, 0, 10, 100}, {0, 0, 10, 100}, {0, 50, 10, 150}}, false);
    EXPECT_EQ(down[0].y, 0.0f);
    EXPECT_EQ(down[1].y, 25.0f);
    EXPECT_EQ(down[2].y, 50.0f);

    // a NaN position never reaches the comparison as a plain float
    const auto odd = org::distribute({{NAN, 0, NAN, 1}, {0, 0, 10, 1}, {20, 0, 30, 1}}, true);
    EXPECT_EQ(odd.size(), 3u);
}

TEST(Align, EveryMode) {
    const std::vector<app::Rect> rects{{0, 0, 100, 50}, {200, 100, 250, 300}};
    const struct {
        int mode;
        Vec2 a, b;
    } rows[] = {{0, {0, 0}, {0, 100}},    {1, {75, 0}, {100, 100}}, {2, {150, 0}, {200, 100}},
                {3, {0, 0}, {200, 0}},    {4, {0, 125}, {200, 50}}, {5, {0, 250}, {200, 100}}};
    for (const auto& r : rows) {
        const auto placed = org::align(rects, r.mode);
        EXPECT_EQ(placed[0], r.a) << r.mode;
        EXPECT_EQ(placed[1], r.b) << r.mode;
    }
}

TEST(Grid, FourSquaresMakeTwoRows) {
    std::vector<org::GridCard> cards;
    for (std::uint64_t id = 1; id <= 4; ++id) cards.push_back({id, {float(id) * 1000, 50}, {100, 100}});
    const auto laid = org::grid(cards, false, nullptr);
    const std::vector<Vec2> expected{{1000, 50}, {1116, 50}, {1000, 166}, {1116, 166}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(laid[i].id, i + 1);
        EXPECT_EQ(laid[i].pos, expected[i]);
    }
}

TEST(Grid, EqualHeightsUseTheUpperMedian) {
    std::vector<org::GridCard> cards{{1, {0, 0}, {50, 100}}, {2, {0, 0}, {50, 200}}, {3, {0, 0}, {50, 300}},
                                     {4, {0, 0}, {50, 400}}, {5, {0, 0}, {50, 0}}};
    cards.pop_back();
    for (const auto& c : org::grid(cards, true, nullptr)) {
        EXPECT_EQ(c.size.y, 300.0f);
        const float w = c.id == 1 ? 150.0f : c.id == 2 ? 75.0f : c.id == 3 ? 50.0f : 37.5f;
        EXPECT_EQ(c.size.x, w);
    }
}

TEST(Grid, KeyedCardsFirstThenByRow) {
    std::vector<org::GridCard> cards{{1, {0, 0}, {10, 10}}, {2, {0, 500}, {10, 10}}, {3, {50, 0}, {10, 10}},
                                     {4, {0, 0}, {10, 10}}, {5, {0, 0}, {10, 10}}};
    const std::map<std::uint64_t, float> keys{{4, 2.0f}, {5, -1.0f}, {2, NAN}};
    std::vector<std::uint64_t> order;
    for (const auto& c : org::grid(cards, false, &keys)) order.push_back(c.id);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{5, 4, 2, 1, 3}));
}

TEST_F(Canvas, ArrangeLeavesFramesLockedAndPinnedAlone) {
    board_with({picture(1, {500, 500}), frame_card(2, {0, 0}, {50, 50}), picture(3, {700, 700}), picture(4, {9, 9}),
                picture(5, {900, 500})});
    item(3).locked = true;
    item(4).pinned = board::Rect4{9, 9, 100, 100};
    app->arrange_grid_by(false);
    EXPECT_EQ(item(1).pos, (Vec2{500, 500}));
    EXPECT_EQ(item(5).pos, (Vec2{500, 616}));  // two 100-wide cards overflow a 207.5 row
    EXPECT_EQ(item(2).pos, (Vec2{0, 0}));
    EXPECT_EQ(item(3).pos, (Vec2{700, 700}));
    EXPECT_EQ(app->undo_stack.size(), 1u);

    app->selection = {2, 3};  // nothing arrangeable selected
    app->arrange_grid_by(true);
    EXPECT_EQ(app->undo_stack.size(), 1u);
}

TEST_F(Canvas, AlignAndDistributeNeedEnoughMovableCards) {
    board_with({picture(1, {0, 0}), picture(2, {50, 50}), picture(3, {500, 0})});
    item(2).locked = true;
    app->selection = {1, 2};
    app->align_selection(0);
    EXPECT_TRUE(app->undo_stack.empty());
    app->selection = {1, 2, 3};
    app->distribute_selection(true);
    EXPECT_EQ(toast(), "Select 3 or more items to space evenly");
    EXPECT_TRUE(app->undo_stack.empty());
    app->align_selection(5);
    EXPECT_EQ(item(1).pos.y, 0.0f);
    EXPECT_EQ(item(2).pos, (Vec2{50, 50}));
    EXPECT_EQ(app->undo_stack.size(), 1u);
}

// ---- sorting ----

namespace {

image::Image solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255, std::uint32_t w = 40,
                   std::uint32_t h = 30) {
    image::Image img(w, h);
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
        img.pixels[i] = r;
        img.pixels[i + 1] = g;
        img.pixels[i + 2] = b;
        img.pixels[i + 3] = a;
    }
    return img;
}

}  // namespace

TEST(Look, LightnessHueAndChroma) {
    const auto white = app::sorting::look(solid(255, 255, 255));
    ASSERT_TRUE(white);
    EXPECT_NEAR(white->lightness, 100.0f, 0.01f);
    EXPECT_EQ(white->chroma, 0.0f);
    const auto blue = app::sorting::look(solid(0, 0, 255));
    ASSERT_TRUE(blue);
    EXPECT_EQ(blue->hue, 245.0f);
    EXPECT_NEAR(blue->chroma, 1.0f, 1e-6);
    EXPECT_NEAR(blue->lightness, 32.3f, 0.1f);
    const auto red = app::sorting::look(solid(255, 0, 0));
    EXPECT_EQ(red->hue, 5.0f);
    EXPECT_FALSE(app::sorting::look(solid(255, 0, 0, 15)));
    EXPECT_FALSE(app::sorting::look(image::Image{}));
    EXPECT_TRUE(app::sorting::look(solid(9, 9, 9, 16, 1, 1)));
}

class Sorting : public Canvas {
protected:
    // A picture file in the board's images folder, on a card at (x, 0).
    board::Item stored(std::uint64_t id, float x, const image::Image& img) {
        const std::string name = "pic" + std::to_string(id) + ".png";
        auto bytes = image::encode_png(img);
        EXPECT_TRUE(bytes);
        write(root / "images" / name, std::string(bytes->begin(), bytes->end()));
        auto p = picture(id, {x, 0});
        p.file = name;
        return p;
    }
    std::vector<std::uint64_t> by_x() {
        auto items = app->board.items;
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
            return a.pos.y < b.pos.y || (a.pos.y == b.pos.y && a.pos.x < b.pos.x);
        });
        std::vector<std::uint64_t> out;
        for (const auto& i : items) out.push_back(i.id);
        return out;
    }
};

TEST_F(Sorting, LightToDarkAndColoursBeforeGreys) {
    board_with({stored(1, 0, solid(20, 20, 20)), stored(2, 200, solid(30, 60, 240)), stored(3, 400, solid(230, 230, 230)),
                stored(4, 600, solid(250, 40, 30)), stored(5, 800, solid(0, 0, 0, 0)), text_note(6, {1000, 0})});
    item(5).file = "missing.png";  // unreadable: no key
    app->sort_selection(false);
    EXPECT_EQ(toast(), "Sorted from light to dark");
    auto order = by_x();
    EXPECT_EQ(std::vector<std::uint64_t>(order.begin(), order.begin() + 4), (std::vector<std::uint64_t>{3, 4, 2, 1}));

    app->sort_selection(true);
    EXPECT_EQ(toast(), "Sorted by color, grays last");
    order = by_x();
    // red (hue 5) and blue (hue 225) first, then the greys lighter first
    EXPECT_EQ(std::vector<std::uint64_t>(order.begin(), order.begin() + 4), (std::vector<std::uint64_t>{4, 2, 3, 1}));
    EXPECT_EQ(app->undo_stack.size(), 2u);
}

TEST_F(Sorting, NeedsTwoFreePictures) {
    board_with({stored(1, 0, solid(1, 2, 3)), stored(2, 200, solid(1, 2, 3))});
    item(2).locked = true;
    app->sort_selection(true);
    EXPECT_EQ(toast(), "Select two or more pictures to sort");
    EXPECT_TRUE(app->undo_stack.empty());
}
