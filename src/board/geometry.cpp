// Item geometry: picture fractions <-> displayed fractions <-> card fractions, re-cropping,
// mark polylines, search matching and the tag normal form.
#include "board/model.hpp"

#include "util/utf8.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace board {

namespace {

// Masking keeps any stored value in 0..3, so 5 turns act as 1, and the default branch of the
// switches below means exactly three turns.
int quarter(std::uint8_t r) { return r & 3; }

// Picture fractions to displayed fractions: the quarter turn, then the mirror.
Vec2 to_displayed(const Item& it, Vec2 p) {
    Vec2 d;
    switch (quarter(it.rotation)) {
    case 0: d = {p.x, p.y}; break;
    // One clockwise turn with y pointing down: the picture's top-left (0, 0) lands at the
    // top-right (1, 0).
    case 1: d = {1.0f - p.y, p.x}; break;
    case 2: d = {1.0f - p.x, 1.0f - p.y}; break;
    default: d = {p.y, 1.0f - p.x}; break;
    }
    if (it.flip_x) d.x = 1.0f - d.x;
    return d;
}

// Inverse of to_displayed, so the steps run backwards: mirror first, then the turn. With rotation
// 1 and flip_x, (0.2, 0.3) is displayed at (0.3, 0.2); here the mirror gives (0.7, 0.2) and case 1
// returns (0.2, 0.3).
Vec2 to_picture(const Item& it, Vec2 d) {
    if (it.flip_x) d.x = 1.0f - d.x;
    switch (quarter(it.rotation)) {
    case 0: return {d.x, d.y};
    case 1: return {d.y, 1.0f - d.x};
    case 2: return {1.0f - d.x, 1.0f - d.y};
    default: return {1.0f - d.y, d.x};
    }
}

// A zero-width crop has no inside; dividing by it would put NaN into the board.
float span_or_one(float a, float b) {
    const float s = b - a;
    return s == 0.0f || !std::isfinite(s) ? 1.0f : s;
}

}  // namespace

