// QuillmereApp::paint: one frame of the board into the canvas, in a fixed order: background,
// dot grid, the cards in drawing order, then the canvas's own overlays (group outlines, badges,
// chips, snap lines, stroke preview, slot target, perspective and measuring, tool hint,
// selection rectangle, file-drag outline, empty-board hint, status line, help, toast).
//
//   textures              texture(), gif_frame(), thumb(), take_textures(), take_thumbs()
//   note layout           layout_notes(): frame() runs it before paint(), which changes no item
//   frame order           paint() and the overlay helpers above it
//   item pass             paint_item() and the per-kind helpers above it
#include "app/core/app.hpp"

#include "app/paint/card_faces.hpp"
#include "app/paint/marks.hpp"
#include "app/paint/guides.hpp"
#include "app/paint/help.hpp"
#include "app/paint/board_paint.hpp"
#include "app/paint/card_index.hpp"
#include "app/paint/note_heights.hpp"
#include "app/core/view.hpp"
#include "app/paint/anim.hpp"
#include "board/card_face.hpp"
#include "i18n/i18n.hpp"
#include "util/utf8.hpp"
#include "web/web.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace app {

namespace {

Rect mapped(const view::Mapping& m, const Rect& b) {
    const auto a0 = m.to_screen({b.x0, b.y0});
    const auto a1 = m.to_screen({b.x1, b.y1});
    return {a0.x, a0.y, a1.x, a1.y};
}

Rect board_rect(const board::Item& item) {
    return {item.pos.x, item.pos.y, item.pos.x + item.size.x, item.pos.y + item.size.y};
}

// raw_rect with the view read once per frame; the mapping's corner is the canvas corner.
Rect raw_rect(const board::Item& item, const view::Mapping& m) {
    if (item.pinned) {
        const auto& q = *item.pinned;
        return {m.corner.x + q[0], m.corner.y + q[1], m.corner.x + q[0] + q[2], m.corner.y + q[1] + q[3]};
    }
    return mapped(m, board_rect(item));
}

// A card this small on screen shows no text, corner or outline anyone could see: it is one
// quad in its main colour (a picture, its texture), which keeps a board of thousands of cards
// at "fit all" as cheap to build as its count.
constexpr float tiny_card = 16.0f;

bool tiny(const Rect& s) { return std::max(s.x1 - s.x0, s.y1 - s.y0) < tiny_card; }

}  // namespace

Rect raw_rect(const board::Item& item, const board::View& v, const Rect& c) {
    return raw_rect(item, view::mapping(v, {c.x0, c.y0}));
}

// One walk over the items (a large board does not fit the caches): frames go straight in,
// the other two groups follow.
std::vector<const board::Item*> drawing_order(const std::vector<board::Item>& items) {
    std::vector<const board::Item*> order, others, pinned;
    order.reserve(items.size());
    others.reserve(items.size());
    for (const auto& i : items) {
        if (i.pinned)
            pinned.push_back(&i);
        else if (i.kind.is<board::Kind::Frame>())
            order.push_back(&i);
        else
            others.push_back(&i);
    }
    order.insert(order.end(), others.begin(), others.end());
    order.insert(order.end(), pinned.begin(), pinned.end());
    return order;
}

// ---- Textures ---------------------------------------------------------------------------------

const Texture& QuillmereApp::texture(const std::string& file, const filters::Filter& filter, float shown) {
    return caches.textures.request(file, filter, session.store.root, shown);
}

std::optional<TextureId> QuillmereApp::gif_frame(const std::string& file, Effects& fx) {
    return caches.anims.frame(file, session.store.root / "images", now(), [&](Millis ms) { fx.repaint_in(ms); });
}

std::optional<TextureId> QuillmereApp::thumb(const std::filesystem::path& path) { return caches.thumbs.thumb(path); }

void QuillmereApp::take_textures() {
    caches.texture_results.drain([&](TextureResult r) { caches.textures.take(std::move(r)); });
}

void QuillmereApp::take_thumbs() {
    caches.thumb_results.drain([&](ThumbResult r) { caches.thumbs.take(std::move(r)); });
}

void QuillmereApp::set_uploader(Uploader* up) {
    caches.textures.set_uploader(up);
    caches.thumbs.set_uploader(up);
    caches.anims.set_uploader(up);
}

// ---- Layout -----------------------------------------------------------------------------------

