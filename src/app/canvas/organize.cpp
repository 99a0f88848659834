// Hit testing, selection and arrangement.
//
//   geometry      screen and board rectangles, containment, the card under a point
//   snapping      where a moved box sticks and the guide lines it shows
//   layout        align, distribute and packing into rows
//   sorting       the look of a picture
//   commands      the QuillmereApp methods built on the above
#include "app/core/app.hpp"
#include "app/canvas/organize.hpp"
#include "app/core/view.hpp"

#include "filters/color.hpp"
#include "image/budget.hpp"
#include "image/codec.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numeric>
#include <span>
#include <unordered_set>

namespace app::organize {

namespace {

float distance_to_segment(board::Vec2 p, board::Vec2 a, board::Vec2 b) {
    // Projects p onto the line through a and b and clamps the fraction u to the segment, so past
    // an end the distance is to that end. For a (0, 0), b (10, 0) and p (13, 4), u is 1.3, clamped
    // to 1, and the distance is 5. The epsilon avoids dividing by zero when a and b coincide; u is
    // then 0.
    const float bx = b.x - a.x, by = b.y - a.y;
    const float u = std::clamp(((p.x - a.x) * bx + (p.y - a.y) * by) / std::max(bx * bx + by * by, board::epsilon), 0.0f, 1.0f);
    return std::hypot(p.x - (a.x + u * bx), p.y - (a.y + u * by));
}

}  // namespace

// ---- geometry ----

Rect world_rect(const board::Item& item) {
    // Built from pos and size in board units even for a pinned card, whose place on the screen
    // comes from screen_rect instead.
    return {item.pos.x, item.pos.y, item.pos.x + item.size.x, item.pos.y + item.size.y};
}

Rect screen_rect(const board::Item& item, const board::View& v, board::Vec2 corner) {
    // A pinned card holds its own x, y, width and height in screen points from the canvas corner,
    // so neither panning nor zooming moves or scales it.
    if (item.pinned) {
        const auto& [x, y, w, h] = *item.pinned;
        return {corner.x + x, corner.y + y, corner.x + x + w, corner.y + y + h};
    }
    const float z = view::zoom(v);
    const auto tl = view::to_screen(v, corner, item.pos);
    return {tl.x, tl.y, tl.x + item.size.x * z, tl.y + item.size.y * z};
}

// The edges count as inside, so a point on the border shared by two cards is in both.
bool contains(const Rect& r, board::Vec2 p) { return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1; }

// Rectangles that merely touch along an edge or at a corner count as overlapping.
bool overlaps(const Rect& a, const Rect& b) { return a.x0 <= b.x1 && a.x1 >= b.x0 && a.y0 <= b.y1 && a.y1 >= b.y0; }

bool item_hit(const board::Item& item, const board::View& v, board::Vec2 corner, board::Vec2 p) {
    const Rect r = screen_rect(item, v, corner);
    if (!contains(r, p)) return false;
    const auto* drawing = item.kind.get<board::Kind::Drawing>();
    if (!drawing) return true;
    // A drawing is hit near its lines, not anywhere in its box. The tolerance is half the stroke
    // plus 6 points, at least 8: at zoom 1 the stroke is 5 and the tolerance 8.5, while at zoom 10
    // the stroke stops at 24 and the tolerance is 18. The box test above still applies, so the
    // tolerance does not reach outside it.
    const float stroke = std::min(std::max(5.0f * view::zoom(v), 1.5f), 24.0f);
    const float tolerance = std::max(stroke / 2.0f + 6.0f, 8.0f);
    for (const auto& line : drawing->mark.polylines(r.x1 - r.x0, r.y1 - r.y0, stroke)) {
        // A line of one point is a dot and has no segment for the loop below to test, so it is
        // measured directly.
        if (line.size() == 1) {
            if (std::hypot(p.x - r.x0 - line[0].x, p.y - r.y0 - line[0].y) <= tolerance) return true;
            continue;
        }
        for (std::size_t i = 1; i < line.size(); ++i) {
            const board::Vec2 a{r.x0 + line[i - 1].x, r.y0 + line[i - 1].y};
            const board::Vec2 b{r.x0 + line[i].x, r.y0 + line[i].y};
            if (distance_to_segment(p, a, b) <= tolerance) return true;
        }
    }
    return false;
}

std::optional<std::uint64_t> hit(const std::vector<board::Item>& items, const board::View& v, board::Vec2 corner,
                                 board::Vec2 p) {
    // Three passes set the priority: pinned cards, then the other cards that are not frames, then
    // frames. Each goes through the list backwards, so the later of two overlapping cards wins.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->pinned && item_hit(*it, v, corner, p)) return it->id;
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (!it->pinned && !it->kind.is<board::Kind::Frame>() && item_hit(*it, v, corner, p)) return it->id;
    // In this last pass a frame is hit on its title bar alone, so a press on its empty inside
    // falls through to the board. The bar scales with the zoom and is cut to the frame's height
    // when the frame is lower than the bar.
    const float title_bar = 34.0f * view::zoom(v);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!it->kind.is<board::Kind::Frame>()) continue;
        const Rect r = screen_rect(*it, v, corner);
        if (p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y0 + std::min(title_bar, r.y1 - r.y0))
            return it->id;
    }
    return std::nullopt;
}

