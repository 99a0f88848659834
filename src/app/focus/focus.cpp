// The focus view's state changes (open, step, close) and its geometry (reading order, panes,
// fitting, layout, on-screen rectangles). Only Image items take part.
#include "app/core/app.hpp"

#include "app/focus/focus.hpp"
#include "i18n/i18n.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// Zero when `to` is not later than `from`, so a start time still ahead reads as no progress rather
// than a negative fraction.
float seconds_between(Instant from, Instant to) {
    return to > from ? std::chrono::duration<float>(to - from).count() : 0.0f;
}

}  // namespace

// ---- Geometry ---------------------------------------------------------------------------------

std::vector<std::uint64_t> focus::reading_order(const std::vector<board::Item>& items) {
    // The pointers reach into `items`, which stays untouched here; only ids leave the function.
    std::vector<const board::Item*> pics;
    for (const auto& i : items)
        if (i.kind.is<board::Kind::Image>()) pics.push_back(&i);
    auto mid = [](const board::Item* i) { return i->pos.y + i->size.y / 2.0f; };
    std::stable_sort(pics.begin(), pics.end(), [&](auto* a, auto* b) { return board::total_less(mid(a), mid(b)); });

    std::vector<std::uint64_t> out;
    out.reserve(pics.size());
    std::size_t row = 0;
    // Closes the row [row, end): re-sorts just that stretch by left edge, appends its ids and
    // starts the next row at `end`. Pictures from `end` on keep their order by centre, which the
    // loop below relies on.
    auto flush = [&](std::size_t end) {
        std::stable_sort(pics.begin() + std::ptrdiff_t(row), pics.begin() + std::ptrdiff_t(end),
                         [](auto* a, auto* b) { return board::total_less(a->pos.x, b->pos.x); });
        for (std::size_t k = row; k < end; ++k) out.push_back(pics[k]->id);
        row = end;
    };
    // With a first picture from y 0 to 100, a next centre at 90 joins its row and one at 110
    // starts a new row, even if another picture in the row reaches down to 150.
    for (std::size_t k = 1; k < pics.size(); ++k) {
        const board::Item* first = pics[row];
        // only the row's first picture decides; a comparison with NaN starts a new row
        if (!(first->pos.y + first->size.y >= mid(pics[k]))) flush(k);
    }
    // The loop closes a row only when a later picture starts another, so the last one is still
    // open; with no pictures this does nothing.
    flush(pics.size());
    return out;
}

// The smaller of the two ratios wins: 400 x 200 in an 800 x 600 area has ratios 2 and 3, so it
// becomes 800 x 400 about the area's centre.
Rect focus::fit(const Rect& area, board::Vec2 size) {
    auto at_least_one = [](float v) { return v >= 1.0f ? v : 1.0f; };  // NaN becomes 1 too
    const float w = at_least_one(size.x), h = at_least_one(size.y);
    const float aw = area.x1 - area.x0, ah = area.y1 - area.y0;
    const float rx = aw / w, ry = ah / h;
    // A NaN ratio gives way to the other one. If both are NaN, or the area has a negative side,
    // the negated test below still catches it and sets 0.01.
    float scale = std::isnan(rx) ? ry : std::isnan(ry) ? rx : std::min(rx, ry);
    if (!(scale >= 0.01f)) scale = 0.01f;
    const auto c = area.centre();
    const float hw = w * scale / 2.0f, hh = h * scale / 2.0f;
    return {c.x - hw, c.y - hh, c.x + hw, c.y + hh};
}

std::vector<Rect> focus::panes(const Rect& area, const std::vector<board::Vec2>& sizes) {
    if (sizes.size() != 2) return {area};
    // Each pane stops 12 points short of the middle, which leaves a gap of 24 between them.
    const float cx = (area.x0 + area.x1) / 2.0f, cy = (area.y0 + area.y1) / 2.0f;
    const std::vector<Rect> side{{area.x0, area.y0, cx - 12.0f, area.y1}, {cx + 12.0f, area.y0, area.x1, area.y1}};
    const std::vector<Rect> stack{{area.x0, area.y0, area.x1, cy - 12.0f}, {area.x0, cy + 12.0f, area.x1, area.y1}};
    // An arrangement is worth the area of its smaller fitted picture, so one large picture cannot
    // make up for a tiny one.
    auto score = [&](const std::vector<Rect>& ps) {
        float best = 0.0f;
        for (std::size_t k = 0; k < 2; ++k) {
            const Rect r = fit(ps[k], sizes[k]);
            const float a = std::max(r.x1 - r.x0, 0.0f) * std::max(r.y1 - r.y0, 0.0f);
            best = k == 0 ? a : std::min(best, a);
        }
        return best;
    };
    // Two 200 x 100 pictures in a 1024 x 624 area fit at 500 x 250 side by side (125000) and at
    // 600 x 300 stacked (180000). That is above 1.15 * 125000 = 143750, so they stack.
    return score(stack) > 1.15f * score(side) ? stack : side;
}