// A pinned note's text is laid out at screen size in its screen rectangle, whose height then
// follows the text; its board size is that rectangle under the current view.
static void layout_pinned_note(QuillmereApp& app, NoteHeights::Pass& pass, std::size_t index, board::Item& item,
                               const std::string& note) {
    auto& r = *item.pinned;
    auto height = pass.known(index, item.id, note, r[2]);
    if (!height) height = pass.measure(index, item.id, note, r[2], true);
    if (!height || !(std::abs(*height - r[3]) > 0.5f)) return;
    r[3] = *height;
    view::place_pinned(app.session.board.items, app.session.board.view);
    app.mark_dirty();
}

bool QuillmereApp::layout_notes(TextMeasurer& text, const Rect& canvas) {
    auto& items = session.board.items;
    const auto edited = session.editing ? std::optional(session.editing->id) : std::nullopt;
    if (caches.notes.settled(session.generation, text, edited.has_value(), items)) return false;
    auto pass = caches.notes.pass(session.generation, text, edited, items);
    const auto m = view::mapping(session.board.view, {canvas.x0, canvas.y0});
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto& item = items[i];
        const auto* note = item.kind.get<board::Kind::Note>();
        if (!note) {
            pass.other(i);
            continue;
        }
        if (item.pinned) {
            layout_pinned_note(*this, pass, i, item, note->text);
            continue;
        }
        auto height = pass.known(i, item.id, note->text, item.size.x);
        if (!height) {
            // a note too small on screen to show its text can wait for its turn
            const Rect r = raw_rect(item, m);
            height = pass.measure(i, item.id, note->text, item.size.x,
                                  canvas.width() > 0.0f && touches(r, canvas) && !tiny(r));
        }
        // half a unit of slack, so rounding in the text metrics never marks the board dirty
        if (!height || !(std::abs(*height - item.size.y) > 0.5f)) continue;
        item.size.y = *height;
        mark_dirty();
    }
    return pass.left();
}

// ---- The frame --------------------------------------------------------------------------------

