// app::NoteHeights: the heights the notes' texts last measured, so that a frame measures only the
// notes whose text, width or font changed. It belongs to one board (a pass for another generation
// starts it afresh) and never writes the board: the layout step does.
//
// A note is taken as unchanged while its text stays in the same buffer with the same length, at
// the same width, under the same font; a text found in another buffer is compared by its hash, so
// an undo that hands every note a copy of its own text measures nothing. A text written in place
// keeps its buffer: only the editor writes one so, and the pass checks the edited note's text in
// full every frame.
//
// Every change to the board is announced through changed() (mark_dirty does it): after a pass
// that measured every note, a frame with nothing announced, the same item list, the same font and
// no edit under way walks no note at all.
#pragma once

#include "app/core/painter.hpp"
#include "board/model.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace app {

class NoteHeights {
    struct Slot {
        std::uint64_t id = 0;
        bool measured = false;
        const char* data = nullptr;  // the buffer the text was in
        std::size_t length = 0;
        std::size_t hash = 0;
        float width = 0.0f;
        std::uint64_t font = 0;
        float height = 0.0f;
    };
    // What the last whole pass saw.
    struct Settled {
        std::uint64_t generation = 0;
        const board::Item* items = nullptr;
        std::size_t count = 0;
        std::uint64_t font = 0;
        std::uint64_t changes = 0;
    };

public:
    // Bytes of text a frame measures beyond the notes on screen (a few milliseconds), so that the
    // first frames of a large board stay smooth while its notes are measured over several.
    static constexpr std::size_t frame_budget = 200'000;

    // One frame's walk over the board's items, in their order.
    class Pass {
    public:
        // The height the text of the note at `index` of the items needs at `width`, when it is
        // known from an earlier frame.
        std::optional<float> known(std::size_t index, std::uint64_t id, const std::string& text, float width);
        // Measures it while the frame's budget lasts, or when `on_screen` (it cannot wait). None:
        // not measured yet; the note keeps its height until a later frame measures it.
        std::optional<float> measure(std::size_t index, std::uint64_t id, const std::string& text, float width,
                                     bool on_screen);
        // The item at `index` is no note.
        void other(std::size_t index);
        // Whether notes were left for a later frame.
        bool left() const { return left_; }
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        friend class NoteHeights;
        Pass(NoteHeights& cache, TextMeasurer& measurer, std::optional<std::uint64_t> edited,
             const std::vector<board::Item>& items);
        // The slot this note had in the last pass, wherever it was then.
        const Slot* last(std::size_t index, std::uint64_t id);
        void keep_aside();
        bool unchanged(const Slot& s, std::uint64_t id, const std::string& text, float width) const;

        NoteHeights& cache_;
        TextMeasurer& measurer_;
        std::uint64_t font_;
        std::optional<std::uint64_t> edited_;
        const std::vector<board::Item>& items_;
        std::size_t budget_ = frame_budget;
        bool left_ = false;
        std::unordered_map<std::uint64_t, Slot> moved_;  // the last pass's slots once the order changed
        bool reordered_ = false;
    };

    // Announces a change to the board.
    void changed() { ++changes_; }
    // Whether every note of `items`, of the board of `generation`, is known measured under the
    // measurer's font and nothing was announced since, with no note being edited.
    bool settled(std::uint64_t generation, const TextMeasurer& measurer, bool editing,
                 const std::vector<board::Item>& items) const;
    // The frame's pass over the board of `generation`, measuring with `measurer`; `edited` is the
    // note whose text is being edited, if any.
    Pass pass(std::uint64_t generation, TextMeasurer& measurer, std::optional<std::uint64_t> edited,
              const std::vector<board::Item>& items);

private:
    std::uint64_t generation_ = 0;
    std::vector<Slot> slots_;  // by item index, as the last pass left them
    std::uint64_t changes_ = 0;
    std::optional<Settled> settled_;
};

}  // namespace app
