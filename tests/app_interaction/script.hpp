// Scripted input for the canvas: a pointer that presses, moves and releases, and keys, each
// step one frame of the application 16 ms after the last, on a 1280 x 800 canvas.
#pragma once

#include "app/fixture.hpp"
#include "support/items.hpp"

#include <array>

namespace interaction {

using namespace apptest;
using app::Button;
using app::Key;
using app::Modifiers;
using board::Vec2;

inline constexpr Modifiers none{};
inline constexpr Modifiers shift{.shift = true};
// Sets ctrl and command together, so code that reads either flag sees the shortcut.
inline constexpr Modifiers cmd{.ctrl = true, .command = true};
inline constexpr Modifiers cmd_shift{.shift = true, .ctrl = true, .command = true};
inline constexpr Modifiers alt{.alt = true};
inline constexpr Modifiers alt_shift{.shift = true, .alt = true};
inline constexpr Modifiers alt_cmd{.ctrl = true, .alt = true, .command = true};

// Test names from the rows' own names.
template <class Row>
std::string row_name(const ::testing::TestParamInfo<Row>& p) {
    // GoogleTest accepts only letters, digits and underscores here and wants each name once. "card
    // 100x50" becomes "card_100x50"; two rows that differ only in punctuation would clash.
    std::string n = p.param.name;
    for (auto& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

// Keeps the pointer, buttons and modifiers between frames. Each event helper copies them through
// base(), adds its own event and runs one frame through step(), whose effects stay in last.
class Canvas : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        open();
        // With animations off, view changes finish in the frame that makes them. A test of gliding
        // turns them on again.
        settings().animations = false;
        step();
    }

    // Puts these items on the board (next_id after the largest id) and resets the history.
    void board_with(std::vector<board::Item> items) {
        // Ids 1 and 5 give next_id 6; an empty list gives 0.
        std::uint64_t next = 0;
        for (const auto& i : items) next = std::max(next, i.id + 1);
        board().items = std::move(items);
        board().next_id = next;
        undo_stack().clear();
        redo_stack().clear();
        selection().clear();
        dirty_since().reset();
    }

    // The reference points into the board's vector, so fetch it again after anything that adds or
    // removes cards. An unknown id throws, which fails the test.
    board::Item& item(std::uint64_t id) {
        for (auto& i : board().items)
            if (i.id == id) return i;
        throw std::runtime_error("no item " + std::to_string(id));
    }
    bool has(std::uint64_t id) const {
        return std::any_of(board().items.begin(), board().items.end(),
                           [&](const board::Item& i) { return i.id == id; });
    }
    // Ids in the order in which the board stores its items.
    std::vector<std::uint64_t> order() const {
        std::vector<std::uint64_t> out;
        for (const auto& i : board().items) out.push_back(i.id);
        return out;
    }
    using Ids = std::set<std::uint64_t>;

    // ---- one frame ----
    app::Input base() const {
        app::Input in;
        in.pointer = pointer;
        in.down = down;
        in.mods = mods;
        in.held = held;
        in.velocity = velocity;
        return in;
    }
    app::Effects step(app::Input in) {
        clock += frame_time;
        last = frame(clock, std::move(in));
        return last;
    }
    app::Effects step() { return step(base()); }
    app::Effects wait(app::Clock::duration d) {
        // step() adds one frame_time itself, so the clock moves by exactly d: 284 + 16 for 300 ms.
        // All of it passes in a single frame.
        clock += d - frame_time;
        return step();
    }

    // ---- pointer ----
    void hover(Vec2 p) {
        pointer = p;
        step();
    }
    void press(Vec2 p, Button b = Button::Primary, std::uint8_t clicks = 1) {
        auto in = base();
        // The delta needs the old pointer, so it is taken before the pointer moves. Without an
        // earlier position it keeps its default.
        if (pointer) in.delta = {p.x - pointer->x, p.y - pointer->y};
        pointer = p;
        down[std::size_t(b)] = true;
        in.pointer = p;
        in.down = down;
        in.buttons.push_back({b, true, clicks, p, mods});
        step(in);
    }
    void move_to(Vec2 p) {
        auto in = base();
        in.delta = pointer ? Vec2{p.x - pointer->x, p.y - pointer->y} : Vec2{};
        pointer = p;
        in.pointer = p;
        step(in);
    }
    // Needs a pointer position from an earlier hover, press or move_to, as release does.
    void move_by(Vec2 d) { move_to({pointer->x + d.x, pointer->y + d.y}); }
    void release(Button b = Button::Primary, std::uint8_t clicks = 1) {
        // Cleared before base() copies the buttons, so the frame already sees this one up.
        down[std::size_t(b)] = false;
        auto in = base();
        in.buttons.push_back({b, false, clicks, *pointer, mods});
        step(in);
    }
    void click(Vec2 p, Button b = Button::Primary) {
        press(p, b);
        release(b);
    }
    void drag(Vec2 from, Vec2 to, Button b = Button::Primary) {
        press(from, b);
        move_to(to);
        release(b);
    }
    void wheel(float notches) {
        auto in = base();
        in.wheel.y = notches;
        step(in);
    }

    // ---- keys ----
    void key(Key k, Modifiers m = none, Key physical = Key::Unknown, bool repeat = false) {
        auto in = base();
        in.keys.push_back({k, physical, true, repeat, m});
        step(in);
    }
    void key_up(Key k, Modifiers m = none) {
        auto in = base();
        in.keys.push_back({k, Key::Unknown, false, false, m});
        step(in);
    }

    app::Clock::duration clock{};
    app::Clock::duration frame_time = 16ms;
    app::Effects last;
    std::optional<Vec2> pointer;
    std::array<bool, 3> down{};
    Modifiers mods;
    std::vector<Key> held;
    Vec2 velocity;
};

}  // namespace interaction