namespace {

// Per-frame facts the item pass shares, and what it collects for the overlays drawn after it.
struct Pass {
    const Rect& c;
    const Input& in;
    Effects& fx;
    view::Mapping map;
    float z = 1.0f;
    float opacity = 1.0f;
    bool dim_search = false;
    bool moving = false;  // some card slides, pops in or is lifted this frame
    std::string query;
    std::optional<std::uint64_t> slot_target;
    std::vector<std::pair<Rect, std::vector<std::string>>> chips;
    std::vector<std::pair<Rect, const board::Item*>> badged;
    std::vector<const board::Item*> perspective;  // pictures with vanishing points, on screen or not
};

void paint_item(QuillmereApp& app, Painter& p, Pass& pass, const board::Item& item);

// Cards a drag, a flick or an animation moves change place without announcing it: such frames
// look at every card.
bool cards_move(const QuillmereApp& app, const Pass& pass) {
    const auto& drag = app.canvas.drag;
    return pass.moving || app.canvas.motion.flick || std::holds_alternative<drag::Move>(drag) ||
           std::holds_alternative<drag::Resize>(drag) || std::holds_alternative<drag::Crop>(drag);
}

// The canvas in board units, with room for rounding: the index may hand out a card more, never
// one less than the pass would paint.
std::optional<Rect> board_area(const Pass& pass) {
    const float z = pass.map.zoom;
    if (!(z > 0.0f) || !std::isfinite(z)) return std::nullopt;
    const auto to_board = [&](float s, float corner, float offset) { return (s - corner - offset) / z; };
    Rect a{to_board(pass.c.x0, pass.map.corner.x, pass.map.offset.x), to_board(pass.c.y0, pass.map.corner.y, pass.map.offset.y),
           to_board(pass.c.x1, pass.map.corner.x, pass.map.offset.x), to_board(pass.c.y1, pass.map.corner.y, pass.map.offset.y)};
    const float slack = 2.0f / z + 1e-4f * (std::abs(a.x0) + std::abs(a.y0) + std::abs(a.x1) + std::abs(a.y1));
    a = grow(a, slack);
    if (!std::isfinite(a.x0) || !std::isfinite(a.y0) || !std::isfinite(a.x1) || !std::isfinite(a.y1)) return std::nullopt;
    return a;
}

// The cards in drawing order: unpinned frames, other unpinned cards, pinned cards. A still frame
// over a board unchanged since the last two looks only at the cards near the canvas; the others'
// bookkeeping (where each was shown, for a slide to start from) was done by the first such frame,
// which looks at all.
void paint_cards(QuillmereApp& app, Painter& p, Pass& pass) {
    const auto& items = app.session.board.items;
    auto& index = app.caches.cards;
    if (cards_move(app, pass) || !index.settled(app.session.generation, items)) {
        index.set_shown_written(std::nullopt);
        for (const auto& item : items)
            if (!item.vanishing.empty()) pass.perspective.push_back(&item);
        for (const auto* item : drawing_order(items)) paint_item(app, p, pass, *item);
        return;
    }
    pass.perspective = index.perspective();
    const auto& shown = app.canvas.motion.last_rects;
    const auto area = board_area(pass);
    if (!area || (app.settings.animations && !index.shown_written(shown.size()))) {
        for (const auto* item : index.order()) paint_item(app, p, pass, *item);
        if (app.settings.animations) index.set_shown_written(shown.size());
        return;
    }
    std::vector<const board::Item*> near;
    index.touching(*area, near);
    for (const auto* item : near) paint_item(app, p, pass, *item);
}

// A dashed outline around each selected group.
void paint_group_outlines(const QuillmereApp& app, Painter& p, const Rect& c) {
    if (app.session.selection.empty()) return;
    std::map<std::uint64_t, Rect> groups;
    for (const auto& item : app.session.board.items) {
        if (!item.group || !app.session.selection.contains(item.id)) continue;
        const Rect r = raw_rect(item, app.session.board.view, c);
        auto [it, fresh] = groups.emplace(*item.group, r);
        if (!fresh)
            it->second = {std::min(it->second.x0, r.x0), std::min(it->second.y0, r.y0), std::max(it->second.x1, r.x1),
                          std::max(it->second.y1, r.y1)};
    }
    for (const auto& [gid, r] : groups) {
        const Rect g = grow(r, 8.0f);
        const board::Vec2 pts[4] = {{g.x0, g.y0}, {g.x1, g.y0}, {g.x1, g.y1}, {g.x0, g.y1}};
        dashed_outline(p, pts, 7.0f, 5.0f, accent, 1.5f);
    }
}

void paint_snap_lines(const QuillmereApp& app, Painter& p, const Rect& c) {
    const board::Vec2 corner{c.x0, c.y0};
    for (const auto& [a, b] : app.canvas.snap_guides)
        p.line(view::to_screen(app.session.board.view, corner, a), view::to_screen(app.session.board.view, corner, b),
               pack(255, 80, 200, 255), 1.0f);
}

// The stroke being drawn, over its picture or the whole canvas.
void paint_stroke_preview(const QuillmereApp& app, Painter& p, const Rect& c, float zoom) {
    const auto* stroke = std::get_if<drag::Draw>(&app.canvas.drag);
    if (!stroke) return;
    const board::Item* owner = stroke->owner ? board::find_item(app.session.board.items, *stroke->owner) : nullptr;
    const Rect target = owner ? raw_rect(*owner, app.session.board.view, c) : c;
    marks::add_shapes(p, marks::preview_mark(target, app.canvas.draw_shape, app.canvas.draw_color, stroke->points, zoom));
}

// The image slot a drop would fill: an outline and a label above it.
void paint_slot_target(const QuillmereApp& app, Painter& p, const Rect& c, std::uint64_t target) {
    const board::Item* item = board::find_item(app.session.board.items, target);
    const auto* slot = item ? item->kind.get<board::Kind::Placeholder>() : nullptr;
    if (!slot) return;
    const Rect r = raw_rect(*item, app.session.board.view, c);
    stroke_outside(p, grow(r, 3.0f), accent, 6.0f, 3.0f);
    const std::string_view label = util::trim(slot->label);
    const std::string text = label.empty() ? std::string(i18n::tr("Drop to fill this slot"))
                                           : i18n::trf("Drop to fill \xE2\x80\x9C{}\xE2\x80\x9D", label);
    const TextStyle style{Font::Prop, 13.0f};
    const auto size = p.measure(style, text);
    const board::Vec2 at{r.centre().x - size.x / 2.0f, r.y0 - (size.y + 12.0f)};
    p.fill_rect(grow({at.x, at.y, at.x + size.x, at.y + size.y}, 5.0f), accent, 5.0f);
    p.text(at, style, white, text);
}

// Perspective lines of every picture with vanishing points; the picture the tool works on
// shows them across the canvas, with its handles.
// By address they are in list order, whichever pass collected them.
void paint_perspective(const QuillmereApp& app, Painter& p, const Rect& c, std::vector<const board::Item*>& found) {
    const auto* active = std::get_if<tools::Perspective>(&app.canvas.tool);
    std::sort(found.begin(), found.end());
    for (const auto* found_item : found) {
        const auto& item = *found_item;
        const Rect r = raw_rect(item, app.session.board.view, c);
        if (active && active->item == item.id) {
            tools::paint_perspective_lines(p, r, c, item, c);
            tools::paint_handles(p, tools::point_positions(r, item));
        } else if (touches(r, c)) {
            tools::paint_perspective_lines(p, r, c, item, r);
        }
    }
}

void paint_measure(const QuillmereApp& app, Painter& p, const Input& in, const Rect& c) {
    const auto* measure = std::get_if<tools::Measure>(&app.canvas.tool);
    if (!measure) return;
    const board::Vec2 corner{c.x0, c.y0};
    std::optional<board::Vec2> at;
    if (in.pointer) at = view::to_board(app.session.board.view, corner, *in.pointer);
    tools::paint_measure(p, *measure, at, in.mods.shift, app.session.board.view, corner);
}

// The marquee or crop rectangle from its press to the pointer.
void paint_selection_rect(const QuillmereApp& app, Painter& p, const Input& in) {
    std::optional<board::Vec2> press;
    if (const auto* marquee = std::get_if<drag::Marquee>(&app.canvas.drag)) press = marquee->start;
    if (const auto* crop = std::get_if<drag::Crop>(&app.canvas.drag)) press = crop->start;
    if (!press || !in.pointer) return;
    const Rect r{std::min(press->x, in.pointer->x), std::min(press->y, in.pointer->y),
                 std::max(press->x, in.pointer->x), std::max(press->y, in.pointer->y)};
    p.fill_rect(r, pack(11, 19, 31, 31));
    stroke_inside(p, r, accent, 0.0f, 1.0f);
}

void paint_status_line(const QuillmereApp& app, Painter& p, const Rect& c, float opacity) {
    StatusFacts facts;
    facts.items = app.session.board.items.size();
    facts.opacity = opacity;
    facts.on_top = app.session.board.window.always_on_top;
    facts.draw_mode = app.canvas.draw_mode;
    facts.vision = app.canvas.vision;
    facts.board_values = app.canvas.board_values;
    facts.cropping = app.canvas.crop_item.has_value();
    facts.selected = app.session.selection.size();
    draw_text(p, {c.x0 + 172.0f, c.y1 - 8.0f}, Anchor::LeftBottom, {Font::Mono, 12.0f}, pack(140, 140, 140, 255),
              status_line(facts));
}

// What the bars and banners at the canvas's top edge take of it: the help panel starts below.
float help_top_taken(const QuillmereApp& app, const Rect& c) {
    const float taken = app.overlays.top_taken;
    return taken > c.y0 && taken < c.y1 ? taken - c.y0 : 0.0f;
}

}  // namespace

