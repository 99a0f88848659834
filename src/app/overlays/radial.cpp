// The radial menu's look: sector geometry (pure), then the painting of the open menu.
#include "app/overlays/radial.hpp"

#include "i18n/i18n.hpp"

#include <cmath>
#include <numbers>
#include <string_view>

namespace app::radial {

namespace {

constexpr double pi = std::numbers::pi;

board::Vec2 on_circle(board::Vec2 c, float r, double angle) {
    return {c.x + r * float(std::sin(angle)), c.y - r * float(std::cos(angle))};
}

// The k-th of the arc's angles of sector l; every angle is turned a hair clockwise so that
// the seams between sectors do not fall exactly on the axes.
double arc_angle(int l, int k) { return l * pi / 4.0 - pi / 8.0 + k * pi / 32.0 + 0.01; }

// The label's lines, each centred on its own, the block centred on `at`.
void centred_lines(Painter& p, board::Vec2 at, std::string_view text) {
    const TextStyle style{Font::Prop, label_size};
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    std::vector<board::Vec2> sizes;
    float height = 0.0f;
    for (const auto line : lines) {
        sizes.push_back(p.measure(style, line));
        height += sizes.back().y;
    }
    float y = at.y - height / 2.0f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        p.text({at.x - sizes[i].x / 2.0f, y}, style, white, lines[i]);
        y += sizes[i].y;
    }
}

}  // namespace

std::vector<board::Vec2> sector_outline(board::Vec2 c, int l) {
    std::vector<board::Vec2> out;
    out.reserve(2 * arc_points);
    for (int k = 0; k < arc_points; ++k) out.push_back(on_circle(c, outer_radius, arc_angle(l, k)));
    for (int k = arc_points - 1; k >= 0; --k) out.push_back(on_circle(c, inner_radius, arc_angle(l, k)));
    return out;
}

namespace {

// Between two neighbouring arc steps the outer and inner points make an isosceles trapezoid,
// which is convex; the whole sector is not (its inner arc bends inwards). The corners of
// piece k, as indexes into the outline.
std::array<std::uint16_t, 4> piece_corners(int k) {
    const auto inner = [](int j) { return std::uint16_t(2 * arc_points - 1 - j); };
    return {std::uint16_t(k), std::uint16_t(k + 1), inner(k + 1), inner(k)};
}

}  // namespace

std::vector<std::uint16_t> sector_triangles() {
    std::vector<std::uint16_t> out;
    out.reserve(6 * (arc_points - 1));
    for (int k = 0; k + 1 < arc_points; ++k) {
        const auto i = piece_corners(k);
        out.insert(out.end(), {i[0], i[1], i[2], i[0], i[2], i[3]});
    }
    return out;
}

board::Vec2 label_centre(board::Vec2 c, int l) { return on_circle(c, label_radius, l * pi / 4.0); }

void paint(Painter& p, const Radial& menu, std::optional<board::Vec2> pointer) {
    const board::Vec2 c = menu.centre;
    std::optional<RadialSlot> lit;
    if (pointer)
        if (const auto sector = navigation::radial_sector(c, *pointer)) lit = menu.slots[std::size_t(*sector)];

    p.fill_circle(c, disc_radius, disc_color);
    const auto triangles = sector_triangles();
    for (int l = 0; l < 8; ++l) {
        const RadialSlot slot = menu.slots[std::size_t(l)];
        const Color fill = slot == lit ? lit_color : sector_color;
        const auto outline = sector_outline(c, l);
        std::vector<Vertex> vertices;
        vertices.reserve(outline.size());
        for (const board::Vec2 point : outline) vertices.push_back({point, {}, fill});
        p.mesh(0, vertices, triangles);
        p.polyline(outline, outline_color, 1.0f, true);
        centred_lines(p, label_centre(c, l), i18n::tr(navigation::radial_label(slot)));
    }
    p.fill_circle(c, centre_radius, centre_color);
    const TextStyle q{Font::Prop, centre_text_size};
    p.text(anchored(c, p.measure(q, "Q"), Anchor::Centre), q, centre_text, "Q");
}

}  // namespace app::radial
