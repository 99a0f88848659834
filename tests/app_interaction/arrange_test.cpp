#include "script.hpp"

#include "app/canvas/organize.hpp"
#include "board/document.hpp"
#include "image/codec.hpp"

#include "support/held_pool.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace interaction;
namespace org = app::organize;

TEST(Distribute, EqualGapsInOrderAlongTheAxis) {
    const std::vector<app::Rect> rects{{0, 0, 100, 10}, {500, 0, 600, 10}, {150, 0, 200, 10}};
    const auto placed = org::distribute(rects, app::Axis::X);
    EXPECT_EQ(placed[0].x, 0.0f);
    EXPECT_EQ(placed[2].x, 275.0f);
    EXPECT_EQ(placed[1].x, 500.0f);
    for (const auto& p : placed) EXPECT_EQ(p.y, 0.0f);

    // overlapping cards get a negative gap; equal positions keep the list order
    const auto down = org::distribute({{0, 0, 10, 100}, {0, 0, 10, 100}, {0, 50, 10, 150}}, app::Axis::Y);
    EXPECT_EQ(down[0].y, 0.0f);
    EXPECT_EQ(down[1].y, 25.0f);
    EXPECT_EQ(down[2].y, 50.0f);

    // a NaN position never reaches the comparison as a plain float
    const auto odd = org::distribute({{NAN, 0, NAN, 1}, {0, 0, 10, 1}, {20, 0, 30, 1}}, app::Axis::X);
    EXPECT_EQ(odd.size(), 3u);
}

TEST(Align, EveryMode) {
    const std::vector<app::Rect> rects{{0, 0, 100, 50}, {200, 100, 250, 300}};
    const struct {
        app::Align align;
        Vec2 a, b;
    } rows[] = {{app::Align::Left, {0, 0}, {0, 100}},  {app::Align::Centre, {75, 0}, {100, 100}},
                {app::Align::Right, {150, 0}, {200, 100}}, {app::Align::Top, {0, 0}, {200, 0}},
                {app::Align::Middle, {0, 125}, {200, 50}}, {app::Align::Bottom, {0, 250}, {200, 100}}};
    for (const auto& r : rows) {
        const auto placed = org::align(rects, r.align);
        EXPECT_EQ(placed[0], r.a) << int(r.align);
        EXPECT_EQ(placed[1], r.b) << int(r.align);
    }
}

TEST(Grid, FourSquaresMakeTwoRows) {
    std::vector<org::GridCard> cards;
    for (std::uint64_t id = 1; id <= 4; ++id) cards.push_back({id, {float(id) * 1000, 50}, {100, 100}});
    const auto laid = org::grid(cards, app::Heights::Own, nullptr);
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
    for (const auto& c : org::grid(cards, app::Heights::Equal, nullptr)) {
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
    for (const auto& c : org::grid(cards, app::Heights::Own, &keys)) order.push_back(c.id);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{5, 4, 2, 1, 3}));
}

TEST_F(Canvas, ArrangeLeavesFramesLockedAndPinnedAlone) {
    board_with({support::picture(1).at({500, 500}).size({100, 100}), support::frame(2, "F").size({50, 50}),
                support::picture(3).at({700, 700}).size({100, 100}), support::picture(4).at({9, 9}).size({100, 100}),
                support::picture(5).at({900, 500}).size({100, 100})});
    item(3).locked = true;
    item(4).pinned = board::Rect4{9, 9, 100, 100};
    app->arrange_grid_by(app::Heights::Own);
    EXPECT_EQ(item(1).pos, (Vec2{500, 500}));
    EXPECT_EQ(item(5).pos, (Vec2{500, 616}));  // two 100-wide cards overflow a 207.5 row
    EXPECT_EQ(item(2).pos, (Vec2{0, 0}));
    EXPECT_EQ(item(3).pos, (Vec2{700, 700}));
    EXPECT_EQ(undo_stack().size(), 1u);

    selection() = {2, 3};  // nothing arrangeable selected
    app->arrange_grid_by(app::Heights::Equal);
    EXPECT_EQ(undo_stack().size(), 1u);
}

