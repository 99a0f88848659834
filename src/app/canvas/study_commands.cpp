// Picture view commands: composition guides and the spiral's turn, study views, the whole-board
// colour-vision and value views, crop mode and the crop reset. Guides, study views and crops are
// item data (undoable, saved); the two whole-board views and crop mode live only in memory.
#include "app/core/app.hpp"

#include "app/paint/guides.hpp"
#include "app/paint/board_paint.hpp"
#include "app/core/view.hpp"
#include "i18n/i18n.hpp"

#include <array>
#include <cmath>

namespace app {

namespace {

// Indexed directly by the numeric value of board::Analysis, so the entries follow that order and
// their count matches the modulus 6 in cycle_analysis.
constexpr std::array<const char*, 6> analysis_names{"Normal view",      "Values: 3 tones",    "Values: 5 tones",
                                                    "Saturation map",   "Noise / detail map", "Squint (big shapes)"};

// "First" means first in the board's item order, not the order of selecting. The pointer refers
// into the item list, so callers read what they need from it before they change anything.
const board::Item* first_selected_picture(const QuillmereApp& app) {
    for (const auto& i : app.session.board.items)
        if (app.session.selection.contains(i.id) && i.kind.is<board::Kind::Image>()) return &i;
    return nullptr;
}

template <class F>
void each_selected_picture(QuillmereApp& app, F&& f) {
    for (auto& i : app.session.board.items)
        if (app.session.selection.contains(i.id) && i.kind.is<board::Kind::Image>()) f(i);
}

}  // namespace

void QuillmereApp::cycle_guide() {
    const auto* first = first_selected_picture(*this);
    if (!first) return toast_tr("Select images first");
    // The new guide is derived from the first picture alone and given to all, so a mixed selection
    // becomes uniform: guides 2 and 5 both become 3. Value 5 wraps to 0.
    const auto next = board::Guide((int(first->guide) + 1) % 6);
    checkpoint();
    each_selected_picture(*this, [&](board::Item& i) { i.guide = next; });
    mark_dirty();
    toast_tr(guide_name(next));
}

// Unlike cycle_guide, each picture advances from its own orientation, so pictures turned
// differently stay different. One showing another guide switches to the spiral and advances in the
// same step; orientation 3 wraps to 0.
void QuillmereApp::turn_spiral() {
    if (!first_selected_picture(*this)) return toast_tr("Select images first");
    checkpoint();
    each_selected_picture(*this, [](board::Item& i) {
        i.guide = board::Guide::GoldenSpiral;
        i.guide_orientation = std::uint8_t((i.guide_orientation + 1) % 4);
    });
    mark_dirty();
    toast_tr("Golden spiral turned");
}

void QuillmereApp::cycle_analysis(Direction direction) {
    const auto* first = first_selected_picture(*this);
    if (!first) return toast_tr("Select images first");
    // Reducing the stored value first keeps the table index in range. Going back adds 5 instead of
    // subtracting 1, so 0 leads to 5 and never to -1.
    const int now_at = int(first->analysis) % 6;
    const auto next = board::Analysis(direction == Direction::Forward ? (now_at + 1) % 6 : (now_at + 5) % 6);
    checkpoint();
    each_selected_picture(*this, [&](board::Item& i) { i.analysis = next; });
    mark_dirty();
    toast_tr(analysis_names[std::size_t(next)]);
}

// An empty optional is normal vision and is itself one stop of the cycle, reached after
// Tritanopia.
void QuillmereApp::cycle_vision() {
    if (!canvas.vision) {
        canvas.vision = filters::Vision::Deuteranopia;
    } else if (*canvas.vision == filters::Vision::Deuteranopia) {
        canvas.vision = filters::Vision::Protanopia;
    } else if (*canvas.vision == filters::Vision::Protanopia) {
        canvas.vision = filters::Vision::Tritanopia;
    } else {
        canvas.vision.reset();
        return toast_tr("Back to normal color vision");
    }
    toast_tr(vision_text(*canvas.vision));
}

void QuillmereApp::cycle_board_values() {
    canvas.board_values = std::uint8_t((canvas.board_values + 1) % 3);
    toast_tr(canvas.board_values == 1   ? "Values: whole board in grayscale"
             : canvas.board_values == 2 ? "Values: whole board in 3 tones"
                                        : "Back to color");
}

// While a crop is open this closes it, whatever is selected now; the selection matters only for
// starting one.
void QuillmereApp::toggle_crop_mode() {
    if (canvas.crop_item) {
        canvas.crop_item.reset();
        return toast_tr("Crop done");
    }
    // The selection is dereferenced only when it holds exactly one id. The lookup can still give
    // null, hence the test below.
    const board::Item* only =
        session.selection.size() == 1 ? board::find_item(session.board.items, *session.selection.begin()) : nullptr;
    if (only && only->kind.is<board::Kind::Image>() && !only->locked && !only->pinned) {
        canvas.crop_item = only->id;
        return toast_tr("Drag over the image to crop \xC2\xB7 Enter/Esc when done \xC2\xB7 Shift+X resets");
    }
    toast_tr("Select one image to crop");
}

// Extends the card's screen rectangle to where the uncropped picture would lie, each axis on its
// own. A card at 100..300 showing 0.25..0.75 has scale 200 / 0.5 = 400 and start 100 - 0.25 * 400
// = 0, so the whole picture spans 0..400.
Rect QuillmereApp::full_image_rect(board::Vec2 corner, const board::Item& item) const {
    const Rect r = raw_rect(item, session.board.view, Rect{corner.x, corner.y, corner.x, corner.y});
    const auto d = item.display_crop();
    // A crop of no width or height (or not a number) on an axis cannot be scaled back up: that
    // axis keeps the card's own extent rather than turning into infinities.
    auto axis = [](float r0, float r1, float d0, float d1, float& out0, float& out1) {
        const float scale = (r1 - r0) / (d1 - d0);
        const float start = r0 - d0 * scale;
        // The division comes first and its result is tested here. A reversed crop would give a
        // finite negative scale, so d1 > d0 is needed as well.
        if (std::isfinite(scale) && std::isfinite(start) && d1 > d0) {
            out0 = start;
            out1 = start + scale;
        } else {
            out0 = r0;
            out1 = r1;
        }
    };
    Rect out;
    axis(r.x0, r.x1, d[0], d[2], out.x0, out.x1);
    axis(r.y0, r.y1, d[1], d[3], out.y0, out.y1);
    return out;
}

// Grows each cropped card around its visible part, which therefore keeps its place and scale on
// screen.
void QuillmereApp::reset_crop(board::Vec2 corner) {
    // All rectangles are computed before any edit, because they depend on the crop, position and
    // size overwritten below. With none found, it returns before taking a checkpoint.
    std::vector<std::pair<std::uint64_t, Rect>> found;
    for (const auto& i : session.board.items)
        if (session.selection.contains(i.id) && i.crop != board::full_crop)
            found.push_back({i.id, full_image_rect(corner, i)});
    if (found.empty()) return;
    checkpoint();
    const float z = view::zoom(session.board.view);
    const auto o = view::offset(session.board.view);
    for (const auto& [id, f] : found) {
        board::Item& i = *board::find_item(session.board.items, id);  // found among them just above
        i.crop = board::full_crop;
        // Turns screen units back into board units by undoing corner, offset and zoom. With corner
        // 0, offset 10 and zoom 2, a left edge at 50 gives position 20, and a width of 400 gives
        // 200.
        i.pos = {(f.x0 - corner.x - o.x) / z, (f.y0 - corner.y - o.y) / z};
        i.size = {(f.x1 - f.x0) / z, (f.y1 - f.y0) / z};
        // a pinned card is placed from its screen rectangle every frame: move that too
        if (i.pinned) i.pinned = board::Rect4{f.x0 - corner.x, f.y0 - corner.y, f.x1 - f.x0, f.y1 - f.y0};
    }
    toast_tr("Crop reset");
    mark_dirty();
}

}  // namespace app
