// QuillmereApp::paint through a recording painter: frame order, culling, item alpha, picture
// states, note heights (laid out before painting, never by it), chips and badges, status line,
// help and toast.
#include "app/fixture.hpp"
#include "support/items.hpp"
#include "app/paint/board_paint.hpp"
#include "app_paint/recording.hpp"

#include <gtest/gtest.h>

namespace {

using namespace paint_test;
using apptest::AppTest;

class PaintTest : public AppTest {
protected:
    const app::Rect canvas{0, 0, 1280, 800};
    app::CountingUploader gpu;

    void open_with(std::vector<board::Item> items) {
        open();
        app->set_uploader(&gpu);
        board().items = std::move(items);
        help() = false;
    }
    Recorder paint(app::Input in = {}) {
        Recorder rec;
        in.canvas = canvas;
        app::Effects fx;
        app->paint(rec, in, canvas, fx);
        app->paint_toast(rec, canvas, fx);
        last_fx = fx;
        return rec;
    }
    // The note layout, then the painting, as a frame runs them.
    Recorder lay_out_and_paint() {
        Recorder rec;
        app->layout_notes(rec);
        app::Input in;
        in.canvas = canvas;
        app::Effects fx;
        app->paint(rec, in, canvas, fx);
        last_fx = fx;
        return rec;
    }
    // A decoded picture for a texture key, as the loop takes it in.
    void ready(const std::string& file, const std::string& key, std::uint32_t w = 64, std::uint32_t h = 32) {
        app::Decoded d;
        d.picture = image::Image(w, h);
        textures().take(app::TextureResult{key, file, d});
    }
    app::Effects last_fx;
};

TEST_F(PaintTest, EmptyReadableBoardShowsBackgroundHintAndStatus) {
    open_with({});
    board().window.opacity = 0.5f;
    const auto rec = paint();
    const auto fills = rec.all<FillRect>();
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].r, canvas);
    EXPECT_EQ(fills[0].c, app::pack(15, 16, 17, 128));  // the background follows the window opacity
    const int hint = rec.text_index("Drop images or files here, paste with Ctrl+V, or press N for a note");
    ASSERT_GE(hint, 0);
    const auto& t = std::get<Text>(rec.ops[std::size_t(hint)]);
    EXPECT_FLOAT_EQ(t.at.x + t.style.size * 0.5f * float(t.text.size()) / 2.0f, 640.0f);  // centred
    const int status = rec.text_index("0 items  \xC2\xB7  opacity 50%");
    ASSERT_GE(status, 0);
    const auto& s = std::get<Text>(rec.ops[std::size_t(status)]);
    EXPECT_EQ(s.style.font, app::Font::Mono);
    EXPECT_FLOAT_EQ(s.at.x, 172.0f);
    EXPECT_FLOAT_EQ(s.at.y, 800.0f - 8.0f - 12.0f);
    EXPECT_FALSE(help_rect());
}

TEST_F(PaintTest, HintAbsentWhenTheBoardCouldNotBeRead) {
    apptest::write(root / "board.json", "{ not json");
    open();
    app->set_uploader(&gpu);
    const auto rec = paint();
    EXPECT_LT(rec.text_index("Drop images or files here, paste with Ctrl+V, or press N for a note"), 0);
}

TEST_F(PaintTest, FramesFirstPinnedLastAndHelpBeforeToast) {
    board::Item pinned = support::note(3, "pinned").at({30, 0});
    pinned.pinned = board::Rect4{500, 500, 260, 47.4f};
    open_with({support::note(1, "first").at({10, 0}), support::frame(2, "Ideas").size({400, 300}), pinned});
    help() = true;
    app->toast("Saved");
    const auto rec = paint();
    const int frame_title = rec.text_index("Ideas");
    const int first = rec.text_index("first");
    const int pin = rec.text_index("pinned");
    ASSERT_GE(frame_title, 0);
    ASSERT_GE(first, 0);
    ASSERT_GE(pin, 0);
    EXPECT_LT(frame_title, first);  // the frame was listed after the note, yet lies below it
    EXPECT_LT(first, pin);
    const int help = rec.text_index("Quillmere 0.5.0  \xC2\xB7  shortcuts");
    const int toast = rec.text_index("Saved");
    ASSERT_GE(help, 0);
    ASSERT_GE(toast, 0);
    EXPECT_LT(help, toast);
    ASSERT_TRUE(help_rect());
    EXPECT_TRUE(last_fx.repaint_after.has_value());
    // the pinned note is drawn at its screen rectangle whatever the view
    const auto& p = std::get<Text>(rec.ops[std::size_t(pin)]);
    EXPECT_FLOAT_EQ(p.at.x, 512.0f);
    EXPECT_FLOAT_EQ(p.at.y, 512.0f);
}

