#include "platform/interim_paint.hpp"

#include "app/view.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace platform {

static ImU32 rgba(int r, int g, int b, float alpha) {
    return IM_COL32(r, g, b, std::clamp(int(std::lround(alpha * 255.0f)), 0, 255));
}

void paint_plain(ImDrawList& draw, const app::QuillmereApp& app, const app::Rect& canvas) {
    float opacity = app.board.window.opacity;
    opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
    const ImVec2 c0(canvas.x0, canvas.y0), c1(canvas.x1, canvas.y1);
    draw.AddRectFilled(c0, c1, rgba(30, 31, 34, opacity));
    draw.PushClipRect(c0, c1, true);

    const board::Vec2 corner{canvas.x0, canvas.y0};
    const float zoom = app::view::zoom(app.board.view);
    for (const auto& item : app.board.items) {
        const auto p0 = app::view::to_screen(app.board.view, corner, item.pos);
        const auto p1 = app::view::to_screen(app.board.view, corner, {item.pos.x + item.size.x, item.pos.y + item.size.y});
        if (!std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p1.x) || !std::isfinite(p1.y)) continue;
        ImU32 fill = rgba(80, 84, 92, opacity);
        ImU32 ink = rgba(228, 228, 230, opacity);
        std::string text;
        if (const auto* note = item.kind.get<board::Kind::Note>()) {
            fill = rgba(247, 226, 124, opacity);
            ink = rgba(40, 36, 20, opacity);
            text = note->text;
        } else if (const auto* frame = item.kind.get<board::Kind::Frame>()) {
            fill = rgba(60, 62, 68, opacity * 0.6f);
            text = frame->title;
        } else if (const auto* slot = item.kind.get<board::Kind::Placeholder>()) {
            text = slot->label;
        } else if (const auto* link = item.kind.get<board::Kind::Link>()) {
            text = link->title.empty() ? link->url : link->title;
        } else if (const auto* file = item.kind.get<board::Kind::File>()) {
            text = file->path;
        } else {
            text = item.caption;
        }
        draw.AddRectFilled(ImVec2(p0.x, p0.y), ImVec2(p1.x, p1.y), fill, 4.0f);
        if (app.selection.contains(item.id))
            draw.AddRect(ImVec2(p0.x, p0.y), ImVec2(p1.x, p1.y), rgba(90, 160, 255, opacity), 4.0f, 0, 2.0f);
        if (!text.empty() && zoom > 0.2f) {
            draw.PushClipRect(ImVec2(p0.x, p0.y), ImVec2(p1.x, p1.y), true);
            draw.AddText(nullptr, 0.0f, ImVec2(p0.x + 8.0f, p0.y + 6.0f), ink, text.c_str(), nullptr,
                         std::max(1.0f, p1.x - p0.x - 16.0f));
            draw.PopClipRect();
        }
    }

    if (app.toast_slot) {
        const char* text = app.toast_slot->text.c_str();
        const ImVec2 size = ImGui::CalcTextSize(text);
        const ImVec2 at((canvas.x0 + canvas.x1 - size.x) * 0.5f, canvas.y1 - size.y - 36.0f);
        draw.AddRectFilled(ImVec2(at.x - 14.0f, at.y - 8.0f), ImVec2(at.x + size.x + 14.0f, at.y + size.y + 8.0f),
                           IM_COL32(20, 20, 22, 230), 8.0f);
        draw.AddText(at, IM_COL32(240, 240, 240, 255), text);
    }
    draw.PopClipRect();
}

}  // namespace platform
