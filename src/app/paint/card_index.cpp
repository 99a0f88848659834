/*
 * Keeps a grid over the board's unpinned cards so that a view can be answered without walking the
 * whole list. The index holds pointers into the item list, so settled() or current() must have
 * confirmed it before order() or touching() is used. rebuild() fixes the drawing order, takes the
 * rectangles from it and has fill_grid() sort them into cells; touching() gathers cells and puts
 * their cards back into that order.
 */
#include "app/paint/card_index.hpp"

#include "app/paint/board_paint.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// A card over more cells than this is looked at in every frame instead.
constexpr std::int64_t max_cells = 64;

bool overlaps(const Rect& a, const Rect& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

bool finite(const Rect& r) { return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1); }

}  // namespace

bool CardIndex::current(std::uint64_t generation, const std::vector<board::Item>& items) const {
    return key_ && *key_ == key_of(generation, items);
}

// The first call after a change only notes the key and returns false; a second call with the same
// key rebuilds and returns true. With a change between every two calls it stays false and nothing
// is built.
bool CardIndex::settled(std::uint64_t generation, const std::vector<board::Item>& items) {
    if (current(generation, items)) return true;
    const Key now = key_of(generation, items);
    if (seen_ && *seen_ == now) {
        rebuild(generation, items);
        return true;
    }
    seen_ = now;
    return false;
}

std::optional<CardIndex::Cells> CardIndex::cells_of(const Rect& r) const {
    if (!finite(r) || r.x1 < r.x0 || r.y1 < r.y0) return std::nullopt;
    const auto at = [&](float v, float o, std::int64_t n) {
        const double k = std::floor((double(v) - double(o)) / double(cell_));
        // Clamped while still a double, since a far coordinate would not fit the integer. The
        // limits -1 and n lie just outside the grid, so a rectangle wholly to its left ends with
        // x0 = 0 and x1 = -1 and counts no cells.
        return std::int64_t(std::clamp(k, -1.0, double(n)));
    };
    Cells c{at(r.x0, origin_.x, cols_), at(r.y0, origin_.y, rows_), at(r.x1, origin_.x, cols_), at(r.y1, origin_.y, rows_)};
    c.x0 = std::max<std::int64_t>(c.x0, 0);
    c.y0 = std::max<std::int64_t>(c.y0, 0);
    c.x1 = std::min(c.x1, cols_ - 1);
    c.y1 = std::min(c.y1, rows_ - 1);
    return c;
}

void CardIndex::rebuild(std::uint64_t generation, const std::vector<board::Item>& items) {
    key_ = key_of(generation, items);
    shown_written_.reset();
    order_ = drawing_order(items);
    unpinned_ = std::size_t(std::find_if(order_.begin(), order_.end(), [](const auto* i) { return i->pinned.has_value(); }) -
                            order_.begin());
    bounds_.clear();
    for (std::size_t k = 0; k < unpinned_; ++k) {
        const auto& item = *order_[k];
        bounds_.push_back({item.pos.x, item.pos.y, item.pos.x + item.size.x, item.pos.y + item.size.y});
    }
    fill_grid();
    perspective_.clear();
    for (const auto& item : items)
        if (!item.vanishing.empty()) perspective_.push_back(&item);
}

// Counting sort of the cards into their cells; the cells grow until the grid has no more of
// them than a few per card, so a board spread far apart costs no more than a dense one.
void CardIndex::fill_grid() {
    wide_.clear();
    Rect extent{0, 0, -1, -1};
    for (const auto& b : bounds_) {
        if (!finite(b) || b.x1 < b.x0 || b.y1 < b.y0) continue;
        extent = extent.x1 < extent.x0 ? b : Rect{std::min(extent.x0, b.x0), std::min(extent.y0, b.y0),
                                                  std::max(extent.x1, b.x1), std::max(extent.y1, b.y1)};
    }
    origin_ = {extent.x0, extent.y0};
    cell_ = 512.0f;
    // Example: 100 cards allow 1424 cells. A board 100000 units square needs 196 x 196 at 512, 98
    // x 98 at 1024 and 49 x 49 at 2048, and settles at 25 x 25 with cells of 4096.
    const double most = 4.0 * double(bounds_.size()) + 1024.0;
    const auto span = [&](float a, float b) { return std::floor((double(b) - double(a)) / double(cell_)) + 1.0; };
    while (extent.x1 >= extent.x0 && span(extent.x0, extent.x1) * span(extent.y0, extent.y1) > most) cell_ *= 2.0f;
    cols_ = extent.x1 < extent.x0 ? 0 : std::int64_t(span(extent.x0, extent.x1));
    rows_ = extent.x1 < extent.x0 ? 0 : std::int64_t(span(extent.y0, extent.y1));
    starts_.assign(std::size_t(cols_ * rows_ + 1), 0);
    std::vector<Cells> covered(bounds_.size());
    for (std::size_t k = 0; k < bounds_.size(); ++k) {
        const auto c = cells_of(bounds_[k]);
        if (!c || c->count() > max_cells) {
            // covered[k] keeps its empty default, so the filling loop below passes over this card.
            wide_.push_back(std::uint32_t(k));
            continue;
        }
        covered[k] = *c;
        for (auto y = c->y0; y <= c->y1; ++y)
            for (auto x = c->x0; x <= c->x1; ++x) ++starts_[std::size_t(y * cols_ + x + 1)];
    }
    // Counts were put one place up, so the running sum turns them into starts: cells holding 2, 0
    // and 1 cards give 0, 2, 0, 1 and then 0, 2, 2, 3.
    for (std::size_t i = 1; i < starts_.size(); ++i) starts_[i] += starts_[i - 1];
    entries_.assign(starts_.back(), 0);
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (std::size_t k = 0; k < bounds_.size(); ++k) {
        const auto& c = covered[k];
        for (auto y = c.y0; y <= c.y1; ++y)
            for (auto x = c.x0; x <= c.x1; ++x) entries_[next[std::size_t(y * cols_ + x)]++] = std::uint32_t(k);
    }
}

void CardIndex::touching(const Rect& area, std::vector<const board::Item*>& out) const {
    out.clear();
    const auto c = cells_of(area);
    // The grid serves up to a quarter of its cells: 4 of 16 go through it, 5 of 16 take the walk.
    if (!c || c->count() * 4 > cols_ * rows_) {
        // most of the board is in view (or the view is nowhere): one walk in order is cheaper
        for (std::size_t k = 0; k < unpinned_; ++k)
            if (overlaps(bounds_[k], area)) out.push_back(order_[k]);
    } else {
        found_.assign(wide_.begin(), wide_.end());
        for (auto y = c->y0; y <= c->y1; ++y) {
            const auto row = std::size_t(y * cols_);
            // For an area left of the grid x1 is -1; the unsigned sum wraps back to row, both ends
            // meet and nothing is added.
            found_.insert(found_.end(), entries_.begin() + starts_[row + std::size_t(c->x0)],
                          entries_.begin() + starts_[row + std::size_t(c->x1) + 1]);
        }
        // A place number is a position in drawing order, so sorting restores that order. It also
        // brings together the repeats of a card that spans several cells, which unique() needs to
        // drop them.
        std::sort(found_.begin(), found_.end());
        found_.erase(std::unique(found_.begin(), found_.end()), found_.end());
        for (auto k : found_)
            if (overlaps(bounds_[k], area)) out.push_back(order_[k]);
    }
    out.insert(out.end(), order_.begin() + std::ptrdiff_t(unpinned_), order_.end());
}

}  // namespace app
