// QuillmereApp::paint: one frame of the board into the canvas, in a fixed order: background,
// dot grid, the cards in drawing order, then the canvas's own overlays (group outlines, badges,
// chips, snap lines, stroke preview, slot target, perspective and measuring, tool hint,
// selection rectangle, file-drag outline, empty-board hint, status line, help, toast).
//
//   frame order           paint()
//   item pass             paint_item() and the per-kind helpers below it
//   texture requests      texture(), gif_frame(), take_textures()
#include "app/core/app.hpp"

#include "app/paint/cards.hpp"
#include "app/paint/marks.hpp"
#include "app/paint/guides.hpp"
#include "app/paint/help.hpp"
#include "app/paint/board_paint.hpp"
#include "app/canvas/view.hpp"
#include "app/paint/anim.hpp"
#include "board/card_face.hpp"
#include "i18n/i18n.hpp"
#include "util/utf8.hpp"
#include "web/web.hpp"

#include <cmath>
#include <cstdio>
#include <map>

namespace app {

namespace {

bool blank(std::string_view s) {
    for (std::size_t i = 0; i < s.size();)
        if (!util::is_space(util::next_code_point(s, i))) return false;
    return true;
}

std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    // trim Unicode white space by whole code points
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        if (!util::is_space(util::next_code_point(s, i))) {
            b = at;
            break;
        }
        b = i;
    }
    for (std::size_t i = b; i < s.size();) {
        const bool space = util::is_space(util::next_code_point(s, i));
        if (!space) e = i;
    }
    if (e < b) e = b;
    return std::string(s.substr(b, e - b));
}

float seconds_since(Instant start, Instant now) {
    return now > start ? std::chrono::duration<float>(now - start).count() : 0.0f;
}

// Per-frame facts the item pass shares.
struct Pass {
    const Rect& c;
    const Input& in;
    Effects& fx;
    float z = 1.0f;
    float opacity = 1.0f;
    bool dim_search = false;
    std::string query;
    std::optional<std::uint64_t> slot_target;
    std::vector<std::pair<Rect, std::vector<std::string>>> chips;
    std::vector<std::pair<Rect, const board::Item*>> badged;
    std::vector<std::pair<std::uint64_t, float>> note_heights;
};

void paint_item(QuillmereApp& app, Painter& p, Pass& pass, const board::Item& item);

bool is_video_link(std::string_view url) { return web::youtube_id(url).has_value(); }

}  // namespace

Rect raw_rect(const board::Item& item, const board::View& v, const Rect& c) {
    if (item.pinned) {
        const auto& q = *item.pinned;
        return {c.x0 + q[0], c.y0 + q[1], c.x0 + q[0] + q[2], c.y0 + q[1] + q[3]};
    }
    const board::Vec2 corner{c.x0, c.y0};
    const auto a = view::to_screen(v, corner, item.pos);
    const auto b = view::to_screen(v, corner, {item.pos.x + item.size.x, item.pos.y + item.size.y});
    return {a.x, a.y, b.x, b.y};
}

std::vector<const board::Item*> drawing_order(const std::vector<board::Item>& items) {
    std::vector<const board::Item*> order;
    order.reserve(items.size());
    for (const auto& i : items)
        if (!i.pinned && i.kind.is<board::Kind::Frame>()) order.push_back(&i);
    for (const auto& i : items)
        if (!i.pinned && !i.kind.is<board::Kind::Frame>()) order.push_back(&i);
    for (const auto& i : items)
        if (i.pinned) order.push_back(&i);
    return order;
}

// ---- Textures ---------------------------------------------------------------------------------

