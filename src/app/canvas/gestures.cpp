// Pointer gestures of the canvas. handle_input runs the keys first, then these steps in order:
//
//   1  wheel and pinch zoom (or the loupe's zoom while Z is held)
//   2  the press of this frame: the first one on a free canvas point
//   3  radial menu pick
//   4  tool presses (perspective points, measuring)
//   5  tool tracking: crosshair, a held vanishing point, the end of a measuring drag
//   6  gesture start: pan, stroke, crop, resize, move or marquee
//   7  gesture update, moves with snapping
//   8  release: slot fill, then the end of each kind of gesture (flicks included)
//   9  double-click
#include "app/core/app.hpp"
#include "app/canvas/keys.hpp"
#include "app/canvas/organize.hpp"
#include "app/core/view.hpp"
#include "app/import/import.hpp"

#include "i18n/i18n.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// The shell reports wheel notches; one notch counts as 100 points of scroll.
constexpr float points_per_wheel_step = 100.0f;

struct Press {
    Button button = Button::Primary;
    board::Vec2 pos;
};

float length(board::Vec2 v) { return std::hypot(v.x, v.y); }
board::Vec2 sub(board::Vec2 a, board::Vec2 b) { return {a.x - b.x, a.y - b.y}; }

bool in_canvas(const Rect& c, board::Vec2 p) { return organize::contains(c, p); }

board::Vec2 canvas_corner(const Input& in) { return {in.canvas.x0, in.canvas.y0}; }

board::Vec2 to_board(const QuillmereApp& app, const Input& in, board::Vec2 screen) {
    return view::to_board(app.session.board.view, canvas_corner(in), screen);
}

// Inside the canvas, outside the text editor and under no toolkit window.
bool free_point(const QuillmereApp& app, const Input& in, board::Vec2 p) {
    if (!in_canvas(in.canvas, p) || in.over_panel) return false;
    const auto& edit = app.session.editing;
    return !(edit && edit->rect && organize::contains(*edit->rect, p));
}

// The interaction position: where this frame's last button event happened, else the pointer.
std::optional<board::Vec2> interaction(const Input& in) {
    if (!in.buttons.empty()) return in.buttons.back().pos;
    return in.pointer;
}

// Where a screen point falls on a card shown in `card`, in the card's mark fractions.
board::Vec2 mark_point(const board::Item& item, const Rect& card, board::Vec2 p) {
    return item.local_to_mark({(p.x - card.x0) / std::max(card.x1 - card.x0, board::epsilon),
                               (p.y - card.y0) / std::max(card.y1 - card.y0, board::epsilon)});
}

