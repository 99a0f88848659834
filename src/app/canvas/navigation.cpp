// View navigation: fit, zoom 100 %, glides to a target view, saved views, opacity and
// always-on-top, and the radial menu. The view and the window settings are board data outside
// the undo history: they mark the board dirty and take no checkpoint.
#include "app/core/app.hpp"
#include "app/canvas/navigation.hpp"
#include "app/canvas/organize.hpp"
#include "app/core/view.hpp"

#include "i18n/i18n.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace app::navigation {

board::View fit_view(std::optional<Rect> bounds, float w, float h) {
    if (!bounds) return board::View{{0.0f, 0.0f}, 1.0f};
    const float bw = bounds->x1 - bounds->x0, bh = bounds->y1 - bounds->y0;
    // A zero-wide bound gives an infinite ratio, so the other side decides; 50 when both are.
    const float zx = bw > 0.0f ? 0.9f * w / bw : INFINITY;
    const float zy = bh > 0.0f ? 0.9f * h / bh : INFINITY;
    float z = std::min(zx, zy);
    // std::clamp would let a NaN through, so a ratio that is not a number becomes zoom 1 before
    // the limits are applied.
    z = std::isnan(z) ? 1.0f : std::clamp(z, view::min_zoom, view::max_zoom);
    const board::Vec2 c{(bounds->x0 + bounds->x1) / 2.0f, (bounds->y0 + bounds->y1) / 2.0f};
    // The offset puts the middle of the bounds on the middle of the canvas. Bounds of 500 x 200 at
    // the origin in a canvas of 1000 x 800 give ratios 1.8 and 3.6, so z is 1.8; the centre (250,
    // 100) gives the offset (50, 220), and the bounds show from x 50 to 950.
    return board::View{{w / 2.0f - z * c.x, h / 2.0f - z * c.y}, z};
}

board::View zoom_one_around(const board::View& v, board::Vec2 q) {
    const float z = view::zoom(v);
    const auto o = view::offset(v);
    const board::Vec2 b{(q.x - o.x) / z, (q.y - o.y) / z};
    // At zoom 1 a board point shows at itself plus the offset, so q - b keeps b under q. With
    // offset (100, 0), zoom 2 and q (300, 200), b is (100, 100) and the new offset is (200, 100).
    return board::View{{q.x - b.x, q.y - b.y}, 1.0f};
}

float step_opacity(float opacity, int step) {
    if (!std::isfinite(opacity)) opacity = 1.0f;
    // Rounding brings a value between the tenths back onto them: 0.47 one step up is 0.57 and
    // becomes 0.6. The clamp below keeps 0.1 at 0.1 on a further step down.
    const float next = std::round((opacity + 0.1f * float(step)) * 10.0f) / 10.0f;
    return std::clamp(next, 0.1f, 1.0f);
}

std::optional<int> radial_sector(board::Vec2 centre, board::Vec2 p) {
    const float dx = p.x - centre.x, dy = p.y - centre.y;
    // Written as a negation so that a NaN distance is turned away too and does not reach the cast
    // to int.
    if (!(std::hypot(dx, dy) >= radial_dead_zone)) return std::nullopt;
    // Screen y grows downward, hence -dy; with dx as the first argument the angle is 0 straight up
    // and grows clockwise. The left half comes out negative and is raised by a full turn below.
    double a = std::atan2(double(dx), double(-dy));
    if (a < 0.0) a += 2.0 * std::numbers::pi;
    // Adding a half centres the sectors on their directions. Straight right is 90 degrees, 2 +
    // 0.5, so sector 2; 350 degrees gives 7.78 + 0.5, floored to 8, which the modulo brings back
    // to sector 0.
    const int sector = static_cast<int>(std::floor(a / (2.0 * std::numbers::pi) * 8.0 + 0.5));
    return ((sector % 8) + 8) % 8;
}

std::string_view radial_label(RadialSlot slot) {
    // Looked up by the slot's numeric value, so the order here must follow RadialSlot: a slot
    // added or moved there needs the same change here.
    static constexpr std::string_view labels[] = {
        "Similar\nvalues", "Similar\npalette", "Search\nweb", "Extract\npalette", "Study\nview", "Guide",
        "Crop",            "Focus\nview",      "Note",        "Link",             "Image\nslot", "Paste",
        "Fit\nview",       "Surprise\nme",     "Boards",      "Help"};
    return labels[std::size_t(slot)];
}