void QuillmereApp::paint(Painter& p, const Input& in, const Rect& c, Effects& fx) {
    caches.textures.begin_frame(in.pixel_scale);
    const float opacity = usable_opacity(session.board.window.opacity);
    p.push_clip(c);

    // background and dot grid
    p.fill_rect(c, rgb_at(30, 31, 34, opacity));
    draw_grid(p, c, session.board.view, opacity);

    // crop mode cannot outlive its picture
    if (canvas.crop_item && !board::find_item(session.board.items, *canvas.crop_item)) canvas.crop_item.reset();

    // the cards, then what their pass collected
    Pass pass{c, in, fx, view::mapping(session.board.view, {c.x0, c.y0})};
    pass.z = pass.map.zoom;
    pass.opacity = opacity;
    if (overlays.search) {
        pass.query = std::string(util::trim(overlays.search->text));
        pass.dim_search = !pass.query.empty();
    }
    pass.slot_target = slot_drop_target(in);
    const auto& motion = canvas.motion;
    pass.moving = !motion.slides.empty() || !motion.pop_ins.empty() || !motion.lifts.empty();
    paint_cards(*this, p, pass);

    // what the card pass collected, then the canvas's own overlays
    paint_group_outlines(*this, p, c);
    for (const auto& [s, item] : pass.badged) draw_badges(p, badges(s, item->locked, item->pinned.has_value()));
    for (const auto& [k, tags] : pass.chips) draw_tag_chips(p, tag_chips(p, k, tags));
    paint_snap_lines(*this, p, c);
    paint_stroke_preview(*this, p, c, pass.z);
    if (pass.slot_target) paint_slot_target(*this, p, c, *pass.slot_target);
    paint_perspective(*this, p, c, pass.perspective);
    paint_measure(*this, p, in, c);
    tools::paint_hint(p, c, canvas.tool);
    if (canvas.picker && !focus && in.pointer) paint_picker(p, c, *in.pointer);
    paint_selection_rect(*this, p, in);
    if (in.files_hovering) stroke_inside(p, grow(c, -6.0f), accent, 8.0f, 3.0f);
    if (session.loading)
        draw_text(p, c.centre(), Anchor::Centre, {Font::Prop, 22.0f}, pack(120, 120, 120, 255), i18n::tr("Opening…"));
    else if (session.board.items.empty() && !session.store.load_error)
        draw_text(p, c.centre(), Anchor::Centre, {Font::Prop, 22.0f}, pack(120, 120, 120, 255),
                  i18n::tr("Drop images or files here, paste with Ctrl+V, or press N for a note"));
    paint_status_line(*this, p, c, opacity);
    if (overlays.help)
        overlays.help_rect = paint_help(p, c, help_top_taken(*this, c));
    else
        overlays.help_rect.reset();
    p.pop_clip();
    caches.textures.end_frame();
}