std::vector<std::uint64_t> group_of(const std::vector<board::Item>& items, std::uint64_t id) {
    const board::Item* item = board::find_item(items, id);
    // An ungrouped card, or an id that is not in the list, comes back as a group of one, so the
    // result is never empty.
    if (!item || !item->group) return {id};
    std::vector<std::uint64_t> out;
    for (const auto& i : items)
        if (i.group == item->group) out.push_back(i.id);
    return out;
}

// ---- snapping ----

namespace {

// The best snap found on one axis: the index of the target and the signed shift that brings the
// box onto its line. d means something only while target is set.
struct AxisSnap {
    std::optional<std::size_t> target;
    float d = 0.0f;
};

// The nine pairs of one axis in their fixed order; the nearest within the threshold wins, and
// ties keep the earlier pair.
AxisSnap snap_axis(float lo, float hi, const std::vector<Rect>& targets, bool horizontal, float threshold) {
    AxisSnap best;
    const float box[3] = {lo, (lo + hi) / 2.0f, hi};
    for (std::size_t k = 0; k < targets.size(); ++k) {
        const Rect& t = targets[k];
        const float a = horizontal ? t.x0 : t.y0, b = horizontal ? t.x1 : t.y1;
        const float lines[3] = {a, (a + b) / 2.0f, b};
        for (float value : box)
            for (float line : lines) {
                // The sign is the way the box has to move. A box from 0 to 100 beside a target
                // from 104 to 200 gets d = 4 from its right edge and the target's left one, which
                // wins under a threshold of 6.
                const float d = line - value;
                if (std::fabs(d) <= threshold && (!best.target || std::fabs(d) < std::fabs(best.d))) {
                    best.target = k;
                    best.d = d;
                }
            }
    }
    return best;
}

}  // namespace

Snap snap(const Rect& moved, const std::vector<Rect>& targets, float threshold) {
    Snap out;
    // The axes are settled separately, so the box may stick to one target across and to another
    // one down.
    const AxisSnap h = snap_axis(moved.x0, moved.x1, targets, true, threshold);
    const AxisSnap v = snap_axis(moved.y0, moved.y1, targets, false, threshold);
    out.sx = h.target ? h.d : 0.0f;
    out.sy = v.target ? v.d : 0.0f;
    // The guides are worked out on the box after the shift, so they lie where the card will stick
    // and not where the pointer has it.
    const Rect box{moved.x0 + out.sx, moved.y0 + out.sy, moved.x1 + out.sx, moved.y1 + out.sy};
    // Adding the shift can leave a rounding error, so lines that should coincide are compared with
    // a small tolerance instead of for equality.
    const auto near = [](float a, float b) { return std::fabs(a - b) <= 0.001f; };
    if (h.target) {
        const Rect& t = targets[*h.target];
        // One snap can show several guides: a box as wide as its target meets it at the left edge,
        // the centre and the right edge at once. Each guide is long enough to span both
        // rectangles.
        for (float x : {box.x0, (box.x0 + box.x1) / 2.0f, box.x1})
            if (near(x, t.x0) || near(x, (t.x0 + t.x1) / 2.0f) || near(x, t.x1))
                out.guides.push_back({{x, std::min(box.y0, t.y0)}, {x, std::max(box.y1, t.y1)}});
    }
    if (v.target) {
        const Rect& t = targets[*v.target];
        for (float y : {box.y0, (box.y0 + box.y1) / 2.0f, box.y1})
            if (near(y, t.y0) || near(y, (t.y0 + t.y1) / 2.0f) || near(y, t.y1))
                out.guides.push_back({{std::min(box.x0, t.x0), y}, {std::max(box.x1, t.x1), y}});
    }
    return out;
}

