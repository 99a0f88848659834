/*
 * Builds each ray and the horizon as a segment longer than needed, then cuts it to its box. lines
 * chooses the directions and passes the segments to clip, which returns the visible part or
 * nothing. No state is kept between calls.
 */
#include "perspective/perspective.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace perspective {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

float length(board::Vec2 v) { return std::hypot(v.x, v.y); }

board::Vec2 centre(const Box& b) { return {(b.x0 + b.x1) * 0.5f, (b.y0 + b.y1) * 0.5f}; }

float diagonal(const Box& b) { return std::hypot(b.x1 - b.x0, b.y1 - b.y0); }

bool contains(const Box& b, board::Vec2 p) { return p.x >= b.x0 && p.x <= b.x1 && p.y >= b.y0 && p.y <= b.y1; }

// Brings an angle into [-pi, pi).
float wrap(float a) {
    // fmod keeps the sign of its first argument, so a negative remainder needs a full turn added.
    float r = std::fmod(a + pi, 2.0f * pi);
    if (r < 0.0f) r += 2.0f * pi;
    return r - pi;
}

}  // namespace

std::optional<Segment> clip(board::Vec2 a, board::Vec2 b, const Box& box) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    float t0 = 0.0f, t1 = 1.0f;
    // p * t <= q for each edge
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {a.x - box.x0, box.x1 - a.x, a.y - box.y0, box.y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge: it is wholly outside or the edge sets no limit,
        // and dividing by zero is avoided.
        if (p[i] == 0.0f) {
            if (q[i] < 0.0f) return std::nullopt;
            continue;
        }
        const float t = q[i] / p[i];
        // A negative p means entering across this edge, a positive one leaving. From (-10, 5) to
        // (10, 5) in a box of 0 to 10, t0 rises to 0.5 and t1 stays 1, leaving (0, 5) to (10, 5).
        if (p[i] < 0.0f)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return std::nullopt;
    }
    if (!std::isfinite(t0) || !std::isfinite(t1)) return std::nullopt;
    return Segment{{a.x + dx * t0, a.y + dy * t0}, {a.x + dx * t1, a.y + dy * t1}};
}

Lines lines(const Box& r, std::span<const board::Vec2> points, const Box& h) {
    Lines out;
    const board::Vec2 c = centre(r);
    const float D = diagonal(r);
    for (std::size_t k = 0; k < points.size(); ++k) {
        const board::Vec2 p = points[k];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        const float d = length({p.x - c.x, p.y - c.y});
        // No spot of the picture is farther from p than d + D / 2, so each ray passes its far
        // side.
        const float reach = 2.0f * d + 2.0f * D;
        std::vector<float> angles;
        if (contains(r, p)) {
            for (int j = 0; j < 16; ++j) angles.push_back(float(j) * pi / 8.0f);
        } else {
            const float tc = std::atan2(c.y - p.y, c.x - p.x);
            float lo = pi, hi = -pi;
            const board::Vec2 corners[4] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
            for (const auto& q : corners) {
                // Measured from the direction of the centre, corners at 170 and -170 degrees seen
                // from the right become -10 and 10, a spread of 20 rather than 340.
                const float rel = wrap(std::atan2(q.y - p.y, q.x - p.x) - tc);
                lo = std::min(lo, rel);
                hi = std::max(hi, rel);
            }
            const float s = hi - lo;
            // The half step puts each ray mid-slice, so none runs along the outermost corners.
            for (int j = 0; j < 11; ++j) angles.push_back(tc + lo + s * (float(j) + 0.5f) / 11.0f);
        }
        for (float t : angles) {
            const board::Vec2 end{p.x + reach * std::cos(t), p.y + reach * std::sin(t)};
            if (auto seg = clip(p, end, r)) out.rays.push_back(Ray{seg->a, seg->b, k});
        }
    }
    if (!points.empty()) {
        const board::Vec2 p0 = points[0];
        board::Vec2 dir{100.0f, 0.0f};
        if (points.size() >= 2) dir = {points[1].x - p0.x, points[1].y - p0.y};
        const float len = length(dir);
        // Two coinciding points leave dir at zero, and then there is no horizon.
        if (len != 0.0f) dir = {dir.x / len, dir.y / len};
        const bool usable = std::isfinite(dir.x) && std::isfinite(dir.y) && (dir.x != 0.0f || dir.y != 0.0f) &&
                            std::isfinite(p0.x) && std::isfinite(p0.y);
        if (usable) {
            const board::Vec2 hc = centre(h);
            // Long enough to cross h both ways, even when p0 lies far outside it.
            const float half = 2.0f * length({p0.x - hc.x, p0.y - hc.y}) + 4.0f * diagonal(h);
            out.horizon = clip({p0.x - half * dir.x, p0.y - half * dir.y}, {p0.x + half * dir.x, p0.y + half * dir.y}, h);
        }
    }
    return out;
}

}  // namespace perspective
