// ui::ImGuiUi: app::Ui with Dear ImGui 1.86. One file per widget: text_field.cpp (the frameless
// field of the in-place editor), area.cpp (fixed areas that sense the pointer), banner.cpp (the
// panel at the top of the canvas), tool_buttons.cpp (rows of buttons over the canvas),
// panel.cpp (the windows and the widgets inside them), choices.cpp (selectable labels, colour
// swatches, labels that act as buttons), slider.cpp (the slider and the wrapping rows of
// buttons), menu.cpp (the context menu); this file holds what they share. The only ImGui code
// besides src/platform.
#pragma once

#include "app/core/ui.hpp"
#include "ui/fonts.hpp"
#include "ui/imgui_painter.hpp"
#include "ui/soft_wrap.hpp"

#include <map>
#include <optional>
#include <string>

struct ImDrawList;
struct ImFont;
struct ImVec2;

namespace ui {

// The font of a panel text tone, and the tone of a button's look (panel.cpp).
ImFont* panel_font(const Fonts& fonts, app::Tone tone);
app::Tone button_tone(const app::ButtonLook& look);

class ImGuiUi final : public app::Ui {
public:
    explicit ImGuiUi(const Fonts& fonts);

    // Once per frame, after ImGui::NewFrame: whether the application window has the keyboard.
    void begin_frame(bool window_focused);

    app::FieldResult text_field(const app::TextField& field, std::string& text) override;
    app::AreaPointer area(std::string_view id, const app::Rect& r) override;
    app::Painter& area_painter() override;
    app::Painter& foreground() override;
    app::Painter& layer(std::string_view id) override;
    std::optional<std::size_t> banner(const app::Banner& b) override;
    std::vector<std::size_t> button_row(const app::ButtonRow& row, std::span<const app::ToolButton> buttons) override;

    void begin_panel(const app::Panel& panel) override;
    void end_panel() override;
    app::Rect last_panel() const override { return last_panel_; }
    void label(std::string_view text, const app::Label& look) override;
    bool button(std::string_view text, const app::ButtonLook& look) override;
    bool check_box(std::string_view text, bool& value, std::string_view hover) override;
    std::optional<std::size_t> drop_down(std::string_view id, std::string_view closed,
                                         std::span<const std::string> entries,
                                         std::optional<std::size_t> selected) override;
    app::LineResult line_field(const app::LineField& field, std::string& text) override;
    bool link(std::string_view text) override;
    bool text_button(std::string_view text, const app::Label& look, std::string_view hover) override;
    bool selectable(std::string_view text, bool selected) override;
    void separator() override;
    void same_line() override;
    void space(float points) override;
    void wrap_row(std::string_view text, const app::ButtonLook& look, float width) override;
    bool swatch(const app::Swatch& swatch) override;
    app::SliderResult slider(const app::Slider& slider, int& value) override;
    void spinner() override;
    std::optional<std::size_t> tiles(const app::TileGrid& grid, std::span<const app::Tile> tiles) override;

    void open_context_menu(board::Vec2 at) override;
    bool begin_context_menu(std::string_view id, float min_width) override;
    void end_context_menu() override;
    void close_popup() override;
    bool menu_row(std::string_view label, std::string_view shortcut) override;

private:
    // A press on an area, kept between frames until it is released.
    struct Press {
        bool pressed = false;
        bool dragging = false;
        int last_frame = -1;  // the toolkit frame the area was last shown in
    };

    bool wrapped_field(const app::TextField& f, unsigned id, const ImVec2& size, std::string& field_text);
    // Tells the extra glyphs of a text about to be shown.
    void want(std::string_view text) const {
        if (fonts_.extra) fonts_.extra->note(text);
    }
    void place_tiles(const app::TileGrid& grid, std::span<const app::Tile> tiles, float row, ImFont* small,
                     std::optional<std::size_t>& clicked);

    // The note's field that wraps as the painter does, and its text as the field holds it.
    struct Wrapped {
        std::uint64_t key = 0;
        bool held = false;  // the field had the keyboard after the last frame
        soft_wrap::Layout layout;
        soft_wrap::LineEnd line_end;
    };

    Fonts fonts_;
    Wrapped wrapped_;
    bool in_panel_ = false;
    app::Rect last_panel_;
    bool panel_shown_ = false;  // the panel's window is not clipped away: its widgets draw
    float wrap_width_ = 0.0f;   // of wrapped labels in the open panel
    int widget_ = 0;            // widgets so far in the open panel, their ids
    bool window_focused_ = true;
    std::optional<board::Vec2> menu_request_;  // the context menu opens here in a coming frame
    bool in_menu_ = false;
    std::map<std::string, Press, std::less<>> presses_;
    ImDrawList* area_list_ = nullptr;
    std::optional<ImGuiPainter> area_painter_;
    std::optional<ImGuiPainter> foreground_;
    std::optional<ImGuiPainter> layer_;
};

}  // namespace ui
