// Where the in-place editor's field goes for each kind, and that its text lands where the
// canvas painter writes the same text.
#include "app/fixture.hpp"
#include "support/items.hpp"
#include "app/overlays/editor.hpp"
#include "app_paint/recording.hpp"
#include "i18n/i18n.hpp"

#include <gtest/gtest.h>

namespace {

using app::Rect;
using board::Vec2;

// Written out again here so that a changed text in the application shows up as a failure.
constexpr const char* caption_hint = "Add a caption, e.g. Portrait study, 1885, rim light";
constexpr const char* slot_hint = "Name this slot, e.g. Front view";

// The view and origin go in; the rest is the field expected back. Origin is the canvas corner on
// the screen, rect is in screen points, and text_top is the distance from the top of rect to the
// text.
struct FieldCase {
    const char* name;
    board::Item item;
    board::View view;
    Vec2 origin;
    Rect rect;
    float text_top;
    float size;
    app::Color color;
    bool multiline;
    bool centred;
    std::string_view hint;
};

void expect_rect(const Rect& got, const Rect& want, const char* name) {
    EXPECT_NEAR(got.x0, want.x0, 1e-3f) << name;
    EXPECT_NEAR(got.y0, want.y0, 1e-3f) << name;
    EXPECT_NEAR(got.x1, want.x1, 1e-3f) << name;
    EXPECT_NEAR(got.y1, want.y1, 1e-3f) << name;
}

// A caption starts 8 * zoom below the picture, in size 15 * zoom but at least 12, and is at least
// 160 wide. At zoom 0.5 with offset (10, 20) and origin (5, 7), a 200x100 picture ends at y = 7 +
// 20 + 50 = 77, so the field starts at 81 and runs from x = 15 to 175.
TEST(EditorField, PlaceSizeColourAndModeByKind) {
    const app::Color light = app::pack(225, 225, 225, 255);
    // The 1x1 size is there to be ignored: a pinned card is placed by its own rectangle.
    board::Item pinned = support::picture(7).size({1, 1});
    // Position and size in screen points: the view's offset does not move it, while the zoom still
    // scales text and gap. The field starts at x = 5 + 300 and y = 7 + 40 + 90 + 16 = 153, and its
    // 120 points of width are raised to 160.
    pinned.pinned = board::Rect4{300, 40, 120, 90};
    // For the other kinds: a note insets its text by 12 * zoom on each side. A frame's field is
    // 1.25 times the text size tall, centred in the title band; at size 19 that is 23.75, which
    // leaves (34 - 23.75) / 2 = 5.125 above it and (23.75 - 19) / 2 = 2.375 down to the text. A
    // slot's field starts 0.39 of its icon size below the middle, less 0.4 of the text size: 500 +
    // 35.1 - 7.2 for the big one.
    const FieldCase cases[] = {
        // a 40-point picture still gets a 160-point caption field from its left edge
        {"narrow picture",
         support::picture(7).at({100, 50}).size({40, 30}),
         {{0, 0}, 1.0f},
         {0, 0},
         {100, 88, 260, 88 + 1.35f * 15},
         0,
         15,
         light,
         false,
         false,
         caption_hint},
        // zoom 0.5: text size 12 (not 7.5), 4 points below the picture
        {"caption zoomed out",
         support::picture(7).size({200, 100}),
         {{10, 20}, 0.5f},
         {5, 7},
         {15, 81, 175, 81 + 1.35f * 12},
         0,
         12,
         light,
         false,
         false,
         caption_hint},
        {"caption zoomed in",
         support::picture(7).size({200, 100}),
         {{0, 0}, 2.0f},
         {0, 0},
         {0, 216, 400, 216 + 1.35f * 30},
         0,
         30,
         light,
         false,
         false,
         caption_hint},
        // a pinned card keeps its screen rectangle, placed at the canvas corner
        {"pinned picture",
         pinned,
         {{-500, 900}, 2.0f},
         {5, 7},
         {305, 153, 465, 153 + 1.35f * 30},
         0,
         30,
         light,
         false,
         false,
         caption_hint},
        // the note's text colour by its colour index modulo 5 (7 -> the blue scheme)
        {"note",
         support::note(7, "", 7).size({260, 100}),
         {{0, 0}, 1.0f},
         {0, 0},
         {12, 12, 248, 88},
         0,
         18,
         app::opaque(0x122234),
         true,
         false,
         ""},
        {"note zoomed out",
         support::note(7, "", 4).at({100, 100}).size({260, 100}),
         {{0, 0}, 0.5f},
         {0, 0},
         {56, 56, 174, 94},
         0,
         9,
         app::opaque(0xE4E4E6),
         true,
         false,
         ""},
        // title band 34, pad (34 - 23.75) / 2; the text centred in the field
        {"frame",
         support::frame(7, "F").size({400, 300}),
         {{0, 0}, 1.0f},
         {0, 0},
         {10, 5.125f, 390, 28.875f},
         2.375f,
         19,
         app::pack(235, 235, 235, 255),
         false,
         false,
         ""},
        // a card 20 points tall: the band is 20, and 1.25 s > 20 leaves no pad
        {"short frame",
         support::frame(7, "F").size({400, 20}),
         {{0, 0}, 1.0f},
         {0, 0},
         {10, 0, 390, 20},
         0.5f,
         19,
         app::pack(235, 235, 235, 255),
         false,
         false,
         ""},
        {"short frame zoomed out",
         support::frame(7, "F").size({400, 40}),
         {{0, 0}, 0.5f},
         {0, 0},
         {5, 2.5625f, 195, 14.4375f},
         1.1875f,
         9.5f,
         app::pack(235, 235, 235, 255),
         false,
         false,
         ""},
        // icon size 10 for a slot 10 wide; margins of 8 unscaled
        {"narrow slot",
         support::placeholder(7, "").size({10, 200}),
         {{0, 0}, 1.0f},
         {0, 0},
         {8, 100 + 3.9f - 7.2f, 2, 100 + 3.9f - 7.2f + 1.3f * 18},
         0,
         18,
         light,
         false,
         true,
         slot_hint},
        // and 90 for a slot 1000 by 1000
        {"big slot",
         support::placeholder(7, "").size({1000, 1000}),
         {{0, 0}, 1.0f},
         {0, 0},
         {8, 500 + 35.1f - 7.2f, 992, 500 + 35.1f - 7.2f + 1.3f * 18},
         0,
         18,
         light,
         false,
         true,
         slot_hint},
        {"slot zoomed in",
         support::placeholder(7, "").size({200, 100}),
         {{0, 0}, 2.0f},
         {0, 0},
         {8, 100 + 0.39f * 60 - 14.4f, 392, 100 + 0.39f * 60 - 14.4f + 1.3f * 36},
         0,
         36,
         light,
         false,
         true,
         slot_hint},
    };
    for (const auto& c : cases) {
        const auto f = app::editor::field(c.item, c.view, c.origin);
        // field returns an optional, so an empty one must stop the test before the accesses below.
        ASSERT_TRUE(f) << c.name;
        expect_rect(f->rect, c.rect, c.name);
        EXPECT_NEAR(f->text_top, c.text_top, 1e-3f) << c.name;
        EXPECT_FLOAT_EQ(f->size, c.size) << c.name;
        EXPECT_EQ(f->color, c.color) << c.name;
        EXPECT_EQ(f->multiline, c.multiline) << c.name;
        EXPECT_EQ(f->centred, c.centred) << c.name;
        EXPECT_EQ(f->hint, c.hint) << c.name;
        // The field itself never asks for the focus for any of these kinds.
        EXPECT_FALSE(f->take_focus) << c.name;
    }
}

TEST(EditorField, EditedTextByKindAndNoneForTheOthers) {
    board::Item picture = support::picture(7).size({10, 10});
    picture.caption = "cap";
    board::Item note = support::note(7, "body").size({10, 10});
    board::Item frame = support::frame(7, "title").size({10, 10});
    board::Item slot = support::placeholder(7, "label").size({10, 10});
    // Each kind keeps its text in a different place, and text_of has to lead to the right one. The
    // pairs hold pointers, so the write below reaches the items themselves.
    for (auto [item, want] : {std::pair{&picture, "cap"}, {&note, "body"}, {&frame, "title"}, {&slot, "label"}}) {
        std::string* text = app::editor::text_of(*item);
        ASSERT_TRUE(text) << want;
        EXPECT_EQ(*text, want);
        *text = "changed";  // the item's own string, not a copy
        EXPECT_EQ(*app::editor::text_of(*item), "changed");
    }
    // Kinds without editable text must give a null pointer and no field, so the two functions have
    // to agree on which kinds can be edited.
    for (board::Kind kind : {board::Kind{board::Kind::Palette{}}, board::Kind{board::Kind::File{"/x", false}},
                             board::Kind{board::Kind::Drawing{}}, board::Kind{board::Kind::Link{"https://a.example", ""}}}) {
        board::Item other = support::card(7, kind).size({100, 100});
        EXPECT_FALSE(app::editor::text_of(other)) << kind.index();
        EXPECT_FALSE(app::editor::field(other, {}, {0, 0})) << kind.index();
    }
}

TEST(EditorField, HintsFollowTheLanguage) {
    // The language is shared by the whole program. It is put back before the checks, or later
    // tests in the same run would see Catalan hints.
    const auto before = i18n::CURRENT.load();
    i18n::CURRENT = i18n::SPANISH;
    const auto caption = app::editor::field(support::picture(7).size({10, 10}), {}, {0, 0});
    const auto slot = app::editor::field(support::placeholder(7, "").size({10, 10}), {}, {0, 0});
    i18n::CURRENT = i18n::CATALAN;
    const auto caption_ca = app::editor::field(support::picture(7).size({10, 10}), {}, {0, 0});
    i18n::CURRENT = before;
    // The literal is split because a hex escape takes all hex digits that follow it: without the
    // break, the letters "ade" would be read as part of \xB1.
    EXPECT_EQ(caption->hint, "A\xC3\xB1" "ade un pie de imagen, p. ej. Estudio de retrato, 1885, luz de contorno");
    EXPECT_EQ(slot->hint, "Nombra este hueco, p. ej. Vista frontal");
    EXPECT_EQ(caption_ca->hint, "Afegeix un peu d'imatge, p. ex. Estudi de retrat, 1885, llum de contorn");
}

// The painter and the field, side by side at several zooms: the typed text must cover the
// painted text, not jump when the edit starts or ends.
class EditorOverPaint : public apptest::AppTest {
protected:
    const Rect canvas{0, 0, 1280, 800};

