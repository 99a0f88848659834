/*
 * Turns shape, text and clip calls into primitives on one Dear ImGui draw list. Drawing methods
 * ask room() whether the list can take more, turn away unusable input and pass colours through
 * straight() before they reach the list. Simple shapes use the toolkit's Add functions; repeated
 * circles and meshes reserve space and write vertices and indexes themselves, relative to the
 * list's current index. Drawing, measuring and font_state pick their font through font_for, so a
 * text is measured with the font it is drawn in. The painter holds the list by reference, so the
 * list must outlive it.
 */
#include "ui/imgui_painter.hpp"

#include "ui/fonts.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ui {

namespace {

ImVec2 v(board::Vec2 p) { return {p.x, p.y}; }

bool finite(board::Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool finite(const app::Rect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

ImDrawFlags corner_flags(app::Corners corners) {
    // No corners needs its own flag: the toolkit reads a value without corner bits as "round all
    // four".
    if (corners == 0) return ImDrawFlags_RoundCornersNone;
    ImDrawFlags f = 0;
    if (corners & app::TopLeft) f |= ImDrawFlags_RoundCornersTopLeft;
    if (corners & app::TopRight) f |= ImDrawFlags_RoundCornersTopRight;
    if (corners & app::BottomRight) f |= ImDrawFlags_RoundCornersBottomRight;
    if (corners & app::BottomLeft) f |= ImDrawFlags_RoundCornersBottomLeft;
    return f;
}

}  // namespace

app::Color straight(app::Color c) {
    const unsigned a = app::alpha(c);
    // Must come before the division by alpha below.
    if (a == 0) return 0;
    if (a == 255) return c;
    // Adding a / 2 rounds to nearest: channel 64 at alpha 128 gives (16320 + 64) / 128 = 128. The
    // cap catches a channel above its alpha, which would not fit a byte: 200 at alpha 100 gives
    // 510, held to 255.
    auto un = [a](unsigned ch) { return std::uint8_t(std::min(255u, (ch * 255u + a / 2) / a)); };
    return app::pack(un(app::red(c)), un(app::green(c)), un(app::blue(c)), std::uint8_t(a));
}

ImGuiPainter::ImGuiPainter(ImDrawList& list, const Fonts& fonts) : list_(list), fonts_(fonts) {}

void ImGuiPainter::push_clip(const app::Rect& r) {
    // a broken rectangle clips everything away rather than nothing
    const app::Rect safe = finite(r) ? r : app::Rect{0, 0, 0, 0};
    // The last argument intersects with the clip in force, so a nested clip can only shrink it. An
    // inverted rectangle becomes an empty one: x from 50 to 20 turns into 50 to 50. Something is
    // pushed in every case, so each push_clip needs its pop_clip.
    list_.PushClipRect(ImVec2(safe.x0, safe.y0), ImVec2(std::max(safe.x0, safe.x1), std::max(safe.y0, safe.y1)), true);
}

void ImGuiPainter::pop_clip() { list_.PopClipRect(); }

// Gives the clip in force, already intersected with the outer ones, which may be smaller than the
// rectangle last pushed.
app::Rect ImGuiPainter::clip() const {
    const ImVec2 a = list_.GetClipRectMin(), b = list_.GetClipRectMax();
    return {a.x, a.y, b.x, b.y};
}

void ImGuiPainter::fill_rect(const app::Rect& r, app::Color c, float radius, app::Corners corners) {
    if (!room()) return;
    if (!finite(r)) return;
    list_.AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), straight(c), std::max(0.0f, radius), corner_flags(corners));
}

void ImGuiPainter::stroke_rect(const app::Rect& r, app::Color c, float radius, float width) {
    if (!room()) return;
    if (!finite(r)) return;
    // Flags of 0 mean all corners here, so a radius above zero rounds all four.
    list_.AddRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), straight(c), std::max(0.0f, radius), 0, width);
}

void ImGuiPainter::line(board::Vec2 a, board::Vec2 b, app::Color c, float width) {
    if (!room()) return;
    if (!finite(a) || !finite(b)) return;
    list_.AddLine(v(a), v(b), straight(c), width);
}

void ImGuiPainter::polyline(std::span<const board::Vec2> points, app::Color c, float width, bool closed) {
    if (!room()) return;
    std::vector<ImVec2> pts;
    pts.reserve(points.size());
    for (auto p : points)
        if (finite(p)) pts.push_back(v(p));
    // Counted after the broken points were left out; the line then joins their neighbours
    // directly.
    if (pts.size() < 2) return;
    list_.AddPolyline(pts.data(), int(pts.size()), straight(c), closed ? ImDrawFlags_Closed : 0, width);
}