// A pinned card is drawn at screen size whatever the zoom, and so is its text: at zoom 3 the
// note still reads "pinned note" at 18 points, not a giant clipped "Pi". Its height follows its
// text in screen points, and settles: later frames leave the board clean.
TEST_F(PaintTest, PinnedNoteTextKeepsItsScreenSize) {
    struct Case {
        float zoom;
        board::Rect4 pinned;
        float height;  // of the pinned rectangle after the frame
    };
    const Case cases[] = {
        {1.0f, {500, 500, 260, 47.4f}, 47.4f},
        {3.0f, {500, 500, 260, 47.4f}, 47.4f},
        {0.25f, {500, 500, 260, 47.4f}, 47.4f},
        {3.0f, {500, 500, 130, 23.7f}, 47.4f},   // pinned at zoom 0.5: grows to hold the text
        {3.0f, {500, 500, 100, 47.4f}, 60.0f},   // too narrow for one line: two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        board::Item pinned = support::note(3, "pinned note").at({30, 0});
        pinned.pinned = c.pinned;
        board::Item loose = support::note(4, "loose").at({40, 0});
        open_with({pinned, loose});
        board().view.zoom = c.zoom;
        app::Input in;
        in.canvas = canvas;
        Recorder rec;
        app->frame(in, t0 + std::chrono::milliseconds(10), &rec, &quiet_ui);
        const int pin = rec.text_index("pinned note");
        ASSERT_GE(pin, 0);
        const auto& t = std::get<Text>(rec.ops[std::size_t(pin)]);
        EXPECT_FLOAT_EQ(t.style.size, 18.0f);
        EXPECT_FLOAT_EQ(t.style.wrap, c.pinned[2] - 24.0f);
        EXPECT_FLOAT_EQ(t.at.x, 512.0f);
        EXPECT_FLOAT_EQ(t.at.y, 512.0f);
        const int free = rec.text_index("loose");
        if (free >= 0) {
            EXPECT_FLOAT_EQ(std::get<Text>(rec.ops[std::size_t(free)]).style.size, 18.0f * c.zoom);
        }
        EXPECT_FLOAT_EQ((*board().items[0].pinned)[3], c.height);
        EXPECT_FLOAT_EQ(board().items[0].size.y, c.height / c.zoom);

        app->session.dirty_since.reset();
        Recorder again;
        app->frame(in, t0 + std::chrono::milliseconds(20), &again, &quiet_ui);
        EXPECT_FALSE(app->session.dirty_since);
    }
}

TEST_F(PaintTest, OffscreenCardsDrawNothingButNotesStillFollowTheirText) {
    board::Item far = support::note(1, "one\ntwo\nthree").at({10, 0});
    far.pos = {50000, 50000};
    open_with({far, support::picture(2).file("b.png").at({60000, 60000}).size({200, 100})});
    const auto rec = lay_out_and_paint();
    EXPECT_LT(rec.text_index("one\ntwo\nthree"), 0);
    EXPECT_TRUE(rec.all<Mesh>().empty());
    EXPECT_EQ(textures().size(), 0u);  // no decode for a picture out of view
    EXPECT_FLOAT_EQ(board().items[0].size.y, 3 * 18.0f + 24.0f);
    EXPECT_TRUE(dirty_since().has_value());
    EXPECT_TRUE(undo_stack().empty());
}

TEST_F(PaintTest, NoteWithinHalfAUnitIsLeftAlone) {
    board::Item n = support::note(1, "x").at({10, 0});
    n.size.y = 47.8f;
    open_with({n});
    lay_out_and_paint();
    EXPECT_FLOAT_EQ(board().items[0].size.y, 47.8f);
    EXPECT_FALSE(dirty_since());
}

