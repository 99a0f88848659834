#include "ui/imgui_ui.hpp"

#include "ui/widgets.hpp"

#include <imgui.h>

#include <string>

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

app::Painter& ImGuiUi::layer(std::string_view id) {
    const ImGuiViewport* view = ImGui::GetMainViewport();
    const std::string name(id);
    // a window that lets the pointer through: the canvas keeps its presses under the layer
    begin_fixed_area(name.c_str(), {view->Pos.x, view->Pos.y}, view->Size, ImGuiWindowFlags_NoInputs);
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImGui::End();
    layer_.emplace(*list, fonts_);
    return *layer_;
}

}  // namespace ui