TEST_F(Canvas, AlignAndDistributeNeedEnoughMovableCards) {
    board_with({support::picture(1).size({100, 100}), support::picture(2).at({50, 50}).size({100, 100}),
                support::picture(3).at({500, 0}).size({100, 100})});
    item(2).locked = true;
    selection() = {1, 2};
    app->align_selection(app::Align::Left);
    EXPECT_TRUE(undo_stack().empty());
    selection() = {1, 2, 3};
    app->distribute_selection(app::Axis::X);
    EXPECT_EQ(toast(), "Select 3 or more items to space evenly");
    EXPECT_TRUE(undo_stack().empty());
    app->align_selection(app::Align::Bottom);
    EXPECT_EQ(item(1).pos.y, 0.0f);
    EXPECT_EQ(item(2).pos, (Vec2{50, 50}));
    EXPECT_EQ(undo_stack().size(), 1u);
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
    // Sorting measures on the job pool; frames take the measures in and arrange.
    void sort(app::SortBy by) {
        app->sort_selection(by);
        settle_sort();
    }
    void settle_sort() {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (app->canvas.sorting.pending && std::chrono::steady_clock::now() < until) {
            step();
            if (app->canvas.sorting.pending) std::this_thread::sleep_for(1ms);
        }
        ASSERT_FALSE(app->canvas.sorting.pending) << "the sort never finished";
    }
    // A picture file in the board's images folder, on a card at (x, 0).
    board::Item stored(std::uint64_t id, float x, const image::Image& img) {
        const std::string name = "pic" + std::to_string(id) + ".png";
        auto bytes = image::encode_png(img);
        EXPECT_TRUE(bytes);
        write(root / "images" / name, std::string(bytes->begin(), bytes->end()));
        return support::picture(id).file(name).at({x, 0}).size({100, 100});
    }
    board::Item stored_jpeg(std::uint64_t id, float x, const image::Image& img) {
        const std::string name = "photo" + std::to_string(id) + ".jpg";
        auto bytes = image::encode_jpeg(img, 90);
        EXPECT_TRUE(bytes);
        write(root / "images" / name, std::string(bytes->begin(), bytes->end()));
        return support::picture(id).file(name).at({x, 0}).size({100, 100});
    }
    std::vector<std::uint64_t> by_x() {
        auto items = board().items;
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
            return a.pos.y < b.pos.y || (a.pos.y == b.pos.y && a.pos.x < b.pos.x);
        });
        std::vector<std::uint64_t> out;
        for (const auto& i : items) out.push_back(i.id);
        return out;
    }
};

TEST_F(Sorting, LightToDarkAndColoursBeforeGreys) {
    board_with({stored(1, 0, solid(20, 20, 20)), stored(2, 200, solid(30, 60, 240)),
                stored(3, 400, solid(230, 230, 230)), stored(4, 600, solid(250, 40, 30)),
                stored(5, 800, solid(0, 0, 0, 0)), support::note(6, "text").at({1000, 0}).size({100, 100})});
    item(5).file = "missing.png";  // unreadable: no key
    sort(app::SortBy::Lightness);
    EXPECT_EQ(toast(), "Sorted from light to dark");
    auto order = by_x();
    EXPECT_EQ(std::vector<std::uint64_t>(order.begin(), order.begin() + 4), (std::vector<std::uint64_t>{3, 4, 2, 1}));

    sort(app::SortBy::Color);
    EXPECT_EQ(toast(), "Sorted by color, grays last");
    order = by_x();
    // red (hue 5) and blue (hue 225) first, then the greys lighter first
    EXPECT_EQ(std::vector<std::uint64_t>(order.begin(), order.begin() + 4), (std::vector<std::uint64_t>{4, 2, 3, 1}));
    EXPECT_EQ(undo_stack().size(), 2u);
}