std::optional<Command> radial_command(RadialSlot slot) {
    switch (slot) {
    case RadialSlot::StudyView: return Command::NextStudyView;
    case RadialSlot::Guide: return Command::NextGuide;
    case RadialSlot::Crop: return Command::ToggleCrop;
    case RadialSlot::FocusView: return Command::OpenFocus;
    case RadialSlot::Note: return Command::AddNote;
    case RadialSlot::ImageSlot: return Command::AddImageSlot;
    case RadialSlot::Paste: return Command::Paste;
    case RadialSlot::FitView: return Command::Fit;
    case RadialSlot::Surprise: return Command::Surprise;
    case RadialSlot::Help: return Command::ShowHelp;  // it shows the help, never hides it
    case RadialSlot::ExtractPalette: return Command::ExtractPalette;
    case RadialSlot::Boards: return Command::OpenBoards;
    case RadialSlot::SimilarValues: return Command::FindSimilarValues;
    case RadialSlot::SimilarPalette: return Command::FindSimilarPalette;
    case RadialSlot::SearchWeb: return Command::SearchWeb;
    // no key runs it: run_radial opens the link prompt itself
    case RadialSlot::Link: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace app::navigation

namespace app {

// Bounds the selected cards, or the whole board when nothing is selected. If no card counts, the
// bounds stay empty and fit_view answers with its default view.
void QuillmereApp::fit(const Rect& canvas) {
    std::optional<Rect> bounds;
    for (const auto& i : session.board.items) {
        if (!session.selection.empty() && !session.selection.contains(i.id)) continue;
        const Rect r = organize::world_rect(i);
        bounds = bounds ? unite(*bounds, r) : r;
    }
    fly_view(navigation::fit_view(bounds, canvas.width(), canvas.height()));
}

void QuillmereApp::zoom_100(board::Vec2 corner, board::Vec2 s) {
    fly_view(navigation::zoom_one_around(session.board.view, {s.x - corner.x, s.y - corner.y}));
}

// A glide already under way is replaced, and the new one starts from the view as it stands at that
// moment, so turning to another target midway does not jump.
void QuillmereApp::fly_view(const board::View& target) {
    if (settings.animations)
        canvas.motion.glide = motion::Glide{session.board.view, target, now()};
    else
        session.board.view = target;
    mark_dirty();
}

void QuillmereApp::save_view(std::uint8_t n) {
    session.board.saved_views[n] = session.board.view;
    mark_dirty();
    toast(i18n::trf("View {} saved: Ctrl+{} comes back here", n, n));
}

void QuillmereApp::go_to_view(std::uint8_t n) {
    auto it = session.board.saved_views.find(n);
    if (it == session.board.saved_views.end()) {
        toast(i18n::trf("No view {} yet: Ctrl+Shift+{} saves one", n, n));
        return;
    }
    fly_view(it->second);
    toast(i18n::trf("View {}", n));
}

void QuillmereApp::step_opacity(int step) {
    session.board.window.opacity = navigation::step_opacity(session.board.window.opacity, step);
    // Rounded to the nearest whole percent, since a cast alone would cut off a product that lands
    // just below it.
    toast(i18n::trf("Opacity {}%", static_cast<int>(std::lround(session.board.window.opacity * 100.0f))));
    mark_dirty();
}

void QuillmereApp::toggle_always_on_top() {
    session.board.window.always_on_top = !session.board.window.always_on_top;
    session.level_sent = false;
    if (session.board.window.always_on_top)
        toast_tr("Always on top: on");
    else
        toast_tr("Always on top: off");
    mark_dirty();
}

void QuillmereApp::open_radial(const Input& in) {
    const board::Vec2 at = anchor(in);
    bool on_picture = false;
    // A picture under the point joins the menu's target: if it was not selected it becomes the
    // whole selection, while a click on one of several selected pictures leaves them all selected.
    // A card of another kind leads to the board ring.
    if (const auto id = hit({in.canvas.x0, in.canvas.y0}, at)) {
        if (const auto* i = board::find_item(session.board.items, *id); i && i->kind.is<board::Kind::Image>()) {
            on_picture = true;
            if (!session.selection.contains(i->id)) session.selection = {i->id};
        }
    } else {
        // Over empty board, a selected picture anywhere is enough for the picture ring.
        on_picture = std::any_of(session.board.items.begin(), session.board.items.end(), [&](const board::Item& i) {
            return session.selection.contains(i.id) && i.kind.is<board::Kind::Image>();
        });
    }
    // The ring is stored with the menu, so pick_radial reads the same slots that were chosen here
    // even if the selection changes while it is open.
    canvas.radial.slots = on_picture ? picture_ring : board_ring;
    canvas.radial.open = true;
    canvas.radial.centre = at;
}

void QuillmereApp::pick_radial(const Input& in, board::Vec2 p) {
    if (const auto sector = navigation::radial_sector(canvas.radial.centre, p))
        run_radial(in, canvas.radial.slots[*sector]);
    // Closed after run_radial, not before: while the menu is open that method takes the menu's
    // centre as the place to act, and closing first would move it to the middle of the canvas.
    canvas.radial.open = false;
}

void QuillmereApp::run_radial(const Input& in, RadialSlot slot) {
    const board::Vec2 p = canvas.radial.open ? canvas.radial.centre : in.canvas.centre();
    if (slot == RadialSlot::Link)
        open_link_prompt(in, p);
    else if (const auto command = navigation::radial_command(slot))
        run(*command, in, p);
}

}  // namespace app