// ---- layout ----

std::vector<board::Vec2> align(const std::vector<Rect>& rects, Align align) {
    std::vector<board::Vec2> out;
    // An empty list has no first rectangle to start the bounds from. The results follow the order
    // of the input, which align_selection relies on to match positions to cards.
    if (rects.empty()) return out;
    float left = rects[0].x0, top = rects[0].y0, right = rects[0].x1, bottom = rects[0].y1;
    for (const Rect& r : rects) {
        left = std::min(left, r.x0);
        top = std::min(top, r.y0);
        right = std::max(right, r.x1);
        bottom = std::max(bottom, r.y1);
    }
    for (const Rect& r : rects) {
        const float w = r.x1 - r.x0, h = r.y1 - r.y0;
        // Starts from the card's own place, so the axis that is not being aligned stays as it was.
        board::Vec2 p{r.x0, r.y0};
        switch (align) {
        case Align::Left: p.x = left; break;
        // The cards' middles meet the middle of the common bounds: with bounds from 0 to 300, a
        // card 100 wide goes to 150 - 50 = 100.
        case Align::Centre: p.x = (left + right) / 2.0f - w / 2.0f; break;
        case Align::Right: p.x = right - w; break;
        case Align::Top: p.y = top; break;
        case Align::Middle: p.y = (top + bottom) / 2.0f - h / 2.0f; break;
        case Align::Bottom: p.y = bottom - h; break;
        }
        out.push_back(p);
    }
    return out;
}

std::vector<board::Vec2> distribute(const std::vector<Rect>& rects, Axis axis) {
    std::vector<board::Vec2> out;
    for (const Rect& r : rects) out.push_back({r.x0, r.y0});
    // With fewer than two cards there is no gap, and the division below would be by zero or by a
    // wrapped count.
    if (rects.size() < 2) return out;
    const bool horizontal = axis == Axis::X;
    const auto lo = [&](std::size_t i) { return horizontal ? rects[i].x0 : rects[i].y0; };
    const auto len = [&](std::size_t i) { return horizontal ? rects[i].x1 - rects[i].x0 : rects[i].y1 - rects[i].y0; };
    std::vector<std::size_t> order(rects.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Sorts indices and not the rectangles, so the results can be written back in the order of the
    // input.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return board::total_less(lo(a), lo(b)); });
    const float start = lo(order.front());
    float end = lo(0) + len(0), total = 0.0f;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // The far end is the furthest trailing edge of all the cards, which need not belong to the
        // last one in the order when a long card reaches past the others.
        end = std::max(end, lo(i) + len(i));
        total += len(i);
    }
    // The free space is shared equally between neighbours. Cards at 0..10, 20..50 and 90..100 fill
    // 50 of 100, so the gap is 25 and they start at 0, 35 and 90. When the cards are longer than
    // the span the gap is negative and they overlap by equal amounts.
    const float gap = (end - start - total) / float(rects.size() - 1);
    float cursor = start;
    for (std::size_t i : order) {
        (horizontal ? out[i].x : out[i].y) = cursor;
        cursor += len(i) + gap;
    }
    return out;
}

