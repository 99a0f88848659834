// Panel widgets that choose: labels that can be picked in a row, round colour swatches, and
// a label that acts as a button with a hover text.
#include "ui/imgui_ui.hpp"
#include "ui/widgets.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace ui {

bool ImGuiUi::text_button(std::string_view text, const app::Label& look, std::string_view hover) {
    want(text);
    want(hover);
    if (!panel_shown_) return false;
    label(text, look);
    hover_text(hover);
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return ImGui::IsItemClicked(ImGuiMouseButton_Left);
}

bool ImGuiUi::selectable(std::string_view text, bool selected) {
    want(text);
    if (!panel_shown_) return false;
    ImGui::PushID(widget_++);
    const std::string label(text);
    // as wide as its text with a little room on both sides (the toolkit pads its highlight by
    // half the spacing more), so a row of them stays as narrow as the windows they sit in
    const float width = ImGui::CalcTextSize(label.c_str()).x + 8.0f;
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    const bool clicked = ImGui::Selectable(label.c_str(), selected, 0, ImVec2(width, 0.0f));
    ImGui::PopStyleVar();
    ImGui::PopID();
    return clicked;
}

bool ImGuiUi::swatch(const app::Swatch& s) {
    if (!panel_shown_) return false;
    ImGui::PushID(widget_++);
    // Centred on the line of the buttons beside it. The group keeps the line's top where it
    // was, so the next widget of the row does not move down with the cell.
    ImGui::BeginGroup();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (ImGui::GetFrameHeight() - s.side) * 0.5f));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("swatch", ImVec2(s.side, s.side));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::EndGroup();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImVec2 c(at.x + s.side * 0.5f, at.y + s.side * 0.5f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddCircleFilled(c, s.radius, im_color(s.fill), 32);
    list->AddCircle(c, s.ring_radius, im_color(s.ring), 32, s.ring_width);
    ImGui::PopID();
    return clicked;
}

}  // namespace ui