const Texture& QuillmereApp::texture(const std::string& file, const filters::Filter& filter) {
    return caches.textures.request(file, filter, session.store.root);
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

// ---- The frame --------------------------------------------------------------------------------

void QuillmereApp::paint(Painter& p, const Input& in, const Rect& c, Effects& fx) {
    caches.textures.begin_frame();
    const float opacity = usable_opacity(session.board.window.opacity);
    const board::Vec2 corner{c.x0, c.y0};
    p.push_clip(c);

    // 1-2. background and dot grid
    p.fill_rect(c, rgb_at(30, 31, 34, opacity));
    draw_grid(p, c, session.board.view, opacity);

    // 3. crop mode cannot outlive its picture
    if (canvas.crop_item && std::none_of(session.board.items.begin(), session.board.items.end(),
                                         [&](const auto& i) { return i.id == *canvas.crop_item; }))
        canvas.crop_item.reset();

    // 4. drawing order: unpinned frames, other unpinned cards, pinned cards
    // (pointers, not copies: the item pass changes no item; note heights wait for step 11)
    const std::vector<const board::Item*> order = drawing_order(session.board.items);

    Pass pass{c, in, fx};
    pass.z = view::zoom(session.board.view);
    pass.opacity = opacity;
    if (overlays.search) {
        pass.query = trimmed(overlays.search->text);
        pass.dim_search = !pass.query.empty();
    }
    // 5. the slot a drop would fill
    pass.slot_target = slot_drop_target(in);

    // 6. cards
    for (const auto* item : order) paint_item(*this, p, pass, *item);

    // 7. group outlines, badges, chips
    std::map<std::uint64_t, Rect> groups;
    for (const auto& item : session.board.items) {
        if (!item.group || !session.selection.contains(item.id)) continue;
        const Rect r = raw_rect(item, session.board.view, c);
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
    for (const auto& [s, item] : pass.badged) draw_badges(p, badges(s, item->locked, item->pinned.has_value()));
    for (const auto& [k, tags] : pass.chips) draw_tag_chips(p, tag_chips(p, k, tags));

    // 8. snap lines
    for (const auto& [a, b] : canvas.snap_guides)
        p.line(view::to_screen(session.board.view, corner, a), view::to_screen(session.board.view, corner, b),
               pack(255, 80, 200, 255), 1.0f);

    // 9. stroke preview
    if (const auto* d = std::get_if<drag::Draw>(&canvas.drag)) {
        Rect target = c;
        if (d->owner)
            for (const auto& i : session.board.items)
                if (i.id == *d->owner) target = raw_rect(i, session.board.view, c);
        draw::add_shapes(p, draw::preview_mark(target, canvas.draw_shape, canvas.draw_color, d->points, pass.z));
    }

    // 10. slot drop target
    if (pass.slot_target)
        for (const auto& i : session.board.items) {
            if (i.id != *pass.slot_target) continue;
            const auto* slot = i.kind.get<board::Kind::Placeholder>();
            if (!slot) break;
            const Rect r = raw_rect(i, session.board.view, c);
            stroke_outside(p, grow(r, 3.0f), accent, 6.0f, 3.0f);
            const std::string label = blank(slot->label)
                                          ? std::string(i18n::tr("Drop to fill this slot"))
                                          : i18n::trf("Drop to fill \xE2\x80\x9C{}\xE2\x80\x9D", trimmed(slot->label));
            const TextStyle style{Font::Prop, 13.0f};
            const auto size = p.measure(style, label);
            const board::Vec2 at{r.centre().x - size.x / 2.0f, r.y0 - (size.y + 12.0f)};
            p.fill_rect(grow({at.x, at.y, at.x + size.x, at.y + size.y}, 5.0f), accent, 5.0f);
            p.text(at, style, white, label);
            break;
        }

    // 11. note heights follow their text, outside the undo history
    for (const auto& [id, h] : pass.note_heights)
        for (auto& i : session.board.items)
            if (i.id == id) {
                i.size.y = h;
                mark_dirty();
            }

    // 12. perspective lines of every picture with vanishing points
    const auto* active = std::get_if<tools::Perspective>(&canvas.tool);
    for (const auto& item : session.board.items) {
        if (item.vanishing.empty()) continue;
        const Rect r = raw_rect(item, session.board.view, c);
        if (active && active->item == item.id) {
            tools::paint_perspective_lines(p, r, c, item, c);
            tools::paint_handles(p, tools::point_positions(r, item));
        } else if (touches(r, c)) {
            tools::paint_perspective_lines(p, r, c, item, r);
        }
    }
    // 13. measuring
    if (const auto* m = std::get_if<tools::Measure>(&canvas.tool)) {
        std::optional<board::Vec2> at;
        if (in.pointer) at = view::to_board(session.board.view, corner, *in.pointer);
        tools::paint_measure(p, *m, at, in.mods.shift, session.board.view, corner);
    }
    // 14. tool hint
    tools::paint_hint(p, c, canvas.tool);

    // 16. selection rectangle
    std::optional<board::Vec2> press;
    if (const auto* mq = std::get_if<drag::Marquee>(&canvas.drag)) press = mq->start;
    if (const auto* cr = std::get_if<drag::Crop>(&canvas.drag)) press = cr->start;
    if (press && in.pointer) {
        const Rect r{std::min(press->x, in.pointer->x), std::min(press->y, in.pointer->y), std::max(press->x, in.pointer->x),
                     std::max(press->y, in.pointer->y)};
        p.fill_rect(r, pack(11, 19, 31, 31));
        stroke_inside(p, r, accent, 0.0f, 1.0f);
    }
    // 17. files dragged over the window
    if (in.files_hovering) stroke_inside(p, grow(c, -6.0f), accent, 8.0f, 3.0f);
    // 18. empty-board hint
    if (session.board.items.empty() && !session.store.load_error)
        draw_text(p, c.centre(), Anchor::Centre, {Font::Prop, 22.0f}, pack(120, 120, 120, 255),
                  i18n::tr("Drop images or files here, paste with Ctrl+V, or press N for a note"));
    // 19. status line and help
    StatusFacts facts;
    facts.items = session.board.items.size();
    facts.opacity = opacity;
    facts.on_top = session.board.window.always_on_top;
    facts.draw_mode = canvas.draw_mode;
    facts.vision = canvas.vision;
    facts.board_values = canvas.board_values;
    facts.cropping = canvas.crop_item.has_value();
    facts.selected = session.selection.size();
    draw_text(p, {c.x0 + 172.0f, c.y1 - 8.0f}, Anchor::LeftBottom, {Font::Mono, 12.0f}, pack(140, 140, 140, 255),
              status_line(facts));
    if (overlays.help)
        overlays.help_rect = paint_help(p, c);
    else
        overlays.help_rect.reset();
    // 20. toast
    if (overlays.toast) {
        const bool fresh = now() < overlays.toast->shown || now() - overlays.toast->shown < toast_time;
        if (fresh) {
            draw_text(p, {c.centre().x, c.y1 - 24.0f}, Anchor::CentreBottom, {Font::Prop, 15.0f}, white,
                      overlays.toast->text);
            fx.repaint_in(Millis(250));
        } else {
            overlays.toast.reset();
        }
    }
    p.pop_clip();
    caches.textures.end_frame();
}

// ---- The item pass ----------------------------------------------------------------------------

namespace {

float lcs_lightness(board::Rgb c) {
    auto lin = [](std::uint8_t v) {
        const float x = float(v) / 255.0f;
        return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
    };
    const float y = 0.2126f * lin(c[0]) + 0.7152f * lin(c[1]) + 0.0722f * lin(c[2]);
    return y > 0.008856452f ? 116.0f * std::cbrt(y) - 16.0f : y * 24389.0f / 27.0f;
}

void paint_picture(QuillmereApp& app, Painter& p, Pass& pass, const board::Item& item, const Rect& s, const Rect& raw,
                   float a, std::uint8_t A, float lift, float tilt) {
    if (app.canvas.picker) app.texture(item.file, filters::Filter::none());
    const bool cropping = app.canvas.crop_item == item.id;
    const Rect full = cropping ? full_picture_rect(raw, item) : Rect{};
    const auto filter = display_filter(item, app.canvas.vision, app.canvas.board_values);
    const auto& entry = app.texture(item.file, filter);
    std::optional<TextureId> tex;
    if (entry.failed()) {
        p.fill_rect(s, pack(70, 30, 30, 255));
        draw_text(p, s.centre(), Anchor::Centre, {Font::Prop, 12.0f}, pack(255, 128, 128, 255), entry.error);
    } else if (entry.ready()) {
        tex = entry.id;
        if (filter == filters::Filter::none() && anim::is_gif(item.file))
            if (auto f = app.gif_frame(item.file, pass.fx)) tex = *f;
        app.caches.textures.shown[item.id] = filter.key(item.file);
    } else {
        auto it = app.caches.textures.shown.find(item.id);
        const Texture* previous =
            it != app.caches.textures.shown.end() ? app.caches.textures.find(it->second) : nullptr;
        if (previous && previous->ready())
            tex = previous->id;
        else
            p.fill_rect(s, rgb_at(50, 50, 50, a));
    }
    if (tex) {
        if (cropping) {
            board::Item whole = item;
            whole.crop = board::full_crop;
            const std::uint8_t g = scale_channel(90.0f, a);
            draw_image_shape(p, image_shape(*tex, full, whole, pack(g, g, g, A), 0.0f));
        }
        if (lift > 0.01f) {
            const Rect base = shift(s, 0.0f, 10.0f * lift);
            const float steps[3][2] = {{14.0f, 30.0f}, {7.0f, 45.0f}, {2.0f, 60.0f}};
            for (const auto& [g, al] : steps)
                p.fill_rect(grow(base, g * lift), black(std::uint8_t(std::min(al * lift, 255.0f))), std::trunc(g * lift));
        }
        draw_image_shape(p, image_shape(*tex, s, item, pack(A, A, A, A), tilt));
    }
    if (item.guide != board::Guide::None) draw_guide(p, s, item.guide, item.guide_orientation);
    if (app.canvas.drawings_shown && !item.marks.empty()) {
        p.push_clip(s);
        for (const auto& m : item.marks) draw::add_shapes(p, draw::mark_shapes(s, item.local_mark(m), pass.z, a));
        p.pop_clip();
    }
    if (cropping) {
        stroke_outside(p, full, pack(150, 150, 150, 255), 0.0f, 1.0f);
        stroke_outside(p, s, white, 0.0f, 2.0f);
    } else if (app.session.selection.contains(item.id) && std::abs(tilt) < 0.01f) {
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
    if (blank(note.text)) {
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
    p.text({raw.x0 + 10.0f * z, (bar.y0 + bar.y1) / 2.0f - size.y / 2.0f}, style, pack(235, 235, 235, 255), frame.title);
    p.pop_clip();
}

void paint_item(QuillmereApp& app, Painter& p, Pass& pass, const board::Item& item) {
    const Rect raw = raw_rect(item, app.session.board.view, pass.c);
    Rect s = raw;
    float e = 1.0f;
    const auto now = app.now();
    if (!item.pinned && app.settings.animations) {
        Rect b{item.pos.x, item.pos.y, item.pos.x + item.size.x, item.pos.y + item.size.y};
        if (auto it = app.canvas.motion.slides.find(item.id); it != app.canvas.motion.slides.end()) {
            const float t = now < it->second.start ? 0.0f : seconds_since(it->second.start, now) / 0.24f;
            const float u = 1.0f - std::min(t, 1.0f);
            const float k = 1.0f - u * u * u;
            const Rect& f = it->second.from;
            b = {f.x0 + (b.x0 - f.x0) * k, f.y0 + (b.y0 - f.y0) * k, f.x1 + (b.x1 - f.x1) * k, f.y1 + (b.y1 - f.y1) * k};
        }
        app.canvas.motion.last_rects[item.id] = b;
        const board::Vec2 corner{pass.c.x0, pass.c.y0};
        const auto a0 = view::to_screen(app.session.board.view, corner, {b.x0, b.y0});
        const auto a1 = view::to_screen(app.session.board.view, corner, {b.x1, b.y1});
        s = {a0.x, a0.y, a1.x, a1.y};
        if (auto it = app.canvas.motion.pop_ins.find(item.id); it != app.canvas.motion.pop_ins.end()) {
            const float t = std::min(seconds_since(it->second, now) / 0.32f, 1.0f);
            e = std::min(2.5f * t, 1.0f);
            const float u = t - 1.0f;
            s = scaled_about_centre(s, 0.82f + 0.18f * (1.0f + 2.6f * u * u * u + 1.6f * u * u));
        }
        if (auto it = app.canvas.motion.lifts.find(item.id); it != app.canvas.motion.lifts.end())
            s = scaled_about_centre(s, 1.0f + 0.03f * it->second.lift);
    }
    if (const auto* note = item.kind.get<board::Kind::Note>()) {
        const float h = note_height(p, note->text, item.size.x);
        if (std::abs(h - item.size.y) > 0.5f) pass.note_heights.push_back({item.id, h});
    }
    if (!touches(s, pass.c)) return;

    const bool selected = app.session.selection.contains(item.id);
    const bool edited = app.session.editing && app.session.editing->id == item.id;
    float a = e * pass.opacity;
    if (pass.dim_search && !item.matches(pass.query)) a *= 0.18f;
    const std::uint8_t A = scale_channel(255.0f, a);
    float lift = 0.0f, tilt = 0.0f;
    if (auto it = app.canvas.motion.lifts.find(item.id); it != app.canvas.motion.lifts.end()) {
        lift = it->second.lift;
        tilt = it->second.tilt;
    }
    const float z = pass.z;

    float caption_offset = 0.0f;
    if (item.kind.is<board::Kind::Image>() && !edited) {
        const std::string caption = trimmed(item.caption);
        if (!caption.empty()) {
            const TextStyle style{Font::Prop, std::max(15.0f * z, 1.0f), std::max(s.x1 - s.x0, 1.0f)};
            const auto size = p.measure(style, item.caption);
            if (15.0f * z >= 5.0f) p.text({s.x0, s.y1 + 8.0f * z}, style, rgb_at(205, 205, 205, a), item.caption);
            caption_offset = size.y + 8.0f * z;
        }
    }
    if (!item.tags.empty() && (selected || (pass.in.pointer && inside(s, *pass.in.pointer))))
        pass.chips.push_back({{s.x0, s.y0, s.x1, s.y1 + caption_offset}, item.tags});
    if (item.locked || item.pinned) pass.badged.push_back({s, &item});

    std::visit(
        [&](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, board::Kind::Image>) {
                paint_picture(app, p, pass, item, s, raw, a, A, lift, tilt);
                return;
            } else if constexpr (std::is_same_v<K, board::Kind::Palette>) {
                paint_palette(app, p, kind, s, a);
            } else if constexpr (std::is_same_v<K, board::Kind::Note>) {
                paint_note(p, kind, s, z, a, edited);
            } else if constexpr (std::is_same_v<K, board::Kind::Frame>) {
                paint_frame(p, kind, s, raw, z, a, edited);
            } else if constexpr (std::is_same_v<K, board::Kind::Placeholder>) {
                slots::draw_placeholder(p, s, kind.label, pass.slot_target == item.id, edited, z, a);
            } else if constexpr (std::is_same_v<K, board::Kind::Drawing>) {
                if (app.canvas.drawings_shown) draw::add_shapes(p, draw::mark_shapes(s, kind.mark, z, a));
            } else {  // File and Link
                std::optional<cards::Preview> preview;
                if (!item.file.empty()) {
                    const auto& t = app.texture(item.file, filters::Filter::none());
                    if (t.ready()) preview = cards::Preview{t.id, float(t.width), float(t.height)};
                }
                bool video = false;
                if constexpr (std::is_same_v<K, board::Kind::Link>) video = is_video_link(kind.url);
                if (const auto face = item.kind.card_face()) cards::draw_card(p, s, *face, preview, video, a);
            }
            if (selected) draw_selection(p, s, !item.locked);
        },
        item.kind.value);
}

}  // namespace

}  // namespace app
