// Rows of buttons in a fixed frameless area over the canvas: the zoom controls and the round
// help button. Each label is drawn at its own text size from the baked fonts; a frameless
// button shows only its label, brighter under the pointer.
#include "ui/imgui_ui.hpp"
#include "ui/widgets.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>

namespace ui {

namespace {

SizedFont label_font(const Fonts& fonts, const app::ToolButton& b) {
    if (b.strong)
        if (ImFont* f = nearest_larger(fonts.bold_sizes, b.text_size)) return {f, b.text_size / f->FontSize};
    return sized_font(fonts, b.text_size);
}

ImVec2 label_size(const SizedFont& f, const app::ToolButton& b) {
    return f.font->CalcTextSizeA(b.text_size, FLT_MAX, 0.0f, b.label.c_str());
}

ImVec2 button_size(const Fonts& fonts, const app::ToolButton& b) {
    const ImVec2 text = label_size(label_font(fonts, b), b);
    return {std::max(b.min_size.x, text.x + 12.0f), std::max(b.min_size.y, text.y + 4.0f)};
}

ImU32 fill_color(bool hovered, bool held) {
    if (held) return look::accent;
    return hovered ? look::accent_soft : look::button;
}

// One button at the cursor; whether it was clicked.
bool tool_button(const Fonts& fonts, const app::ToolButton& b, ImVec2 size) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("##b", size);
    const bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + size.x, at.y + size.y);
    if (b.frame) {
        list->AddRectFilled(at, end, fill_color(hovered, held), b.rounding);
        list->AddRect(at, end, look::border, b.rounding);
    }
    const SizedFont f = label_font(fonts, b);
    const ImVec2 text = label_size(f, b);
    const ImVec2 text_at(at.x + (size.x - text.x) / 2.0f, at.y + (size.y - text.y) / 2.0f);
    const ImU32 color = b.frame || hovered ? look::text : look::weak;
    list->AddText(f.font, b.text_size, text_at, color, b.label.c_str());
    if (b.strong) list->AddText(f.font, b.text_size, ImVec2(text_at.x + 0.5f, text_at.y), color, b.label.c_str());
    hover_text(b.hover);
    return clicked;
}

}  // namespace

std::vector<std::size_t> ImGuiUi::button_row(const app::ButtonRow& row, std::span<const app::ToolButton> buttons) {
    std::vector<ImVec2> sizes;
    ImVec2 total(0.0f, 0.0f);
    for (const auto& b : buttons) {
        sizes.push_back(button_size(fonts_, b));
        total.x += sizes.back().x + (sizes.size() > 1 ? row.spacing : 0.0f);
        total.y = std::max(total.y, sizes.back().y);
    }
    if (row.width > 0.0f) total.x = std::max(total.x, row.width);

    std::vector<std::size_t> clicked;
    // the window look's colours, so the hover texts match the panels'
    push_window_look(ImVec2(8.0f, 6.0f));
    if (begin_fixed_area(row.id.c_str(), row.at, total)) {
        const StyleVars spacing({}, {{ImGuiStyleVar_ItemSpacing, ImVec2(row.spacing, 0.0f)}});
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (i > 0) ImGui::SameLine();
            ImGui::PushID(int(i));
            if (tool_button(fonts_, buttons[i], sizes[i])) clicked.push_back(i);
            ImGui::PopID();
        }
    }
    ImGui::End();
    pop_window_look();
    return clicked;
}

}  // namespace ui
