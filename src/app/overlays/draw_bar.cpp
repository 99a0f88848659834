/*
 * Decides how the draw toolbar's swatches and Hide/Show label look and which items its Clear
 * touches, without drawing anything. For Clear, the target ids are worked out first, then tested
 * for anything to remove, and the same set is passed on to the removal.
 */
#include "app/overlays/draw_bar.hpp"

#include "app/paint/marks.hpp"

#include <algorithm>

namespace app::draw_bar {

// A colour index beyond the palette wraps round by the modulo, but the ring compares the two
// indices as given.
Swatch swatch(std::uint8_t index, std::uint8_t current) {
    const bool chosen = index == current;
    return {.fill = marks::mark_colors[index % marks::mark_colors.size()],
            .ring = chosen ? current_ring : other_ring,
            .ring_width = chosen ? 2.0f : 1.0f};
}

std::string_view drawings_label(bool shown) { return shown ? "Hide" : "Show"; }

std::set<std::uint64_t> clear_targets(const std::vector<board::Item>& items, const std::set<std::uint64_t>& selection) {
    if (!selection.empty()) return selection;
    std::set<std::uint64_t> all;
    for (const auto& item : items) all.insert(item.id);
    return all;
}

static bool is_drawing(const board::Item& item) { return item.kind.is<board::Kind::Drawing>(); }

bool has_drawings(const std::vector<board::Item>& items, const std::set<std::uint64_t>& targets) {
    return std::any_of(items.begin(), items.end(), [&](const board::Item& i) {
        return targets.contains(i.id) && (is_drawing(i) || !i.marks.empty());
    });
}

void remove_drawings(std::vector<board::Item>& items, const std::set<std::uint64_t>& targets) {
    // Cards that are drawings go entirely; the loop after it visits only the survivors, which stay
    // on the board and lose just their marks.
    std::erase_if(items, [&](const board::Item& i) { return targets.contains(i.id) && is_drawing(i); });
    for (auto& item : items)
        if (targets.contains(item.id)) item.marks.clear();
}

}  // namespace app::draw_bar