Rect spanned(board::Vec2 a, board::Vec2 b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void stop_motion(QuillmereApp& app) {
    app.canvas.motion.glide.reset();
    app.canvas.motion.flick.reset();
}

// ---- 1. Wheel and pinch ------------------------------------------------------------------------

// The view zooms by `factor` about the screen point `about`, within the zoom limits.
void zoom_view_about(QuillmereApp& app, const Input& in, board::Vec2 about, float factor) {
    auto& view = app.session.board.view;
    const float zoom = view::zoom(view);
    const float new_zoom = std::min(view::max_zoom, std::max(view::min_zoom, zoom * factor));
    const board::Vec2 at = sub(about, canvas_corner(in));
    const board::Vec2 offset = view::offset(view);
    view.offset = {at.x - (at.x - offset.x) / zoom * new_zoom, at.y - (at.y - offset.y) / zoom * new_zoom};
    view.zoom = new_zoom;
}

void zoom_by_wheel(QuillmereApp& app, const Input& in) {
    const float scroll = in.wheel.y * points_per_wheel_step;
    if (!in.wants_keyboard && app.loupe_held(in)) {
        if (scroll != 0.0f)
            app.overlays.loupe_zoom = std::min(8.0f, std::max(2.0f, app.overlays.loupe_zoom * std::exp(0.004f * scroll)));
        return;
    }
    if (!in.pointer || !in_canvas(in.canvas, *in.pointer) || in.over_panel) return;
    const float pinch = std::isfinite(in.pinch) && in.pinch > 0.0f ? in.pinch : 1.0f;
    const float factor = std::exp(0.0025f * scroll) * pinch;
    if (!(std::fabs(factor - 1.0f) > board::epsilon)) return;  // a factor that is not a number included
    stop_motion(app);
    zoom_view_about(app, in, *in.pointer, factor);
    app.mark_dirty();
}

// ---- 2. The press ------------------------------------------------------------------------------

std::optional<Press> first_free_press(const QuillmereApp& app, const Input& in) {
    for (const auto& b : in.buttons)
        if (b.pressed && free_point(app, in, b.pos)) return Press{b.button, b.pos};
    return std::nullopt;
}

// ---- 4. Tool presses ---------------------------------------------------------------------------

// A press with the perspective tool grabs the vanishing point under it or adds one (three at
// most). Returns whether the tool took the press; a tool whose picture is gone turns off and
// leaves the press to the gestures.
bool perspective_press(QuillmereApp& app, const Input& in, tools::Perspective& tool, board::Vec2 at) {
    board::Item* item = board::find_item(app.session.board.items, tool.item);
    if (!item) {
        app.canvas.tool = std::monostate{};
        return false;
    }
    const Rect card = organize::screen_rect(*item, app.session.board.view, canvas_corner(in));
    const float width = card.x1 - card.x0, height = card.y1 - card.y0;
    std::optional<std::size_t> grabbed;
    for (std::size_t n = 0; n < item->vanishing.size() && !grabbed; ++n) {
        const auto local = item->mark_to_local(item->vanishing[n]);
        if (length(sub(at, {card.x0 + local.x * width, card.y0 + local.y * height})) <= 12.0f) grabbed = n;
    }
    if (!grabbed && item->vanishing.size() >= 3) {
        app.toast_tr("Three points at most: drag one to move it, Backspace removes");
        return true;
    }
    const std::size_t index = grabbed.value_or(item->vanishing.size());
    app.checkpoint();
    const board::Vec2 point = mark_point(*item, card, at);
    if (index == item->vanishing.size())
        item->vanishing.push_back(point);
    else
        item->vanishing[index] = point;
    tool.held = index;
    app.mark_dirty();
    return true;
}

// A primary press (Space not held) with a tool on; returns whether the tool took it.
bool tool_press(QuillmereApp& app, const Input& in, const Press& press) {
    if (press.button != Button::Primary || in.is_held(Key::Space)) return false;
    if (auto* perspective = std::get_if<tools::Perspective>(&app.canvas.tool))
        return perspective_press(app, in, *perspective, press.pos);
    if (auto* measure = std::get_if<tools::Measure>(&app.canvas.tool)) {
        measure->drag_start = to_board(app, in, press.pos);
        return true;
    }
    return false;
}

// ---- 5. Tool tracking --------------------------------------------------------------------------

// The held vanishing point follows the pointer until the button goes up.
void drag_vanishing_point(QuillmereApp& app, const Input& in, tools::Perspective& tool) {
    if (!in.down[0]) {
        tool.held.reset();
        return;
    }
    if (!in.pointer) return;
    board::Item* item = board::find_item(app.session.board.items, tool.item);
    if (!item || *tool.held >= item->vanishing.size()) return;
    const Rect card = organize::screen_rect(*item, app.session.board.view, canvas_corner(in));
    item->vanishing[*tool.held] = mark_point(*item, card, *in.pointer);
    app.mark_dirty();
}

// A measuring drag ends at the release: the first line long enough sets the unit, later ones
// are measured against it. Shift keeps the line horizontal or vertical.
void finish_measure(QuillmereApp& app, const Input& in, tools::Measure& tool) {
    const board::Vec2 start = *tool.drag_start;
    board::Vec2 end = to_board(app, in, *in.pointer);
    if (in.mods.shift) {
        if (std::fabs(end.x - start.x) < std::fabs(end.y - start.y))
            end.x = start.x;
        else
            end.y = start.y;
    }
    tool.drag_start.reset();
    if (!(length(sub(end, start)) * view::zoom(app.session.board.view) >= 6.0f)) return;
    if (tool.unit) {
        tool.lines.push_back({start, end});
    } else {
        tool.unit = tools::Segment{start, end};
        app.toast_tr("Unit set: now drag across anything to compare");
    }
}

void track_tools(QuillmereApp& app, const Input& in, Effects& fx) {
    if (!std::holds_alternative<std::monostate>(app.canvas.tool) && in.pointer && in_canvas(in.canvas, *in.pointer))
        fx.cursor = Cursor::Crosshair;
    if (auto* perspective = std::get_if<tools::Perspective>(&app.canvas.tool); perspective && perspective->held)
        drag_vanishing_point(app, in, *perspective);
    if (auto* measure = std::get_if<tools::Measure>(&app.canvas.tool);
        measure && measure->drag_start && in.pointer && !in.down[0])
        finish_measure(app, in, *measure);
}

// ---- 6. Gesture start --------------------------------------------------------------------------

// The topmost picture under a stroke's first point owns the stroke; none makes a free drawing.
std::optional<std::uint64_t> stroke_owner(const QuillmereApp& app, const Input& in, board::Vec2 at) {
    std::optional<std::uint64_t> owner;
    for (const auto& i : app.session.board.items)
        if (i.kind.is<board::Kind::Image>() &&
            organize::contains(organize::screen_rect(i, app.session.board.view, canvas_corner(in)), at))
            owner = i.id;
    return owner;
}

// The resize handle of a selected, unlocked card under the press, topmost first. Pictures,
// palettes, file and link cards keep their proportions.
std::optional<drag::Resize> resize_handle_at(const QuillmereApp& app, const Input& in, board::Vec2 at) {
    const auto& items = app.session.board.items;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!app.session.selection.contains(it->id) || it->locked) continue;
        const Rect r = organize::screen_rect(*it, app.session.board.view, canvas_corner(in));
        if (!(std::fabs(at.x - r.x1) <= 6.0f && std::fabs(at.y - r.y1) <= 6.0f)) continue;
        const bool keeps = it->kind.is<board::Kind::Image>() || it->kind.is<board::Kind::Palette>() ||
                           it->kind.is<board::Kind::File>() || it->kind.is<board::Kind::Link>();
        const float aspect = it->size.x / it->size.y;
        // a card of no height has no proportions to keep
        return drag::Resize{it->id, keeps && std::isfinite(aspect) && aspect > 0.0f ? std::optional<float>(aspect)
                                                                                    : std::nullopt};
    }
    return std::nullopt;
}

