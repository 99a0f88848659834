// app::Session: the open board and everything that belongs to it alone: its store, its
// generation, the dirty mark, the selection, the undo history, the edit in progress and what
// the window was told of its level. Opening another board replaces the whole session; nothing
// here outlives it.
#pragma once

#include "app/core/input.hpp"
#include "board/model.hpp"
#include "board/store.hpp"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace app {

inline constexpr std::size_t max_undo = 200;
inline constexpr auto autosave_delay = Millis(800);

// One entry of the undo or redo list: the whole item list, and a serial number that tells
// whether the checkpoint a command took is still the newest one. `step` names the user's step
// the entry belongs to and follows it between the two lists, so work that lands a step bit by
// bit finds it again after an undo or a redo.
struct Snapshot {
    std::uint64_t serial = 0;
    std::vector<board::Item> items;
    std::uint64_t step = 0;
};

struct History {
    std::deque<Snapshot> undo;   // oldest first, at most max_undo
    std::vector<Snapshot> redo;  // newest last
    std::uint64_t next_serial = 1;
};

// The in-place text edit of one card.
struct Edit {
    std::uint64_t id = 0;
    std::optional<board::Item> snapshot;  // the card when the edit began; none for a card just made
    std::uint64_t checkpoint = 0;         // serial of the checkpoint the edit relies on, 0 none
    bool focus = true;                    // one-shot: the editor takes keyboard focus when drawn
    std::optional<Rect> rect;             // the editor as last drawn
    // Typed for the field before it held the keyboard, in order, until the field takes it in.
    std::string typed;
    bool field_has_keys = false;  // the field held the keyboard as the last frame it was drawn ended
};

// A drop (files) or a paste (none) that came while the board was still being read, with the
// canvas and the screen point it came at: it runs on this board once the board is there.
struct HeldInput {
    Rect canvas;
    board::Vec2 point;
    std::vector<std::filesystem::path> dropped;
};

struct Session {
    // Loads the board from the store. `generation` numbers the boards opened in this window, so
    // switching is `session = Session(std::move(other), session.generation + 1)`.
    explicit Session(board::Store store_in, std::uint64_t generation_in = 0)
        : board(store_in.load()), store(std::move(store_in)), generation(generation_in) {}
    // A board still being read elsewhere: empty until its load lands, with `store` standing in
    // for the real one (its folder only).
    struct Loading {};
    Session(std::filesystem::path root, std::uint64_t generation_in, Loading)
        : generation(generation_in), loading(true) {
        store.root = std::move(root);
    }

    board::Board board;
    board::Store store;
    std::uint64_t generation = 0;
    // While the board is read on the worker: nothing may change or save the empty stand-in.
    bool loading = false;
    bool announce_open = false;  // say "Opened" when the load lands (a switch, not the start)
    // Open in another window: when this window last tried to take the board over. Once it has,
    // the view it showed, kept through the board's reading.
    Instant lock_tried{};
    std::optional<board::View> taken_over;
    std::vector<HeldInput> held;  // drops and pastes made while loading, in order
    std::optional<Instant> dirty_since;  // the first change not yet saved
    std::optional<Instant> failed_save;  // when the last save attempt failed
    std::set<std::uint64_t> selection;
    History history;
    std::optional<Edit> editing;
    // The first change on a board whose store keeps none said so in a toast.
    bool told_unkept = false;
    // Set by the importer so the cards one action adds take no second checkpoint.
    bool skip_card_checkpoint = false;
    // What the window was last told of this board's level and opacity.
    bool level_sent = false;
    std::optional<float> opacity_sent;
};

}  // namespace app