void ImGuiPainter::fill_circle(board::Vec2 centre, float radius, app::Color c) {
    if (!room()) return;
    // Written as !(radius > 0) so that NaN is refused along with zero and negative radii.
    if (!finite(centre) || !(radius > 0.0f) || !std::isfinite(radius)) return;
    list_.AddCircleFilled(v(centre), radius, straight(c));
}

// The toolkit builds the first circle, anti-aliased fringe and all; the others are copies of its
// vertices and indexes moved to their centres, which saves the tessellation per dot.
void ImGuiPainter::fill_circles(std::span<const board::Vec2> centres, float radius, app::Color c) {
    if (centres.empty() || !room()) return;
    if (!(radius > 0.0f) || !std::isfinite(radius)) return;
    std::size_t first = 0;
    while (first < centres.size() && !finite(centres[first])) ++first;
    if (first == centres.size()) return;
    const board::Vec2 origin = centres[first];
    const int vtx_before = list_.VtxBuffer.Size, idx_before = list_.IdxBuffer.Size;
    list_.AddCircleFilled(v(origin), radius, straight(c));
    const int vtx_count = list_.VtxBuffer.Size - vtx_before, idx_count = list_.IdxBuffer.Size - idx_before;
    // The toolkit adds nothing for a fully transparent colour, so there is no circle to copy.
    if (vtx_count == 0 || idx_count == 0) return;
    // copied out: the buffers may move as they grow
    const std::vector<ImDrawVert> verts(list_.VtxBuffer.Data + vtx_before, list_.VtxBuffer.Data + vtx_before + vtx_count);
    std::vector<ImDrawIdx> idx(list_.IdxBuffer.Data + idx_before, list_.IdxBuffer.Data + idx_before + idx_count);
    // The indexes count from the list's current base. Taking off the smallest makes them relative
    // to the circle's first vertex: 120, 122, 124 become 0, 2, 4.
    const ImDrawIdx first_index = *std::min_element(idx.begin(), idx.end());
    for (auto& i : idx) i = ImDrawIdx(i - first_index);
    for (std::size_t k = first + 1; k < centres.size(); ++k) {
        const board::Vec2 at = centres[k];
        if (!finite(at)) continue;
        // Asked again for each copy, since the copies themselves fill the list; the remaining
        // circles are left out.
        if (!room()) return;
        const float dx = at.x - origin.x, dy = at.y - origin.y;
        // The writes below must match these counts exactly, because the reserve already adds the
        // indexes to the draw command.
        list_.PrimReserve(idx_count, vtx_count);
        const auto base = ImDrawIdx(list_._VtxCurrentIdx);  // after the reserve, which may start a new offset
        // Each write advances _VtxCurrentIdx, so base has to be read before this loop. Only
        // positions change, as the circles share radius and colour.
        for (const ImDrawVert& vert : verts) list_.PrimWriteVtx(ImVec2(vert.pos.x + dx, vert.pos.y + dy), vert.uv, vert.col);
        for (const ImDrawIdx i : idx) list_.PrimWriteIdx(ImDrawIdx(base + i));
    }
}

void ImGuiPainter::stroke_circle(board::Vec2 centre, float radius, app::Color c, float width) {
    if (!room()) return;
    if (!finite(centre) || !(radius > 0.0f) || !std::isfinite(radius)) return;
    // A segment count of 0 lets the toolkit choose it from the radius.
    list_.AddCircle(v(centre), radius, straight(c), 0, width);
}

void ImGuiPainter::fill_convex(std::span<const board::Vec2> points, app::Color c) {
    if (!room()) return;
    std::vector<ImVec2> pts;
    pts.reserve(points.size());
    for (auto p : points) {
        // One broken point drops the whole polygon, unlike in polyline: without that corner the
        // fill would cover a different area.
        if (!finite(p)) return;
        pts.push_back(v(p));
    }
    if (pts.size() < 3) return;
    list_.AddConvexPolyFilled(pts.data(), int(pts.size()), straight(c));
}