// A press on a card selects its group (Shift or Command toggles it), raises the selection and
// starts moving every selected card and what selected frames carry.
drag::Move start_move(QuillmereApp& app, std::uint64_t id, bool toggle) {
    auto& selection = app.session.selection;
    const auto group = organize::group_of(app.session.board.items, id);
    if (!toggle) {
        if (!selection.contains(id)) selection = std::set<std::uint64_t>(group.begin(), group.end());
    } else if (selection.contains(id)) {
        for (auto g : group) selection.erase(g);
    } else {
        selection.insert(group.begin(), group.end());
    }
    drag::Move move;
    move.checkpoint = app.checkpoint();
    app.raise_selection();
    const auto carried = app.carried_by_selected_frames();
    for (const auto& i : app.session.board.items)
        if (!i.locked && !i.pinned && (selection.contains(i.id) || carried.contains(i.id))) move.start[i.id] = i.pos;
    return move;
}

Drag start_gesture(QuillmereApp& app, const Input& in, const Press& press) {
    if (press.button != Button::Primary || in.is_held(Key::Space)) return drag::Pan{};
    if (app.canvas.draw_mode) return drag::Draw{{press.pos}, stroke_owner(app, in, press.pos)};
    if (app.canvas.crop_item) return drag::Crop{press.pos};
    if (auto resize = resize_handle_at(app, in, press.pos)) {
        app.checkpoint();
        return *resize;
    }
    const bool toggle = in.mods.shift || in.mods.command;
    if (const auto id = app.hit(canvas_corner(in), press.pos)) return start_move(app, *id, toggle);
    if (!toggle) app.session.selection.clear();
    return drag::Marquee{toggle, press.pos};
}