TEST_F(Sorting, NeedsTwoFreePictures) {
    board_with({stored(1, 0, solid(1, 2, 3)), stored(2, 200, solid(1, 2, 3))});
    item(2).locked = true;
    sort(app::SortBy::Color);
    EXPECT_EQ(toast(), "Select two or more pictures to sort");
    EXPECT_TRUE(undo_stack().empty());
}

namespace {

struct Tint {
    int r = 0, g = 0, b = 0;
};

// Photo-like: a tinted gradient around `level` with fine stripes and noise, so a scaled decode and
// a full one differ in every pixel.
image::Image photo(int level, Tint tint, std::uint32_t w = 1200, std::uint32_t h = 900) {
    image::Image img(w, h);
    std::uint32_t seed = 99u + std::uint32_t(level);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int detail = int(seed >> 27) - 16 + ((x / 2 + y / 3) % 2 ? 12 : -12);
            const int shade = level + int(40.0 * x / w) - 20 + detail;
            std::uint8_t* p = img.px(x, y);
            p[0] = std::uint8_t(std::clamp(shade + tint.r, 0, 255));
            p[1] = std::uint8_t(std::clamp(shade + tint.g, 0, 255));
            p[2] = std::uint8_t(std::clamp(shade + tint.b, 0, 255));
            p[3] = 255;
        }
    return img;
}

// How the sort measured a picture file before it decoded pictures scaled: the whole picture.
app::sorting::Look measured_in_full(const fs::path& file) {
    const auto decoded = image::decode_file(file);
    EXPECT_TRUE(decoded);
    return *app::sorting::look(image::resize_fit(*decoded, 256, 256, image::Sampling::Triangle));
}

}  // namespace

// Photos decoded at a reduced DCT scale, or measured from their cached sampling copies, measure
// as the full pictures did, so the order stays.
TEST_F(Sorting, PhotosKeepTheOrderOfAFullDecode) {
    // four hues far apart and two greys, so no two keys tie
    const int levels[] = {120, 60, 200, 96, 150, 170};
    const Tint tints[] = {{50, 0, -50}, {-40, 40, 0}, {5, 0, -5}, {}, {-50, 0, 50}, {40, -40, 40}};
    std::vector<board::Item> items;
    for (std::uint64_t id = 1; id <= 6; ++id)
        items.push_back(stored_jpeg(id, float(id) * 200, photo(levels[id - 1], tints[id - 1])));
    board_with(items);
    // the even ones have been on screen: the texture path left their sampling copies
    for (std::uint64_t id : {2, 4, 6}) {
        auto decoded = app::decode(root / "images" / item(id).file, filters::Filter::none());
        ASSERT_TRUE(decoded && decoded->sample);
        textures().samples[item(id).file] = *decoded->sample;
    }

    std::vector<std::pair<float, std::uint64_t>> light, colour;
    for (std::uint64_t id = 1; id <= 6; ++id) {
        const fs::path file = root / "images" / item(id).file;
        const auto full = measured_in_full(file);
        const auto from_file = app::sorting::measure_file(file);
        ASSERT_TRUE(from_file) << id << ": " << from_file.error();
        const auto scaled = id % 2 ? std::optional(*from_file)
                                   : app::sorting::measure(textures().samples[item(id).file]);
        ASSERT_TRUE(scaled) << id;
        EXPECT_NEAR(scaled->lightness, full.lightness, 0.1f) << id;
        EXPECT_NEAR(scaled->chroma, full.chroma, 0.02f) << id;
        if (full.chroma >= 0.12f) {  // greys sort by lightness, whatever their hue
            EXPECT_EQ(scaled->hue, full.hue) << id;
        }
        light.emplace_back(100.0f - full.lightness, id);
        colour.emplace_back(full.chroma >= 0.12f ? full.hue : 1100.0f - full.lightness, id);
    }
    std::sort(light.begin(), light.end());
    std::sort(colour.begin(), colour.end());
    const auto ids = [](const auto& keyed) {
        std::vector<std::uint64_t> out;
        for (const auto& k : keyed) out.push_back(k.second);
        return out;
    };

    sort(app::SortBy::Lightness);
    EXPECT_EQ(by_x(), ids(light));
    sort(app::SortBy::Color);
    EXPECT_EQ(by_x(), ids(colour));
}

