// The banner panel floating at the top centre of the canvas (the update banner's): a bold title
// with a dimmed aside, wrapped lines and a row of buttons, in the board's dark panel colours.
#include "ui/imgui_ui.hpp"
#include "ui/widgets.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

namespace ui {

namespace {

constexpr float margin_x = 14.0f, margin_y = 10.0f;
constexpr ImU32 panel_fill = IM_COL32(18, 19, 22, 245);
constexpr ImU32 panel_border = IM_COL32(90, 160, 255, 110);
constexpr ImU32 text_color = IM_COL32(225, 225, 225, 255);
constexpr ImU32 weak_color = IM_COL32(150, 150, 150, 255);

// Text drawn twice a pixel apart: the baked fonts have no bold face.
void bold_text(ImDrawList* list, ImVec2 at, ImU32 color, const std::string& text) {
    list->AddText(at, color, text.c_str());
    // The second copy makes the text one pixel wider than CalcTextSize reports; callers add that
    // pixel themselves.
    list->AddText(ImVec2(at.x + 1.0f, at.y), color, text.c_str());
}

void title_row(const app::Banner& b) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size = ImGui::CalcTextSize(b.title.c_str());
    bold_text(list, at, text_color, b.title);
    // Drawing through the draw list does not move the cursor, so the title's space is reserved
    // here. A title measured at 100 x 15 takes 101 x 15, and the aside follows it on the same
    // line.
    ImGui::Dummy(ImVec2(size.x + 1.0f, size.y));
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, weak_color);
    ImGui::TextUnformatted(b.aside.c_str());
    ImGui::PopStyleColor();
}

// The button itself has no visible label; the text is drawn over it so that it can use bold_text.
bool banner_button(const app::Banner::Button& btn, std::size_t i) {
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 text = ImGui::CalcTextSize(btn.label.c_str());
    // The buttons all use the id "##b", so the index is what keeps their clicks apart.
    ImGui::PushID(int(i));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // A bold label 60 wide with a padding of 4 gives 60 + 8 + 1 = 69.
    const bool clicked = ImGui::Button("##b", ImVec2(text.x + pad.x * 2 + (btn.bold ? 1.0f : 0.0f), text.y + pad.y * 2));
    const ImVec2 label(at.x + pad.x, at.y + pad.y);
    if (btn.bold)
        bold_text(ImGui::GetWindowDrawList(), label, text_color, btn.label);
    else
        ImGui::GetWindowDrawList()->AddText(label, text_color, btn.label.c_str());
    // The label went straight to the draw list and added no item, so the hover test still refers
    // to the button. The "%s" keeps a percent sign in the text from being read as a format.
    if (!btn.hover.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", btn.hover.c_str());
    ImGui::PopID();
    return clicked;
}

}  // namespace

std::optional<std::size_t> ImGuiUi::banner(const app::Banner& b) {
    want(b.title);
    want(b.aside);
    for (const std::string& line : b.lines) want(line);
    // b.width is the room for the text alone: 400 makes a panel 428 wide.
    const float outer = b.width + 2 * margin_x;
    const float centre = (b.canvas.x0 + b.canvas.x1) / 2.0f;
    // On a canvas from 0 to 1000 a panel 428 wide starts at 286. On one from 0 to 300 the
    // right-hand limit is -128, and the outer max pins the panel to the left edge at 0.
    const float x = std::max(b.canvas.x0, std::min(centre - outer / 2.0f, b.canvas.x1 - outer));
    // stacked below other top overlays, but its title row stays inside the canvas
    ImGui::SetNextWindowPos(ImVec2(x, std::clamp(b.top, b.canvas.y0, std::max(b.canvas.y0, b.canvas.y1 - 40.0f))));
    // Equal limits fix the width, while the height is left to follow the content.
    ImGui::SetNextWindowSizeConstraints(ImVec2(outer, 0), ImVec2(outer, FLT_MAX));
    // Begin reads the padding, rounding and border size, so they must be set before it.
    const StyleVars vars({{ImGuiStyleVar_WindowRounding, 8.0f}, {ImGuiStyleVar_WindowBorderSize, 1.0f},
                          {ImGuiStyleVar_FrameRounding, 5.0f}},
                         {{ImGuiStyleVar_WindowPadding, ImVec2(margin_x, margin_y)}});
    const StyleColors colors({{ImGuiCol_WindowBg, panel_fill}, {ImGuiCol_Border, panel_border},
                              {ImGuiCol_Text, text_color}, {ImGuiCol_Button, IM_COL32(45, 48, 56, 255)},
                              {ImGuiCol_ButtonHovered, IM_COL32(90, 160, 255, 140)},
                              {ImGuiCol_ButtonActive, IM_COL32(90, 160, 255, 200)}});
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    std::optional<std::size_t> clicked;
    ImGui::PushFont(panel_font(fonts_, app::Tone::Normal));  // the size of the other panels' text
    if (ImGui::Begin(b.id.c_str(), nullptr, flags)) {
        title_row(b);
        // The wrap position is measured from the window's left edge, not from the cursor, so the
        // cursor's offset is added.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + b.width);
        for (const auto& line : b.lines) ImGui::TextUnformatted(line.c_str());
        ImGui::PopTextWrapPos();
        ImGui::Dummy(ImVec2(0, 4.0f));
        for (std::size_t i = 0; i < b.buttons.size(); ++i) {
            if (i > 0) ImGui::SameLine();
            // The loop goes on after a click, so the remaining buttons are still drawn in this
            // frame.
            if (banner_button(b.buttons[i], i)) clicked = i;
        }
    }
    // Taken before End, while the banner is still the current window.
    last_panel_ = window_rect();
    // The toolkit requires End even when Begin returned false, so it stands outside the block.
    ImGui::End();
    ImGui::PopFont();
    return clicked;
}

}  // namespace ui