// The toast while it is fresh (it then asks for the repaint that ends it); a stale one goes.
// It is painted last, over the windows too, and a long one wraps within the canvas.
void QuillmereApp::paint_toast(Painter& p, const Rect& c, Effects& fx) {
    if (!overlays.toast) return;
    const auto& shown = *overlays.toast;
    const bool fresh = now() < shown.shown || now() - shown.shown < toast_time;
    if (!fresh) {
        overlays.toast.reset();
        return;
    }
    fx.repaint_in(Millis(250));
    if (focus) return;  // the focus view shows it at its top edge; twice would be once too many
    // above the toolbar or notice at the bottom edge, which would cover it
    float bottom = c.y1 - 24.0f;
    const float taken = overlays.bottom_taken;
    if (taken > c.y0 && taken < c.y1) bottom = std::min(bottom, taken - edge_gap);
    const TextStyle style{Font::Prop, 15.0f, std::max(120.0f, c.width() - 80.0f)};
    draw_text(p, {c.centre().x, bottom}, Anchor::CentreBottom, style, white, shown.text);
}

// ---- The item pass ----------------------------------------------------------------------------

namespace {

float seconds_since(Instant start, Instant now) {
    return now > start ? std::chrono::duration<float>(now - start).count() : 0.0f;
}

bool is_video_link(std::string_view url) { return web::youtube_id(url).has_value(); }

float lcs_lightness(board::Rgb c) {
    auto lin = [](std::uint8_t v) {
        const float x = float(v) / 255.0f;
        return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
    };
    const float y = 0.2126f * lin(c[0]) + 0.7152f * lin(c[1]) + 0.0722f * lin(c[2]);
    return y > 0.008856452f ? 116.0f * std::cbrt(y) - 16.0f : y * 24389.0f / 27.0f;
}

// How one card is shown this frame.
struct Shown {
    Rect raw;            // its rectangle without animation
    Rect rect;           // where it is drawn: slid, popping in, lifted
    float fade = 1.0f;   // the pop-in's opacity
    float alpha = 1.0f;  // the opacity it is drawn at
    float lift = 0.0f;
    float tilt = 0.0f;
    bool selected = false;
    bool edited = false;
};

// With animations on, an unpinned card is drawn where its slide has brought it, scaled by its
// pop-in and lift; the board rectangle shown is kept for the next slide to start from.
// card.rect comes in as the raw rectangle, which is where a card without a slide stays.
void animate(QuillmereApp& app, const Pass& pass, const board::Item& item, Shown& card) {
    auto& motion = app.canvas.motion;
    Rect b = board_rect(item);
    if (!pass.moving) {  // the common frame: nothing to look up per card
        motion.last_rects[item.id] = b;
        return;
    }
    const auto now = app.now();
    if (auto it = motion.slides.find(item.id); it != motion.slides.end()) {
        const float t = now < it->second.start ? 0.0f : seconds_since(it->second.start, now) / 0.24f;
        const float u = 1.0f - std::min(t, 1.0f);
        const float k = 1.0f - u * u * u;
        const Rect& f = it->second.from;
        b = {f.x0 + (b.x0 - f.x0) * k, f.y0 + (b.y0 - f.y0) * k, f.x1 + (b.x1 - f.x1) * k, f.y1 + (b.y1 - f.y1) * k};
        card.rect = mapped(pass.map, b);
    }
    motion.last_rects[item.id] = b;
    if (auto it = motion.pop_ins.find(item.id); it != motion.pop_ins.end()) {
        const float t = std::min(seconds_since(it->second, now) / 0.32f, 1.0f);
        card.fade = std::min(2.5f * t, 1.0f);
        const float u = t - 1.0f;
        card.rect = scaled_about_centre(card.rect, 0.82f + 0.18f * (1.0f + 2.6f * u * u * u + 1.6f * u * u));
    }
    if (auto it = motion.lifts.find(item.id); it != motion.lifts.end())
        card.rect = scaled_about_centre(card.rect, 1.0f + 0.03f * it->second.lift);
}

// A picture's caption under its card; returns the height it takes.
float paint_caption(Painter& p, const Pass& pass, const board::Item& item, const Shown& card) {
    if (!item.kind.is<board::Kind::Image>() || card.edited || util::trim(item.caption).empty()) return 0.0f;
    const Rect& s = card.rect;
    const TextStyle style{Font::Prop, std::max(15.0f * pass.z, 1.0f), std::max(s.x1 - s.x0, 1.0f)};
    const auto size = p.measure(style, item.caption);
    if (15.0f * pass.z >= 5.0f) p.text({s.x0, s.y1 + 8.0f * pass.z}, style, rgb_at(205, 205, 205, card.alpha), item.caption);
    return size.y + 8.0f * pass.z;
}

// The texture a picture shows now: its own under the display filter, the frame of an animated
// picture, or while that is loading the one shown before. None while nothing is ready.
std::optional<TextureId> picture_texture(QuillmereApp& app, Painter& p, Pass& pass, const board::Item& item,
                                         const filters::Filter& filter, const Shown& card) {
    const Rect& s = card.rect;
    const auto& entry = app.texture(item.file, filter, picture_length(s, item));
    if (entry.failed()) {
        p.fill_rect(s, pack(70, 30, 30, 255));
        draw_text(p, s.centre(), Anchor::Centre, {Font::Prop, 12.0f}, pack(255, 128, 128, 255), entry.error);
        return std::nullopt;
    }
    if (entry.ready()) {
        TextureId tex = entry.id;
        if (filter == filters::Filter::none() && anim::is_gif(item.file))
            if (auto frame = app.gif_frame(item.file, pass.fx)) tex = *frame;
        app.caches.textures.shown[item.id] = filter.key(item.file);
        return tex;
    }
    auto it = app.caches.textures.shown.find(item.id);
    const Texture* previous = it != app.caches.textures.shown.end() ? app.caches.textures.find(it->second) : nullptr;
    if (previous && previous->ready()) return previous->id;
    p.fill_rect(s, rgb_at(50, 50, 50, card.alpha));
    return std::nullopt;
}

void paint_picture(QuillmereApp& app, Painter& p, Pass& pass, const board::Item& item, const Shown& card) {
    const Rect& s = card.rect;
    if (app.canvas.picker) app.texture(item.file, filters::Filter::none(), picture_length(s, item));
    const bool cropping = app.canvas.crop_item == item.id;
    const Rect full = cropping ? full_picture_rect(card.raw, item) : Rect{};
    const auto filter = display_filter(item, app.canvas.vision, app.canvas.board_values);
    const std::uint8_t alpha = scale_channel(255.0f, card.alpha);
    if (const auto tex = picture_texture(app, p, pass, item, filter, card)) {
        if (cropping) {
            board::Item whole = item;
            whole.crop = board::full_crop;
            const std::uint8_t g = scale_channel(90.0f, card.alpha);
            draw_image_shape(p, image_shape(*tex, full, whole, pack(g, g, g, alpha), 0.0f));
        }
        if (card.lift > 0.01f) {
            const float lift = card.lift;
            const Rect base = shift(s, 0.0f, 10.0f * lift);
            const float steps[3][2] = {{14.0f, 30.0f}, {7.0f, 45.0f}, {2.0f, 60.0f}};
            for (const auto& [g, al] : steps)
                p.fill_rect(grow(base, g * lift), black(std::uint8_t(std::min(al * lift, 255.0f))), std::trunc(g * lift));
        }
        draw_image_shape(p, image_shape(*tex, s, item, pack(alpha, alpha, alpha, alpha), card.tilt));
    }
    if (item.guide != board::Guide::None) draw_guide(p, s, item.guide, item.guide_orientation);
    if (app.canvas.drawings_shown && !item.marks.empty()) {
        p.push_clip(s);
        for (const auto& m : item.marks) marks::add_shapes(p, marks::mark_shapes(s, item.local_mark(m), pass.z, card.alpha));
        p.pop_clip();
    }
    if (cropping) {
        stroke_outside(p, full, pack(150, 150, 150, 255), 0.0f, 1.0f);
        stroke_outside(p, s, white, 0.0f, 2.0f);
    } else if (card.selected && std::abs(card.tilt) < 0.01f) {
        draw_selection(p, s, !item.locked);
    }
}

void paint_palette(QuillmereApp& app, Painter& p, const board::Kind::Palette& pal, const Rect& s, float a) {
    std::vector<board::Rgb> colors;
    for (auto c : pal.colors) {
        if (app.canvas.vision)
            c = filters::see(*app.canvas.vision, c);
        else if (app.canvas.board_values == 1)
            c = filters::value_gray(c, false, 0);
        else if (app.canvas.board_values == 2)
            c = filters::value_gray(c, true, 3);
        colors.push_back(c);
    }
    const float n = float(std::max<std::size_t>(colors.size(), 1));
    const bool wide = s.x1 - s.x0 >= s.y1 - s.y0;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const float k = float(i);
        const Rect stripe = wide ? Rect{s.x0 + (s.x1 - s.x0) / n * k, s.y0, s.x0 + (s.x1 - s.x0) / n * (k + 1), s.y1}
                                 : Rect{s.x0, s.y0 + (s.y1 - s.y0) / n * k, s.x1, s.y0 + (s.y1 - s.y0) / n * (k + 1)};
        const auto& c = colors[i];
        p.fill_rect(stripe, rgb_at(c[0], c[1], c[2], a));
        const float small = std::min(stripe.x1 - stripe.x0, stripe.y1 - stripe.y0);
        if (small < 52.0f) continue;
        const float l = lcs_lightness(c);
        char text[48];
        std::snprintf(text, sizeof text, "#%02X%02X%02X\nL* %.0f", c[0], c[1], c[2], double(l));
        draw_text(p, {stripe.x0 + 6.0f, stripe.y1 - 6.0f}, Anchor::LeftBottom,
                  {Font::Mono, std::clamp(0.13f * small, 9.0f, 14.0f)},
                  l > 60.0f ? pack(0, 0, 0, 200) : pack(230, 230, 230, 230), text);
    }
}

