// Fixed areas that sense the pointer (the minimap's): a press becomes a drag once the pointer
// moves past the toolkit's threshold; a press released before that is a click.
#include "ui/imgui_ui.hpp"
#include "ui/widgets.hpp"

#include <imgui.h>

#include <cfloat>

namespace ui {

namespace {

app::AreaPointer read_press(bool& pressed, bool& dragging) {
    const ImGuiIO& io = ImGui::GetIO();
    app::AreaPointer ptr;
    ptr.hovered = ImGui::IsItemHovered();
    if (io.MousePos.x > -FLT_MAX / 2) ptr.pos = board::Vec2{io.MousePos.x, io.MousePos.y};
    if (ImGui::IsItemActivated()) pressed = true;
    if (pressed && ImGui::IsItemActive()) {
        if (!dragging && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
            dragging = true;
            ptr.drag_started = true;
            ptr.pos = board::Vec2{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
        } else if (dragging) {
            ptr.dragging = true;
            ptr.delta = {io.MouseDelta.x, io.MouseDelta.y};
        }
    }
    if (ImGui::IsItemDeactivated()) {
        if (dragging)
            ptr.drag_stopped = true;
        else if (pressed && ptr.hovered)
            ptr.clicked = true;
        pressed = dragging = false;
    }
    return ptr;
}

}  // namespace

app::AreaPointer ImGuiUi::area(std::string_view id, const app::Rect& r) {
    auto it = presses_.find(id);
    if (it == presses_.end()) it = presses_.emplace(std::string(id), Press{}).first;
    Press& press = it->second;
    // an area that was away for a frame starts afresh: its press ended unseen
    const int frame = ImGui::GetFrameCount();
    if (press.last_frame != frame - 1) press = {};
    press.last_frame = frame;

    app::AreaPointer ptr;
    const ImVec2 size(std::max(r.width(), 1.0f), std::max(r.height(), 1.0f));
    if (begin_fixed_area(it->first.c_str(), {r.x0, r.y0}, size)) {
        ImGui::InvisibleButton("area", size);
        ptr = read_press(press.pressed, press.dragging);
    }
    area_list_ = ImGui::GetWindowDrawList();
    ImGui::End();
    return ptr;
}

}  // namespace ui