// ---- 7. Gesture update -------------------------------------------------------------------------

// The bottom-right corner follows the pointer: kept proportions, a note's own height, or the
// smallest card size.
void resize_to_pointer(QuillmereApp& app, const Input& in, const drag::Resize& resize) {
    board::Item* item = board::find_item(app.session.board.items, resize.id);
    if (!in.pointer || !item) return;
    const float zoom = view::zoom(app.session.board.view);
    const board::Vec2 corner = to_board(app, in, *in.pointer);
    float width = corner.x - item->pos.x, height = corner.y - item->pos.y;
    if (resize.aspect) {
        const float aspect = *resize.aspect;
        width = std::max(width, height * aspect);
        width = std::max(width, 16.0f / zoom);
        height = width / aspect;
    } else if (item->kind.is<board::Kind::Note>()) {
        width = std::max(width, 80.0f);
        height = item->size.y;
    } else {
        width = std::max(width, 160.0f);
        height = std::max(height, 74.0f);
    }
    item->size = {width, height};
    if (item->pinned) {
        (*item->pinned)[2] = width * zoom;
        (*item->pinned)[3] = height * zoom;
    }
    app.mark_dirty();
}

void snap_move(QuillmereApp& app, const Input& in, board::Vec2 delta) {
    app.canvas.snap_guides.clear();
    auto* move = std::get_if<drag::Move>(&app.canvas.drag);
    if (!move) return;
    const float z = view::zoom(app.session.board.view);
    if (!move->start.empty()) {
        std::optional<Rect> box;
        for (const auto& i : app.session.board.items) {
            auto it = move->start.find(i.id);
            if (it == move->start.end()) continue;
            const Rect r{it->second.x, it->second.y, it->second.x + i.size.x, it->second.y + i.size.y};
            if (!box) box = r;
            box->x0 = std::min(box->x0, r.x0);
            box->y0 = std::min(box->y0, r.y0);
            box->x1 = std::max(box->x1, r.x1);
            box->y1 = std::max(box->y1, r.y1);
        }
        organize::Snap snapped;
        if (box && !in.mods.alt) {
            const board::Vec2 o = view::offset(app.session.board.view);
            const Rect visible{-o.x / z, -o.y / z, (in.canvas.width() - o.x) / z, (in.canvas.height() - o.y) / z};
            std::vector<Rect> targets;
            for (const auto& i : app.session.board.items) {
                if (i.pinned || move->start.contains(i.id)) continue;
                const Rect r = organize::world_rect(i);
                if (organize::overlaps(r, visible)) targets.push_back(r);
            }
            const Rect moved{box->x0 + move->total.x, box->y0 + move->total.y, box->x1 + move->total.x,
                             box->y1 + move->total.y};
            snapped = organize::snap(moved, targets, 7.0f / z);
            app.canvas.snap_guides = std::move(snapped.guides);
        }
        for (auto& i : app.session.board.items) {
            auto it = move->start.find(i.id);
            if (it == move->start.end()) continue;
            i.pos = {it->second.x + move->total.x + snapped.sx, it->second.y + move->total.y + snapped.sy};
        }
    }
    for (auto& i : app.session.board.items)
        if (i.pinned && !i.locked && app.session.selection.contains(i.id)) {
            (*i.pinned)[0] += delta.x;
            (*i.pinned)[1] += delta.y;
        }
    app.mark_dirty();
}

// The pointer's movement this frame goes to the gesture; a frame with a press moves nothing.
void update_gesture(QuillmereApp& app, const Input& in, bool had_press) {
    const board::Vec2 delta = had_press ? board::Vec2{} : in.delta;
    const bool moving = delta.x != 0.0f || delta.y != 0.0f;
    auto& gesture = app.canvas.drag;
    if (std::holds_alternative<drag::Pan>(gesture)) {
        if (!moving) return;
        app.session.board.view.offset.x += delta.x;
        app.session.board.view.offset.y += delta.y;
        app.mark_dirty();
    } else if (auto* move = std::get_if<drag::Move>(&gesture)) {
        if (!moving) return;
        const float zoom = view::zoom(app.session.board.view);
        move->moved = true;
        move->total.x += delta.x / zoom;
        move->total.y += delta.y / zoom;
        snap_move(app, in, delta);
    } else if (const auto* resize = std::get_if<drag::Resize>(&gesture)) {
        resize_to_pointer(app, in, *resize);
    } else if (auto* stroke = std::get_if<drag::Draw>(&gesture)) {
        const auto at = interaction(in);
        if (at && (stroke->points.empty() || length(sub(*at, stroke->points.back())) >= 2.5f))
            stroke->points.push_back(*at);
    }
}