    // The painted text of the only card, and the field over it.
    std::pair<paint_test::Text, app::TextField> both(board::Item item, float zoom, const std::string& text) {
        // Puts exactly one card on the board, paints it into a recorder and asks for the editor
        // field under the same view, so that both answers describe the same moment.
        open();
        help() = false;
        settings().animations = false;
        // An offset other than zero shows whether both sides apply it, and the same way.
        board().view = {{37, 21}, zoom};
        board().items = {std::move(item)};
        paint_test::Recorder rec;
        app::Input in;
        in.canvas = canvas;
        app::Effects fx;
        app->paint(rec, in, canvas, fx);
        const int at = rec.text_index(text);
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. A missing text or field then ends in the empty defaults of the last line.
        EXPECT_GE(at, 0) << text << " at zoom " << zoom;
        // The origin must be the corner of the canvas the painter was given, or the two would
        // differ by that corner.
        const auto f = app::editor::field(board().items[0], board().view, {canvas.x0, canvas.y0});
        EXPECT_TRUE(f);
        return {at >= 0 ? std::get<paint_test::Text>(rec.ops[std::size_t(at)]) : paint_test::Text{}, f.value_or(app::TextField{})};
    }
};

// Compares the two for each of four kinds at four zooms. For the frame at zoom 1 the card's top is
// at 30 + 21 = 51, and both should put the text at 51 + 5.125 + 2.375 = 58.5.
TEST_F(EditorOverPaint, TextStartsWherePainted) {
    board::Item picture = support::picture(7).at({40, 30}).size({200, 120});
    picture.caption = "Rim light";
    const board::Item note = support::note(7, "Idea", 2).at({40, 30}).size({260, 100});
    const board::Item frame = support::frame(7, "Studies").at({40, 30}).size({400, 300});
    const board::Item slot = support::placeholder(7, "Front").at({40, 30}).size({300, 200});
    struct Row {
        const board::Item* item;
        std::string text;
        // The caption's size 15 * zoom reaches 12 at zoom 0.8. Below that the painted text is
        // smaller than the field's, so at 0.5 only the position is compared.
        float min_zoom;  // the caption keeps 12 points when the painter goes smaller
    };
    for (const Row& row : {Row{&picture, "Rim light", 0.8f}, Row{&note, "Idea", 0.0f}, Row{&frame, "Studies", 0.0f},
                           Row{&slot, "Front", 0.0f}}) {
        for (float zoom : {0.5f, 1.0f, 2.0f, 3.5f}) {
            const auto [painted, f] = both(*row.item, zoom, row.text);
            // Half the text size for each character: "Front" at size 36 is 36 * 0.5 * 5 = 90 wide.
            const float width = painted.style.size * 0.5f * float(row.text.size());  // the recorder's metrics
            // The painter reports the left end of the text, so a centred field is compared through
            // the middle of the text and the others through their left edge.
            if (f.centred)
                EXPECT_NEAR(painted.at.x + width / 2.0f, f.rect.centre().x, 1e-3f) << row.text << " " << zoom;
            else
                EXPECT_NEAR(painted.at.x, f.rect.x0, 1e-3f) << row.text << " " << zoom;
            EXPECT_NEAR(painted.at.y, f.rect.y0 + f.text_top, 1e-3f) << row.text << " " << zoom;
            if (zoom >= row.min_zoom) {
                EXPECT_FLOAT_EQ(painted.style.size, f.size) << row.text << " " << zoom;
            }
        }
    }
}

}  // namespace