TEST_F(PaintTest, PaintingChangesNoItem) {
    board::Item stale = support::note(1, "one\ntwo\nthree").at({10, 0});  // its text needs a taller card
    board::Item pinned = support::note(4, "pinned").at({40, 0});
    pinned.pinned = board::Rect4{500, 500, 200, 80};
    open_with({stale, support::picture(2).file("a.png").at({300, 0}).size({200, 100}),
               support::frame(3, "Ideas").at({0, 400}).size({400, 300}), pinned});
    selection() = {1, 2};
    const auto before = board().items;
    for (int i = 0; i < 2; ++i) {
        paint();
        EXPECT_EQ(board().items, before) << "paint " << i;
    }
    EXPECT_FALSE(dirty_since());
    EXPECT_TRUE(undo_stack().empty());
    // only the layout step moves the note to the height its text needs
    Recorder rec;
    app->layout_notes(rec);
    EXPECT_FLOAT_EQ(board().items[0].size.y, 3 * 18.0f + 24.0f);
    EXPECT_TRUE(dirty_since().has_value());
}

TEST_F(PaintTest, FrameLaysNotesOutBeforePaintingAndLeavesThemAfter) {
    open_with({support::note(1, "one\ntwo\nthree").at({10, 0})});
    settings().animations = false;  // put there after the board opened, the note would pop in
    app::Input in;
    in.canvas = canvas;
    Recorder first;
    app->frame(in, t0, &first, &quiet_ui);
    EXPECT_FLOAT_EQ(board().items[0].size.y, 78.0f);
    // the note is drawn at its new height in the frame that lays it out
    const auto fills = first.all<FillRect>();
    EXPECT_TRUE(std::any_of(fills.begin(), fills.end(), [](const FillRect& f) {
        return f.r == app::Rect{10, 0, 270, 78};
    }));
    // a laid-out board stays as it is
    const auto laid_out = board().items;
    Recorder again;
    app->frame(in, t0 + std::chrono::seconds(1), &again, &quiet_ui);
    EXPECT_EQ(board().items, laid_out);
    app->frame(in, t0 + std::chrono::seconds(2), &again, &quiet_ui);
    EXPECT_EQ(board().items, laid_out);
    // what autosave wrote is the laid-out board
    settle_board_io(std::chrono::seconds(2));
    ASSERT_TRUE(saved());
    auto store = board::Store::open(root);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->load().items, laid_out);
}

TEST_F(PaintTest, PictureStatesLoadingReadyFailedAndPrevious) {
    open_with({support::picture(1).file("a.png").at({10, 10}).size({200, 100})});
    auto rec = paint();
    // loading, never decoded: a grey box at the card's alpha
    auto fills = rec.all<FillRect>();
    EXPECT_TRUE(std::any_of(fills.begin(), fills.end(), [](const FillRect& f) {
        return f.c == app::pack(50, 50, 50, 255) && f.r == app::Rect{10, 10, 210, 110};
    }));
    ready("a.png", "a.png");
    rec = paint();
    auto meshes = rec.all<Mesh>();
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0].vertices[0].color, app::pack(255, 255, 255, 255));
    EXPECT_EQ(textures().shown[1], "a.png");
    // a filter change keeps showing the previous texture until the new one is ready
    board().items[0].grayscale = true;
    rec = paint();
    meshes = rec.all<Mesh>();
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0].texture, textures().find("a.png")->id);
    // a failure shows its text in a dark red box
    textures().take(app::TextureResult{"a.png#gray", "a.png", util::error("broken file")});
    rec = paint();
    EXPECT_GE(rec.text_index("broken file"), 0);
    fills = rec.all<FillRect>();
    EXPECT_TRUE(std::any_of(fills.begin(), fills.end(), [](const FillRect& f) { return f.c == app::pack(70, 30, 30, 255); }));
}

TEST_F(PaintTest, SearchDimsNonMatchingCardsOnly) {
    board::Item keep = support::picture(1).file("a.png").at({10, 10}).size({200, 100});
    keep.tags = {"horse"};
    board::Item dim = support::picture(2).file("b.png").at({300, 10}).size({200, 100});
    open_with({keep, dim});
    ready("a.png", "a.png");
    ready("b.png", "b.png");
    search() = app::Search{.text = "horse"};
    auto meshes = paint().all<Mesh>();
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(app::alpha(meshes[0].vertices[0].color), 255);
    EXPECT_EQ(app::alpha(meshes[1].vertices[0].color), 46);  // 0.18 * 255 + 0.5
    search() = app::Search{.text = "   "};
    meshes = paint().all<Mesh>();
    EXPECT_EQ(app::alpha(meshes[1].vertices[0].color), 255);
}

