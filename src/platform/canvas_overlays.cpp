/*
 * Turns ImGui's mouse state into pointer events for the application's minimap, and gives the
 * minimap and the loupe their painters. An invisible button over the planned area senses the
 * mouse, while MinimapDrag carries a press from one frame to the next. The loupe follows on the
 * foreground list, which ImGui draws above its windows.
 */
#include "platform/canvas_overlays.hpp"

#include "app/overlays/minimap.hpp"

#include <imgui.h>

namespace platform {

namespace {

void minimap(app::QuillmereApp& app, const app::Input& in, const Fonts& fonts, MinimapDrag& drag, app::Effects& fx) {
    if (!app.settings.minimap || app.session.board.items.empty()) return;
    const auto plan =
        app::minimap::plan(app.session.board.items, app.session.board.view, in.canvas, app.overlays.minimap_world);
    if (!plan) {
        // With no map to show, a press under way is forgotten and cannot resume when the map
        // returns.
        drag = {};
        return;
    }
    const app::Rect& r = plan->area;
    ImGui::SetNextWindowPos(ImVec2(r.x0, r.y0));
    ImGui::SetNextWindowSize(ImVec2(r.x1 - r.x0, r.y1 - r.y0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // ImGui's default minimum size could make the window larger than a small map. The three pushes
    // match PopStyleVar(3) below.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("quillmere-minimap", nullptr, flags)) {
        ImGui::InvisibleButton("map", ImVec2(std::max(r.x1 - r.x0, 1.0f), std::max(r.y1 - r.y0, 1.0f)));
        const ImGuiIO& io = ImGui::GetIO();
        app::minimap::Pointer ptr;
        ptr.hovered = ImGui::IsItemHovered();
        // ImGui marks an absent mouse with -FLT_MAX; pos is then left unset.
        if (io.MousePos.x > -FLT_MAX / 2) ptr.pos = board::Vec2{io.MousePos.x, io.MousePos.y};
        // a press becomes a drag once the pointer moves past the toolkit's threshold; a press
        // released before that is a click
        if (ImGui::IsItemActivated()) drag.pressed = true;
        if (drag.pressed && ImGui::IsItemActive()) {
            if (!drag.dragging && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
                drag.dragging = true;
                ptr.drag_started = true;
                // The drag starts from where the button went down, not from where the threshold
                // was passed. Deltas follow from the next frame on.
                ptr.pos = board::Vec2{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
            } else if (drag.dragging) {
                ptr.dragging = true;
                ptr.delta = {io.MouseDelta.x, io.MouseDelta.y};
            }
        }
        // The release is judged before drag is cleared. A press released off the map without
        // dragging is no click.
        if (ImGui::IsItemDeactivated()) {
            if (drag.dragging)
                ptr.drag_stopped = true;
            else if (drag.pressed && ptr.hovered)
                ptr.clicked = true;
            drag = {};
        }
        ImDrawList& list = *ImGui::GetWindowDrawList();
        // Lifts the window's own clipping, so painting may reach beyond the map's area.
        list.PushClipRectFullScreen();
        ImGuiPainter painter(list, fonts);
        app.minimap_overlay(painter, in.canvas, ptr, fx);
        list.PopClipRect();
    }
    // ImGui requires End even when Begin returned false.
    ImGui::End();
    ImGui::PopStyleVar(3);
}

}  // namespace

void canvas_overlays(app::QuillmereApp& app, const app::Input& in, const Fonts& fonts, MinimapDrag& drag,
                     app::Effects& fx) {
    if (app.focus) return;
    minimap(app, in, fonts, drag, fx);
    ImGuiPainter painter(*ImGui::GetForegroundDrawList(), fonts);
    app.paint_loupe(painter, in, in.canvas, fx);
}

}  // namespace platform