std::vector<GridCard> grid(std::vector<GridCard> cards, Heights heights, const std::map<std::uint64_t, float>* keys) {
    if (cards.empty()) return cards;
    constexpr float gap = 16.0f;
    // The top left corner of the cards as they lie now; the packed rows start there, so arranging
    // does not carry the block off elsewhere.
    board::Vec2 origin = cards[0].pos;
    for (const auto& c : cards) {
        origin.x = std::min(origin.x, c.pos.x);
        origin.y = std::min(origin.y, c.pos.y);
    }
    if (cards.size() > 1) {
        const auto key_of = [&](const GridCard& c) -> std::optional<float> {
            if (!keys) return std::nullopt;
            auto it = keys->find(c.id);
            return it == keys->end() ? std::nullopt : std::optional<float>(it->second);
        };
        std::stable_sort(cards.begin(), cards.end(), [&](const GridCard& a, const GridCard& b) {
            const auto ka = key_of(a), kb = key_of(b);
            // Cards with a key come before those without one, lower keys first. Equal or missing
            // keys fall back to the reading order on the board: by vertical centre, then by left
            // edge, then by the order of the list.
            if (ka.has_value() != kb.has_value()) return ka.has_value();
            if (ka && kb && (board::total_less(*ka, *kb) || board::total_less(*kb, *ka))) return board::total_less(*ka, *kb);
            const float ya = a.pos.y + a.size.y / 2.0f, yb = b.pos.y + b.size.y / 2.0f;
            if (board::total_less(ya, yb) || board::total_less(yb, ya)) return board::total_less(ya, yb);
            return board::total_less(a.pos.x, b.pos.x);
        });
    }
    if (heights == Heights::Equal) {
        std::vector<float> sorted;
        for (const auto& c : cards) sorted.push_back(c.size.y);
        std::stable_sort(sorted.begin(), sorted.end(), board::total_less);
        // For an even count this is the upper of the two middle heights: 100, 200, 300 and 400
        // give 300. A card of 200 x 100 then becomes 600 x 300.
        const float median = sorted[sorted.size() / 2];
        for (auto& c : cards) {
            // a card of no height has no proportions to keep: it only takes the height
            if (c.size.y > 0.0f && std::isfinite(c.size.y)) c.size.x = c.size.x * median / c.size.y;
            c.size.y = median;
        }
    }
    float area = 0.0f, widest = 0.0f;
    for (const auto& c : cards) {
        area += (c.size.x + gap) * (c.size.y + gap);
        widest = std::max(widest, c.size.x);
    }
    // Aims at a block about 1.6 times as wide as high, but no narrower than the widest card. Four
    // cards of 100 x 100 have an area of 4 x 116 x 116 = 53824 with their gaps, so the rows are
    // about 293 wide and take two cards each.
    const float row_width = std::max(std::sqrt(1.6f * area), widest);
    float x = 0.0f, row_top = 0.0f, row_height = 0.0f;
    for (auto& c : cards) {
        // The test for x keeps the first card of a row from wrapping, which would leave an empty
        // row above it.
        if (x > 0.0f && x + c.size.x > row_width) {
            row_top += row_height + gap;
            x = 0.0f;
            row_height = 0.0f;
        }
        c.pos = {origin.x + x, origin.y + row_top};
        x += c.size.x + gap;
        // The tallest card so far sets how far down the next row begins; the cards of a row share
        // their top edge.
        row_height = std::max(row_height, c.size.y);
    }
    return cards;
}

}  // namespace app::organize

// ---- sorting ----

namespace app::sorting {

std::optional<Look> look(const image::Image& picture) {
    const std::uint32_t w = picture.width, h = picture.height;
    // The loops index four bytes per pixel without further checks, so a buffer shorter than the
    // dimensions promise is refused here.
    if (w == 0 || h == 0 || picture.pixels.size() < std::size_t(w) * h * 4) return std::nullopt;
    // Samples a grid of about 4000 pixels at most for ordinary proportions. A picture of 400 x 400
    // gives the square root of 40, rounded up to a step of 7, so 58 x 58 = 3364 samples.
    const auto step = std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>(std::ceil(std::sqrt(double(w) * double(h) / 4000.0))));
    double lightness = 0.0, weights = 0.0;
    std::size_t count = 0;
    std::array<double, 36> bins{};
    // Undoes the sRGB transfer curve, because the luminance weights below hold for linear light.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    for (std::uint32_t y = 0; y < h; y += step)
        for (std::uint32_t x = 0; x < w; x += step) {
            const std::uint8_t* p = picture.px(x, y);
            // Nearly transparent pixels say nothing about how the picture looks and are left out
            // of the averages.
            if (p[3] < 16) continue;
            const double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
            const double lum = 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
            // CIE lightness from 0 for black to 100 for white, with the straight segment of its
            // definition for very dark values.
            lightness += lum > 0.008856452 ? 116.0 * std::cbrt(lum) - 16.0 : lum * 24389.0 / 27.0;
            const double d = std::max({r, g, b}) - std::min({r, g, b});
            const double hue = filters::hue(r, g, b);
            weights += d;
            // Each sample counts for its hue by how colorful it is, so grays add nothing. The
            // limit of 35 keeps a hue of 360 inside the array.
            bins[std::min<std::size_t>(static_cast<std::size_t>(std::floor(hue / 10.0)), 35)] += d;
            ++count;
        }
    // Without a single counted pixel there is nothing to average, and the divisions below would be
    // by zero.
    if (count == 0) return std::nullopt;
    std::size_t best = 0;
    double best_score = -1.0;
    for (std::size_t i = 0; i < 36; ++i) {
        // A bin is scored with its two neighbours, itself counted double, so a color spread over a
        // bin border is not split. The indices wrap, since bins 35 and 0 lie side by side on the
        // color wheel.
        const double score = bins[(i + 35) % 36] + 2.0 * bins[i] + bins[(i + 1) % 36];
        if (score >= best_score) {  // the highest-numbered bin wins a tie
            best_score = score;
            best = i;
        }
    }
    // The hue is the middle of the winning bin: bin 20 gives 205. A picture without any color
    // scores 0 throughout, so bin 35 wins and the hue means nothing; take_sort looks at the chroma
    // before it uses the hue.
    return Look{float(lightness / double(count)), float(best * 10 + 5), float(weights / double(count))};
}

