// ui::ImGuiPainter: app::Painter on a Dear ImGui draw list. The canvas hands premultiplied
// colours; ImGui's renderer blends straight alpha, so colours are turned back to straight
// alpha here (the blend then gives exactly the premultiplied result, and the toolkit's
// anti-aliased edges still fade to transparent).
#pragma once

#include "app/core/painter.hpp"

#include <vector>

struct ImDrawList;
struct ImFont;

namespace ui {

class ExtraGlyphs;

struct Fonts {
    ImFont* prop = nullptr;        // interface size
    ImFont* prop_large = nullptr;  // baked large, for big text (scaled bitmaps blur)
    ImFont* mono = nullptr;
    // Every baked size, smallest first: text is drawn from the nearest size at least as large.
    std::vector<ImFont*> prop_sizes;
    std::vector<ImFont*> mono_sizes;
    std::vector<ImFont*> bold_sizes;  // the interface's bold text, smallest first
    ExtraGlyphs* extra = nullptr;     // told of every text drawn, when there is one
};

// The baked font for text of this size: the smallest at least as large, else the largest.
ImFont* nearest_larger(const std::vector<ImFont*>& sizes, float size);

// Straight-alpha form of a premultiplied colour (fully transparent stays all zero).
app::Color straight(app::Color premultiplied);

class ImGuiPainter final : public app::Painter {
public:
    ImGuiPainter(ImDrawList& list, const Fonts& fonts);

    void push_clip(const app::Rect& r) override;
    void pop_clip() override;
    app::Rect clip() const override;

    void fill_rect(const app::Rect& r, app::Color c, float radius, app::Corners corners) override;
    void stroke_rect(const app::Rect& r, app::Color c, float radius, float width) override;
    void line(board::Vec2 a, board::Vec2 b, app::Color c, float width) override;
    void polyline(std::span<const board::Vec2> points, app::Color c, float width, bool closed) override;
    void fill_circle(board::Vec2 centre, float radius, app::Color c) override;
    void fill_circles(std::span<const board::Vec2> centres, float radius, app::Color c) override;
    void stroke_circle(board::Vec2 centre, float radius, app::Color c, float width) override;
    void fill_convex(std::span<const board::Vec2> points, app::Color c) override;
    void mesh(app::TextureId texture, std::span<const app::Vertex> vertices,
              std::span<const std::uint16_t> indexes) override;

    void text(board::Vec2 at, const app::TextStyle& style, app::Color c, std::string_view s) override;
    board::Vec2 measure(const app::TextStyle& style, std::string_view s) override;
    std::uint64_t font_state(const app::TextStyle& style) const override;

private:
    ImFont* font_for(const app::TextStyle& style) const;
    bool room() const;

    ImDrawList& list_;
    Fonts fonts_;
};

}  // namespace ui
