// board: the plain value records of one board. Everything a board holds lives here and in
// nothing else; board.json is their direct encoding (document.hpp). No GUI, no I/O.
#pragma once

#include "contact/options.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace board {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Vec2&) const = default;
};

using Rect4 = std::array<float, 4>;            // x0, y0, x1, y1 or x, y, w, h as the field says
using Rgb = std::array<std::uint8_t, 3>;

inline constexpr Rect4 full_crop{0.0f, 0.0f, 1.0f, 1.0f};

// FLT_EPSILON: the floor for a divisor that may be a zero width or height.
inline constexpr float epsilon = 1.1920929e-7f;

// Less-than in the IEEE 754 total order (-0 before +0, NaNs at the ends), so a NaN that crept
// into a board never breaks a sort.
inline bool total_less(float a, float b) { return std::strong_order(a, b) < 0; }

enum class MarkShape : std::uint8_t { Pen, Arrow, Circle, Box };
enum class Analysis : std::uint8_t { None, Values3, Values5, Saturation, Detail, Squint };
enum class Guide : std::uint8_t { None, Thirds, PhiGrid, GoldenSpiral, Diagonals, Center };
enum class WatermarkPosition : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight, Center, Tiled };

inline constexpr std::string_view mark_shape_names[] = {"Pen", "Arrow", "Circle", "Box"};
inline constexpr std::string_view analysis_names[] = {"None",       "Values3", "Values5",
                                                      "Saturation", "Detail",  "Squint"};
inline constexpr std::string_view guide_names[] = {"None",         "Thirds",    "PhiGrid",
                                                   "GoldenSpiral", "Diagonals", "Center"};
inline constexpr std::string_view watermark_position_names[] = {"TopLeft",     "TopRight", "BottomLeft",
                                                                "BottomRight", "Center",   "Tiled"};

// The text form of a study view; texture keys contain it.
constexpr std::string_view name(Analysis a) { return analysis_names[static_cast<std::size_t>(a)]; }

struct Mark {
    MarkShape shape = MarkShape::Pen;
    std::vector<Vec2> points;  // picture fractions, or card fractions for a drawing card
    std::uint8_t color = 0;    // index into the six mark colours, used modulo 6

    // Polylines in a w x h area whose origin is the area's top-left corner.
    std::vector<std::vector<Vec2>> polylines(float w, float h, float stroke) const;

    bool operator==(const Mark&) const = default;
};

struct CardFace;

struct Kind {
    struct Image {
        bool operator==(const Image&) const = default;
    };
    struct Palette {
        std::vector<Rgb> colors;
        bool operator==(const Palette&) const = default;
    };
    struct Note {
        std::string text;
        std::uint8_t color = 0;  // one of five schemes, used modulo 5
        bool operator==(const Note&) const = default;
    };
    struct Frame {
        std::string title;
        bool operator==(const Frame&) const = default;
    };
    struct Placeholder {
        std::string label;
        bool operator==(const Placeholder&) const = default;
    };
    struct File {
        std::string path;
        bool folder = false;
        bool operator==(const File&) const = default;
    };
    struct Drawing {
        Mark mark;  // points in card fractions
        bool operator==(const Drawing&) const = default;
    };
    struct Link {
        std::string url;
        std::string title;  // empty until a link preview finds one
        bool operator==(const Link&) const = default;
    };

    using Variant = std::variant<Image, Palette, Note, Frame, Placeholder, File, Drawing, Link>;
    Variant value;

    Kind() = default;
    template <class T>
        requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, Kind>)
    Kind(T&& v) : value(std::forward<T>(v)) {}

    template <class T> bool is() const { return std::holds_alternative<T>(value); }
    template <class T> T* get() { return std::get_if<T>(&value); }
    template <class T> const T* get() const { return std::get_if<T>(&value); }
    std::size_t index() const { return value.index(); }

    // The face of a file or link card; none for every other kind.
    std::optional<CardFace> card_face() const;

    bool operator==(const Kind&) const = default;
};

