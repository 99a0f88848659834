// Picture tiles in a scroll area and the small spinner that stands in for
// something still on its way.
#include "ui/imgui_ui.hpp"
#include "ui/widgets.hpp"

#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace ui {

namespace {

constexpr float caption_size = 14.0f;
// A thin scroll bar: three tiles and their gaps with it fill the content of a 372-point window.
constexpr float tiles_scrollbar = 4.0f;

// An arc turning with the clock, centred at c.
void draw_spinner(ImDrawList* list, ImVec2 c, float radius) {
    const float start = float(ImGui::GetTime()) * 6.0f;
    constexpr int segments = 24;
    list->PathClear();
    for (int i = 0; i <= segments; ++i) {
        const float a = start + float(i) / float(segments) * 4.5f;
        list->PathLineTo(ImVec2(c.x + std::cos(a) * radius, c.y + std::sin(a) * radius));
    }
    list->PathStroke(look::accent, 0, std::max(2.0f, radius * 0.25f));
}

// The middle square of a picture of the given aspect, in texture coordinates.
std::pair<ImVec2, ImVec2> middle_square(float aspect) {
    if (!(aspect > 0.0f) || !std::isfinite(aspect)) return {ImVec2(0, 0), ImVec2(1, 1)};
    if (aspect >= 1.0f) {
        const float cut = (1.0f - 1.0f / aspect) * 0.5f;
        return {ImVec2(cut, 0), ImVec2(1.0f - cut, 1)};
    }
    const float cut = (1.0f - aspect) * 0.5f;
    return {ImVec2(0, cut), ImVec2(1, 1.0f - cut)};
}

}  // namespace

void ImGuiUi::spinner() {
    if (!panel_shown_) return;
    const float side = ImGui::GetFrameHeight();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(side, side));
    draw_spinner(ImGui::GetWindowDrawList(), ImVec2(at.x + side * 0.5f, at.y + side * 0.5f), side * 0.3f);
}

std::optional<std::size_t> ImGuiUi::tiles(const app::TileGrid& grid, std::span<const app::Tile> tiles) {
    if (!panel_shown_ || tiles.empty()) return std::nullopt;
    for (const app::Tile& t : tiles) {
        want(t.caption);
        want(t.hover);
    }
    ImFont* small = nearest_larger(fonts_.prop_sizes, caption_size);
    if (!small) small = ImGui::GetFont();
    const std::size_t columns = std::max<std::size_t>(grid.columns, 1);
    const std::size_t rows = (tiles.size() + columns - 1) / columns;
    const float row = grid.side + small->FontSize + 2.0f * grid.spacing;
    const float width = float(columns) * grid.side + float(columns - 1) * grid.spacing + tiles_scrollbar;
    const std::string id(grid.id);

    std::optional<std::size_t> clicked;
    ImGui::PushID(widget_++);
    const StyleVars thin({{ImGuiStyleVar_ScrollbarSize, tiles_scrollbar}});
    ImGui::BeginChild(id.c_str(), ImVec2(width, std::min(grid.max_height, float(rows) * row)), false);
    place_tiles(grid, tiles, row, small, clicked);
    ImGui::EndChild();
    ImGui::PopID();
    return clicked;
}

// Pushed style is popped before the scroll area ends, as the toolkit asks.
void ImGuiUi::place_tiles(const app::TileGrid& grid, std::span<const app::Tile> tiles, float row, ImFont* small,
                          std::optional<std::size_t>& clicked) {
    const std::size_t columns = std::max<std::size_t>(grid.columns, 1);
    const std::size_t rows = (tiles.size() + columns - 1) / columns;
    const StyleVars spacing({}, {{ImGuiStyleVar_ItemSpacing, ImVec2(grid.spacing, grid.spacing)},
                                 {ImGuiStyleVar_FramePadding, ImVec2(0, 0)}});
    // each tile at its own place, so a long caption never pushes its neighbours aside
    const ImVec2 origin = ImGui::GetCursorPos();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const app::Tile& t = tiles[i];
        ImGui::PushID(int(i));
        ImGui::SetCursorPos(ImVec2(origin.x + float(i % columns) * (grid.side + grid.spacing),
                                   origin.y + float(i / columns) * row));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const ImVec2 side(grid.side, grid.side);
        if (t.picture && *t.picture) {
            const auto [uv0, uv1] = middle_square(t.aspect);
            const StyleColors frameless({{ImGuiCol_Button, 0}, {ImGuiCol_ButtonHovered, look::accent_dim},
                                         {ImGuiCol_ButtonActive, look::accent_soft}});
            const auto texture = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*t.picture));
            if (ImGui::ImageButton(texture, side, uv0, uv1, 0)) clicked = i;
            hover_text(t.hover);
        } else {
            ImGui::Dummy(side);
            draw_spinner(ImGui::GetWindowDrawList(), ImVec2(at.x + side.x * 0.5f, at.y + side.y * 0.5f), 12.0f);
        }
        // the caption under its own tile: after an item the toolkit goes back to the left edge
        ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + grid.side + grid.spacing * 0.5f));
        ImGui::PushFont(small);
        ImGui::PushStyleColor(ImGuiCol_Text, look::weak);
        ImGui::PushClipRect(at, ImVec2(at.x + grid.side, at.y + row), true);
        ImGui::TextUnformatted(t.caption.data(), t.caption.data() + t.caption.size());
        ImGui::PopClipRect();
        ImGui::PopStyleColor();
        ImGui::PopFont();
        ImGui::PopID();
    }
    ImGui::SetCursorPos(ImVec2(origin.x, origin.y + float(rows) * row - grid.spacing));
    ImGui::Dummy(ImVec2(1, 1));
}

}  // namespace ui
