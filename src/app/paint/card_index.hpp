// app::CardIndex: what the card pass derives from the whole item list, kept while the board is
// unchanged: the drawing order, each card's board rectangle and a coarse grid of them, and the
// pictures with vanishing points. A frame with nothing changed then looks only at the cards in
// its view. It never writes the board and never decides what a card looks like.
//
// Every change to the board is announced through changed() (mark_dirty does it); the index also
// counts as stale for another board, a reallocated item list or another item count. Cards that
// move without an announcement (a drag under way, a slide) are the caller's to paint with a full
// pass. Pinned cards sit at screen positions that follow the view: they are always handed out.
#pragma once

#include "app/core/input.hpp"
#include "board/model.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace app {

class CardIndex {
public:
    // Announces a change to the board.
    void changed() { ++changes_; }
    // Whether the index describes `items` of the board of `generation` with nothing announced since.
    bool current(std::uint64_t generation, const std::vector<board::Item>& items) const;
    void rebuild(std::uint64_t generation, const std::vector<board::Item>& items);
    // Whether the index is current, rebuilding it once the board is found unchanged since the
    // last call: a board that changes every frame (notes landing, a text typed) is not indexed
    // every frame only to be walked in full.
    bool settled(std::uint64_t generation, const std::vector<board::Item>& items);

    // Every card in drawing order.
    const std::vector<const board::Item*>& order() const { return order_; }
    // The cards whose board rectangles touch `area` (board units), then the pinned cards, in
    // drawing order; a card it hands out may still fall outside `area`, never the reverse.
    void touching(const Rect& area, std::vector<const board::Item*>& out) const;
    // The pictures with vanishing points, in list order.
    const std::vector<const board::Item*>& perspective() const { return perspective_; }

    // Whether what the card pass writes per card for every card (where each was shown) was
    // written under the current index, with `count` entries; a rebuild forgets it.
    bool shown_written(std::size_t count) const { return shown_written_ && *shown_written_ == count; }
    void set_shown_written(std::optional<std::size_t> count) { shown_written_ = count; }

private:
    struct Key {
        std::uint64_t generation = 0;
        const board::Item* items = nullptr;
        std::size_t count = 0;
        std::uint64_t changes = 0;
        bool operator==(const Key&) const = default;
    };
    struct Cells {
        std::int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive
        std::int64_t count() const { return x1 < x0 || y1 < y0 ? 0 : (x1 - x0 + 1) * (y1 - y0 + 1); }
    };
    // The grid's cells `r` covers, clamped to the grid; none when `r` is not finite.
    std::optional<Cells> cells_of(const Rect& r) const;
    void fill_grid();

    std::uint64_t changes_ = 0;
    Key key_of(std::uint64_t generation, const std::vector<board::Item>& items) const {
        return {generation, items.data(), items.size(), changes_};
    }

    std::optional<Key> key_;
    std::optional<Key> seen_;  // the board as the last call to settled() found it
    std::vector<const board::Item*> order_;
    std::size_t unpinned_ = 0;  // the unpinned cards lead order_
    std::vector<Rect> bounds_;  // board rectangles of the unpinned cards, by place in order_
    // The grid: cols_ x rows_ square cells of cell_ board units from origin_; cell k holds the
    // places in order_ of the cards over it, at entries_[starts_[k]] .. entries_[starts_[k + 1]].
    board::Vec2 origin_;
    float cell_ = 512.0f;
    std::int64_t cols_ = 0, rows_ = 0;
    std::vector<std::uint32_t> starts_, entries_;
    std::vector<std::uint32_t> wide_;  // cards over too many cells (or not finite), always looked at
    std::vector<const board::Item*> perspective_;
    std::optional<std::size_t> shown_written_;
    mutable std::vector<std::uint32_t> found_;
};

}  // namespace app