// A picture whose sampling copy is cached is measured from the copy: its file is not read again,
// whether it is gone, now shows something else or no longer decodes. The cache is left as it was.
TEST_F(Sorting, CachedSamplingCopiesAreMeasuredInsteadOfTheFile) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
    } rows[] = {
        {"deleted", [](const fs::path& f) { fs::remove(f); }},
        {"replaced by a black picture",
         [](const fs::path& f) {
             const auto png = image::encode_png(solid(0, 0, 0));
             write(f, std::string(png->begin(), png->end()));
         }},
        {"no longer a picture", [](const fs::path& f) { write(f, "not a picture"); }},
    };
    for (const auto& row : rows) {
        board_with({stored(1, 0, solid(10, 10, 10)), stored(2, 200, solid(120, 120, 120)),
                    stored(3, 400, solid(200, 200, 200))});
        textures().samples.clear();
        const image::Image copy = solid(250, 250, 250, 255, 1024, 768);
        textures().samples["pic1.png"] = copy;
        row.change(root / "images" / "pic1.png");

        sort(app::SortBy::Lightness);
        EXPECT_EQ(by_x(), (std::vector<std::uint64_t>{1, 3, 2})) << row.name;
        ASSERT_EQ(textures().samples.size(), 1u) << row.name;
        EXPECT_EQ(textures().samples["pic1.png"].pixels, copy.pixels) << row.name;
        EXPECT_EQ(textures().size(), 0u) << row.name;  // nothing was queued for decoding
    }
}

// A sampling copy is fitted to the measuring size like a decoded file, so its key does not depend
// on the copy's size: thin white lines, one column in 15 of a 1024 px copy, are where the look
// samples a picture that large, and would make a dark picture read as white.
TEST_F(Sorting, CachedCopiesAreMeasuredAtTheSizeOfADecodedFile) {
    board_with({stored(1, 0, solid(0, 0, 0)), stored(2, 200, solid(60, 60, 60))});
    image::Image lines = solid(0, 0, 0, 255, 1024, 768);
    for (std::uint32_t y = 0; y < lines.height; ++y)
        for (std::uint32_t x = 0; x < lines.width; x += 15) std::fill_n(lines.px(x, y), 3, std::uint8_t(255));
    textures().samples["pic1.png"] = lines;
    sort(app::SortBy::Lightness);
    EXPECT_EQ(by_x(), (std::vector<std::uint64_t>{2, 1}));
}

TEST_F(Sorting, UnreadableAndUndecodableFilesGetNoKey) {
    board_with({stored(1, 0, solid(40, 40, 40)), stored(2, 200, solid(1, 1, 1)), stored(3, 400, solid(1, 1, 1)),
                stored(4, 600, solid(220, 220, 220)), stored(5, 800, solid(1, 1, 1)),
                stored(6, 1000, solid(1, 1, 1))});
    write(root / "images" / "pic2.png", "not a picture");
    fs::remove(root / "images" / "pic3.png");
    write(root / "images" / "pic5.png", "");
    item(6).file = "../pic6.png";  // not a plain file name: never read
    sort(app::SortBy::Lightness);
    EXPECT_EQ(toast(), "Sorted from light to dark");
    // the two readable pictures light first, then the rest as they stood
    EXPECT_EQ(by_x(), (std::vector<std::uint64_t>{4, 1, 2, 3, 5, 6}));
    EXPECT_EQ(undo_stack().size(), 1u);
}