// A frame's title dims with the rest of its frame.
TEST_F(PaintTest, SearchDimsFrameTitlesWithTheirFrames) {
    board::Item found = support::frame(1, "Ideas").at({10, 10}).size({400, 300});
    found.kind = board::Kind::Frame{"Horse studies"};
    board::Item other = support::frame(2, "Ideas").at({10, 400}).size({400, 300});
    open_with({found, other});
    search() = app::Search{.text = "horse"};
    const auto texts = paint().all<Text>();
    auto title_alpha = [&](std::string_view title) {
        for (const auto& t : texts)
            if (t.text == title) return int(app::alpha(t.c));
        return -1;
    };
    EXPECT_EQ(title_alpha("Horse studies"), 255);
    EXPECT_EQ(title_alpha("Ideas"), 46);
}

TEST_F(PaintTest, CaptionHiddenAtLowZoomYetChipsStartBelowIt) {
    board::Item pic = support::picture(1).file("a.png").at({100, 100}).size({600, 300});
    pic.caption = "A long caption";
    pic.tags = {"one"};
    open_with({pic});
    selection() = {1};
    board().view.zoom = 0.3f;
    auto rec = paint();
    EXPECT_LT(rec.text_index("A long caption"), 0);
    const int chip = rec.text_index("one");
    ASSERT_GE(chip, 0);
    // card bottom 120; caption height 4.5 + 8 * 0.3 = 6.9; chips 6 below, text 2 inside
    EXPECT_NEAR(std::get<Text>(rec.ops[std::size_t(chip)]).at.y, 120.0f + 6.9f + 6.0f + 2.0f, 1e-3f);
    board().view.zoom = 1.0f;
    rec = paint();
    EXPECT_GE(rec.text_index("A long caption"), 0);
}

TEST_F(PaintTest, BadgesGroupOutlineAndCropCleanup) {
    board::Item a = support::picture(1).file("a.png").at({10, 10}).size({200, 100});
    a.locked = true;
    a.group = 7;
    board::Item b = support::picture(2).file("b.png").at({300, 10}).size({200, 100});
    b.group = 7;
    open_with({a, b});
    selection() = {1, 2};
    crop_item() = 99;
    const auto rec = paint();
    EXPECT_FALSE(crop_item());
    // the lock badge of the locked card: a dark disc 13 in from its top-right corner
    const auto discs = rec.all<Circle>();
    EXPECT_TRUE(std::any_of(discs.begin(), discs.end(), [](const Circle& c) {
        return c.radius == 10.0f && c.c == app::pack(0, 0, 0, 170) && c.centre == board::Vec2{197, 23};
    }));
    // the dashed group outline runs 8 outside the union of the two cards
    const auto lines = rec.all<Line>();
    ASSERT_FALSE(lines.empty());
    float minx = 1e9f, maxx = -1e9f;
    for (const auto& l : lines)
        if (l.c == app::accent && l.width == 1.5f) {
            minx = std::min({minx, l.a.x, l.b.x});
            maxx = std::max({maxx, l.a.x, l.b.x});
        }
    EXPECT_FLOAT_EQ(minx, 2.0f);
    EXPECT_FLOAT_EQ(maxx, 508.0f);
}

TEST_F(PaintTest, SelectionOutlineSkippedWhileTilting) {
    open_with({support::picture(1).file("a.png").at({10, 10}).size({200, 100})});
    ready("a.png", "a.png");
    selection() = {1};
    auto strokes = paint().all<StrokeRect>();
    EXPECT_EQ(strokes.size(), 2u);  // black and blue outlines
    motion().lifts[1] = {0.2f, 0.5f};
    strokes = paint().all<StrokeRect>();
    EXPECT_TRUE(strokes.empty());
}

