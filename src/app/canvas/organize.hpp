// app::organize: the geometry of the canvas's questions and tidying commands: which card lies
// under a screen point, which cards a selection rectangle takes, where snapping pulls a moved
// box, and where aligning, spacing and packing into rows put cards. Pure functions over item
// lists; the QuillmereApp commands built on them live in organize.cpp.
#pragma once

#include "app/core/commands.hpp"
#include "app/core/input.hpp"
#include "board/model.hpp"
#include "image/image.hpp"
#include "jobs/channel.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace app::organize {

using Segment = std::pair<board::Vec2, board::Vec2>;

// An item's board rectangle, pos to pos + size, pinned or not.
Rect world_rect(const board::Item& item);

// An item's screen rectangle: its pinned rectangle placed at the canvas corner, else its board
// rectangle under the view.
Rect screen_rect(const board::Item& item, const board::View& view, board::Vec2 corner);

// Containment and overlap with the edges counted as inside.
bool contains(const Rect& r, board::Vec2 p);
bool overlaps(const Rect& a, const Rect& b);

// Whether screen point p lies on the item (near the stroke for a drawing card).
bool item_hit(const board::Item& item, const board::View& view, board::Vec2 corner, board::Vec2 p);

// The card under p: pinned cards first, then the others, frames by their title bar only,
// each pass topmost first.
std::optional<std::uint64_t> hit(const std::vector<board::Item>& items, const board::View& view,
                                 board::Vec2 corner, board::Vec2 p);

// The card's group in item order, or the card alone.
std::vector<std::uint64_t> group_of(const std::vector<board::Item>& items, std::uint64_t id);

// Result of snapping a moved box: the offsets to add and the guide lines to show.
struct Snap {
    float sx = 0.0f;
    float sy = 0.0f;
    std::vector<Segment> guides;
};

// Snaps box `moved` (board units) to the edges and centres of `targets` within `threshold`.
Snap snap(const Rect& moved, const std::vector<Rect>& targets, float threshold);

// New positions, in the order of `rects`, lining them up on a common edge or centre line.
std::vector<board::Vec2> align(const std::vector<Rect>& rects, Align align);

// New positions, in the order of `rects`, spacing them evenly along the axis.
std::vector<board::Vec2> distribute(const std::vector<Rect>& rects, Axis axis);

// Packing into rows: one entry per card.
struct GridCard {
    std::uint64_t id = 0;
    board::Vec2 pos;
    board::Vec2 size;
    bool operator==(const GridCard&) const = default;
};
// Orders, optionally gives one common height, and packs the cards into rows from their
// top-left corner. Returns the cards with their new pos and size, in layout order.
std::vector<GridCard> grid(std::vector<GridCard> cards, Heights heights,
                           const std::map<std::uint64_t, float>* keys);

}  // namespace app::organize

namespace app::sorting {

// What a picture looks like to the sort: mean CIE L* (0..100), the centre of the dominant
// 10-degree hue bin, and mean chroma (0..1).
struct Look {
    float lightness = 0.0f;
    float hue = 0.0f;
    float chroma = 0.0f;
};

// The look of an 8-bit RGBA picture; none when no pixel is opaque enough (alpha 16 or more).
std::optional<Look> look(const image::Image& picture);

// The sort measures every picture fitted to this square, so its keys do not depend on how
// large the copy it was measured from was.
inline constexpr std::uint32_t measured_side = 256;
// The look of a picture fitted to measured_side x measured_side.
std::optional<Look> measure(const image::Image& picture);
// The look of a picture file, decoded no larger than measuring needs; why not when the file
// cannot be read or decoded, or has no pixel opaque enough.
util::Result<Look> measure_file(const std::filesystem::path& path);

// A sort's pictures measured on the pool: one look (or none) per picture, in the order asked.
struct Measured {
    std::uint64_t ticket = 0;
    std::vector<std::optional<Look>> looks;
};

struct MeasureJobs;  // the jobs of one sort (organize.cpp)

// A sort whose pictures are being measured. It applies only to the board it began on, and only
// when the cards the arrangement moves are as they were then.
struct Pending {
    std::uint64_t ticket = 0;
    std::uint64_t generation = 0;
    SortBy by = SortBy::Lightness;
    std::vector<std::uint64_t> pictures;       // the measured pictures, in the order of the looks
    std::vector<std::string> picture_files;    // and their files
    std::vector<organize::GridCard> arranged;  // the cards the arrangement moves, as they were
    std::vector<std::string> files;            // the picture file of each of them
    // Jobs are started a few milliseconds' worth per frame: a cached sampling copy is copied
    // for its job on the main thread.
    std::shared_ptr<MeasureJobs> jobs;
    std::size_t started = 0;
    Instant asked;      // a long sort says it is sorting, once (importing::tell_now)
    bool told = false;
};

struct Sorting {
    jobs::Channel<Measured> channel;  // made with the first sort
    std::optional<Pending> pending;   // a newer sort replaces an older one still measuring
    std::uint64_t next_ticket = 1;
};

}  // namespace app::sorting
