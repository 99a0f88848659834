// Pointer gestures of the canvas, in the order one frame takes them:
//
//   1  wheel and pinch (or the loupe's zoom)      6  tool tracking
//   2  press detection                            7  gesture start
//   3  radial menu pick                           8  gesture update, with snapping
//   4  colour-picker click                        9  release: slot fill, end, flicks
//   5  tool presses (perspective, measure)       10  double-click
//
// handle_input runs the keys first, then these steps.
#include "app/core/app.hpp"
#include "app/canvas/keys.hpp"
#include "app/canvas/organize.hpp"
#include "app/canvas/view.hpp"

#include "i18n/i18n.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

constexpr float epsilon = 1.1920929e-7f;
// The shell reports wheel notches; one notch counts as 100 points of scroll.
constexpr float points_per_wheel_step = 100.0f;

struct Press {
    Button button = Button::Primary;
    board::Vec2 pos;
};

float length(board::Vec2 v) { return std::hypot(v.x, v.y); }
board::Vec2 sub(board::Vec2 a, board::Vec2 b) { return {a.x - b.x, a.y - b.y}; }

bool in_canvas(const Rect& c, board::Vec2 p) { return organize::contains(c, p); }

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

std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && util::is_space(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && util::is_space(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

board::Item* find(std::vector<board::Item>& items, std::uint64_t id) {
    auto it = std::find_if(items.begin(), items.end(), [&](const board::Item& i) { return i.id == id; });
    return it == items.end() ? nullptr : &*it;
}

}  // namespace

bool QuillmereApp::loupe_held(const Input& in) const {
    return in.is_held(Key::Z) && !in.mods.alt && !in.mods.command;
}

void QuillmereApp::handle_input(const Input& in, Effects& fx) {
    if (!in.dropped.empty()) drop_files(in.canvas, in.dropped, anchor(in));
    keys::handle(*this, in);

    const board::Vec2 corner{in.canvas.x0, in.canvas.y0};
    const float z = view::zoom(session.board.view);
    const auto to_board = [&](board::Vec2 s) { return view::to_board(session.board.view, corner, s); };
    const auto P = in.pointer;
    const auto Q = interaction(in);

    // 1. Wheel and pinch, or the loupe's zoom while Z is held.
    const float s = in.wheel.y * points_per_wheel_step;
    if (!in.wants_keyboard && loupe_held(in)) {
        if (s != 0.0f) overlays.loupe_zoom = std::min(8.0f, std::max(2.0f, overlays.loupe_zoom * std::exp(0.004f * s)));
    } else if (P && in_canvas(in.canvas, *P) && !in.over_panel) {
        const float f = std::exp(0.0025f * s) * (std::isfinite(in.pinch) && in.pinch > 0.0f ? in.pinch : 1.0f);
        if (std::fabs(f - 1.0f) > epsilon) {
            canvas.motion.glide.reset();
            canvas.motion.flick.reset();
            const float z2 = std::min(view::max_zoom, std::max(view::min_zoom, z * f));
            const board::Vec2 q = sub(*P, corner);
            const board::Vec2 o = view::offset(session.board.view);
            session.board.view.offset = {q.x - (q.x - o.x) / z * z2, q.y - (q.y - o.y) / z * z2};
            session.board.view.zoom = z2;
            mark_dirty();
        }
    }
    const float zoom_now = view::zoom(session.board.view);

    // 2. The press of this frame: the first one on a free canvas point.
    std::optional<Press> press;
    for (const auto& b : in.buttons)
        if (b.pressed && free_point(*this, in, b.pos)) {
            press = Press{b.button, b.pos};
            break;
        }
    const bool had_press = press.has_value();

    // 3. Radial menu: any press picks (or, near the centre, only closes).
    if (canvas.radial.open && press) {
        pick_radial(in, press->pos);
        canvas.radial.open = false;
        press.reset();
    }

    // 5. Tool presses.
    if (press && press->button == Button::Primary && !in.is_held(Key::Space)) {
        if (auto* p = std::get_if<tools::Perspective>(&canvas.tool)) {
            board::Item* item = find(session.board.items, p->item);
            if (!item) {
                canvas.tool = std::monostate{};
            } else {
                const Rect r = organize::screen_rect(*item, session.board.view, corner);
                const float w = r.x1 - r.x0, h = r.y1 - r.y0;
                std::optional<std::size_t> k;
                for (std::size_t n = 0; n < item->vanishing.size() && !k; ++n) {
                    const auto local = item->mark_to_local(item->vanishing[n]);
                    if (length(sub(press->pos, {r.x0 + local.x * w, r.y0 + local.y * h})) <= 12.0f) k = n;
                }
                if (!k && item->vanishing.size() >= 3) {
                    toast(std::string(i18n::tr("Three points at most: drag one to move it, Backspace removes")));
                } else {
                    if (!k) k = item->vanishing.size();
                    checkpoint();
                    const board::Vec2 v = item->local_to_mark(
                        {(press->pos.x - r.x0) / std::max(w, epsilon), (press->pos.y - r.y0) / std::max(h, epsilon)});
                    if (*k == item->vanishing.size())
                        item->vanishing.push_back(v);
                    else
                        item->vanishing[*k] = v;
                    p->held = k;
                    mark_dirty();
                }
                press.reset();
            }
        } else if (auto* m = std::get_if<tools::Measure>(&canvas.tool)) {
            m->drag_start = to_board(press->pos);
            press.reset();
        }
    }

    // 6. Tool tracking.
    if (!std::holds_alternative<std::monostate>(canvas.tool) && P && in_canvas(in.canvas, *P))
        fx.cursor = Cursor::Crosshair;
    if (auto* p = std::get_if<tools::Perspective>(&canvas.tool); p && p->held) {
        if (!in.down[0]) {
            p->held.reset();
        } else if (P) {
            board::Item* item = find(session.board.items, p->item);
            if (item && *p->held < item->vanishing.size()) {
                const Rect r = organize::screen_rect(*item, session.board.view, corner);
                item->vanishing[*p->held] = item->local_to_mark({(P->x - r.x0) / std::max(r.x1 - r.x0, epsilon),
                                                                 (P->y - r.y0) / std::max(r.y1 - r.y0, epsilon)});
                mark_dirty();
            }
        }
    }
    if (auto* m = std::get_if<tools::Measure>(&canvas.tool); m && m->drag_start && P && !in.down[0]) {
        const board::Vec2 start = *m->drag_start;
        board::Vec2 end = to_board(*P);
        if (in.mods.shift) {
            if (std::fabs(end.x - start.x) < std::fabs(end.y - start.y))
                end.x = start.x;
            else
                end.y = start.y;
        }
        m->drag_start.reset();
        if (length(sub(end, start)) * zoom_now >= 6.0f) {
            if (m->unit) {
                m->lines.push_back({start, end});
            } else {
                m->unit = tools::Segment{start, end};
                toast(std::string(i18n::tr("Unit set: now drag across anything to compare")));
            }
        }
    }

    // 7. Gesture start.
    if (press) {
        canvas.motion.glide.reset();
        canvas.motion.flick.reset();
    }
    if (press && std::holds_alternative<std::monostate>(canvas.drag)) {
        const bool toggle = in.mods.shift || in.mods.command;
        if (press->button != Button::Primary || in.is_held(Key::Space)) {
            canvas.drag = drag::Pan{};
        } else if (canvas.draw_mode) {
            std::optional<std::uint64_t> owner;
            for (const auto& i : session.board.items)
                if (i.kind.is<board::Kind::Image>() &&
                    organize::contains(organize::screen_rect(i, session.board.view, corner), press->pos))
                    owner = i.id;
            canvas.drag = drag::Draw{{press->pos}, owner};
        } else if (canvas.crop_item) {
            canvas.drag = drag::Crop{press->pos};
        } else {
            std::optional<drag::Resize> resize;
            for (auto it = session.board.items.rbegin(); it != session.board.items.rend() && !resize; ++it) {
                if (!session.selection.contains(it->id) || it->locked) continue;
                const Rect r = organize::screen_rect(*it, session.board.view, corner);
                if (std::fabs(press->pos.x - r.x1) <= 6.0f && std::fabs(press->pos.y - r.y1) <= 6.0f) {
                    const bool keeps = it->kind.is<board::Kind::Image>() || it->kind.is<board::Kind::Palette>() ||
                                       it->kind.is<board::Kind::File>() || it->kind.is<board::Kind::Link>();
                    const float aspect = it->size.x / it->size.y;
                    // a card of no height has no proportions to keep
                    resize = drag::Resize{it->id, keeps && std::isfinite(aspect) && aspect > 0.0f
                                                      ? std::optional<float>(aspect)
                                                      : std::nullopt};
                }
            }
            if (resize) {
                checkpoint();
                canvas.drag = *resize;
            } else if (const auto id = hit(corner, press->pos)) {
                const auto group = group_of(session.board.items, *id);
                if (!toggle) {
                    if (!session.selection.contains(*id))
                        session.selection = std::set<std::uint64_t>(group.begin(), group.end());
                } else if (session.selection.contains(*id)) {
                    for (auto g : group) session.selection.erase(g);
                } else {
                    session.selection.insert(group.begin(), group.end());
                }
                drag::Move move;
                move.checkpoint = checkpoint();
                raise_selection();
                const auto carried = carried_by_selected_frames();
                for (const auto& i : session.board.items)
                    if (!i.locked && !i.pinned && (session.selection.contains(i.id) || carried.contains(i.id)))
                        move.start[i.id] = i.pos;
                canvas.drag = std::move(move);
            } else {
                canvas.drag = drag::Marquee{toggle, press->pos};
                if (!toggle) session.selection.clear();
            }
        }
    }

    // 8. Gesture update.
    const board::Vec2 delta = had_press ? board::Vec2{} : in.delta;
    const bool moving = delta.x != 0.0f || delta.y != 0.0f;
    if (std::holds_alternative<drag::Pan>(canvas.drag)) {
        if (moving) {
            session.board.view.offset.x += delta.x;
            session.board.view.offset.y += delta.y;
            mark_dirty();
        }
    } else if (auto* move = std::get_if<drag::Move>(&canvas.drag)) {
        if (moving) {
            move->moved = true;
            move->total.x += delta.x / zoom_now;
            move->total.y += delta.y / zoom_now;
            snap_move(in, delta);
        }
    } else if (auto* resize = std::get_if<drag::Resize>(&canvas.drag)) {
        board::Item* item = find(session.board.items, resize->id);
        if (P && item) {
            const board::Vec2 b = to_board(*P);
            float w = b.x - item->pos.x, h = b.y - item->pos.y;
            if (resize->aspect) {
                const float r = *resize->aspect;
                w = std::max(w, h * r);
                w = std::max(w, 16.0f / zoom_now);
                h = w / r;
            } else if (item->kind.is<board::Kind::Note>()) {
                w = std::max(w, 80.0f);
                h = item->size.y;
            } else {
                w = std::max(w, 160.0f);
                h = std::max(h, 74.0f);
            }
            item->size = {w, h};
            if (item->pinned) {
                (*item->pinned)[2] = w * zoom_now;
                (*item->pinned)[3] = h * zoom_now;
            }
            mark_dirty();
        }
    } else if (auto* stroke = std::get_if<drag::Draw>(&canvas.drag)) {
        if (Q && (stroke->points.empty() || length(sub(*Q, stroke->points.back())) >= 2.5f))
            stroke->points.push_back(*Q);
    }

    // 9. Release.
    if (!in.any_down()) {
        canvas.snap_guides.clear();
        if (auto* move = std::get_if<drag::Move>(&canvas.drag); move && move->moved && session.selection.size() == 1) {
            const auto slot_id = slot_drop_target(in);
            board::Item* picture = find(session.board.items, *session.selection.begin());
            if (slot_id && picture && picture->kind.is<board::Kind::Image>() && !picture->locked && !picture->pinned) {
                board::Item* slot = find(session.board.items, *slot_id);
                board::Item filled = *picture;
                filled.pos = slot->pos;
                filled.cover(slot->size);
                const std::string label = trimmed(slot->kind.get<board::Kind::Placeholder>()->label);
                if (!label.empty())
                    if (auto tag = board::normalize_tag(label);
                        tag && std::find(filled.tags.begin(), filled.tags.end(), *tag) == filled.tags.end())
                        filled.tags.push_back(*tag);
                for (const auto& t : slot->tags)
                    if (std::find(filled.tags.begin(), filled.tags.end(), t) == filled.tags.end())
                        filled.tags.push_back(t);
                const std::uint64_t picture_id = picture->id;
                // the picture takes the slot's place in the drawing order
                const auto slot_at = slot - session.board.items.data(),
                           picture_at = picture - session.board.items.data();
                session.board.items[std::size_t(slot_at)] = std::move(filled);
                session.board.items.erase(session.board.items.begin() + picture_at);
                session.selection = {picture_id};
                toast(label.empty() ? std::string(i18n::tr("Slot filled")) : i18n::trf("Filled “{}”", label));
                mark_dirty();
            }
        }
        Drag ended = std::exchange(canvas.drag, Drag{});
        if (std::holds_alternative<drag::Pan>(ended)) {
            release_flick(in, {});
        } else if (auto* move = std::get_if<drag::Move>(&ended)) {
            if (move->moved) {
                std::vector<std::uint64_t> ids;
                for (const auto& [id, pos] : move->start) ids.push_back(id);
                std::sort(ids.begin(), ids.end());
                release_flick(in, std::move(ids));
            } else {
                drop_checkpoint_if_top(move->checkpoint);
                if (!in.mods.shift && !in.mods.command && Q)
                    if (const auto id = hit(corner, *Q)) {
                        const auto group = group_of(session.board.items, *id);
                        session.selection = std::set<std::uint64_t>(group.begin(), group.end());
                    }
            }
        } else if (auto* marquee = std::get_if<drag::Marquee>(&ended)) {
            const bool link_click = !in.mods.shift && marquee->additive && in.mods.command && Q &&
                                    length(sub(*Q, marquee->start)) < 4.0f;
            // A Command-click on empty canvas belongs to the link prompt, not to the selection.
            if (!link_click && Q) {
                const Rect m{std::min(marquee->start.x, Q->x), std::min(marquee->start.y, Q->y),
                             std::max(marquee->start.x, Q->x), std::max(marquee->start.y, Q->y)};
                if (!marquee->additive) session.selection.clear();
                for (const auto& i : session.board.items) {
                    const Rect r = organize::screen_rect(i, session.board.view, corner);
                    const bool taken = i.kind.is<board::Kind::Frame>()
                                           ? r.x0 >= m.x0 && r.x1 <= m.x1 && r.y0 >= m.y0 && r.y1 <= m.y1
                                           : organize::overlaps(r, m);
                    if (taken) session.selection.insert(i.id);
                }
                select_whole_groups();
            }
        } else if (auto* crop = std::get_if<drag::Crop>(&ended); crop && Q) {
            const Rect m{std::min(crop->start.x, Q->x), std::min(crop->start.y, Q->y), std::max(crop->start.x, Q->x),
                         std::max(crop->start.y, Q->y)};
            board::Item* item = canvas.crop_item ? find(session.board.items, *canvas.crop_item) : nullptr;
            if (m.x1 - m.x0 < 4.0f && m.y1 - m.y0 < 4.0f) {
                toggle_crop_mode();  // a click leaves crop mode
            } else if (item) {
                const Rect f = full_image_rect(corner, *item);
                const Rect k{std::max(m.x0, f.x0), std::max(m.y0, f.y0), std::min(m.x1, f.x1), std::min(m.y1, f.y1)};
                if (k.x1 - k.x0 >= 4.0f && k.y1 - k.y0 >= 4.0f) {
                    checkpoint();
                    item = find(session.board.items, *canvas.crop_item);
                    const float fw = f.x1 - f.x0, fh = f.y1 - f.y0;
                    // displayed fractions back to picture fractions: a copy without a crop maps
                    // card fractions straight to picture fractions
                    board::Item plain = *item;
                    plain.crop = board::full_crop;
                    const auto a = plain.local_to_mark({(k.x0 - f.x0) / fw, (k.y0 - f.y0) / fh});
                    const auto b = plain.local_to_mark({(k.x1 - f.x0) / fw, (k.y1 - f.y0) / fh});
                    item->crop = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
                    item->pos = to_board({k.x0, k.y0});
                    item->size = {(k.x1 - k.x0) / zoom_now, (k.y1 - k.y0) / zoom_now};
                    mark_dirty();
                }
            }
        } else if (auto* stroke = std::get_if<drag::Draw>(&ended)) {
            canvas.drag = std::move(*stroke);  // finish_stroke reads the stroke from the gesture
            finish_stroke(in);
            canvas.drag = Drag{};
        }
    }

    // 10. Double-click: open a file or link card, else edit the card's text.
    for (const auto& b : in.buttons) {
        if (b.pressed || b.button != Button::Primary || b.clicks != 2) continue;
        if (!Q || !free_point(*this, in, *Q) || canvas.draw_mode || canvas.crop_item) break;
        if (const auto id = hit(corner, *Q)) {
            const board::Item* item = find(session.board.items, *id);
            if (item && (item->kind.is<board::Kind::File>() || item->kind.is<board::Kind::Link>()))
                open_card(fx, *id);
            else if (item)
                begin_edit(*id);
        }
        break;
    }
}

void QuillmereApp::snap_move(const Input& in, board::Vec2 delta) {
    canvas.snap_guides.clear();
    auto* move = std::get_if<drag::Move>(&canvas.drag);
    if (!move) return;
    const float z = view::zoom(session.board.view);
    if (!move->start.empty()) {
        std::optional<Rect> box;
        for (const auto& i : session.board.items) {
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
            const board::Vec2 o = view::offset(session.board.view);
            const Rect visible{-o.x / z, -o.y / z, (in.canvas.width() - o.x) / z, (in.canvas.height() - o.y) / z};
            std::vector<Rect> targets;
            for (const auto& i : session.board.items) {
                if (i.pinned || move->start.contains(i.id)) continue;
                const Rect r = organize::world_rect(i);
                if (organize::overlaps(r, visible)) targets.push_back(r);
            }
            const Rect moved{box->x0 + move->total.x, box->y0 + move->total.y, box->x1 + move->total.x,
                             box->y1 + move->total.y};
            snapped = organize::snap(moved, targets, 7.0f / z);
            canvas.snap_guides = std::move(snapped.guides);
        }
        for (auto& i : session.board.items) {
            auto it = move->start.find(i.id);
            if (it == move->start.end()) continue;
            i.pos = {it->second.x + move->total.x + snapped.sx, it->second.y + move->total.y + snapped.sy};
        }
    }
    for (auto& i : session.board.items)
        if (i.pinned && !i.locked && session.selection.contains(i.id)) {
            (*i.pinned)[0] += delta.x;
            (*i.pinned)[1] += delta.y;
        }
    mark_dirty();
}

void QuillmereApp::finish_stroke(const Input& in) {
    auto* stroke = std::get_if<drag::Draw>(&canvas.drag);
    if (!stroke) return;
    if (!stroke->owner) {
        add_drawing(in, stroke->points);
        return;
    }
    board::Item* owner = find(session.board.items, *stroke->owner);
    if (!owner || stroke->points.empty()) return;
    float x0 = stroke->points[0].x, y0 = stroke->points[0].y, x1 = x0, y1 = y0;
    for (const auto& p : stroke->points) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    if (x1 - x0 < 4.0f && y1 - y0 < 4.0f) return;
    const Rect r = organize::screen_rect(*owner, session.board.view, {in.canvas.x0, in.canvas.y0});
    const float w = std::max(r.x1 - r.x0, epsilon), h = std::max(r.y1 - r.y0, epsilon);
    std::vector<board::Vec2> used;
    if (canvas.draw_shape == board::MarkShape::Pen)
        used = stroke->points;
    else
        used = {stroke->points.front(), stroke->points.back()};
    board::Mark mark{canvas.draw_shape, {}, canvas.draw_color};
    for (const auto& p : used) mark.points.push_back(owner->local_to_mark({(p.x - r.x0) / w, (p.y - r.y0) / h}));
    const std::uint64_t owner_id = owner->id;
    checkpoint();
    find(session.board.items, owner_id)->marks.push_back(std::move(mark));
    mark_dirty();
}

void QuillmereApp::add_drawing(const Input& in, const std::vector<board::Vec2>& points) {
    if (points.size() < 2) return;
    const board::Vec2 corner{in.canvas.x0, in.canvas.y0};
    std::vector<board::Vec2> used;
    if (canvas.draw_shape == board::MarkShape::Pen)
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
    for (auto& p : used) p = view::to_board(session.board.view, corner, p);
    Rect box{used[0].x, used[0].y, used[0].x, used[0].y};
    for (const auto& p : used) {
        box.x0 = std::min(box.x0, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.x1 = std::max(box.x1, p.x);
        box.y1 = std::max(box.y1, p.y);
    }
    box = {box.x0 - 20.0f, box.y0 - 20.0f, box.x1 + 20.0f, box.y1 + 20.0f};
    const float w = box.x1 - box.x0, h = box.y1 - box.y0;
    board::Mark mark{canvas.draw_shape, {}, canvas.draw_color};
    for (const auto& p : used) mark.points.push_back({(p.x - box.x0) / w, (p.y - box.y0) / h});
    checkpoint();
    board::Item card;
    card.id = session.board.next_id++;
    card.pos = {box.x0, box.y0};
    card.size = {w, h};
    card.kind = board::Kind::Drawing{std::move(mark)};
    session.board.items.push_back(std::move(card));
    mark_dirty();
}

}  // namespace app
