// The slider over whole numbers with its label column, and the wrapping rows of buttons (chips).
#include "ui/imgui_ui.hpp"
#include "ui/widgets.hpp"

#include <imgui.h>

#include <string>

namespace ui {

void ImGuiUi::wrap_row(std::string_view text, const app::ButtonLook& look, float row_width) {
    if (!panel_shown_ || widget_ == 0) return;
    ImGui::PushFont(panel_font(fonts_, button_tone(look)));
    const std::string s(text);
    const float width = ImGui::CalcTextSize(s.c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    ImGui::PopFont();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float left = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMin().x;
    const float right = row_width > 0.0f ? left + row_width : ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const float after_last = ImGui::GetItemRectMax().x + spacing;
    if (after_last + width <= right) ImGui::SameLine();
}

app::SliderResult ImGuiUi::slider(const app::Slider& s, int& value) {
    if (!panel_shown_) return {};
    ImGui::PushID(widget_++);
    ImGui::AlignTextToFramePadding();
    if (!s.label.empty()) {
        const std::string label(s.label);
        const float start = ImGui::GetCursorPosX();
        ImGui::TextUnformatted(label.c_str());
        ImGui::SameLine(s.label_width > 0.0f ? start + s.label_width : 0.0f);
    }
    const StyleColors colors({{ImGuiCol_SliderGrab, look::accent_soft}, {ImGuiCol_SliderGrabActive, look::accent}});
    ImGui::SetNextItemWidth(s.width);
    const std::string key = "##" + std::string(s.id);
    // "%d" and the suffix, its own "%" signs doubled so the format shows them as they are
    std::string format = "%d";
    for (char c : s.suffix) format += c == '%' ? std::string("%%") : std::string(1, c);
    app::SliderResult r;
    // a value typed in (Ctrl+click) is clamped too, not only a dragged one
    r.changed = ImGui::SliderInt(key.c_str(), &value, s.min, s.max, format.c_str(), ImGuiSliderFlags_AlwaysClamp);
    r.dragging = ImGui::IsItemActive();
    r.released = ImGui::IsItemDeactivatedAfterEdit();
    ImGui::PopID();
    return r;
}

}  // namespace ui