// ---- 8. Release --------------------------------------------------------------------------------

// One picture moved onto an image slot takes the slot's place, size, label tag and tags.
void fill_slot(QuillmereApp& app, const Input& in) {
    auto& items = app.session.board.items;
    const auto* move = std::get_if<drag::Move>(&app.canvas.drag);
    if (!move || !move->moved || app.session.selection.size() != 1) return;
    const auto slot_id = app.slot_drop_target(in);
    board::Item* picture = board::find_item(items, *app.session.selection.begin());
    if (!slot_id || !picture || !picture->kind.is<board::Kind::Image>() || picture->locked || picture->pinned) return;
    board::Item* slot = board::find_item(items, *slot_id);
    board::Item filled = *picture;
    filled.pos = slot->pos;
    filled.cover(slot->size);
    const auto label = slots::slot_label(*slot);
    slots::tag_with(filled, label);
    for (const auto& t : slot->tags)
        if (std::find(filled.tags.begin(), filled.tags.end(), t) == filled.tags.end()) filled.tags.push_back(t);
    const std::uint64_t picture_id = picture->id;
    // the picture takes the slot's place in the drawing order
    const auto slot_at = slot - items.data(), picture_at = picture - items.data();
    items[std::size_t(slot_at)] = std::move(filled);
    items.erase(items.begin() + picture_at);
    app.slot_filled(picture_id, label);
}

// A move that moved may fly on; one that did not is a click, which selects the group under it.
void end_move(QuillmereApp& app, const Input& in, const drag::Move& move) {
    if (move.moved) {
        std::vector<std::uint64_t> ids;
        for (const auto& [id, pos] : move.start) ids.push_back(id);
        std::sort(ids.begin(), ids.end());
        app.release_flick(in, std::move(ids));
        return;
    }
    app.drop_checkpoint_if_top(move.checkpoint);
    const auto at = interaction(in);
    if (in.mods.shift || in.mods.command || !at) return;
    if (const auto id = app.hit(canvas_corner(in), *at)) {
        const auto group = organize::group_of(app.session.board.items, *id);
        app.session.selection = std::set<std::uint64_t>(group.begin(), group.end());
    }
}

// The marquee selects every card it touches, and a frame only when it holds the whole frame.
void end_marquee(QuillmereApp& app, const Input& in, const drag::Marquee& marquee) {
    const auto at = interaction(in);
    if (!at) return;
    // A Command-click on empty canvas belongs to the link prompt, not to the selection.
    const bool link_click =
        !in.mods.shift && marquee.additive && in.mods.command && length(sub(*at, marquee.start)) < 4.0f;
    if (link_click) {
        app.open_link_prompt(in, marquee.start);
        return;
    }
    const Rect area = spanned(marquee.start, *at);
    if (!marquee.additive) app.session.selection.clear();
    for (const auto& i : app.session.board.items) {
        const Rect r = organize::screen_rect(i, app.session.board.view, canvas_corner(in));
        const bool taken = i.kind.is<board::Kind::Frame>()
                               ? r.x0 >= area.x0 && r.x1 <= area.x1 && r.y0 >= area.y0 && r.y1 <= area.y1
                               : organize::overlaps(r, area);
        if (taken) app.session.selection.insert(i.id);
    }
    app.select_whole_groups();
}

