#include "ui/imgui_ui.hpp"

#include <imgui.h>

namespace ui {

ImGuiUi::ImGuiUi(const Fonts& fonts) : fonts_(fonts) {}

void ImGuiUi::begin_frame(bool window_focused) { window_focused_ = window_focused; }

app::Painter& ImGuiUi::area_painter() {
    // before any area, the board's own layer
    ImDrawList* list = area_list_ ? area_list_ : ImGui::GetBackgroundDrawList();
    area_painter_.emplace(*list, fonts_);
    return *area_painter_;
}

app::Painter& ImGuiUi::foreground() {
    foreground_.emplace(*ImGui::GetForegroundDrawList(), fonts_);
    return *foreground_;
}

}  // namespace ui