// At a zoom where cards are a dozen points wide, each is one quad: a picture its texture, a note
// its colour, with no text, shadow or outline; the same cards larger show their detail again.
TEST_F(PaintTest, CardsAFewPointsWideAreOneQuadEach) {
    board::Item titled = support::frame(3, "Ideas").at({0, 400}).size({400, 300});
    open_with({support::picture(1).file("a.png").size({200, 100}), support::note(2, "words").at({20, 0}), titled});
    ready("a.png", "a.png");
    board().view = {{0.0f, 0.0f}, 0.035f};  // the picture 7 x 3.5, the note 9 wide, the frame 14
    auto rec = paint();
    EXPECT_EQ(rec.all<Mesh>().size(), 1u);
    EXPECT_EQ(rec.all<Mesh>()[0].vertices.size(), 4u);
    EXPECT_LT(rec.text_index("words"), 0);
    EXPECT_LT(rec.text_index("Ideas"), 0);
    EXPECT_TRUE(rec.all<StrokeRect>().empty());
    const auto fills = rec.all<FillRect>();
    const auto note_fills = std::count_if(fills.begin(), fills.end(), [](const FillRect& f) {
        return f.c == app::note_schemes[0][0];
    });
    EXPECT_EQ(note_fills, 1);

    board().view = {{0.0f, 0.0f}, 1.0f};
    rec = paint();
    EXPECT_GE(rec.text_index("words"), 0);
    EXPECT_GE(rec.text_index("Ideas"), 0);
}

TEST_F(PaintTest, ToastGoesAfterThreeSeconds) {
    open_with({});
    app->toast("Hello");
    frame(std::chrono::seconds(1));
    EXPECT_GE(paint().text_index("Hello"), 0);
    frame(std::chrono::seconds(4));
    EXPECT_FALSE(toast_slot());
}

TEST_F(PaintTest, StrokePreviewUsesTheTargetPictureOrTheCanvas) {
    open_with({support::picture(1).file("a.png").at({100, 100}).size({200, 100})});
    draw_shape() = board::MarkShape::Box;
    gesture() = app::drag::Draw{{{110, 110}, {150, 150}}, 1};
    auto paths = paint().all<Polyline>();
    ASSERT_FALSE(paths.empty());
    EXPECT_FLOAT_EQ(paths.front().points[0].x, 110.0f);
    gesture() = app::drag::Draw{{{110, 110}, {150, 150}}, 42};  // target gone: canvas
    paths = paint().all<Polyline>();
    ASSERT_FALSE(paths.empty());
    EXPECT_FLOAT_EQ(paths.front().points[0].x, 110.0f);
}

TEST_F(PaintTest, PerspectiveHorizonCrossesTheCanvasOnlyForTheActivePicture) {
    board::Item pic = support::picture(1).file("a.png").at({100, 100}).size({200, 100});
    pic.vanishing = {{0.5f, 0.5f}};
    open_with({pic});
    auto horizon = [](const Recorder& rec) {
        for (const auto& l : rec.all<Line>())
            if (l.c == app::accent && l.width == 2.0f) return l;
        return Line{};
    };
    auto h = horizon(paint());
    EXPECT_EQ(h.clip, (app::Rect{100, 100, 300, 200}));
    tool() = app::tools::Perspective{1, std::nullopt};
    auto rec = paint();
    h = horizon(rec);
    EXPECT_EQ(h.clip, canvas);
    EXPECT_GE(rec.text_index("1"), 0);  // numbered handle
}

}  // namespace