// The crop rectangle, cut to the whole picture, becomes the picture's new crop and card; a
// click leaves crop mode.
void end_crop(QuillmereApp& app, const Input& in, const drag::Crop& crop) {
    const auto at = interaction(in);
    if (!at) return;
    const Rect area = spanned(crop.start, *at);
    if (area.x1 - area.x0 < 4.0f && area.y1 - area.y0 < 4.0f) {
        app.toggle_crop_mode();
        return;
    }
    board::Item* item = app.canvas.crop_item ? board::find_item(app.session.board.items, *app.canvas.crop_item) : nullptr;
    if (!item) return;
    const Rect whole = app.full_image_rect(canvas_corner(in), *item);
    const Rect kept = intersect(area, whole);
    if (!(kept.x1 - kept.x0 >= 4.0f && kept.y1 - kept.y0 >= 4.0f)) return;
    app.checkpoint();
    const float whole_width = whole.x1 - whole.x0, whole_height = whole.y1 - whole.y0;
    // displayed fractions back to picture fractions: a copy without a crop maps card fractions
    // straight to picture fractions
    board::Item plain = *item;
    plain.crop = board::full_crop;
    const auto a = plain.local_to_mark({(kept.x0 - whole.x0) / whole_width, (kept.y0 - whole.y0) / whole_height});
    const auto b = plain.local_to_mark({(kept.x1 - whole.x0) / whole_width, (kept.y1 - whole.y0) / whole_height});
    const float zoom = view::zoom(app.session.board.view);
    item->crop = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    item->pos = to_board(app, in, {kept.x0, kept.y0});
    item->size = {(kept.x1 - kept.x0) / zoom, (kept.y1 - kept.y0) / zoom};
    app.mark_dirty();
}

