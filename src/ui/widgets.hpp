// Small helpers shared by the widget files of src/ui: scoped style changes, colour and point
// conversion, the frameless fixed area every canvas overlay sits in, text at any size from
// the baked fonts, and the look every window and panel shares (the board's dark palette with
// its blue accent).
#pragma once

#include "app/core/input.hpp"
#include "app/core/painter.hpp"
#include "ui/fonts.hpp"
#include "ui/imgui_painter.hpp"
#include "ui/stand_ins.hpp"

#include <imgui.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <utility>

namespace ui {

inline ImVec2 vec(board::Vec2 p) { return {p.x, p.y}; }
inline ImU32 im_color(app::Color premultiplied) { return straight(premultiplied); }

// The current window's rectangle on screen.
inline app::Rect window_rect() {
    const ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
    return {p.x, p.y, p.x + s.x, p.y + s.y};
}

// Style variables pushed for one scope.
class StyleVars {
public:
    StyleVars(std::initializer_list<std::pair<ImGuiStyleVar, float>> floats,
              std::initializer_list<std::pair<ImGuiStyleVar, ImVec2>> vecs = {}) {
        for (const auto& [var, v] : floats) ImGui::PushStyleVar(var, v);
        for (const auto& [var, v] : vecs) ImGui::PushStyleVar(var, v);
        count_ = int(floats.size() + vecs.size());
    }
    ~StyleVars() { ImGui::PopStyleVar(count_); }
    StyleVars(const StyleVars&) = delete;
    StyleVars& operator=(const StyleVars&) = delete;

private:
    int count_ = 0;
};

// Style colours pushed for one scope.
class StyleColors {
public:
    StyleColors(std::initializer_list<std::pair<ImGuiCol, ImU32>> colors) {
        for (const auto& [col, c] : colors) ImGui::PushStyleColor(col, c);
        count_ = int(colors.size());
    }
    ~StyleColors() { ImGui::PopStyleColor(count_); }
    StyleColors(const StyleColors&) = delete;
    StyleColors& operator=(const StyleColors&) = delete;

private:
    int count_ = 0;
};

// A toolkit window with no title, frame, fill, margin or scrolling, fixed with its top-left
// corner at `at` and of the given size. The caller ends it with ImGui::End() whatever this
// returns.
inline bool begin_fixed_area(const char* id, board::Vec2 at, ImVec2 size, ImGuiWindowFlags extra = 0) {
    ImGui::SetNextWindowPos(vec(at));
    ImGui::SetNextWindowSize(ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    const StyleVars style({{ImGuiStyleVar_WindowBorderSize, 0.0f}, {ImGuiStyleVar_WindowRounding, 0.0f}},
                          {{ImGuiStyleVar_WindowPadding, ImVec2(0, 0)}, {ImGuiStyleVar_WindowMinSize, ImVec2(1, 1)}});
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                       ImGuiWindowFlags_NoScrollWithMouse;
    return ImGui::Begin(id, nullptr, flags | extra);
}

// Text of `size` points the way ImGuiPainter draws it: the nearest larger baked font, scaled.
struct SizedFont {
    ImFont* font = nullptr;
    float scale = 1.0f;
};
inline SizedFont sized_font(const Fonts& fonts, float size) {
    ImFont* f = nearest_larger(fonts.prop_sizes, size);
    if (!f) f = ImGui::GetFont();
    return {f, size / f->FontSize};
}

// The character filter of every text field: a typed mark becomes the stand-in it waits for.
inline int take_typed_stand_in(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter)
        data->EventChar = ImWchar(stand_ins::take_typed(data->EventChar));
    return 0;
}

// ---- The window look ----

namespace look {
inline constexpr ImU32 panel = app::look::panel;
inline constexpr ImU32 title = app::look::title;
inline constexpr ImU32 border = app::look::border;
inline constexpr ImU32 text = app::look::text;
inline constexpr ImU32 weak = app::look::weak;
inline constexpr ImU32 field = app::look::field;
inline constexpr ImU32 field_hover = app::look::field_hover;
inline constexpr ImU32 button = app::look::button;
inline constexpr ImU32 accent = app::accent;
inline constexpr ImU32 accent_soft = app::look::accent_soft;
inline constexpr ImU32 accent_dim = IM_COL32(52, 78, 115, 255);
inline constexpr ImU32 separator = IM_COL32(62, 65, 72, 255);
}  // namespace look

// The colours and shapes of a window in the board's palette: rounded corners, roomy buttons.
// Pushed before the window begins and popped after it ends, so its popups share them.
inline constexpr std::pair<ImGuiCol, ImU32> window_colors[] = {
    {ImGuiCol_WindowBg, look::panel},         {ImGuiCol_PopupBg, look::panel},
    {ImGuiCol_TitleBg, look::title},          {ImGuiCol_TitleBgActive, look::title},
    {ImGuiCol_TitleBgCollapsed, look::title}, {ImGuiCol_Border, look::border},
    {ImGuiCol_Text, look::text},              {ImGuiCol_TextDisabled, look::weak},
    {ImGuiCol_FrameBg, look::field},          {ImGuiCol_FrameBgHovered, look::field_hover},
    {ImGuiCol_FrameBgActive, look::field_hover}, {ImGuiCol_Button, look::button},
    {ImGuiCol_ButtonHovered, look::accent_soft}, {ImGuiCol_ButtonActive, look::accent},
    {ImGuiCol_CheckMark, look::accent},       {ImGuiCol_Header, look::accent_dim},
    {ImGuiCol_HeaderHovered, look::accent_soft}, {ImGuiCol_HeaderActive, look::accent},
    {ImGuiCol_Separator, look::separator},    {ImGuiCol_NavHighlight, look::accent},
    {ImGuiCol_TextSelectedBg, IM_COL32(90, 160, 255, 90)}};
inline constexpr std::pair<ImGuiStyleVar, float> window_floats[] = {
    {ImGuiStyleVar_WindowRounding, 8.0f}, {ImGuiStyleVar_FrameRounding, 4.0f},
    {ImGuiStyleVar_PopupRounding, 6.0f},  {ImGuiStyleVar_WindowBorderSize, 1.0f},
    {ImGuiStyleVar_FrameBorderSize, 0.0f}};

inline void push_window_look(ImVec2 margin) {
    for (const auto& [col, c] : window_colors) ImGui::PushStyleColor(col, c);
    for (const auto& [var, v] : window_floats) ImGui::PushStyleVar(var, v);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 5));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 7));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowTitleAlign, ImVec2(0.5f, 0.5f));
}
inline void pop_window_look() {
    ImGui::PopStyleVar(int(std::size(window_floats)) + 4);
    ImGui::PopStyleColor(int(std::size(window_colors)));
}

// A hover text for the last widget, while the pointer rests on it (disabled ones included).
inline void hover_text(std::string_view text) {
    if (text.empty() || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

}  // namespace ui