inline constexpr std::string_view kind_names[] = {"Image", "Palette", "Note",    "Frame",
                                                  "Placeholder", "File", "Drawing", "Link"};

struct View {
    Vec2 offset;         // screen points from the canvas corner to the board origin
    float zoom = 1.0f;   // screen points per board unit
    bool operator==(const View&) const = default;
};

struct Adjust {
    std::int8_t brightness = 0;
    std::int8_t contrast = 0;
    std::int8_t saturation = 0;
    bool is_identity() const { return brightness == 0 && contrast == 0 && saturation == 0; }
    bool operator==(const Adjust&) const = default;
};

struct Item {
    std::uint64_t id = 0;
    std::string file;  // content name in the board's "images" folder; empty for cards without a picture
    Vec2 pos;
    Vec2 size;
    std::uint8_t rotation = 0;  // clockwise quarter turns, used modulo 4
    bool flip_x = false;
    bool grayscale = false;
    Analysis analysis = Analysis::None;
    Guide guide = Guide::None;
    std::uint8_t guide_orientation = 0;  // used modulo 4
    Rect4 crop = full_crop;              // x0, y0, x1, y1 in picture fractions
    Kind kind;
    bool locked = false;
    std::optional<Rect4> pinned;  // x, y, w, h in screen points when pinned to the screen
    std::vector<std::string> tags;
    std::vector<Mark> marks;
    std::string caption;
    std::optional<std::uint64_t> group;
    std::vector<Vec2> vanishing;  // picture fractions, at most three
    Adjust adjust;

    // Geometry (geometry.cpp): between picture fractions and card fractions.
    Rect4 display_crop() const;
    Vec2 mark_to_local(Vec2 p) const;
    Vec2 local_to_mark(Vec2 q) const;
    Mark local_mark(const Mark& m) const;
    // Re-crops so the picture keeps filling the card, undistorted, at the new size.
    void cover(Vec2 new_size);
    // Search: every piece of the query (query_pieces) is a tag prefix or occurs in the card's
    // text.
    bool matches(std::string_view query) const;

    bool operator==(const Item&) const = default;
};

struct Watermark {
    std::string text;
    WatermarkPosition position = WatermarkPosition::BottomRight;
    float opacity = 0.6f;
    bool perspective_lines = false;
    bool operator==(const Watermark&) const = default;
};

struct WindowSettings {
    float opacity = 1.0f;
    bool always_on_top = false;
    bool operator==(const WindowSettings&) const = default;
};

struct WatchFolder {
    std::filesystem::path path;
    std::vector<std::string> seen;
    std::vector<std::string> skipped;
    std::optional<std::uint64_t> frame;
    std::array<float, 3> cursor{0.0f, 0.0f, 0.0f};
    bool operator==(const WatchFolder&) const = default;
};

struct Board {
    std::vector<Item> items;  // stacking order: later items over earlier ones
    View view;
    std::uint64_t next_id = 0;
    WindowSettings window;
    Watermark watermark;
    std::optional<std::filesystem::path> export_dir;
    std::optional<WatchFolder> watch;
    contact::Options contact;
    std::map<std::uint8_t, View> saved_views;

    bool operator==(const Board&) const = default;
};

// The item with this id, or none.
inline const Item* find_item(const std::vector<Item>& items, std::uint64_t id) {
    for (const auto& i : items)
        if (i.id == id) return &i;
    return nullptr;
}
inline Item* find_item(std::vector<Item>& items, std::uint64_t id) {
    for (auto& i : items)
        if (i.id == id) return &i;
    return nullptr;
}

// The normal form of a tag: white space runs collapsed to one space, trimmed, lower case.
std::optional<std::string> normalize_tag(std::string_view text);

// The pieces of a search query: words between white space, except that a word beginning with a
// double quote runs to the next quote that ends a word, so "dark sky" is one piece (without
// its quotes, trimmed). An empty phrase is no piece.
std::vector<std::string_view> query_pieces(std::string_view query);
// The query that finds a tag as one piece: the tag itself, quoted when it holds white space or
// begins with a quote.
std::string tag_query(std::string_view tag);

}  // namespace board