namespace {

TEST_F(PaintTest, ResetCropOnAPinnedCardMovesItsScreenRectangle) {
    board::Item pic = support::picture(1).file("a.png").size({200, 100});
    pic.pinned = board::Rect4{100, 100, 200, 100};
    pic.crop = {0.25f, 0.0f, 0.75f, 1.0f};
    open_with({pic});
    selection() = {1};
    app->reset_crop({0, 0});
    ASSERT_TRUE(board().items[0].pinned);
    EXPECT_EQ(*board().items[0].pinned, (board::Rect4{0, 100, 400, 100}));
    frame(std::chrono::seconds(1));  // pinned cards are placed from their screen rectangle
    EXPECT_FLOAT_EQ(board().items[0].size.x, 400.0f);
    EXPECT_EQ(board().items[0].crop, board::full_crop);
}

TEST_F(PaintTest, DrawModeEndsEditingAndCropAndShowsDrawings) {
    open_with({support::note(1, "x").at({10, 0}), support::picture(2).file("a.png").at({400, 0}).size({200, 100})});
    app->begin_edit(1);
    crop_item() = 2;
    drawings_shown() = false;
    app->toggle_draw_mode();
    EXPECT_TRUE(draw_mode());
    EXPECT_FALSE(editing());
    EXPECT_FALSE(crop_item());
    EXPECT_TRUE(drawings_shown());
    EXPECT_EQ(toast_slot()->text, "Draw: drag anywhere \xC2\xB7 Esc or D when done");
    drawings_shown() = false;
    app->toggle_draw_mode();
    EXPECT_FALSE(draw_mode());
    EXPECT_FALSE(drawings_shown());  // leaving keeps it as it is
    EXPECT_EQ(toast_slot()->text, "Drawing done");
}

TEST_F(PaintTest, ClearPerspectiveOnlyWhenSomethingToClear) {
    board::Item a = support::picture(1).file("a.png").size({200, 100});
    board::Item b = support::picture(2).file("b.png").at({300, 0}).size({200, 100});
    b.vanishing = {{0.5f, 0.5f}};
    open_with({a, b});
    selection() = {1};
    app->clear_perspective();
    EXPECT_TRUE(undo_stack().empty());
    EXPECT_FALSE(toast_slot());
    selection() = {1, 2};
    app->clear_perspective();
    EXPECT_EQ(undo_stack().size(), 1u);
    EXPECT_TRUE(board().items[1].vanishing.empty());
    EXPECT_EQ(toast_slot()->text, "Perspective lines removed");
    EXPECT_TRUE(dirty_since());
}

TEST_F(PaintTest, MinimapClickJumpsWithoutAnimationsAndDragFreezesTheWorld) {
    open_with({support::picture(1).file("a.png").size({200, 100}),
               support::picture(2).file("b.png").at({5000, 3000}).size({200, 100})});
    settings().animations = false;
    const auto plan = app::minimap::plan(board().items, board().view, canvas, std::nullopt);
    ASSERT_TRUE(plan);
    app::minimap::Pointer ptr;
    ptr.clicked = true;
    ptr.pos = app::minimap::to_map(*plan, {2500, 1500});
    app::Effects fx;
    Recorder rec;
    app->minimap_overlay(rec, canvas, ptr, fx);
    EXPECT_NEAR(board().view.offset.x, 640.0f - 2500.0f, 0.5f);
    EXPECT_NEAR(board().view.offset.y, 400.0f - 1500.0f, 0.5f);
    EXPECT_FLOAT_EQ(board().view.zoom, 1.0f);
    EXPECT_TRUE(dirty_since());
    // a drag keeps the minimap's world until it ends
    ptr = {};
    ptr.drag_started = true;
    ptr.pos = plan->area.centre();
    app->minimap_overlay(rec, canvas, ptr, fx);
    ASSERT_TRUE(minimap_world());
    ptr = {};
    ptr.drag_stopped = true;
    app->minimap_overlay(rec, canvas, ptr, fx);
    EXPECT_FALSE(minimap_world());
}

TEST_F(PaintTest, SlotDropTargetAndFileDragOutline) {
    board::Item slot = support::picture(1).at({100, 100}).size({200, 100});
    slot.kind = board::Kind::Placeholder{"  Hero  "};
    open_with({slot});
    app::Input in;
    in.pointer = board::Vec2{150, 150};
    in.files_hovering = true;
    const auto rec = paint(in);
    EXPECT_GE(rec.text_index("Drop to fill \xE2\x80\x9CHero\xE2\x80\x9D"), 0);
    const auto strokes = rec.all<StrokeRect>();
    // the 3-wide target outline, then the file-drag outline inside the canvas
    EXPECT_TRUE(std::any_of(strokes.begin(), strokes.end(), [](const StrokeRect& s) { return s.width == 3.0f && s.radius == 6.0f; }));
    EXPECT_TRUE(std::any_of(strokes.begin(), strokes.end(), [](const StrokeRect& s) {
        return s.width == 3.0f && s.radius == 8.0f && s.r.x0 == 7.5f;
    }));
}

}  // namespace

namespace {

TEST_F(PaintTest, VideoLinkCardsTakeTheVideoLayout) {
    board::Item link;
    link.id = 1;
    link.pos = {0, 0};
    link.size = {320, 180};
    link.kind = board::Kind::Link{"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "A film"};
    board::Item page = link;
    page.id = 2;
    page.pos = {400, 0};
    page.kind = board::Kind::Link{"https://example.com/article", "A page"};
    open_with({link});
    EXPECT_EQ(paint().all<Convex>().size(), 1u);  // the play triangle
    board().items = {page};
    EXPECT_TRUE(paint().all<Convex>().empty());
}

}  // namespace
