// app::Overlays: what is shown over the canvas without taking it over: the toast, the shortcut
// help, the minimap's frozen world, the loupe's zoom and the search field. An overlay with
// state of its own is open exactly when that state exists.
#pragma once

#include "app/context/context.hpp"
#include "app/core/input.hpp"
#include "app/overlays/escape.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace app {

inline constexpr auto toast_time = Millis(3000);

struct Toast {
    std::string text;
    Instant shown;
};

struct Search {
    std::string text;
    bool focus = false;  // one-shot: the field takes keyboard focus when drawn
};

// The floating prompt that puts a link or file card on a chosen spot of the board.
struct LinkPrompt {
    std::string text;
    board::Vec2 board_point;   // where the card goes, board units
    board::Vec2 screen_point;  // where the prompt sits
    bool focus = false;        // one-shot: the field takes keyboard focus when drawn
    // As last drawn, to keep it inside the canvas; before that, about a 300-point field in a panel.
    board::Vec2 size{330.0f, 130.0f};
};

// Overlays that share an edge of the canvas stack instead of covering each other: one drawn at
// the top edge sits below the ones drawn there before it in the frame, one at the bottom edge
// above them. board_overlays starts both at the canvas edges each frame.
inline constexpr float edge_gap = 8.0f;  // between overlays stacked at one edge

struct EdgeStack {
    float top = 0.0f;     // the next top overlay may begin here
    float bottom = 0.0f;  // the next bottom overlay must end here
    // After an overlay at an edge was drawn in `taken`, with `gap` points before the next.
    void below(const Rect& taken, float gap) { if (taken.height() > 0.0f) top = std::max(top, taken.y1 + gap); }
    void above(const Rect& taken, float gap) { if (taken.height() > 0.0f) bottom = std::min(bottom, taken.y0 - gap); }
};

struct Overlays {
    std::optional<Toast> toast;
    bool help = false;
    std::optional<Rect> help_rect;      // the help panel as drawn this frame
    std::optional<Rect> minimap_world;  // frozen while the minimap is dragged
    float loupe_zoom = 3.0f;
    std::optional<Search> search;
    std::optional<LinkPrompt> link_prompt;
    // The canvas's context menu; its target outlives board switches.
    context::Menu context;
    // Who takes this frame's Escape, decided at the start of the frame.
    EscapeTo escape = EscapeTo::None;
    EdgeStack edges;
    // Where the overlays at the top edge ended in the last frame: the help panel, painted
    // before them, starts below.
    float top_taken = 0.0f;
    // Where those at the bottom edge began: the toast, painted before them, sits above.
    float bottom_taken = 0.0f;
};

class QuillmereApp;
class Painter;
class Ui;

// The overlays' steps, which board_overlays runs in its fixed order; each lives in its own file here.
// The in-place text editor; without a Ui it only ends an edit whose item is gone.
void edit_overlay(QuillmereApp& app, const Input& in, Ui* ui);
// The search bar while a search is open: Enter or Select selects and fits what it finds.
void search_bar(QuillmereApp& app, Ui& ui, const Rect& canvas);
// The draw toolbar while draw mode is on, and its Clear: the drawings on the selected
// items (on all when none is selected) go, as one undo step.
void draw_toolbar(QuillmereApp& app, const Input& in, Ui& ui, Effects& fx);
// Alignment and spacing of the selection, while two or more movable items are selected
// and no gesture, edit or crop holds the canvas.
void align_toolbar(QuillmereApp& app, const Rect& c, Ui& ui);
// The open radial menu, on a layer of its own.
void radial_menu(QuillmereApp& app, const Input& in, Ui& ui);
// The link prompt's window, and its Add.
void link_prompt_window(QuillmereApp& app, const Input& in, Ui& ui);
void minimap_area(QuillmereApp& app, Ui& ui, const Rect& c, Effects& fx);
// The "?" (or the help panel's "✕") and the zoom row; a click toggles the help or zooms.
void help_buttons(QuillmereApp& app, const Rect& c, Ui& ui);
void zoom_controls(QuillmereApp& app, const Rect& c, Ui& ui);
void paint_loupe(QuillmereApp& app, Painter& p, const Input& in, const Rect& c, Effects& fx);

}  // namespace app