focus::Progress focus::progress(const Focus& f, Instant now) {
    Progress out;
    out.t = std::min(seconds_between(f.opened, now) / open_seconds, 1.0f);
    const float u = 1.0f - out.t;
    out.p = f.closing ? u * u * u : 1.0f - u * u * u;
    out.s = std::min(seconds_between(f.stepped, now) / step_seconds, 1.0f);
    return out;
}

// Empty when there is no view or when a picture it shows has left the board; focus_input and
// paint_focus take an empty layout as the end of the view. The current picture comes first, the
// compared one second, an order the overlay code depends on.
std::vector<FocusEntry> QuillmereApp::focus_layout(const Rect& canvas) const {
    if (!focus) return {};
    std::vector<board::Item> shown;
    if (const auto* i = board::find_item(session.board.items, focus->current)) shown.push_back(*i);
    if (focus->compare)
        if (const auto* i = board::find_item(session.board.items, *focus->compare)) shown.push_back(*i);
    if (shown.size() != (focus->compare ? 2u : 1u)) return {};

    // The bottom margin is wider because paint_labels starts the captions 50 points above the
    // canvas's lower edge.
    const Rect area{canvas.x0 + 40.0f, canvas.y0 + 40.0f, canvas.x1 - 40.0f, canvas.y1 - 64.0f};
    std::vector<FocusEntry> out;
    if (shown.size() == 2 && focus->overlay) {
        const Rect bottom = focus::fit(area, shown[0].size);
        // The top picture is fitted into the bottom one's rectangle, not the area, so with scale 1
        // and no offset the two share a centre.
        const Rect top0 = focus::fit(bottom, shown[1].size);
        const float k = focus->overlay->scale;
        const board::Vec2 size{(top0.x1 - top0.x0) * k, (top0.y1 - top0.y0) * k};
        const board::Vec2 bs{bottom.x1 - bottom.x0, bottom.y1 - bottom.y0};
        const auto bc = bottom.centre();
        // The offset is a fraction of the bottom picture: 0.1 moves the top one 80 points when the
        // bottom is 800 wide, and the alignment survives a resized canvas.
        const board::Vec2 c{bc.x + focus->overlay->offset.x * bs.x, bc.y + focus->overlay->offset.y * bs.y};
        out.push_back({shown[0], bottom, area});
        out.push_back({shown[1], {c.x - size.x / 2.0f, c.y - size.y / 2.0f, c.x + size.x / 2.0f, c.y + size.y / 2.0f}, area});
        return out;
    }
    std::vector<board::Vec2> sizes;
    for (const auto& i : shown) sizes.push_back(i.size);
    const auto ps = focus::panes(area, sizes);
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const Rect pane = ps[std::min(k, ps.size() - 1)];
        out.push_back({shown[k], focus::fit(pane, shown[k].size), pane});
    }
    return out;
}

// Applies zoom and pan to a layout; the result has one rectangle per entry, in the same order, and
// callers index both together.
std::vector<Rect> QuillmereApp::focus_rects(const std::vector<FocusEntry>& layout) const {
    std::vector<Rect> out;
    if (!focus) return out;
    const float z = focus->zoom;
    const board::Vec2 pan = focus->pan;
    for (const auto& e : layout) {
        // In the overlay both pictures zoom about the bottom one's centre, which keeps them lined
        // up: at zoom 2 without pan, a top centre 40 points to the right ends up 80 to the right.
        // Otherwise each zooms about its own centre, and the pan moves each by the same fraction
        // of its own size.
        const Rect& base = focus->overlay && !layout.empty() ? layout.front().image : e.image;
        const auto bc = base.centre(), ec = e.image.centre();
        const float bw = base.x1 - base.x0, bh = base.y1 - base.y0;
        const board::Vec2 c{bc.x + z * (ec.x - bc.x) + pan.x * bw, bc.y + z * (ec.y - bc.y) + pan.y * bh};
        const float hw = z * (e.image.x1 - e.image.x0) / 2.0f, hh = z * (e.image.y1 - e.image.y0) / 2.0f;
        out.push_back({c.x - hw, c.y - hh, c.x + hw, c.y + hh});
    }
    return out;
}