void ImGuiPainter::mesh(app::TextureId texture, std::span<const app::Vertex> vertices,
                        std::span<const std::uint16_t> indexes) {
    if (!room()) return;
    if (vertices.empty() || indexes.size() < 3) return;
    for (auto i : indexes)
        if (i >= vertices.size()) return;  // a bad index would read another shape's vertices
    // Drops a trailing incomplete triangle: 8 indexes draw as 6.
    const std::size_t count = indexes.size() - indexes.size() % 3;
    // Untextured shapes sample the font atlas's white pixel, which leaves their tint unchanged.
    const ImVec2 white_uv = ImGui::GetFontTexUvWhitePixel();
    // A texture change can start a new draw command, so it comes before the reserve, and the pop
    // waits until the indexes are written.
    if (texture) list_.PushTextureID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)));
    list_.PrimReserve(int(count), int(vertices.size()));
    const auto base = ImDrawIdx(list_._VtxCurrentIdx);
    // a shape's vertices mostly share one tint: convert it once
    app::Color from = vertices[0].color, to = straight(from);
    for (const auto& vert : vertices) {
        if (vert.color != from) from = vert.color, to = straight(from);
        list_.PrimWriteVtx(v(vert.pos), texture ? v(vert.uv) : white_uv, to);
    }
    for (std::size_t i = 0; i < count; ++i) list_.PrimWriteIdx(ImDrawIdx(base + indexes[i]));
    if (texture) list_.PopTextureID();
}

// Without the renderer's vertex offsets a draw list holds at most 65,536 vertices (16-bit
// indexes); past that the toolkit would fail, so the rest of the frame's shapes are left out.
bool ImGuiPainter::room() const {
    // Asked before a shape's size is known: stopping at 60,000 leaves 5,536 vertices below the
    // limit for the next one.
    return (list_.Flags & ImDrawListFlags_AllowVtxOffset) || list_._VtxCurrentIdx < 60000;
}

ImFont* nearest_larger(const std::vector<ImFont*>& sizes, float size) {
    // Takes the first match, so the list must be sorted smallest first. With 16, 19 and 23 baked,
    // size 17 gets 19 and size 30 gets 23, enlarged.
    for (ImFont* f : sizes)
        if (f->FontSize >= size) return f;
    return sizes.empty() ? nullptr : sizes.back();
}

ImFont* ImGuiPainter::font_for(const app::TextStyle& style) const {
    const auto& baked = style.font == app::Font::Mono && !fonts_.mono_sizes.empty() ? fonts_.mono_sizes : fonts_.prop_sizes;
    // Null only when the chosen list is empty; the single fonts below serve that case.
    if (ImFont* f = nearest_larger(baked, style.size)) return f;
    if (style.font == app::Font::Mono && fonts_.mono) return fonts_.mono;
    // With a 16-point interface font, sizes above 22.4 take the large one.
    if (fonts_.prop_large && fonts_.prop && style.size > fonts_.prop->FontSize * 1.4f) return fonts_.prop_large;
    return fonts_.prop ? fonts_.prop : ImGui::GetFont();
}

void ImGuiPainter::text(board::Vec2 at, const app::TextStyle& style, app::Color c, std::string_view s) {
    if (!room()) return;
    if (s.empty() || !finite(at) || !(style.size > 0.0f)) return;
    // Characters noted now can be baked only between frames, so this draw still uses the glyphs
    // the font already has.
    if (fonts_.extra) fonts_.extra->note(s);
    list_.AddText(font_for(style), style.size, v(at), straight(c), s.data(), s.data() + s.size(),
                  std::max(0.0f, style.wrap));
}

board::Vec2 ImGuiPainter::measure(const app::TextStyle& style, std::string_view s) {
    if (!(style.size > 0.0f)) return {0, 0};
    // FLT_MAX sets no width limit, so only the wrap width breaks lines; 0 means no wrapping, as in
    // text().
    const ImVec2 size = font_for(style)->CalcTextSizeA(style.size, FLT_MAX, std::max(0.0f, style.wrap), s.data(),
                                                       s.data() + s.size());
    return {size.x, size.y};
}

// The font, its size and what it holds: glyphs merged in when the atlas is built again (the
// characters of other scripts) change the measures of texts that have them.
std::uint64_t ImGuiPainter::font_state(const app::TextStyle& style) const {
    const ImFont* f = font_for(style);
    // Starts from the font's address, so the value can be compared only within one run of the
    // program.
    std::uint64_t h = std::uint64_t(reinterpret_cast<std::uintptr_t>(f));
    // Multiplying after each xor makes the order count, so two fields that swap values give a
    // different result.
    const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
    mix(std::uint64_t(f->Glyphs.Size));
    mix(std::uint64_t(f->ConfigDataCount));
    std::uint32_t bits = 0;
    for (float v : {f->FontSize, f->Scale, f->FallbackAdvanceX, f->Ascent, f->Descent}) {
        // Hashes the exact bits of each float, so even the smallest change in a metric shows.
        std::memcpy(&bits, &v, sizeof bits);
        mix(bits);
    }
    return h;
}

}  // namespace ui
