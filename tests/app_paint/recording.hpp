// A painter that records what is drawn, for checking meaning (order, places, colours, clips)
// without a GPU. Text is measured with fixed metrics: every character half the font size wide,
// one line the font size tall, wrapped by whole words at the wrap width.
#pragma once

#include "app/core/painter.hpp"
#include "util/utf8.hpp"

#include <string>
#include <variant>
#include <vector>

namespace paint_test {

using app::Color;
using app::Rect;
using board::Vec2;

// Each record carries the clip in force when it was drawn, so a test can check clipping after the
// drawing code has popped its clips again.
struct FillRect { Rect r; Color c; float radius; app::Corners corners; Rect clip; };
struct StrokeRect { Rect r; Color c; float radius; float width; Rect clip; };
struct Line { Vec2 a, b; Color c; float width; Rect clip; };
struct Polyline { std::vector<Vec2> points; Color c; float width; bool closed; Rect clip; };
struct Circle { Vec2 centre; float radius; Color c; bool filled; float width; Rect clip; };
struct Convex { std::vector<Vec2> points; Color c; Rect clip; };
struct Mesh { app::TextureId texture; std::vector<app::Vertex> vertices; std::vector<std::uint16_t> indexes; Rect clip; };
struct Text { Vec2 at; app::TextStyle style; Color c; std::string text; Rect clip; };
using Op = std::variant<FillRect, StrokeRect, Line, Polyline, Circle, Convex, Mesh, Text>;

// Counts code points, not bytes, so the two bytes of an accented e give 1. The loop has no step of
// its own: next_code_point moves i forward.
inline std::size_t chars(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        util::next_code_point(s, i);
        ++n;
    }
    return n;
}

class Recorder : public app::Painter {
public:
    explicit Recorder(Rect screen = {0, 0, 10000, 10000}) { clips_.push_back(screen); }

    std::vector<Op> ops;

    // A new clip is cut to the one below it, so nesting can shrink the visible area but not widen
    // it.
    void push_clip(const Rect& r) override { clips_.push_back(app::intersect(clips_.back(), r)); }
    void pop_clip() override {
        // The screen rectangle from the constructor stays at the bottom, so clip() has an entry to
        // return even after one pop too many.
        if (clips_.size() > 1) clips_.pop_back();
    }
    Rect clip() const override { return clips_.back(); }
    // Counts the screen too: 1 means that pushes and pops are balanced.
    std::size_t depth() const { return clips_.size(); }

    void fill_rect(const Rect& r, Color c, float radius, app::Corners corners) override { ops.push_back(FillRect{r, c, radius, corners, clip()}); }
    void stroke_rect(const Rect& r, Color c, float radius, float width) override { ops.push_back(StrokeRect{r, c, radius, width, clip()}); }
    void line(Vec2 a, Vec2 b, Color c, float width) override { ops.push_back(Line{a, b, c, width, clip()}); }
    void polyline(std::span<const Vec2> pts, Color c, float width, bool closed) override {
        // The points are copied because a span owns nothing and the caller's buffer may be gone
        // when the test looks.
        ops.push_back(Polyline{{pts.begin(), pts.end()}, c, width, closed, clip()});
    }
    void fill_circle(Vec2 centre, float radius, Color c) override { ops.push_back(Circle{centre, radius, c, true, 0, clip()}); }
    void stroke_circle(Vec2 centre, float radius, Color c, float width) override { ops.push_back(Circle{centre, radius, c, false, width, clip()}); }
    void fill_convex(std::span<const Vec2> pts, Color c) override { ops.push_back(Convex{{pts.begin(), pts.end()}, c, clip()}); }
    void mesh(app::TextureId t, std::span<const app::Vertex> v, std::span<const std::uint16_t> idx) override {
        ops.push_back(Mesh{t, {v.begin(), v.end()}, {idx.begin(), idx.end()}, clip()});
    }
    void text(Vec2 at, const app::TextStyle& style, Color c, std::string_view s) override {
        ops.push_back(Text{at, style, c, std::string(s), clip()});
    }
    // Lines break before the character that would pass the wrap width, wherever in a word it
    // falls. At size 10 and wrap 15 a character is 5 wide, so four characters give {15, 20}. Empty
    // text still measures one line tall.
    Vec2 measure(const app::TextStyle& style, std::string_view s) override {
        const float cw = style.size * 0.5f;
        float widest = 0.0f, line = 0.0f;
        int lines = 1;
        for (std::size_t i = 0; i < s.size();) {
            const char32_t c = util::next_code_point(s, i);
            if (c == U'\n') {
                widest = std::max(widest, line);
                line = 0.0f;
                ++lines;
                continue;
            }
            // The small tolerance lets a line that fills the width exactly stay whole despite
            // float rounding. The test for line > 0 puts at least one character on a line, even
            // when the wrap width is smaller than a character.
            if (style.wrap > 0.0f && line + cw > style.wrap + 1e-3f && line > 0.0f) {
                widest = std::max(widest, line);
                line = 0.0f;
                ++lines;
            }
            line += cw;
        }
        // The last line has no break after it, so its width is taken here.
        widest = std::max(widest, line);
        return {widest, style.size * float(lines)};
    }

    template <class T>
    std::vector<T> all() const {
        // Copies the matching ops in drawing order, so indexes into the result tell what was
        // painted first.
        std::vector<T> out;
        for (const auto& op : ops)
            if (const auto* t = std::get_if<T>(&op)) out.push_back(*t);
        return out;
    }
    // Index of the first text op with this text, or -1.
    int text_index(std::string_view s) const {
        for (std::size_t i = 0; i < ops.size(); ++i)
            if (const auto* t = std::get_if<Text>(&ops[i]); t && t->text == s) return int(i);
        return -1;
    }

private:
    std::vector<Rect> clips_;
};

}  // namespace paint_test