// ---- sorting in the background ----

namespace {

using testing_support::HeldPool;

}  // namespace

// The window goes on while the pictures are measured; the arrangement comes in one step.
TEST_F(Sorting, MeasuresWhileFramesRunThenArrangesInOneStep) {
    board_with({stored(1, 0, solid(20, 20, 20)), stored(2, 200, solid(230, 230, 230)),
                stored(3, 400, solid(120, 120, 120))});
    const auto before = board().items;
    {
        HeldPool held(app->pool);
        app->sort_selection(app::SortBy::Lightness);
        for (int k = 0; k < 3; ++k) step();
        EXPECT_EQ(board().items, before);
        EXPECT_TRUE(undo_stack().empty());
    }
    settle_sort();
    EXPECT_EQ(by_x(), (std::vector<std::uint64_t>{2, 3, 1}));
    EXPECT_EQ(toast(), "Sorted from light to dark");
    ASSERT_EQ(undo_stack().size(), 1u);
    app->undo();
    EXPECT_EQ(board().items, before);
}

// What the arrangement would move changed while measuring: nothing moves and a toast says why.
// Moving the view is no change to the board's cards, nor is a card added beside them.
TEST_F(Sorting, ABoardChangedMeanwhileDropsTheSort) {
    const struct {
        const char* name;
        std::function<void()> change;
        bool applies;
    } rows[] = {
        {"a picture moved", [this] { item(2).pos.x += 5.0f; }, false},
        {"a picture deleted", [this] { std::erase_if(board().items, [](auto& i) { return i.id == 3; }); }, false},
        {"a picture added", [this] { board().items.push_back(stored(9, 900, solid(1, 1, 1))); }, true},
        {"another picture in a card", [this] { item(1).file = "pic3.png"; }, false},
        {"the view panned and zoomed", [this] { board().view = {{40, -70}, 0.5f}; }, true},
    };
    for (const auto& row : rows) {
        board_with({stored(1, 0, solid(20, 20, 20)), stored(2, 200, solid(230, 230, 230)),
                    stored(3, 400, solid(120, 120, 120))});
        {
            HeldPool held(app->pool);
            app->sort_selection(app::SortBy::Color);
            step();
            row.change();
        }
        const auto changed = board().items;
        settle_sort();
        if (row.applies) {
            EXPECT_EQ(toast(), "Sorted by color, grays last") << row.name;
            EXPECT_EQ(undo_stack().size(), 1u) << row.name;
            continue;
        }
        EXPECT_EQ(toast(), "The board changed while sorting, so nothing was moved") << row.name;
        EXPECT_EQ(board().items, changed) << row.name;
        EXPECT_TRUE(undo_stack().empty()) << row.name;
    }
}

// Only the cards being arranged matter to a sort: a click that selects another card while the
// pictures are measured changes none of them, and the cards the sort began on are arranged.
TEST_F(Sorting, AnotherSelectionMeanwhileKeepsTheSort) {
    open_threaded();
    settings().animations = false;
    board_with({stored(1, 0, solid(20, 20, 20)), stored(2, 200, solid(230, 230, 230)),
                stored(3, 400, solid(120, 120, 120)), support::note(4, "text").at({600, 300}).size({100, 100})});
    {
        HeldPool held(app->pool);
        key(Key::A, cmd);
        key(Key::L, alt);
        ASSERT_TRUE(app->canvas.sorting.pending);
        click({650, 350});
        EXPECT_EQ(selection(), Ids{4});
    }
    settle_sort();
    EXPECT_EQ(toast(), "Sorted from light to dark");
    EXPECT_EQ(by_x(), (std::vector<std::uint64_t>{2, 3, 1, 4}));  // the note has no key: last
    ASSERT_FALSE(undo_stack().empty());
    app->undo();
    EXPECT_EQ(item(1).pos, (Vec2{0, 0}));
}

