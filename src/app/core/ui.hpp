// app::Ui: the widget surface the overlays draw through, as app::Painter is for shapes. The app
// decides what a widget shows in plain values and applies what the widget hands back after it
// is drawn; a widget never changes the board itself. The window shell supplies one backed by
// the toolkit (src/ui), tests a fake. Nothing here names a toolkit.
#pragma once

#include "app/core/painter.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// A frameless text field laid over the canvas, so the text is typed where it is painted.
struct TextField {
    std::uint64_t key = 0;   // which text this is: a field with another key is another field
    Rect rect;               // where it sits, screen points
    float text_top = 0.0f;   // from the rectangle's top to the top of the first line of text
    float size = 13.0f;      // text size
    Color color = white;
    bool multiline = false;  // Enter adds a line instead of ending the edit
    float wrap = 0.0f;       // several lines: the width they wrap at, as the painter wraps them; 0 none
    bool centred = false;    // the text centred horizontally in the rectangle
    std::string_view hint;   // shown while the text is empty
    bool take_focus = false; // take the keyboard focus in this frame
    // Typed before the field held the keyboard: taken in ahead of this frame's typing, in the
    // first frame that begins with the field holding it.
    std::string_view typed;
};

struct FieldResult {
    bool focused = false;  // the field holds the keyboard focus (and the window has it)
    bool changed = false;  // the text changed in this frame
    Rect taken;            // the rectangle the field took on screen
    bool took_typed = false;  // the field took in TextField::typed
};

// A slider over the whole numbers min..max inside a panel, the number shown with `suffix`, its
// label (if any) in a column to the left. A value typed into it is kept in the range.
struct Slider {
    std::string_view id;
    std::string_view label;  // none when empty
    int min = 0, max = 100;
    std::string_view suffix;   // after the number, as it reads ("%")
    float label_width = 0.0f;  // the label column; 0: as wide as the label
    float width = 200.0f;
};
struct SliderResult {
    bool changed = false;   // the value moved in this frame
    bool dragging = false;  // a drag or press holds the slider after this frame
    bool released = false;  // let go in this frame after its value moved
};

// What the pointer did on a sensing area in this frame.
struct AreaPointer {
    bool hovered = false;
    bool drag_started = false;  // pressed and moved past the toolkit's threshold
    bool dragging = false;      // a drag goes on (not in its first frame)
    bool clicked = false;       // pressed and released on the area without a drag
    bool drag_stopped = false;
    std::optional<board::Vec2> pos;  // screen; the press point in a drag's first frame
    board::Vec2 delta;               // screen movement in this frame
};

// A small panel floating at the top centre of the canvas: a bold title with a dimmed aside,
// wrapped lines, then a row of buttons.
struct Banner {
    struct Button {
        std::string label;
        bool bold = false;
        std::string hover;  // none when empty
    };
    std::string id;  // the toolkit area's id
    Rect canvas;     // kept inside it
    float top = 0.0f;  // where its top edge sits, screen points
    float width = 420.0f;
    std::string title;
    std::string aside;
    std::vector<std::string> lines;
    std::vector<Button> buttons;
};

// A row of buttons in a fixed frameless area over the canvas (the zoom controls; one round
// button is the help button).
struct ToolButton {
    std::string label;
    std::string hover;         // none when empty
    float text_size = 16.0f;
    board::Vec2 min_size{28.0f, 24.0f};
    float rounding = 4.0f;     // half the height for a round button
    bool frame = true;         // false: only the label, brighter under the pointer
    bool strong = false;       // bold label
};
struct ButtonRow {
    std::string id;            // the toolkit area's id
    board::Vec2 at;            // top-left corner, screen points
    float width = 0.0f;        // of the area; 0: as wide as the buttons
    float spacing = 4.0f;      // between the buttons
};

// ---- Windows and their widgets ----
// A panel in the board's dark palette, fixed so its centre sits at `centre`; it cannot be moved,
// resized or collapsed. With a title it is a window with a title bar; without, a framed area.
struct Panel {
    std::string_view id;     // stable, whatever the title says
    std::string_view title;  // empty: no title bar
    board::Vec2 centre;
    float min_width = 0.0f;         // of the content
    board::Vec2 pivot{0.5f, 0.5f};  // the point of the panel, in fractions of its size, put at `centre`
    bool* open = nullptr;           // with one, a close button in the title bar clears it
    board::Vec2 margin{14.0f, 12.0f};  // inside the frame, left and right, top and bottom
    // Its texts changed since the last frame: laid out unseen in this one, it shows at the size
    // they need from the next, which the caller asks for.
    bool refit = false;
};

// How a label's text looks.
enum class Tone : std::uint8_t { Normal, Bold, Weak, Small, SmallWeak, SmallBold, Title };

struct Label {
    Tone tone = Tone::Normal;
    std::optional<Color> color;  // instead of the tone's own colour
    bool wrap = false;           // wrapped to the panel's content width
    bool in_row = false;         // begins a row of buttons or fields: lined up with their text
};

// A grid of picture tiles in a scroll area: each tile a frameless picture button with a caption
// under it; a spinner stands in for a picture that is not there.
struct Tile {
    std::optional<TextureId> picture;
    float aspect = 1.0f;  // the picture's width over its height; the tile shows its middle square
    std::string hover;
    std::string caption;
};
struct TileGrid {
    std::string_view id;
    float side = 108.0f;  // of a tile's picture, points
    float spacing = 8.0f;
    std::size_t columns = 3;
    float max_height = 440.0f;  // of the scroll area
};