void paint_note(Painter& p, const board::Kind::Note& note, const Rect& s, float z, float a, bool edited) {
    const auto& scheme = note_schemes[note.color % 5];
    const float r = radius(4.0f * z, 1.0f, 8.0f);
    p.fill_rect(shift(s, 0.0f, 2.0f * std::min(z, 2.0f)), black(scale_channel(70.0f, a)), r);
    p.fill_rect(s, at(scheme[0], a), r);
    if (edited || 18.0f * z < 3.0f) return;
    Color ink;
    std::string_view text;
    if (util::trim(note.text).empty()) {
        const Color t = scheme[1];
        ink = pack(scale_channel(red(t), 0.45f), scale_channel(green(t), 0.45f), scale_channel(blue(t), 0.45f), 115);
        text = i18n::tr(std::string_view("Empty note"));
    } else {
        ink = scheme[1];
        text = note.text;
    }
    p.push_clip(s);
    p.text({s.x0 + 12.0f * z, s.y0 + 12.0f * z}, {Font::Prop, 18.0f * z, std::max(s.x1 - s.x0 - 24.0f * z, 1.0f)}, at(ink, a), text);
    p.pop_clip();
}

void paint_frame(Painter& p, const board::Kind::Frame& frame, const Rect& s, const Rect& raw, float z, float a, bool edited) {
    const float r6 = radius(6.0f * z, 1.0f, 10.0f);
    p.fill_rect(s, at(pack(10, 10, 10, 10), a), r6);
    const Rect bar{raw.x0, raw.y0, raw.x1, raw.y0 + std::min(34.0f * z, raw.y1 - raw.y0)};
    p.fill_rect(bar, at(pack(22, 22, 22, 22), a), r6, TopCorners);
    stroke_inside(p, s, rgb_at(95, 95, 95, a), r6, 1.5f);
    if (edited || 19.0f * z < 4.0f) return;
    const TextStyle style{Font::Prop, 19.0f * z};
    const auto size = p.measure(style, frame.title);
    p.push_clip(bar);
    p.text({raw.x0 + 10.0f * z, (bar.y0 + bar.y1) / 2.0f - size.y / 2.0f}, style, rgb_at(235, 235, 235, a), frame.title);
    p.pop_clip();
}