// A sort still measuring after half a second says so, once, as a long import does; until then
// the frame it is due in is asked for.
TEST_F(Sorting, ALongSortSaysSoOnce) {
    open_threaded();
    settings().animations = false;
    board_with({stored(1, 0, solid(20, 20, 20)), stored(2, 200, solid(230, 230, 230))});
    {
        HeldPool held(app->pool);
        key(Key::L, alt);
        EXPECT_EQ(toast(), "");
        ASSERT_TRUE(last.repaint_after);
        EXPECT_LE(*last.repaint_after, 500ms);
        wait(500ms);
        EXPECT_EQ(toast(), "Sorting pictures…");
        // said after this frame's painting: the next frame shows it at once
        ASSERT_TRUE(last.repaint_after);
        EXPECT_EQ(*last.repaint_after, app::Millis(0));
        const auto shown = toast_slot()->shown;
        wait(600ms);
        EXPECT_EQ(toast_slot()->shown, shown);
    }
    settle_sort();
    EXPECT_EQ(toast(), "Sorted from light to dark");
}

// A sort asked for again before the first one ended replaces it; a board left meanwhile gets
// nothing and no word.
TEST_F(Sorting, ANewerSortDropsTheOlderSort) {
    board_with({stored(1, 0, solid(20, 20, 20)), stored(2, 200, solid(30, 60, 240)), stored(3, 400, solid(230, 230, 230))});
    {
        HeldPool held(app->pool);
        app->sort_selection(app::SortBy::Lightness);
        app->sort_selection(app::SortBy::Color);
    }
    settle_sort();
    for (int k = 0; k < 3; ++k) step();
    EXPECT_EQ(by_x(), (std::vector<std::uint64_t>{2, 3, 1}));
    EXPECT_EQ(toast(), "Sorted by color, grays last");
    EXPECT_EQ(undo_stack().size(), 1u);

}

// Leaving the board while a sort measures its pictures waits for it: the sort is applied and the
// board saved with it before a switch goes or the window closes.
TEST_F(Sorting, LeavingTheBoardWaitsForTheSortAndKeepsIt) {
    enum class Leave { Switch, Close, CloseWithTheKey };
    for (const Leave leave : {Leave::Switch, Leave::Close, Leave::CloseWithTheKey}) {
        SCOPED_TRACE(int(leave));
        const bool closes = leave != Leave::Switch;
        if (!app) open();
        board_with({stored(1, 0, solid(20, 20, 20)), stored(2, 200, solid(230, 230, 230)),
                    stored(3, 400, solid(120, 120, 120))});
        {
            HeldPool held(app->pool);
            if (leave == Leave::CloseWithTheKey) {
                // the key and the close request taken in by one frame: the key came first
                auto in = base();
                in.keys.push_back({Key::L, Key::Unknown, true, false, alt});
                in.close_requested = true;
                EXPECT_FALSE(step(in).close);
            } else {
                app->sort_selection(app::SortBy::Lightness);
                step();
            }
            if (leave == Leave::Close)
                EXPECT_FALSE(close_at(clock).close);
            else if (leave == Leave::Switch)
                app->switch_board(tmp / "other");
            step();
            EXPECT_EQ(toast(), "Sorting pictures…");
            EXPECT_EQ(app->session.store.root, root);
        }
        if (closes) {
            close_finished(clock);
            app.reset();
        } else {
            switch_finished(clock);
            EXPECT_TRUE(board().items.empty());
            app->switch_board(root);
            switch_finished(clock);
        }
        const auto saved = board::read_document(read(root / "board.json"));
        ASSERT_TRUE(saved) << saved.error();
        std::vector<board::Item> items = saved->items;
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
            return a.pos.y < b.pos.y || (a.pos.y == b.pos.y && a.pos.x < b.pos.x);
        });
        std::vector<std::uint64_t> ids;
        for (const auto& i : items) ids.push_back(i.id);
        EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 3, 1}));
    }
}