std::optional<Look> measure(const image::Image& picture) {
    if (picture.empty()) return std::nullopt;
    return look(image::resize_fit(picture, measured_side, measured_side, image::Sampling::Triangle));
}

util::Result<Look> measure_file(const std::filesystem::path& path) {
    const auto bytes = image::read_picture(path);
    if (!bytes) return util::error(bytes.error());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    // Kept in a variable although nothing reads it, so that the reservation lasts through decoding
    // and measuring.
    const auto held = image::reserve_decode(std::span(data, bytes->size()));
    const auto decoded = image::decode_covering(std::span(data, bytes->size()), measured_side);
    if (!decoded) return util::error(decoded.error());
    const auto measured = measure(*decoded);
    if (!measured) return util::error("nothing opaque to measure");
    return *measured;
}

}  // namespace app::sorting

// ---- commands ----

namespace app {



std::optional<std::uint64_t> QuillmereApp::hit(board::Vec2 corner, board::Vec2 p) const {
    return organize::hit(session.board.items, session.board.view, corner, p);
}

std::optional<std::uint64_t> QuillmereApp::slot_drop_target(const Input& in) const {
    if (!in.pointer) return std::nullopt;
    // Two things can be dropped into a slot: files hovering over the window, or a single selected
    // picture being dragged that is neither locked nor pinned. Without either no slot is offered.
    bool open = in.files_hovering;
    if (const auto* move = std::get_if<drag::Move>(&canvas.drag);
        move && move->moved && session.selection.size() == 1) {
        const auto* i = board::find_item(session.board.items, *session.selection.begin());
        if (i && i->kind.is<board::Kind::Image>() && !i->locked && !i->pinned) open = true;
    }
    if (!open) return std::nullopt;
    const board::Vec2 corner{in.canvas.x0, in.canvas.y0};
    // Backwards, so the later of two overlapping slots gets the drop. Slots that are locked or
    // themselves selected are passed over.
    for (auto it = session.board.items.rbegin(); it != session.board.items.rend(); ++it)
        if (it->kind.is<board::Kind::Placeholder>() && !it->locked && !session.selection.contains(it->id) &&
            organize::contains(organize::screen_rect(*it, session.board.view, corner), *in.pointer))
            return it->id;
    return std::nullopt;
}

std::set<std::uint64_t> QuillmereApp::carried_by_selected_frames() const {
    std::vector<Rect> frames;
    for (const auto& i : session.board.items)
        if (i.kind.is<board::Kind::Frame>() && session.selection.contains(i.id))
            frames.push_back(organize::world_rect(i));
    std::set<std::uint64_t> carried;
    if (frames.empty()) return carried;
    for (const auto& i : session.board.items) {
        // Selected cards are left out because they belong to the selection already; a caller
        // moving both sets would shift them twice.
        if (session.selection.contains(i.id) || i.locked || i.pinned) continue;
        const Rect r = organize::world_rect(i);
        // Two opposite corners inside mean the whole card is inside. A card that sticks out over
        // the frame's edge is not carried.
        for (const Rect& f : frames)
            if (organize::contains(f, {r.x0, r.y0}) && organize::contains(f, {r.x1, r.y1})) {
                carried.insert(i.id);
                break;
            }
    }
    return carried;
}

std::vector<std::size_t> QuillmereApp::movable_selection() const {
    // Returns indices into the item list, in list order. They hold only until cards are added,
    // removed or reordered, so use them at once.
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < session.board.items.size(); ++k) {
        const auto& i = session.board.items[k];
        if (session.selection.contains(i.id) && !i.locked && !i.pinned) out.push_back(k);
    }
    return out;
}