// A file or link card, with the picture of its file when one is ready.
void paint_file_card(QuillmereApp& app, Painter& p, const board::Item& item, const Shown& card) {
    std::optional<card_faces::Preview> preview;
    if (!item.file.empty()) {
        const Rect& s = card.rect;
        const auto& t = app.texture(item.file, filters::Filter::none(), std::max(s.x1 - s.x0, s.y1 - s.y0));
        if (t.ready()) preview = card_faces::Preview{t.id, float(t.width), float(t.height)};
    }
    const auto* link = item.kind.get<board::Kind::Link>();
    const bool video = link && is_video_link(link->url);
    if (const auto face = item.kind.card_face()) card_faces::draw_card(p, card.rect, *face, preview, video, card.alpha);
}

// The screen points per board unit a card's text and corners are drawn at. A pinned card is
// drawn at screen size whatever the view, so its text is too: following the board zoom would
// blow the text up past a rectangle that stays put.
float card_scale(const board::Item& item, float board_zoom) { return item.pinned ? 1.0f : board_zoom; }

// The card's own look by kind; every kind but a picture (which draws its own) then shows its
// selection.
void paint_kind(QuillmereApp& app, Painter& p, Pass& pass, const board::Item& item, const Shown& card) {
    const Rect& s = card.rect;
    const float z = card_scale(item, pass.z), a = card.alpha;
    std::visit(
        [&](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, board::Kind::Image>) {
                paint_picture(app, p, pass, item, card);
                return;
            } else if constexpr (std::is_same_v<K, board::Kind::Palette>) {
                paint_palette(app, p, kind, s, a);
            } else if constexpr (std::is_same_v<K, board::Kind::Note>) {
                paint_note(p, kind, s, z, a, card.edited);
            } else if constexpr (std::is_same_v<K, board::Kind::Frame>) {
                paint_frame(p, kind, s, card.raw, z, a, card.edited);
            } else if constexpr (std::is_same_v<K, board::Kind::Placeholder>) {
                slots::draw_placeholder(p, s, kind.label, pass.slot_target == item.id, card.edited, z, a);
            } else if constexpr (std::is_same_v<K, board::Kind::Drawing>) {
                if (app.canvas.drawings_shown) marks::add_shapes(p, marks::mark_shapes(s, kind.mark, z, a));
            } else {  // File and Link
                paint_file_card(app, p, item, card);
            }
            if (card.selected) draw_selection(p, s, !item.locked);
        },
        item.kind.value);
}