// A turn or mirror can swap which corner is top-left, so min and max put the edges back in order.
// Crop {0.1, 0.2, 0.5, 0.6} at rotation 1 maps its corners to (0.8, 0.1) and (0.4, 0.5), giving
// {0.4, 0.1, 0.8, 0.5}.
Rect4 Item::display_crop() const {
    const Vec2 a = to_displayed(*this, {crop[0], crop[1]});
    const Vec2 b = to_displayed(*this, {crop[2], crop[3]});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The result is not clamped: a point outside the crop gets a fraction below 0 or above 1.
Vec2 Item::mark_to_local(Vec2 p) const {
    const Rect4 d = display_crop();
    const Vec2 q = to_displayed(*this, p);
    return {(q.x - d[0]) / span_or_one(d[0], d[2]), (q.y - d[1]) / span_or_one(d[1], d[3])};
}

// Undoes mark_to_local while the crop has a width and height; on a zero span every q falls on the
// same edge.
Vec2 Item::local_to_mark(Vec2 q) const {
    const Rect4 d = display_crop();
    return to_picture(*this, {d[0] + q.x * (d[2] - d[0]), d[1] + q.y * (d[3] - d[1])});
}

Mark Item::local_mark(const Mark& m) const {
    Mark out{m.shape, {}, m.color};
    out.points.reserve(m.points.size());
    for (const Vec2& p : m.points) out.points.push_back(mark_to_local(p));
    return out;
}

// Works in displayed fractions because size describes the card after turning. The old size is read
// here, so a caller must not assign size beforehand. The crop only shrinks, about its centre, and
// never grows back.
void Item::cover(Vec2 new_size) {
    const float ra = size.x / std::max(size.y, epsilon);
    const float rb = new_size.x / std::max(new_size.y, epsilon);
    Rect4 d = display_crop();
    const float cx = (d[0] + d[2]) * 0.5f;
    const float cy = (d[1] + d[3]) * 0.5f;
    // Ratios of degenerate sizes (zero or negative width) are meaningless: keep the crop then.
    if (std::isfinite(ra) && std::isfinite(rb) && ra > 0.0f && rb > 0.0f) {
        // The new shape is narrower, so the sides are trimmed: 200x100 to 100x100 gives ratios 2
        // and 1, and a full crop becomes 0.25..0.75 across.
        if (ra > rb) {
            const float w = (d[2] - d[0]) * rb / ra;
            d[0] = cx - w * 0.5f;
            d[2] = cx + w * 0.5f;
        } else if (ra < rb) {
            const float h = (d[3] - d[1]) * ra / rb;
            d[1] = cy - h * 0.5f;
            d[3] = cy + h * 0.5f;
        }
    }
    // Turning back may swap the corners again, so the stored crop is put in order too.
    const Vec2 a = to_picture(*this, {d[0], d[1]});
    const Vec2 b = to_picture(*this, {d[2], d[3]});
    crop = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    size = new_size;
}

std::vector<std::vector<Vec2>> Mark::polylines(float w, float h, float stroke) const {
    std::vector<std::vector<Vec2>> out;
    if (points.empty()) return out;
    const auto scaled = [&](Vec2 p) { return Vec2{p.x * w, p.y * h}; };
    const Vec2 a = scaled(points.front());
    const Vec2 b = scaled(points.back());
    switch (shape) {
    case MarkShape::Pen: {
        std::vector<Vec2> line;
        line.reserve(points.size());
        for (const Vec2& p : points) line.push_back(scaled(p));
        out.push_back(std::move(line));
        break;
    }
    case MarkShape::Arrow: {
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        // Written as a negation so that a NaN length is dropped along with a near-zero one, which
        // has no direction.
        if (!(len >= 0.001f)) break;
        const float theta = std::atan2(dy, dx);
        // The head is at least 10 long and grows with the stroke, but takes at most 60% of the
        // shaft: stroke 2 gives 10 on a length of 100, but 6 on a length of 10.
        const float head = std::min(0.6f * len, std::max(4.0f * stroke, 10.0f));
        out.push_back({a, b});
        out.push_back({{b.x - head * std::cos(theta + 0.45f), b.y - head * std::sin(theta + 0.45f)},
                       b,
                       {b.x - head * std::cos(theta - 0.45f), b.y - head * std::sin(theta - 0.45f)}});
        break;
    }
    case MarkShape::Circle: {
        const Vec2 c{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
        // The two points are opposite corners of the ellipse's bounding box, in either order,
        // hence the absolute values.
        const float rx = std::fabs(b.x - a.x) * 0.5f, ry = std::fabs(b.y - a.y) * 0.5f;
        std::vector<Vec2> ring;
        ring.reserve(49);
        for (int k = 0; k <= 48; ++k) {
            const float angle = 2.0f * static_cast<float>(M_PI) * static_cast<float>(k) / 48.0f;
            ring.push_back({c.x + rx * std::cos(angle), c.y + ry * std::sin(angle)});
        }
        // The cosine and sine of a rounded full turn may miss the start slightly; copying the
        // first point closes the ring exactly.
        ring.back() = ring.front();
        out.push_back(std::move(ring));
        break;
    }
    case MarkShape::Box: out.push_back({a, {b.x, a.y}, b, {a.x, b.y}, a}); break;
    }
    return out;
}

bool Item::matches(std::string_view query) const {
    const auto pieces = query_pieces(query);
    if (pieces.empty()) return true;
    std::string text;
    std::visit(
        [&](const auto& k) {
            using T = std::decay_t<decltype(k)>;
            // Kinds with text of their own are searched by that text and not by their caption;
            // images, palettes and drawings fall through to the caption.
            if constexpr (std::is_same_v<T, Kind::Note>) text = k.text;
            else if constexpr (std::is_same_v<T, Kind::Frame>) text = k.title;
            else if constexpr (std::is_same_v<T, Kind::Placeholder>) text = k.label;
            else if constexpr (std::is_same_v<T, Kind::File>) text = k.path;
            else if constexpr (std::is_same_v<T, Kind::Link>) text = k.url + " " + k.title;
            else text = caption;
        },
        kind.value);
    text = util::to_lower(text);
    for (std::string_view piece : pieces) {
        const std::string p = util::to_lower(piece);
        // Only the piece is lowered here. Tags are compared as stored, so they need the lower-case
        // form normalize_tag gives.
        const bool tag_hit = std::any_of(tags.begin(), tags.end(),
                                         [&](const std::string& t) { return t.starts_with(p); });
        if (!tag_hit && text.find(p) == std::string::npos) return false;
    }
    return true;
}

// Text with nothing but white space has no normal form and gives nullopt; "  Dark   Sky " gives
// "dark sky".
std::optional<std::string> normalize_tag(std::string_view text) {
    std::string joined;
    for (std::string_view piece : util::split_whitespace(text)) {
        if (!joined.empty()) joined.push_back(' ');
        joined.append(piece);
    }
    if (joined.empty()) return std::nullopt;
    return util::to_lower(joined);
}

// Whether the text at i is at its end or at white space.
static bool word_ends(std::string_view s, std::size_t i) {
    // Decoding advances i, which is a by-value copy, so the caller's scan position stays put.
    return i == s.size() || util::is_space(util::next_code_point(s, i));
}

// The pieces are views into query, so its characters must outlive them.
std::vector<std::string_view> query_pieces(std::string_view query) {
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    while (i < query.size()) {
        const std::size_t start = i;
        const char32_t c = util::next_code_point(query, i);
        if (util::is_space(c)) continue;
        // A phrase closes at the first quote that ends a word, else at the end of the query; a
        // quote inside a word stays part of the phrase.
        const bool phrase = c == U'"';
        const std::size_t from = phrase ? i : start;
        std::size_t end = query.size();
        for (std::size_t j = i; j < query.size();) {
            const std::size_t at = j;
            const char32_t d = util::next_code_point(query, j);
            // In "5"x 7" the quote after 5 is followed by x and does not close the phrase; the
            // last one does, leaving 5"x 7 as the piece.
            if (phrase ? d == U'"' && word_ends(query, j) : util::is_space(d)) {
                end = at;
                break;
            }
        }
        const std::string_view piece = util::trim(query.substr(from, end - from));
        if (!piece.empty()) pieces.push_back(piece);
        // A phrase also steps over its one-byte closing quote; the min covers an unclosed phrase,
        // where end is already the query's size.
        i = phrase ? std::min(end + 1, query.size()) : end;
    }
    return pieces;
}

std::string tag_query(std::string_view tag) {
    // A quote further inside a single word needs no quoting, since query_pieces gives quotes a
    // meaning only when they begin a word.
    const bool one_word = util::split_whitespace(tag).size() == 1 && util::trim(tag) == tag;
    if (one_word && !tag.starts_with('"')) return std::string(tag);
    // appended, not concatenated: GCC 12 at -O3 warns falsely about "..." + std::string
    std::string quoted;
    quoted.reserve(tag.size() + 2);
    quoted.append(1, '"').append(tag).append(1, '"');
    return quoted;
}

}  // namespace board
