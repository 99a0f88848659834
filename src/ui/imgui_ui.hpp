// ui::ImGuiUi: app::Ui with Dear ImGui 1.86. One file per widget: text_field.cpp (the frameless
// field of the in-place editor), area.cpp (fixed areas that sense the pointer), banner.cpp (the
// panel at the top of the canvas); this file holds
// what they share. The only ImGui code besides src/platform.
#pragma once

#include "app/core/ui.hpp"
#include "ui/fonts.hpp"
#include "ui/imgui_painter.hpp"

#include <map>
#include <optional>
#include <string>

struct ImDrawList;

namespace ui {

class ImGuiUi final : public app::Ui {
public:
    explicit ImGuiUi(const Fonts& fonts);

    // Once per frame, after ImGui::NewFrame: whether the application window has the keyboard.
    void begin_frame(bool window_focused);

    app::FieldResult text_field(const app::TextField& field, std::string& text) override;
    app::AreaPointer area(std::string_view id, const app::Rect& r) override;
    app::Painter& area_painter() override;
    app::Painter& foreground() override;
    std::optional<std::size_t> banner(const app::Banner& b) override;

private:
    // A press on an area, kept between frames until it is released.
    struct Press {
        bool pressed = false;
        bool dragging = false;
        int last_frame = -1;  // the toolkit frame the area was last shown in
    };

    Fonts fonts_;
    bool window_focused_ = true;
    std::map<std::string, Press, std::less<>> presses_;
    ImDrawList* area_list_ = nullptr;
    std::optional<ImGuiPainter> area_painter_;
    std::optional<ImGuiPainter> foreground_;
};

}  // namespace ui