void QuillmereApp::select_whole_groups() {
    // Two passes, because a group's selected member may come after its other members in the list.
    // One selected card is enough to bring in the rest of its group.
    std::set<std::uint64_t> groups;
    for (const auto& i : session.board.items)
        if (i.group && session.selection.contains(i.id)) groups.insert(*i.group);
    if (groups.empty()) return;
    for (const auto& i : session.board.items)
        if (i.group && groups.contains(*i.group)) session.selection.insert(i.id);
}

void QuillmereApp::align_selection(Align align) {
    const auto movable = movable_selection();
    if (movable.size() < 2) return;
    std::vector<Rect> rects;
    for (std::size_t k : movable) rects.push_back(organize::world_rect(session.board.items[k]));
    const auto placed = organize::align(rects, align);
    // Taken after the early return and before the first write, so undo gets the old places and a
    // call that does nothing leaves no undo step.
    checkpoint();
    for (std::size_t n = 0; n < movable.size(); ++n) session.board.items[movable[n]].pos = placed[n];
    mark_dirty();
}

void QuillmereApp::distribute_selection(Axis axis) {
    const auto movable = movable_selection();
    // Two cards have a single gap between them, so there is nothing to even out.
    if (movable.size() < 3) {
        toast_tr("Select 3 or more items to space evenly");
        return;
    }
    std::vector<Rect> rects;
    for (std::size_t k : movable) rects.push_back(organize::world_rect(session.board.items[k]));
    const auto placed = organize::distribute(rects, axis);
    checkpoint();
    for (std::size_t n = 0; n < movable.size(); ++n) session.board.items[movable[n]].pos = placed[n];
    mark_dirty();
}

namespace {

using Arranged = std::vector<std::pair<organize::GridCard, std::size_t>>;

// Shared by the choice of cards and by still_arranged, so a card locked or pinned while a sort
// runs is noticed by the same rule that let it in.
bool arrangeable(const board::Item& i) { return !i.kind.is<board::Kind::Frame>() && !i.locked && !i.pinned; }

// The cards arranging moves: the selection (everything when nothing is selected) without
// frames, locked and pinned items, in list order, with their index in the list.
Arranged arranged_cards(const Session& session) {
    Arranged out;
    for (std::size_t k = 0; k < session.board.items.size(); ++k) {
        const auto& i = session.board.items[k];
        if (!session.selection.empty() && !session.selection.contains(i.id)) continue;
        if (arrangeable(i)) out.push_back({{i.id, i.pos, i.size}, k});
    }
    return out;
}

// What a sort's arrangement depends on, to tell whether its cards changed under it.
void note_arranged(const Session& session, std::vector<organize::GridCard>& cards, std::vector<std::string>& files) {
    // The two lists run in parallel: entry n of each belongs to the same card. still_arranged
    // compares them in that way.
    for (const auto& [card, k] : arranged_cards(session)) {
        cards.push_back(card);
        files.push_back(session.board.items[k].file);
    }
}

// The cards a sort began on, as they stand now, in list order; none when one of them is gone,
// moved, resized, shows another picture or can no longer be arranged. The selection may have
// changed meanwhile: that is no change to them.
std::optional<Arranged> still_arranged(const Session& session, const sorting::Pending& p) {
    std::unordered_map<std::uint64_t, std::size_t> began;
    // Maps each card to its entry in the lists noted at the start, so one pass over the board is
    // enough to compare them all.
    for (std::size_t n = 0; n < p.arranged.size(); ++n) began[p.arranged[n].id] = n;
    Arranged out;
    for (std::size_t k = 0; k < session.board.items.size(); ++k) {
        const auto& i = session.board.items[k];
        const auto it = began.find(i.id);
        // Cards the sort did not begin on, such as ones added since, are ignored.
        if (it == began.end()) continue;
        const organize::GridCard card{i.id, i.pos, i.size};
        if (!arrangeable(i) || card != p.arranged[it->second] || i.file != p.files[it->second]) return std::nullopt;
        out.push_back({card, k});
    }
    // A deleted card is not met in the loop above; it shows up only as a missing entry in the
    // count.
    if (out.size() != p.arranged.size()) return std::nullopt;
    return out;
}

// Packs the cards into rows by the keys, as one undo step.
void arrange(QuillmereApp& app, const Arranged& arranged, Heights heights, const std::map<std::uint64_t, float>* keys) {
    // Returns before the checkpoint, so arranging nothing does not add an undo step.
    if (arranged.empty()) return;
    std::vector<organize::GridCard> cards;
    std::unordered_map<std::uint64_t, std::size_t> index;
    for (const auto& [card, k] : arranged) {
        cards.push_back(card);
        // grid returns the cards in packing order, so the way back to the list goes by id and not
        // by position.
        index[card.id] = k;
    }
    app.checkpoint();
    for (const auto& c : organize::grid(std::move(cards), heights, keys)) {
        auto& item = app.session.board.items[index.at(c.id)];
        item.pos = c.pos;
        item.size = c.size;
    }
    app.mark_dirty();
}

// A cached sampling copy for a job, in memory that the image buffers hand out (huge pages or a
// recycled buffer), since faulting in fresh pages costs more than the copy itself.
image::Image copy_of(const image::Image& sample) {
    // The buffer starts with undefined content; the copy below has to fill all of it before anyone
    // reads it.
    image::Image out = image::make_unfilled(sample.width, sample.height);
    std::copy(sample.pixels.begin(), sample.pixels.end(), out.pixels.begin());
    return out;
}

}  // namespace

