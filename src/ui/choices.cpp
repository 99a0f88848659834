// Panel widgets that choose: labels that can be picked in a row, and a label that acts as a
// button with a hover text.
#include "ui/imgui_ui.hpp"
#include "ui/widgets.hpp"

#include <imgui.h>

#include <string>

namespace ui {

bool ImGuiUi::text_button(std::string_view text, const app::Label& look, std::string_view hover) {
    if (!panel_shown_) return false;
    label(text, look);
    hover_text(hover);
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return ImGui::IsItemClicked(ImGuiMouseButton_Left);
}

bool ImGuiUi::selectable(std::string_view text, bool selected) {
    if (!panel_shown_) return false;
    ImGui::PushID(widget_++);
    const std::string label(text);
    // as wide as its text with some room, so several fit in a row
    const float width = ImGui::CalcTextSize(label.c_str()).x + 12.0f;
    ImGui::AlignTextToFramePadding();
    const bool clicked = ImGui::Selectable(label.c_str(), selected, 0, ImVec2(width, 0.0f));
    ImGui::PopID();
    return clicked;
}

}  // namespace ui
