// Painting of the focus view over the board: the backdrop, the pictures flying between their
// cards and their focus places, guides, marks and perspective lines on them, the captions,
// status and hint lines, step arrows, the practice clock, the overlay panel and the toast.
#include "app/core/app.hpp"

#include "app/paint/anim.hpp"
#include "app/paint/marks.hpp"
#include "app/focus/focus.hpp"
#include "app/paint/guides.hpp"
#include "app/paint/board_paint.hpp"
#include "app/core/view.hpp"
#include "i18n/i18n.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace app {

namespace {

Color grey(float g, float m) { return rgb_at(std::uint8_t(g), std::uint8_t(g), std::uint8_t(g), m); }

Rect lerp(const Rect& a, const Rect& b, float t) {
    return {a.x0 + (b.x0 - a.x0) * t, a.y0 + (b.y0 - a.y0) * t, a.x1 + (b.x1 - a.x1) * t, a.y1 + (b.y1 - a.y1) * t};
}

void paint_clock(Painter& p, const Rect& c, const focus::Practice& pr, Instant now) {
    const board::Vec2 centre{c.x1 - 52.0f, c.y0 + 52.0f};
    const float left = pr.left(now);
    p.fill_circle(centre, 34.0f, pack(0, 0, 0, 160));
    p.stroke_circle(centre, 26.0f, pack(60, 60, 60, 255), 4.0f);
    const float f = left / float(pr.seconds == 0 ? 1u : pr.seconds);
    const auto arc = clock_arc(centre, 26.0f, f);
    if (arc.size() >= 2) p.polyline(arc, left <= 5.0f ? pack(255, 170, 60, 255) : accent, 4.0f, false);
    draw_text(p, centre, Anchor::Centre, {Font::Prop, 15.0f}, white,
              pr.paused ? std::string("\xE2\x9D\x9A\xE2\x9D\x9A") : focus::clock(left));
    if (pr.paused) {
        const TextStyle style{Font::Prop, 12.0f};
        const std::string word(i18n::tr("paused"));
        const auto size = p.measure(style, word);
        const board::Vec2 at{centre.x, centre.y + 48.0f};
        const float hw = (size.x + 12.0f) / 2.0f, hh = (size.y + 6.0f) / 2.0f;
        p.fill_rect({at.x - hw, at.y - hh, at.x + hw, at.y + hh}, pack(0, 0, 0, 190), 8.0f);
        draw_text(p, at, Anchor::Centre, style, white, word);
    }
}

// Painted here, not by the toolkit, yet dressed like every window: the panel, its field-dark
// slider track with the sliders' grab, and a window button.
void paint_panel(Painter& p, const Rect& c, const FocusOverlay& o) {
    const auto panel = focus::overlay_panel(c);
    p.fill_rect(panel.frame, look::panel, look::window_rounding);
    stroke_inside(p, panel.frame, look::border, look::window_rounding, 1.0f);
    const TextStyle style{Font::Prop, 13.0f};
    const float mid = (panel.frame.y0 + panel.frame.y1) / 2.0f;
    const auto bottom = p.measure(style, i18n::tr("Bottom"));
    p.text({panel.slider.x0 - 6.0f - bottom.x, mid - bottom.y / 2.0f}, style, look::text, i18n::tr("Bottom"));
    const auto top = p.measure(style, i18n::tr("Top"));
    p.text({panel.slider.x1 + 6.0f, mid - top.y / 2.0f}, style, look::text, i18n::tr("Top"));
    // the slider: a track and a grab at the top picture's opacity
    p.fill_rect(panel.slider, look::field, look::frame_rounding);
    const float x = panel.slider.x0 + std::clamp(o.top_opacity, 0.0f, 1.0f) * (panel.slider.x1 - panel.slider.x0);
    p.fill_rect({x - 5.0f, panel.slider.y0 + 1.0f, x + 5.0f, panel.slider.y1 - 1.0f}, look::accent_soft, 2.0f);
    char value[16];
    std::snprintf(value, sizeof value, "%.2f", double(o.top_opacity));
    draw_text(p, panel.slider.centre(), Anchor::Centre, {Font::Prop, 11.0f}, look::text, value);
    p.fill_rect(panel.button, look::button, look::frame_rounding);
    draw_text(p, panel.button.centre(), Anchor::Centre, style, look::text, i18n::tr("Line up again"));
}

// One picture flying between its card and its focus place (progress p), with its guide,
// marks and perspective lines. In the finished two-picture view each stays inside its pane.
void paint_focus_picture(QuillmereApp& app, Painter& p, const Rect& c, Effects& fx, const std::vector<FocusEntry>& layout,
                         std::size_t k, const Rect& place, const focus::Progress& pr) {
    const Focus& f = *app.focus;
    const bool overlay = f.overlay && layout.size() == 2;
    const auto& item = layout[k].item;
    const Rect shown = lerp(raw_rect(item, app.session.board.view, c), place, pr.p);
    Rect clip = p.clip();
    if (!overlay && pr.p >= 1.0f && layout.size() == 2) clip = intersect(grow(layout[k].pane, 10.0f), clip);
    p.push_clip(clip);

    // the newest picture fades in on a step; the overlay's top picture is see-through
    float alpha = 255.0f;
    if (layout.size() == 1 || k == 1) alpha = std::round((0.75f * pr.s + 0.25f) * 255.0f);
    if (overlay && k == 1) alpha *= std::clamp(f.overlay->top_opacity, 0.0f, 1.0f);
    const auto alpha_byte = std::uint8_t(std::clamp(alpha, 0.0f, 255.0f));

    // the picker reads the plain picture's sampling copy, whatever filter is shown
    // asked for at the size it flies to, so the flight decodes it once
    const float length = picture_length(place, item);
    if (app.canvas.picker) app.texture(item.file, filters::Filter::none(), length);
    const auto filter = display_filter(item, app.canvas.vision, app.canvas.board_values);
    const auto& entry = app.texture(item.file, filter, length);
    if (entry.failed()) {
        p.fill_rect(shown, pack(70, 30, 30, 255));
        draw_text(p, shown.centre(), Anchor::Centre, {Font::Prop, 14.0f}, pack(255, 128, 128, 255), entry.error);
    } else if (!entry.ready()) {
        p.fill_rect(shown, pack(50, 50, 50, 255));
        fx.repaint_in(Millis(50));
    } else {
        TextureId tex = entry.id;
        if (filter == filters::Filter::none() && anim::is_gif(item.file))
            if (auto frame = app.gif_frame(item.file, fx)) tex = *frame;
        if (!(overlay && k == 1)) {
            const float shadows[2][2] = {{18.0f, 40.0f}, {8.0f, 60.0f}};
            for (const auto& [g, al] : shadows)
                p.fill_rect(grow(shift(shown, 0.0f, 8.0f), g * pr.p),
                            black(std::uint8_t(std::clamp(al * pr.p, 0.0f, 255.0f))), std::trunc(g * pr.p));
        }
        draw_image_shape(p, image_shape(tex, shown, item, pack(alpha_byte, alpha_byte, alpha_byte, alpha_byte), 0.0f));
    }
    if (item.guide != board::Guide::None) draw_guide(p, shown, item.guide, item.guide_orientation);
    if (app.canvas.drawings_shown && !item.marks.empty()) {
        p.push_clip(shown);
        const float scale = (shown.x1 - shown.x0) / std::max(item.size.x, 1.0f);
        for (const auto& m : item.marks) marks::add_shapes(p, marks::mark_shapes(shown, item.local_mark(m), scale, 1.0f));
        p.pop_clip();
    }
    if (pr.p > 0.0f && !item.vanishing.empty()) tools::paint_perspective_lines(p, shown, c, item, shown);
    p.pop_clip();
}

// The captions from y down: one joined line for one picture, the overlay or a stacked pair,
// else each under its pane. Returns the y below them.
float paint_captions(Painter& p, const Rect& c, const std::vector<FocusEntry>& layout, bool overlay, float y, float fade) {
    const bool stacked = layout.size() == 2 && layout[0].pane.y0 != layout[1].pane.y0;
    if (layout.size() == 1 || overlay || stacked) {
        std::string joined;
        for (const auto& e : layout) {
            const std::string_view caption = util::trim(e.item.caption);
            if (caption.empty()) continue;
            if (!joined.empty()) joined += "   |   ";
            joined += caption;
        }
        if (joined.empty()) return y;
        const TextStyle style{Font::Prop, 17.0f, std::max(c.x1 - c.x0 - 80.0f, 1.0f)};
        const auto size = p.measure(style, joined);
        p.text({c.centre().x - size.x / 2.0f, y}, style, grey(225.0f, fade), joined);
        return y + size.y + 4.0f;
    }
    for (const auto& e : layout) {
        if (util::trim(e.item.caption).empty()) continue;
        const TextStyle style{Font::Prop, 15.0f, std::max(e.pane.x1 - e.pane.x0, 1.0f)};
        const auto size = p.measure(style, e.item.caption);
        p.text({e.pane.centre().x - size.x / 2.0f, y}, style, grey(225.0f, fade), e.item.caption);
    }
    return y + 22.0f;  // one caption row, drawn or not
}

// What the view shows: the overlay's see-through, the comparison, the practice picture or the
// place in the reading order, then the zoom when zoomed in.
std::string focus_status(const Focus& f, const std::vector<FocusEntry>& layout, bool overlay,
                         const std::vector<std::uint64_t>& order) {
    std::string status;
    if (overlay) {
        const long see = std::lround((1.0f - f.overlay->top_opacity) * 100.0f);
        status = i18n::trf("overlay \xC2\xB7 top picture {}% see-through", see);
    } else if (f.compare) {
        status = i18n::tr("comparing 2 images");
    } else if (f.practice) {
        status = i18n::trf("gesture practice \xC2\xB7 picture {} \xC2\xB7 {} each", f.practice->picture,
                           focus::duration_label(f.practice->seconds));
    } else {
        const auto it = std::find(order.begin(), order.end(), layout.back().item.id);
        const std::size_t at = it == order.end() ? 1 : std::size_t(it - order.begin()) + 1;
        status = i18n::trf("image {} of {}", at, order.size());
    }
    if (f.zoom > 1.01f) {
        char zoom[48];
        std::snprintf(zoom, sizeof zoom, "  \xC2\xB7  %.0f%%", double(f.zoom * 100.0f));
        status += zoom;
    }
    return status;
}

const char* focus_hint(const Focus& f, bool overlay) {
    return overlay    ? "O side by side   [ ] see-through   Shift+drag move   Shift+scroll size   Esc back"
           : f.compare ? "\xE2\x86\x90 \xE2\x86\x92 change the second   O overlay   scroll zoom both   drag pan both   Esc back"
           : f.practice ? "Space pause   \xE2\x86\x92 skip   G change time   Esc stop"
                        : "\xE2\x86\x90 \xE2\x86\x92 step   S surprise   scroll zoom   drag pan   V C B M R study   Esc back";
}

// Captions, status line, key hint and step arrows, fading in over the second half of the
// opening.
void paint_labels(const QuillmereApp& app, Painter& p, const Rect& c, const std::vector<FocusEntry>& layout,
                  const focus::Progress& pr) {
    const Focus& f = *app.focus;
    const bool overlay = f.overlay && layout.size() == 2;
    const auto order = focus::reading_order(app.session.board.items);
    const float fade = std::min((pr.p - 0.5f) * 2.0f, 1.0f);
    const float y = paint_captions(p, c, layout, overlay, c.y1 - 50.0f, fade);

    const std::string status = focus_status(f, layout, overlay, order);
    const TextStyle status_style{Font::Prop, 13.0f};
    const auto status_size = p.measure(status_style, status);
    p.text({c.centre().x - status_size.x / 2.0f, y}, status_style, grey(150.0f, fade), status);

    const TextStyle hint_style{Font::Prop, 12.0f};
    const std::string hint(i18n::tr(focus_hint(f, overlay)));
    const auto hint_size = p.measure(hint_style, hint);
    p.text({c.x1 - 16.0f - hint_size.x, c.y1 - 12.0f - hint_size.y}, hint_style, grey(110.0f, fade), hint);

    if (order.size() > layout.size()) {
        const TextStyle arrow{Font::Prop, 40.0f};
        const float cy = c.centre().y;
        draw_text(p, {c.x0 + 18.0f, cy}, Anchor::Centre, arrow, grey(90.0f, fade), "\xE2\x80\xB9");
        draw_text(p, {c.x1 - 18.0f, cy}, Anchor::Centre, arrow, grey(90.0f, fade), "\xE2\x80\xBA");
    }
}

// The toast stands at the top of the canvas in the focus view.
void paint_focus_toast(const QuillmereApp& app, Painter& p, const Rect& c) {
    const auto& toast = app.overlays.toast;
    if (!toast || !(app.now() < toast->shown || app.now() - toast->shown < toast_time)) return;
    const TextStyle style{Font::Prop, 15.0f};
    const auto size = p.measure(style, toast->text);
    p.text({c.centre().x - size.x / 2.0f, c.y0 + 18.0f}, style, white, toast->text);
}

}  // namespace