Color tiny_color(const board::Item& item, float a) {
    if (const auto* note = item.kind.get<board::Kind::Note>()) return at(note_schemes[note->color % 5][0], a);
    if (const auto* pal = item.kind.get<board::Kind::Palette>(); pal && !pal->colors.empty())
        return rgb_at(pal->colors[0][0], pal->colors[0][1], pal->colors[0][2], a);
    if (item.kind.is<board::Kind::Frame>()) return at(pack(10, 10, 10, 10), a);
    if (item.kind.is<board::Kind::Placeholder>()) return at(pack(9, 9, 9, 9), a);
    return rgb_at(38, 40, 45, a);  // a file or link card's face
}

void paint_tiny(QuillmereApp& app, Painter& p, const board::Item& item, const Shown& card) {
    const Rect& s = card.rect;
    if (item.kind.is<board::Kind::Image>()) {
        const auto filter = display_filter(item, app.canvas.vision, app.canvas.board_values);
        const auto& entry = app.texture(item.file, filter, picture_length(s, item));
        if (entry.ready()) {
            const std::uint8_t alpha = scale_channel(255.0f, card.alpha);
            draw_image_shape(p, image_shape(entry.id, s, item, pack(alpha, alpha, alpha, alpha), 0.0f));
        } else {
            p.fill_rect(s, entry.failed() ? pack(70, 30, 30, 255) : rgb_at(50, 50, 50, card.alpha));
        }
    } else if (!item.kind.is<board::Kind::Drawing>()) {
        p.fill_rect(s, tiny_color(item, card.alpha));
    }
    if (card.selected) draw_selection(p, s, false);
}

void paint_item(QuillmereApp& app, Painter& p, Pass& pass, const board::Item& item) {
    Shown card;
    card.raw = raw_rect(item, pass.map);
    card.rect = card.raw;
    if (!item.pinned && app.settings.animations) animate(app, pass, item, card);
    if (!touches(card.rect, pass.c)) return;

    card.selected = app.session.selection.contains(item.id);
    card.edited = app.session.editing && app.session.editing->id == item.id;
    card.alpha = card.fade * pass.opacity;
    if (pass.dim_search && !item.matches(pass.query)) card.alpha *= 0.18f;
    if (pass.moving)
        if (auto it = app.canvas.motion.lifts.find(item.id); it != app.canvas.motion.lifts.end()) {
            card.lift = it->second.lift;
            card.tilt = it->second.tilt;
        }

    if (tiny(card.rect) && !card.edited) return paint_tiny(app, p, item, card);
    const float caption_height = paint_caption(p, pass, item, card);
    const Rect& s = card.rect;
    if (!item.tags.empty() && (card.selected || (pass.in.pointer && inside(s, *pass.in.pointer))))
        pass.chips.push_back({{s.x0, s.y0, s.x1, s.y1 + caption_height}, item.tags});
    if (item.locked || item.pinned) pass.badged.push_back({s, &item});
    paint_kind(app, p, pass, item, card);
}

}  // namespace

}  // namespace app