// One sort on the pool: each picture is measured by a job of its own; the last one to finish
// sends every look.
struct sorting::MeasureJobs {
    // What one job measures: the copy if it is set, else the file. Owning the copy means the job
    // does not touch the texture cache from a pool thread.
    struct Source {
        std::optional<image::Image> copy;  // the sampling copy, when the cache had one
        std::optional<std::filesystem::path> path;
    };
    std::vector<Source> sources;  // each filled by the main thread right before its job starts
    Measured measured;
    // Jobs not finished yet. It starts at the full number of pictures, so nothing is sent before
    // the last of them has been started and has ended.
    std::atomic<std::size_t> left;
    jobs::Sender<Measured> out;

    MeasureJobs(std::size_t n, std::uint64_t ticket, jobs::Sender<Measured> o) : sources(n), left(n), out(std::move(o)) {
        measured.ticket = ticket;
        // Sized once before any job runs. Jobs write to separate entries and the vector does not
        // grow, so they need no lock.
        measured.looks.resize(n);
    }

    void run(std::size_t n) {
        // Moved out so that the copy's memory is given up when this job ends and not when the
        // whole sort does.
        Source from = std::move(sources[n]);
        // An exception must not skip the countdown below: the count would then stay above zero,
        // and the results of the other pictures would not be sent.
        try {
            if (from.copy) {
                measured.looks[n] = measure(*from.copy);
                image::recycle(std::move(*from.copy));
            } else if (from.path) {
                // A file that cannot be read or measured leaves its look empty, and the sort goes
                // on without it.
                if (auto look = measure_file(*from.path)) measured.looks[n] = *look;
            }
        } catch (const std::exception&) {
            // no key: the picture goes after the sorted ones
        }
        // fetch_sub returns the value before the subtraction, so 1 marks the last job. Acquire and
        // release ordering makes the looks written by the other threads visible to it before it
        // sends them.
        if (left.fetch_sub(1, std::memory_order_acq_rel) == 1) out.send(std::move(measured));
    }
};

namespace {

// Starts the measuring jobs not started yet, for at most a few milliseconds; true when some
// are left for the next frame.
bool start_measures(sorting::Pending& p, const TextureCache& cache, const board::Store& store, jobs::Pool& pool) {
    // Copying samples happens on the calling thread, so a large selection is spread over several
    // frames instead of holding one up.
    constexpr auto slice = std::chrono::milliseconds(4);
    const auto until = std::chrono::steady_clock::now() + slice;
    for (; p.started < p.pictures.size(); ++p.started) {
        // Leaves p.started at the first picture without a job, which is where the next call goes
        // on.
        if (std::chrono::steady_clock::now() >= until) return true;
        const std::size_t n = p.started;
        auto& source = p.jobs->sources[n];
        if (const auto copy = cache.samples.find(p.picture_files[n]); copy != cache.samples.end())
            source.copy = copy_of(copy->second);
        else
            source.path = store.picture_path(p.picture_files[n]);
        // The source is filled before the job starts, since the job reads it without a lock. The
        // captured shared pointer keeps the MeasureJobs alive for running jobs even when the
        // pending sort is dropped or replaced.
        pool.start([measuring = p.jobs, n] { measuring->run(n); });
    }
    return false;
}

}  // namespace

