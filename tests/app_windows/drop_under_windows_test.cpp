// Files dropped on the program while one of its windows, menus, dialogs or views shows over the
// board: the toolkit has already told the drop's source that it is done, so the pictures land on
// the board at the drop point, as with nothing showing, and what shows stays.
#include "windows_fixture.hpp"
#include "support/items.hpp"

#include "app/finder/finder.hpp"
#include "board/store.hpp"
#include "image/codec.hpp"

#include <functional>

namespace windows_test {
namespace {

// Every test here starts from a board holding one picture (id 1) and one note (id 2), with three
// photo files lying in tmp, outside the board. A picture with any other id must therefore have
// come from the drop.
class DropUnderWindowsTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        make_board(root, {support::picture(1).file("a.png").at({100, 100}).size({100, 80}),
                          support::note(2, "n").at({300, 100})});
        open_app();
        settings().animations = false;
        step();
        // The test below calls SetUp() again for each case on the same fixture object, so without
        // clearing, the second round would drop six photos and expect six names.
        photos.clear();
        names.clear();
        for (std::uint32_t k = 0; k < 3; ++k) {
            // Widths 4, 5 and 6 give three different files. The name is made from the bytes and
            // the extension alone, so equal pictures would get equal names and could not be told
            // apart.
            auto png = image::encode_png(image::Image(4 + k, 3));
            ASSERT_TRUE(png);
            const fs::path p = tmp / ("photo" + std::to_string(k) + ".png");
            write(p, std::string(png->begin(), png->end()));
            photos.push_back(p);
            names.push_back(board::content_name(*png, "png"));
        }
    }
    // A secondary click on the bare canvas: the press in one frame, the release in the next.
    void right_click(board::Vec2 p) {
        for (bool pressed : {true, false}) {
            app::Input in;
            in.pointer = p;
            in.buttons.push_back({app::Button::Secondary, pressed, 1, p});
            step(in);
        }
    }
    // The pointers lead into the board's own item list, so use them before another frame or edit
    // changes it.
    std::vector<const board::Item*> pictures_of_the_drop() const {
        std::vector<const board::Item*> out;
        for (const auto& i : board().items)
            if (i.id != 1 && i.kind.is<board::Kind::Image>()) out.push_back(&i);
        return out;
    }

    std::vector<fs::path> photos;
    std::vector<std::string> names;  // the photos' names in images/
};

TEST_F(DropUnderWindowsTest, ThePicturesLandAtTheDropPointAndWhatShowsStays) {
    const app::Modifiers command{.ctrl = true, .command = true};
    // `shows` is asked twice, before the drop to prove the case was set up and after it to prove
    // nothing closed. The lambdas capture by reference, so they see the app of the current round.
    struct Case {
        const char* what;
        std::function<void()> open;
        std::function<bool()> shows;
    };
    const Case cases[] = {
        {"Boards window", [&] { step(key(app::Key::O, command)); }, [&] { return boards_window().has_value(); }},
        {"Export window", [&] { step(key(app::Key::E, command)); }, [&] { return export_window().has_value(); }},
        {"Tags window",
         [&] {
             selection() = {1};
             step(key(app::Key::T, command));
         },
         [&] { return tags_window().has_value(); }},
        {"Adjust window",
         [&] {
             selection() = {1};
             step(key(app::Key::A));
         },
         // still on the picture it was opened for
         [&] { return adjust_window() && adjust_window()->ids == std::vector<std::uint64_t>{1}; }},
        {"Find more window",
         [&] {
             selection() = {1};
             app->open_finder(app::FindMode::SimilarValues);
         },
         [&] { return finder_window().has_value(); }},
        {"help panel", [&] { step(key(app::Key::H)); }, [&] { return help(); }},
        {"context menu", [&] { right_click({900, 700}); },
         [&] { return script.menu_open && context_menu().shown; }},
        {"file dialog", [&] { step(key(app::Key::S, {.shift = true, .ctrl = true, .command = true})); },
         [&] { return app->windows.asking; }},
        {"focus view",
         [&] {
             selection() = {1};
             step(key(app::Key::Enter));
         },
         [&] { return focus().has_value(); }},
    };
    // A point on the screen, not on the board; it is converted further down before it is compared.
    const board::Vec2 at{640, 420};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp() once, so each round first takes that state down. A
        // fresh app per case keeps one case's window from still being open in the next.
        TearDown();
        SetUp();
        c.open();
        step();
        ASSERT_TRUE(c.shows());

        app::Input drop;
        drop.dropped = photos;
        drop.pointer = at;
        step(drop);
        // The imports finish outside the drop's own frame, so the cards are counted only after
        // waiting and one more frame.
        settle_imports();
        step();

        const auto dropped = pictures_of_the_drop();
        EXPECT_EQ(dropped.size(), 3u);
        // Goes on to the next case, where an ASSERT would end them all; the bounds below mean
        // nothing with the wrong number of pictures.
        if (dropped.size() != 3u) continue;
        std::vector<std::string> files;
        // The box starts inside out, so the first card sets all four sides: one at (600, 400)
        // sized 80 x 60 gives 600, 400, 680, 460.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const board::Item* i : dropped) {
            files.push_back(i->file);
            EXPECT_TRUE(fs::is_regular_file(root / "images" / i->file)) << i->file;
            x0 = std::min(x0, i->pos.x);
            y0 = std::min(y0, i->pos.y);
            x1 = std::max(x1, i->pos.x + i->size.x);
            y1 = std::max(y1, i->pos.y + i->size.y);
        }
        // Both lists are sorted because the order in which the photos land is not part of the
        // promise.
        std::sort(files.begin(), files.end());
        auto expected = names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files, expected);
        // around the board point under the drop point
        const auto& v = board().view;
        // Undoes the view: with an offset of (40, 20) and zoom 2, the screen point (640, 420) is
        // the board point (300, 200).
        const board::Vec2 b{(at.x - v.offset.x) / v.zoom, (at.y - v.offset.y) / v.zoom};
        EXPECT_TRUE(x0 <= b.x && b.x <= x1 && y0 <= b.y && b.y <= y1) << x0 << "," << y0 << " " << x1 << "," << y1;
        EXPECT_TRUE(c.shows());
    }
}

}  // namespace
}  // namespace windows_test