struct ButtonLook {
    bool enabled = true;
    std::string_view hover;  // shown while the pointer rests on it; empty for none
    bool bold = false;
    bool small = false;  // the small text size, for rows of many buttons
};

// A round colour swatch in a clickable square cell: a filled circle with a ring around it.
struct Swatch {
    Color fill = white;
    Color ring = white;
    float ring_width = 1.0f;
    float side = 20.0f;  // of the cell
    float radius = 8.0f;
    float ring_radius = 9.5f;
    bool operator==(const Swatch&) const = default;
};

// A one-line text field inside a panel.
struct LineField {
    std::string_view id;
    float width = 200.0f;
    std::string_view hint;
    bool take_focus = false;  // take the keyboard focus in this frame
};
struct LineResult {
    bool changed = false;
    bool entered = false;  // the field let go of the keyboard because Enter was pressed
};

class Ui {
public:
    virtual ~Ui() = default;

    // A panel and the widgets inside it, top to bottom, until end_panel. The widget calls
    // below do nothing (and report nothing clicked) outside a panel. The defaults show nothing,
    // so a Ui that only draws overlays needs none of them.
    virtual void begin_panel(const Panel&) {}
    virtual void end_panel() {}
    // Where the last panel or banner ended in this frame sat on screen (empty before any), so
    // overlays sharing an edge of the canvas can stack.
    virtual Rect last_panel() const { return {}; }
    virtual void label(std::string_view /*text*/, const Label& /*look*/ = {}) {}
    virtual bool button(std::string_view /*text*/, const ButtonLook& /*look*/ = {}) { return false; }
    // Returns whether the user changed `value` in this frame.
    virtual bool check_box(std::string_view /*text*/, bool& /*value*/, std::string_view /*hover*/ = {}) { return false; }
    // A closed list showing `closed`; the index of the entry picked in this frame, if any.
    virtual std::optional<std::size_t> drop_down(std::string_view /*id*/, std::string_view /*closed*/,
                                                 std::span<const std::string> /*entries*/,
                                                 std::optional<std::size_t> /*selected*/) {
        return std::nullopt;
    }
    virtual LineResult line_field(const LineField& /*field*/, std::string& /*text*/) { return {}; }
    // Text in the accent colour that acts like a button.
    virtual bool link(std::string_view /*text*/) { return false; }
    // A label that acts like a button, with a hover text; whether it was clicked.
    virtual bool text_button(std::string_view /*text*/, const Label& /*look*/, std::string_view /*hover*/) {
        return false;
    }
    // A label that can be picked, highlighted while `selected`; whether it was clicked.
    virtual bool selectable(std::string_view /*text*/, bool /*selected*/) { return false; }
    // A line across the panel; after same_line, an upright line between the row's widgets.
    virtual void separator() {}
    virtual void same_line() {}  // the next widget goes to the right of the last one
    virtual void space(float /*points*/) {}
    // Before a button of `text` in a wrapping row: the same line when it still fits there, that
    // is within the panel's width, or within `width` points of the row's left edge when set.
    virtual void wrap_row(std::string_view /*text*/, const ButtonLook& /*look*/ = {}, float /*width*/ = 0.0f) {}
    // A swatch; whether it was clicked.
    virtual bool swatch(const Swatch& /*swatch*/) { return false; }
    // Moves `value`; what the pointer did with it in this frame.
    virtual SliderResult slider(const Slider& /*slider*/, int& /*value*/) { return {}; }
    // A small turning wheel in the line of the text that follows it.
    virtual void spinner() {}
    // The tiles; the index of the one clicked in this frame, if any.
    virtual std::optional<std::size_t> tiles(const TileGrid& /*grid*/, std::span<const Tile> /*tiles*/) {
        return std::nullopt;
    }

    // One text field editing `text` in place.
    virtual FieldResult text_field(const TextField& field, std::string& text) = 0;

    // A fixed area named `id` that senses the pointer over r.
    virtual AreaPointer area(std::string_view id, const Rect& r) = 0;
    // Paints in the layer of the last area, above the board and under later areas.
    virtual Painter& area_painter() = 0;

    // Paints over everything else of the frame.
    virtual Painter& foreground() = 0;

    // Shows the row; the indices of the buttons clicked in this frame, in row order.
    virtual std::vector<std::size_t> button_row(const ButtonRow& /*row*/, std::span<const ToolButton> /*buttons*/) {
        return {};
    }
    // Paints on a layer of its own named `id`, spread over the whole window: above the board
    // and the areas before it, under later ones. It takes no pointer input, so the canvas
    // still gets the presses under it.
    virtual Painter& layer(std::string_view /*id*/) { return foreground(); }

    // Shows the banner; the index of the button clicked in this frame, if any.
    virtual std::optional<std::size_t> banner(const Banner&) { return std::nullopt; }

    // ---- The context menu ----
    // A popup menu at a screen point. open_context_menu asks for it to open at `at`; while it is
    // open, begin_context_menu returns true and the rows go between it and end_context_menu.
    // It closes on a click outside it, when a row is clicked, or by close_popup (between begin
    // and end). The separator above draws inside it too.
    virtual void open_context_menu(board::Vec2 /*at*/) {}
    virtual bool begin_context_menu(std::string_view /*id*/, float /*min_width*/) { return false; }
    virtual void end_context_menu() {}
    virtual void close_popup() {}
    // One row of the open menu filling its width: the label at the left, the shortcut text
    // dimmed at the right. Whether it was clicked with the primary button in this frame.
    virtual bool menu_row(std::string_view /*label*/, std::string_view /*shortcut*/) { return false; }
};

}  // namespace app
