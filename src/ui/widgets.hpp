// Small helpers shared by the widget files of src/ui: scoped style changes, colour and point
// conversion, the frameless fixed area every canvas overlay sits in, and text at any size from
// the baked fonts.
#pragma once

#include "app/core/input.hpp"
#include "app/core/painter.hpp"
#include "ui/fonts.hpp"
#include "ui/imgui_painter.hpp"

#include <imgui.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace ui {

inline ImVec2 vec(board::Vec2 p) { return {p.x, p.y}; }
inline ImU32 im_color(app::Color premultiplied) { return straight(premultiplied); }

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
inline bool begin_fixed_area(const char* id, board::Vec2 at, ImVec2 size) {
    ImGui::SetNextWindowPos(vec(at));
    ImGui::SetNextWindowSize(ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    const StyleVars style({{ImGuiStyleVar_WindowBorderSize, 0.0f}, {ImGuiStyleVar_WindowRounding, 0.0f}},
                          {{ImGuiStyleVar_WindowPadding, ImVec2(0, 0)}, {ImGuiStyleVar_WindowMinSize, ImVec2(1, 1)}});
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                       ImGuiWindowFlags_NoScrollWithMouse;
    return ImGui::Begin(id, nullptr, flags);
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

}  // namespace ui
