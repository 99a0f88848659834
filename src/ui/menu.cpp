// The context menu: a popup in the board's look whose rows are the toolkit's menu items, the
// label at the left and the shortcut dimmed at the right. A click outside closes it, as does a
// clicked row.
#include "ui/imgui_ui.hpp"
#include "ui/widgets.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>

namespace ui {

void ImGuiUi::open_context_menu(board::Vec2 at) { menu_request_ = at; }

bool ImGuiUi::begin_context_menu(std::string_view id, float min_width) {
    const std::string key(id);
    // The secondary press that asks for the menu also closes every popup when its frame ends,
    // the menu too if it opened then: it opens in the next frame instead.
    if (menu_request_ && !ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        ImGui::OpenPopup(key.c_str());
        menu_request_.reset();
    }
    if (!ImGui::IsPopupOpen(key.c_str())) return false;
    push_window_look(ImVec2(6.0f, 6.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 4.0f));
    ImGui::PushFont(panel_font(fonts_, app::Tone::Normal));
    ImGui::SetNextWindowSizeConstraints(ImVec2(min_width, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
    in_menu_ = ImGui::BeginPopup(key.c_str(), ImGuiWindowFlags_NoSavedSettings);
    if (!in_menu_) {
        ImGui::PopFont();
        ImGui::PopStyleVar();
        pop_window_look();
        return false;
    }
    // the separator and the rows draw as they do in a panel
    panel_shown_ = true;
    widget_ = 0;
    return true;
}

void ImGuiUi::end_context_menu() {
    if (!in_menu_) return;
    ImGui::EndPopup();
    ImGui::PopFont();
    ImGui::PopStyleVar();
    pop_window_look();
    in_menu_ = panel_shown_ = false;
}

void ImGuiUi::close_popup() {
    if (in_menu_) ImGui::CloseCurrentPopup();
}

// The label at the left and the shortcut dimmed against the right edge, with room between them
// that the menu grows to keep; the whole row is the button.
bool ImGuiUi::menu_row(std::string_view label, std::string_view shortcut) {
    want(label);
    if (!in_menu_) return false;
    constexpr float gap = 24.0f;
    ImGui::PushID(widget_++);
    const std::string text(label), keys(shortcut);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 text_size = ImGui::CalcTextSize(text.c_str());
    const float keys_width = keys.empty() ? 0.0f : ImGui::CalcTextSize(keys.c_str()).x;
    const float needed = text_size.x + (keys.empty() ? 0.0f : gap + keys_width);
    const float width = std::max(needed, ImGui::GetContentRegionAvail().x);
    const bool clicked = ImGui::Selectable("##row", false, 0, ImVec2(width, text_size.y));
    const float right = at.x + width;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
    if (!keys.empty())
        draw->AddText(ImVec2(right - keys_width, at.y), ImGui::GetColorU32(ImGuiCol_TextDisabled), keys.c_str());
    ImGui::PopID();
    return clicked;
}

}  // namespace ui
