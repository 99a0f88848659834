// QuillmereApp::run: one action per Command, whoever asks for it (a key or the radial menu).
// Most actions are one call to the command's own method; the few that exist only here (Esc and
// Delete with their priorities, the flag toggles, the focus view's overlay keys) are small
// helpers above the table.
//
//   helpers   cancel, delete back, drawings, focus view overlay and mirror
//   actions   the table, in the order of the enum
#include "app/core/commands.hpp"

#include "app/canvas/organize.hpp"
#include "app/core/app.hpp"

#include <algorithm>
#include <iterator>

namespace app {

namespace {

// Where a command acts.
struct Place {
    // Borrowed from the caller of run, which builds the Place on its own stack: an action may read
    // it during the call but must not keep it.
    const Input& in;
    board::Vec2 corner;                  // the canvas's top-left
    board::Vec2 at;                      // where new things go: the given point, else the anchor point
    // Unlike `at`, this can be empty: no point was given and the pointer is missing or outside the
    // canvas. OpenFocus is the one action that reads it.
    std::optional<board::Vec2> pointer;  // the given point, else the pointer when it lies in the canvas
};

// ---- helpers ----

// Esc, whatever is held: ends the first of tool, crop mode, radial menu, draw mode, selection.
void cancel(QuillmereApp& a) {
    // One call ends one thing, so the order of the branches is the priority. With a tool held and
    // cards selected, the first Esc drops the tool and leaves the selection alone; the next one
    // clears the selection if nothing else is on by then.
    if (!std::holds_alternative<std::monostate>(a.canvas.tool)) {
        // The empty alternative stands for no tool. Assigning it destroys what the tool held, such
        // as the lines of a Measure.
        a.canvas.tool = std::monostate{};
    } else if (a.canvas.crop_item) {
        // Reached only while crop_item is set, so the toggle serves as the way out of crop mode;
        // the draw mode branch below relies on its flag in the same way.
        a.toggle_crop_mode();
    } else if (a.canvas.radial.open) {
        a.canvas.radial.open = false;
    } else if (a.canvas.draw_mode) {
        a.toggle_draw_mode();
    } else {
        a.session.selection.clear();
    }
}

// Delete and Backspace: with a tool on they take back its last point instead of deleting cards.
void delete_back(QuillmereApp& a) {
    // get_if gives null unless the variant holds that very tool, so the chain tells the tools
    // apart. Perspective and Measure have points to take back; whatever else the variant holds,
    // nothing included, goes on to delete_selection.
    if (auto* p = std::get_if<tools::Perspective>(&a.canvas.tool)) {
        // The tool knows its picture by id, so the item is looked up afresh and may be gone. With
        // no item, or no vanishing point left, the key does nothing: no undo step is made and no
        // card is deleted.
        if (auto* i = board::find_item(a.session.board.items, p->item); i && !i->vanishing.empty()) {
            // The checkpoint must come before the pop, so that the state it records still has the
            // point.
            a.checkpoint();
            i->vanishing.pop_back();
            a.mark_dirty();
        }
    } else if (auto* m = std::get_if<tools::Measure>(&a.canvas.tool)) {
        // One line goes per press, and the unit only once none is left: with two lines drawn, the
        // third press resets the unit.
        if (!m->lines.empty())
            m->lines.pop_back();
        else
            m->unit.reset();  // measurements are not board data: no checkpoint
    } else {
        a.delete_selection();
    }
}

// Changes what is shown, not the board: there is no checkpoint and no mark_dirty here, so hiding
// the drawings is not an undo step.
void toggle_drawings(QuillmereApp& a) {
    a.canvas.drawings_shown = !a.canvas.drawings_shown;
    // Read after the flip, so the toast names the new state.
    if (a.canvas.drawings_shown)
        a.toast_tr("Drawings shown");
    else
        a.toast_tr("Drawings hidden");
}

// Does nothing without a focus view. Zoom and pan are reset together, as a pan left behind would
// keep the picture off its place at zoom 1.
void reset_focus_zoom(QuillmereApp& a) {
    if (!a.focus) return;
    a.focus->zoom = 1.0f;
    a.focus->pan = {};
}

// Acts only while an overlay is on. The clamp keeps the opacity within 0 to 1 however often the
// key repeats: 0.95 stepped by 0.1 ends at 1, and 0.05 stepped by -0.1 ends at 0.
void step_top_opacity(QuillmereApp& a, float by) {
    if (!a.focus || !a.focus->overlay) return;
    auto& o = *a.focus->overlay;
    o.top_opacity = std::clamp(o.top_opacity + by, 0.0f, 1.0f);
}

// The compare view between side by side and one picture over the other.
void toggle_overlay(QuillmereApp& a) {
    if (!a.focus || !a.focus->compare) return;
    // Whether the optional holds a value is the mode itself. Turning the overlay off discards its
    // state, top_opacity included, so turning it on again starts from the defaults of
    // FocusOverlay.
    if (a.focus->overlay) {
        a.focus->overlay.reset();
        a.toast_tr("Side by side");
    } else {
        a.focus->overlay = FocusOverlay{};
        a.toast_tr("Overlay: [ ] see-through, Shift+drag and Shift+scroll to line them up");
    }
    // Done in both directions, since a zoom and pan chosen for one layout would not suit the
    // other.
    reset_focus_zoom(a);
}

// The focus view mirrors what it shows together: all of it, or none when all already are.
void mirror_shown(QuillmereApp& a) {
    // Leaves before the checkpoint, so an empty selection adds no undo step.
    if (a.session.selection.empty()) return;
    a.checkpoint();
    bool all = true;
    // This pass only reads: `all` must be settled before any flag changes. One selected picture
    // that is not mirrored yet is enough to make it false.
    for (const auto& i : a.session.board.items)
        if (a.session.selection.contains(i.id) && !i.flip_x) all = false;
    // All selected pictures get the same value instead of each being flipped. If one of three is
    // mirrored, all three end up mirrored; the next run finds all of them so and turns them all
    // back.
    for (auto& i : a.session.board.items)
        if (a.session.selection.contains(i.id)) i.flip_x = !all;
    a.mark_dirty();
}

// False without a focus view and in one opened without practice. FocusNext and PauseOrClose use it
// to choose between the practice's action and the plain one.
bool practising(const QuillmereApp& a) { return a.focus && a.focus->practice; }

// The view number is a template argument because an Action is a plain function pointer and cannot
// carry a captured value. Each instance fits the table as it is, and the number is passed on
// unchanged: go_to_view<3> calls a.go_to_view(3).
template <std::uint8_t n>
void go_to_view(QuillmereApp& a, const Place&) { a.go_to_view(n); }
template <std::uint8_t n>
void save_view(QuillmereApp& a, const Place&) { a.save_view(n); }

// ---- actions ----

using Action = void (*)(QuillmereApp&, const Place&);
// `command` is there for the compile-time check alone; run finds the row by its position and never
// reads it.
struct Entry {
    Command command;
    Action action;
};
using C = Command;
using A = QuillmereApp;
using P = Place;

// Rows are found by index, so a new command needs its row at the same place as in the enum. The
// lambdas must stay without captures, or they no longer convert to Action.
constexpr Entry actions[] = {
    {C::SelectAll, [](A& a, const P&) { a.select_all(); }},
    {C::Copy, [](A& a, const P&) { a.copy_selection(); }},
    {C::Paste, [](A& a, const P& p) { a.paste(p.in.canvas, std::nullopt, p.at); }},
    {C::Duplicate, [](A& a, const P&) { a.duplicate_selection(); }},
    {C::Delete, [](A& a, const P&) { delete_back(a); }},
    {C::Undo, [](A& a, const P&) { a.undo(); }},
    {C::Redo, [](A& a, const P&) { a.redo(); }},
    {C::ToggleLock, [](A& a, const P&) { a.toggle_lock(); }},
    {C::TogglePin, [](A& a, const P& p) { a.toggle_pin(p.in.canvas); }},
    {C::AddFrame, [](A& a, const P& p) { a.add_frame(p.corner, p.at); }},
    {C::ToggleGroup, [](A& a, const P&) { a.toggle_group(); }},
    {C::AddNote, [](A& a, const P& p) { a.add_note(p.corner, p.at); }},
    {C::NextNoteColor, [](A& a, const P&) { a.cycle_note_color(); }},
    {C::AddImageSlot, [](A& a, const P& p) { a.add_placeholder(p.corner, p.at); }},
    {C::RotateClockwise, [](A& a, const P&) { a.rotate_selection(Turn::Clockwise); }},
    {C::RotateCounterClockwise, [](A& a, const P&) { a.rotate_selection(Turn::CounterClockwise); }},
    {C::Mirror, [](A& a, const P&) { a.toggle_selection(&board::Item::flip_x); }},
    {C::ToggleGrayscale, [](A& a, const P&) { a.toggle_selection(&board::Item::grayscale); }},
    {C::NudgeLeft, [](A& a, const P&) { a.nudge({-1.0f, 0.0f}); }},
    {C::NudgeRight, [](A& a, const P&) { a.nudge({1.0f, 0.0f}); }},
    {C::NudgeUp, [](A& a, const P&) { a.nudge({0.0f, -1.0f}); }},
    {C::NudgeDown, [](A& a, const P&) { a.nudge({0.0f, 1.0f}); }},
    {C::NudgeLeft10, [](A& a, const P&) { a.nudge({-10.0f, 0.0f}); }},
    {C::NudgeRight10, [](A& a, const P&) { a.nudge({10.0f, 0.0f}); }},
    {C::NudgeUp10, [](A& a, const P&) { a.nudge({0.0f, -10.0f}); }},
    {C::NudgeDown10, [](A& a, const P&) { a.nudge({0.0f, 10.0f}); }},

    {C::AlignLeft, [](A& a, const P&) { a.align_selection(Align::Left); }},
    {C::AlignCentre, [](A& a, const P&) { a.align_selection(Align::Centre); }},
    {C::AlignRight, [](A& a, const P&) { a.align_selection(Align::Right); }},
    {C::AlignTop, [](A& a, const P&) { a.align_selection(Align::Top); }},
    {C::AlignMiddle, [](A& a, const P&) { a.align_selection(Align::Middle); }},
    {C::AlignBottom, [](A& a, const P&) { a.align_selection(Align::Bottom); }},
    {C::SpaceAcross, [](A& a, const P&) { a.distribute_selection(Axis::X); }},
    {C::SpaceDown, [](A& a, const P&) { a.distribute_selection(Axis::Y); }},
    {C::ArrangeGrid, [](A& a, const P&) { a.arrange_grid_by(Heights::Own); }},
    {C::ArrangeGridSameHeight, [](A& a, const P&) { a.arrange_grid_by(Heights::Equal); }},
    {C::SortLightToDark, [](A& a, const P&) { a.sort_selection(SortBy::Lightness); }},
    {C::SortByColor, [](A& a, const P&) { a.sort_selection(SortBy::Color); }},

    {C::NextStudyView, [](A& a, const P&) { a.cycle_analysis(Direction::Forward); }},
    {C::PreviousStudyView, [](A& a, const P&) { a.cycle_analysis(Direction::Back); }},
    {C::NextGuide, [](A& a, const P&) { a.cycle_guide(); }},
    {C::TurnSpiral, [](A& a, const P&) { a.turn_spiral(); }},
    {C::ColorBlindCheck, [](A& a, const P&) { a.cycle_vision(); }},
    {C::BoardValues, [](A& a, const P&) { a.cycle_board_values(); }},
    {C::ToggleCrop, [](A& a, const P&) { a.toggle_crop_mode(); }},
    {C::ResetCrop, [](A& a, const P& p) { a.reset_crop(p.corner); }},
    {C::TogglePicker, [](A& a, const P&) { a.toggle_picker(); }},
    {C::TogglePerspective, [](A& a, const P&) { a.toggle_perspective(); }},
    {C::ClearPerspective, [](A& a, const P&) { a.clear_perspective(); }},
    {C::ToggleMeasure, [](A& a, const P&) { a.toggle_measure(); }},
    {C::ToggleDrawMode, [](A& a, const P&) { a.toggle_draw_mode(); }},
    {C::ToggleDrawings, [](A& a, const P&) { toggle_drawings(a); }},
    {C::ExtractPalette, [](A& a, const P&) { a.extract_palettes(colors::palette_colors); }},
    {C::ExtractLargePalette, [](A& a, const P&) { a.extract_palettes(colors::large_palette_colors); }},

    {C::Fit, [](A& a, const P& p) { a.fit(p.in.canvas); }},
    {C::Zoom100, [](A& a, const P& p) { a.zoom_100(p.corner, p.at); }},
    {C::GoToView1, go_to_view<1>}, {C::GoToView2, go_to_view<2>}, {C::GoToView3, go_to_view<3>},
    {C::GoToView4, go_to_view<4>}, {C::GoToView5, go_to_view<5>}, {C::GoToView6, go_to_view<6>},
    {C::GoToView7, go_to_view<7>}, {C::GoToView8, go_to_view<8>}, {C::GoToView9, go_to_view<9>},
    {C::SaveView1, save_view<1>},  {C::SaveView2, save_view<2>},  {C::SaveView3, save_view<3>},
    {C::SaveView4, save_view<4>},  {C::SaveView5, save_view<5>},  {C::SaveView6, save_view<6>},
    {C::SaveView7, save_view<7>},  {C::SaveView8, save_view<8>},  {C::SaveView9, save_view<9>},
    {C::OpacityDown, [](A& a, const P&) { a.step_opacity(-1); }},
    {C::OpacityUp, [](A& a, const P&) { a.step_opacity(+1); }},
    {C::ToggleAlwaysOnTop, [](A& a, const P&) { a.toggle_always_on_top(); }},
    {C::ToggleHelp, [](A& a, const P&) { a.overlays.help = !a.overlays.help; }},
    {C::ShowHelp, [](A& a, const P&) { a.overlays.help = true; }},
    {C::RadialMenu, [](A& a, const P& p) { a.open_radial(p.in); }},

    {C::Cancel, [](A& a, const P&) { cancel(a); }},
    {C::Save, [](A& a, const P&) { (void)a.save_now(true); }},
    {C::Search, [](A& a, const P&) {
         // The edit ends before the search asks for the focus. Search is the one canvas command
         // whose key still gets through while a text is edited (without_keys in frame.cpp), so an
         // edit can be open here.
         a.finish_edit();
         if (!a.overlays.search) a.overlays.search = Search{};  // an open search keeps its query
         // Set for a search already open too, so running the command again asks for the focus
         // again.
         a.overlays.search->focus = true;
     }},
    {C::Tags, [](A& a, const P&) { a.open_tags(); }},
    {C::Export, [](A& a, const P&) { a.open_export_window(); }},
    {C::Surprise, [](A& a, const P&) { a.surprise(); }},
    {C::StartPractice, [](A& a, const P&) { a.start_practice(); }},
    {C::OpenFocus, [](A& a, const P& p) { a.open_focus(p.pointer, p.corner); }},
    {C::Snip, [](A& a, const P&) { a.start_snip(); }},
    {C::OpenBoards, [](A& a, const P&) { a.open_boards_window(); }},
    {C::SaveBoardFile, [](A& a, const P&) { a.save_board_file(); }},
    {C::Adjust, [](A& a, const P&) { a.open_adjust(); }},
    {C::FindSimilarValues, [](A& a, const P&) { a.open_finder(FindMode::SimilarValues); }},
    {C::FindSimilarPalette, [](A& a, const P&) { a.open_finder(FindMode::SimilarPalette); }},
    {C::SearchWeb, [](A& a, const P&) { a.open_finder(FindMode::SearchWeb); }},

    {C::FocusNext, [](A& a, const P&) { practising(a) ? a.practice_next() : a.step_focus(Direction::Forward); }},
    {C::FocusPrevious, [](A& a, const P&) { a.step_focus(Direction::Back); }},
    {C::FocusResetZoom, [](A& a, const P&) { reset_focus_zoom(a); }},
    {C::CloseFocus, [](A& a, const P&) { a.close_focus(); }},
    {C::PauseOrClose, [](A& a, const P&) { practising(a) ? a.pause_practice() : a.close_focus(); }},
    {C::OverlayFainter, [](A& a, const P&) { step_top_opacity(a, -0.1f); }},
    {C::OverlayStronger, [](A& a, const P&) { step_top_opacity(a, 0.1f); }},
    {C::ToggleOverlay, [](A& a, const P&) { toggle_overlay(a); }},
    {C::CyclePracticeTime, [](A& a, const P&) { a.cycle_practice(); }},
    {C::MirrorShown, [](A& a, const P&) { mirror_shown(a); }},
};

constexpr bool one_action_per_command_in_order() {
    // Compared first, so that a missing or extra row fails here. command_count is taken from
    // MirrorShown: a command added after it in the enum must be named there as well, or this count
    // does not notice it.
    if (std::size(actions) != command_count) return false;
    // Catches what the count cannot: two swapped rows leave the size right but would run each
    // other's action.
    for (std::size_t i = 0; i < std::size(actions); ++i)
        if (actions[i].command != Command(i)) return false;
    return true;
}
static_assert(one_action_per_command_in_order(), "the action table follows the Command enum");

}  // namespace

// Turns the input and the optional point into a Place, then calls the command's row. A given point
// wins over the pointer and is not checked against the canvas.
void QuillmereApp::run(Command c, const Input& in, std::optional<board::Vec2> at) {
    const Rect& area = in.canvas;
    // in.pointer may be empty, so it is tested before it is read.
    const bool pointer_inside = in.pointer && organize::contains(area, *in.pointer);
    // With no point given and the pointer outside the canvas, `at` still gets the anchor point
    // while `pointer` stays empty, so an action can tell a real target from a fallback.
    const Place place{in, {area.x0, area.y0}, at.value_or(anchor(in)),
                      at ? at : pointer_inside ? in.pointer : std::nullopt};
    // There is no bounds check: the static_assert above vouches for every enumerator up to
    // MirrorShown, so `c` must be one of those and not a number cast to Command.
    actions[std::size_t(c)].action(*this, place);
}

}  // namespace app