void QuillmereApp::paint_focus(Painter& p, const Input& in, const Rect& c, Effects& fx) {
    if (!focus) return;
    // the practice timer moves on to the next picture when it runs out
    if (!focus->closing && focus->practice) {
        if (!focus->practice->paused && focus->practice->left(now()) <= 0.0f) practice_next();
        fx.repaint_in(Millis(100));
    }
    // an empty layout or a finished closing ends the view; the board's overlays come back in
    // the next frame, which this one asks for, as nothing else may come to draw it
    const auto layout = focus_layout(c);
    const auto pr = focus::progress(*focus, now());
    if (layout.empty() || (focus->closing && pr.t >= 1.0f)) {
        focus.reset();
        fx.repaint_in(Millis(0));
        return;
    }
    const Focus& f = *focus;
    const bool overlay = f.overlay && layout.size() == 2;

    p.push_clip(c);
    p.fill_rect(c, black(std::uint8_t(std::clamp(238.0f * pr.p, 0.0f, 255.0f))));  // the backdrop
    const auto places = focus_rects(layout);
    for (std::size_t k = 0; k < layout.size(); ++k) paint_focus_picture(*this, p, c, fx, layout, k, places[k], pr);
    if (pr.p > 0.5f && !f.closing) paint_labels(*this, p, c, layout, pr);
    if (f.practice && !f.closing) paint_clock(p, c, *f.practice, now());
    if (overlay && pr.p >= 1.0f && !f.closing) paint_panel(p, c, *f.overlay);
    if (canvas.picker && in.pointer && !f.closing) paint_picker(p, c, *in.pointer);
    paint_focus_toast(*this, p, c);
    p.pop_clip();

    // animations run at the display rate
    if (pr.t < 1.0f || pr.s < 1.0f) fx.repaint_in(Millis(0));
}

}  // namespace app