void QuillmereApp::arrange_grid_by(Heights heights, const std::map<std::uint64_t, float>* keys) {
    arrange(*this, arranged_cards(session), heights, keys);
}

void QuillmereApp::sort_selection(SortBy by) {
    std::vector<const board::Item*> candidates;
    for (const auto& i : session.board.items)
        if ((session.selection.empty() || session.selection.contains(i.id)) && i.kind.is<board::Kind::Image>() &&
            !i.locked && !i.pinned)
            candidates.push_back(&i);
    // One picture has no order to sort, so this stops before anything is noted or started.
    if (candidates.size() < 2) {
        toast_tr("Select two or more pictures to sort");
        return;
    }
    auto& s = canvas.sorting;
    // Created on first use and then shared by later sorts, so results of a replaced sort can still
    // arrive here; the ticket tells them apart.
    if (!s.channel.sender.connected()) s.channel = jobs::make_channel<sorting::Measured>(services.wake);
    sorting::Pending pending;
    pending.ticket = s.next_ticket++;
    pending.generation = session.generation;
    pending.by = by;
    pending.asked = now_;
    for (const board::Item* c : candidates) {
        pending.pictures.push_back(c->id);
        pending.picture_files.push_back(c->file);
    }
    // Notes every card the sort will pack, not just the pictures: selected notes, for example, are
    // moved as well and end up after the pictures that have a key.
    note_arranged(session, pending.arranged, pending.files);
    pending.jobs = std::make_shared<sorting::MeasureJobs>(candidates.size(), pending.ticket, s.channel.sender);
    // Replaces a sort still under way. Its jobs that are already running finish on their own copy
    // of the pointer, and those not started yet are dropped with it.
    s.pending = std::move(pending);
    // the sampling copy when the cache holds one, else the file, decoded small on the pool;
    // what is left starts in the next frames, which the wake asks for
    if (start_measures(*s.pending, caches.textures, session.store, pool)) services.wake();
}

void QuillmereApp::take_sort(Effects& fx) {
    auto& s = canvas.sorting;
    // a sort of a board that was left is dropped unheard
    if (s.pending && !jobs::is_current(s.pending->generation, session.generation)) s.pending.reset();
    // Goes on with the jobs that did not fit into the earlier frames, and asks for another frame
    // while some remain.
    if (s.pending && s.pending->started < s.pending->pictures.size() &&
        start_measures(*s.pending, caches.textures, session.store, pool))
        services.wake();
    s.channel.receiver.drain([&](sorting::Measured m) {
        // a sort asked for later replaced this one
        if (!s.pending || s.pending->ticket != m.ticket) return;
        // Moved out before the reset, so the sort is over whichever way the code below returns.
        const sorting::Pending p = std::move(*s.pending);
        s.pending.reset();
        if (!jobs::is_current(p.generation, session.generation)) return;
        // Matched by id against the board as it is now, because the indices from the start of the
        // sort may no longer point at the same cards.
        const std::optional<Arranged> cards = still_arranged(session, p);
        if (!cards) {
            toast_tr("The board changed while sorting, so nothing was moved");
            return;
        }
        std::map<std::uint64_t, float> keys;
        for (std::size_t n = 0; n < p.pictures.size() && n < m.looks.size(); ++n) {
            const auto& l = m.looks[n];
            // A picture without a look gets no key, and grid puts cards without a key after those
            // that have one.
            if (!l) continue;
            // By color, the hue is the key, from 5 to 355, while pictures with a chroma under 0.12
            // get 1100 minus their lightness, so they follow every hue, light ones first:
            // lightness 80 gives 1020 and 20 gives 1080. By value, 100 minus the lightness puts
            // light before dark.
            keys[p.pictures[n]] =
                p.by == SortBy::Color ? (l->chroma >= 0.12f ? l->hue : 1100.0f - l->lightness) : 100.0f - l->lightness;
        }
        arrange(*this, *cards, Heights::Own, &keys);
        if (p.by == SortBy::Color)
            toast_tr("Sorted by color, grays last");
        else
            toast_tr("Sorted from light to dark");
    });
    // Asked after the results were taken in, so a sort that finished in this frame is not
    // announced as still running.
    if (s.pending && importing::tell_now(s.pending->told, s.pending->asked, now_, fx)) toast_tr("Sorting pictures…");
}

}  // namespace app