// ---- Opening, stepping, closing ---------------------------------------------------------------

std::optional<std::pair<std::uint64_t, std::uint64_t>> QuillmereApp::compare_pair() const {
    // Selected items that are not pictures do not count, and the pair comes in reading order, not
    // in the order of selection.
    std::vector<std::uint64_t> picked;
    for (auto id : focus::reading_order(session.board.items))
        if (session.selection.contains(id)) picked.push_back(id);
    if (picked.size() != 2) return std::nullopt;
    return std::pair{picked[0], picked[1]};
}

// Replaces the whole focus state, so any comparison, overlay, practice, zoom or pan is dropped. A
// caller that wants a second picture must set it, and widen the selection, afterwards.
void QuillmereApp::open_focus_on(std::uint64_t id) {
    canvas.radial.open = false;
    overlays.search.reset();
    session.selection = {id};
    // with animations off the view starts fully open and unfaded
    const Instant start =
        settings.animations
            ? now()
            : now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(focus::open_seconds));
    Focus f;
    f.opened = start;
    // The step fade is shorter than the opening (0.18 s against 0.26 s), so a start moved back by
    // the opening time covers both.
    f.stepped = start;
    f.current = id;
    focus = f;
}

// Tries in turn a selected pair, the picture under the pointer, the first selected picture in
// board order, and the first in reading order.
void QuillmereApp::open_focus(std::optional<board::Vec2> point, board::Vec2 corner) {
    if (const auto pair = compare_pair()) {
        open_focus_on(pair->first);
        focus->compare = pair->second;
        session.selection = {pair->first, pair->second};
        return;
    }
    std::optional<std::uint64_t> hovered;
    if (point)
        if (const auto id = hit(corner, *point)) {
            const auto* item = board::find_item(session.board.items, *id);
            if (item && item->kind.is<board::Kind::Image>()) hovered = *id;
        }
    if (!session.board.items.empty() && !session.selection.empty())
        for (const auto& i : session.board.items)
            if (session.selection.contains(i.id) && i.kind.is<board::Kind::Image>()) {
                open_focus_on(hovered.value_or(i.id));
                return;
            }
    if (hovered) {
        open_focus_on(*hovered);
        return;
    }
    const auto order = focus::reading_order(session.board.items);
    if (order.empty()) {
        toast_tr("No images to focus on");
        return;
    }
    open_focus_on(order.front());
}

void QuillmereApp::step_focus(Direction direction) {
    if (!focus) return;
    auto list = focus::reading_order(session.board.items);
    // The first picture stays fixed while comparing; taking it out of the list keeps the second
    // from ever stepping onto it.
    if (focus->compare) std::erase(list, focus->current);
    const std::size_t n = list.size();
    if (n < 2) return;
    const std::uint64_t target = focus->compare.value_or(focus->current);
    const auto it = std::find(list.begin(), list.end(), target);
    // A target no longer in the list counts as the first place.
    const std::size_t index = it == list.end() ? 0 : std::size_t(it - list.begin());
    // Adding n before subtracting keeps the unsigned index from wrapping below zero: going back
    // from 0 of 3 gives (0 + 3 - 1) % 3 = 2.
    const std::uint64_t next = list[direction == Direction::Forward ? (index + 1) % n : (index + n - 1) % n];
    if (focus->compare) {
        focus->compare = next;
        session.selection = {focus->current, next};
    } else {
        focus->current = next;
        session.selection = {next};
    }
    focus->zoom = 1.0f;
    focus->pan = {};
    // Restarts only the fade; `opened` stays, so the new picture does not fly in from its card.
    focus->stepped = now();
}

void QuillmereApp::close_focus() {
    if (!focus) return;
    if (!settings.animations) {
        focus.reset();
        return;
    }
    // A second request must not move the start time again while the closing runs.
    if (focus->closing) return;
    const float t = focus::progress(*focus, now()).t;
    // a view still opening closes along the same stretch of the curve it has come
    focus->opened = now() - std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<float>(focus::open_seconds * (1.0f - t)));
    // The state lives on until paint_focus sees the closing finished and resets it; focus_input
    // ignores all input meanwhile.
    focus->closing = true;
    focus->zoom = 1.0f;
    focus->pan = {};
    focus->press.reset();
    focus->slider_held = false;
}

}  // namespace app