void add_drawing(QuillmereApp& app, const Input& in, const std::vector<board::Vec2>& points) {
    if (points.size() < 2) return;
    const board::Vec2 corner{in.canvas.x0, in.canvas.y0};
    std::vector<board::Vec2> used;
    if (app.canvas.draw_shape == board::MarkShape::Pen)
        used = points;
    else
        used = {points.front(), points.back()};
    float sx0 = points[0].x, sy0 = points[0].y, sx1 = sx0, sy1 = sy0;
    for (const auto& p : points) {
        sx0 = std::min(sx0, p.x);
        sy0 = std::min(sy0, p.y);
        sx1 = std::max(sx1, p.x);
        sy1 = std::max(sy1, p.y);
    }
    if (sx1 - sx0 < 4.0f && sy1 - sy0 < 4.0f) return;
    for (auto& p : used) p = view::to_board(app.session.board.view, corner, p);
    Rect box{used[0].x, used[0].y, used[0].x, used[0].y};
    for (const auto& p : used) {
        box.x0 = std::min(box.x0, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.x1 = std::max(box.x1, p.x);
        box.y1 = std::max(box.y1, p.y);
    }
    box = {box.x0 - 20.0f, box.y0 - 20.0f, box.x1 + 20.0f, box.y1 + 20.0f};
    const float w = box.x1 - box.x0, h = box.y1 - box.y0;
    board::Mark mark{app.canvas.draw_shape, {}, app.canvas.draw_color};
    for (const auto& p : used) mark.points.push_back({(p.x - box.x0) / w, (p.y - box.y0) / h});
    app.checkpoint();
    board::Item card;
    card.id = app.session.board.next_id++;
    card.pos = {box.x0, box.y0};
    card.size = {w, h};
    card.kind = board::Kind::Drawing{std::move(mark)};
    app.session.board.items.push_back(std::move(card));
    app.mark_dirty();
}

void finish_stroke(QuillmereApp& app, const Input& in) {
    auto* stroke = std::get_if<drag::Draw>(&app.canvas.drag);
    if (!stroke) return;
    if (!stroke->owner) {
        add_drawing(app, in, stroke->points);
        return;
    }
    board::Item* owner = board::find_item(app.session.board.items, *stroke->owner);
    if (!owner || stroke->points.empty()) return;
    float x0 = stroke->points[0].x, y0 = stroke->points[0].y, x1 = x0, y1 = y0;
    for (const auto& p : stroke->points) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    if (x1 - x0 < 4.0f && y1 - y0 < 4.0f) return;
    const Rect r = organize::screen_rect(*owner, app.session.board.view, {in.canvas.x0, in.canvas.y0});
    const float w = std::max(r.x1 - r.x0, board::epsilon), h = std::max(r.y1 - r.y0, board::epsilon);
    std::vector<board::Vec2> used;
    if (app.canvas.draw_shape == board::MarkShape::Pen)
        used = stroke->points;
    else
        used = {stroke->points.front(), stroke->points.back()};
    board::Mark mark{app.canvas.draw_shape, {}, app.canvas.draw_color};
    for (const auto& p : used) mark.points.push_back(owner->local_to_mark({(p.x - r.x0) / w, (p.y - r.y0) / h}));
    const std::uint64_t owner_id = owner->id;
    app.checkpoint();
    board::find_item(app.session.board.items, owner_id)->marks.push_back(std::move(mark));
    app.mark_dirty();
}

// Every button is up: the slot fill, then the end of the gesture of its kind.
void release(QuillmereApp& app, const Input& in) {
    app.canvas.snap_guides.clear();
    fill_slot(app, in);
    Drag ended = std::exchange(app.canvas.drag, Drag{});
    if (std::holds_alternative<drag::Pan>(ended)) {
        app.release_flick(in, {});
    } else if (const auto* move = std::get_if<drag::Move>(&ended)) {
        end_move(app, in, *move);
    } else if (const auto* marquee = std::get_if<drag::Marquee>(&ended)) {
        end_marquee(app, in, *marquee);
    } else if (const auto* crop = std::get_if<drag::Crop>(&ended)) {
        end_crop(app, in, *crop);
    } else if (auto* stroke = std::get_if<drag::Draw>(&ended)) {
        app.canvas.drag = std::move(*stroke);  // finish_stroke reads the stroke from the gesture
        finish_stroke(app, in);
        app.canvas.drag = Drag{};
    }
}

// ---- 9. Double-click ---------------------------------------------------------------------------

// A double-click opens a file or link card, else edits the card's text.
void double_click(QuillmereApp& app, const Input& in, Effects& fx) {
    const bool doubled = std::any_of(in.buttons.begin(), in.buttons.end(), [](const auto& b) {
        return !b.pressed && b.button == Button::Primary && b.clicks == 2;
    });
    const auto at = interaction(in);
    if (!doubled || !at || !free_point(app, in, *at) || app.canvas.draw_mode || app.canvas.crop_item) return;
    const auto id = app.hit(canvas_corner(in), *at);
    const board::Item* item = id ? board::find_item(app.session.board.items, *id) : nullptr;
    if (!item) return;
    if (item->kind.is<board::Kind::File>() || item->kind.is<board::Kind::Link>())
        app.open_card(fx, *id);
    else
        app.begin_edit(*id);
}

}  // namespace

bool QuillmereApp::loupe_held(const Input& in) const {
    return in.is_held(Key::Z) && !in.mods.alt && !in.mods.command;
}

void QuillmereApp::handle_input(const Input& in, Effects& fx) {
    const std::uint64_t board = session.generation;
    keys::handle(*this, in);
    // a key opened another board: this frame's presses and wheel were meant for the old one
    if (session.generation != board) return;

    zoom_by_wheel(*this, in);

    std::optional<Press> press = first_free_press(*this, in);
    const bool had_press = press.has_value();
    // any press picks from the open radial menu (or, near its centre, only closes it)
    if (press && canvas.radial.open) {
        pick_radial(in, press->pos);
        canvas.radial.open = false;
        press.reset();
    }
    // with the picker on, a primary press on a colour copies it and does nothing else
    if (press && press->button == Button::Primary && canvas.picker && copy_picked_color(in.canvas, press->pos))
        press.reset();
    if (press && tool_press(*this, in, *press)) press.reset();
    track_tools(*this, in, fx);

    if (press) stop_motion(*this);
    if (press && std::holds_alternative<std::monostate>(canvas.drag)) canvas.drag = start_gesture(*this, in, *press);
    update_gesture(*this, in, had_press);
    if (!in.any_down()) release(*this, in);
    double_click(*this, in, fx);
}

}  // namespace app
