// app::Input and app::Effects: the plain edge between the window shell and the application.
// Each frame the shell turns the toolkit's events into one Input; QuillmereApp::frame answers
// with Effects for the shell to apply. Nothing here names SDL, OpenGL or ImGui.
#pragma once

#include "board/model.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Millis = std::chrono::milliseconds;

// Keys by their meaning; the shell maps both the logical key and the physical key into it.
enum class Key : std::uint16_t {
    Unknown,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Escape, Enter, Tab, Space, Backspace, Delete, Insert,
    Left, Right, Up, Down, Home, End, PageUp, PageDown,
    Minus, Equals, Plus, Comma, Period, Slash, Backslash, Semicolon, Quote, Grave,
    LeftBracket, RightBracket,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool command = false;  // the platform's command key: Ctrl on Linux
    bool operator==(const Modifiers&) const = default;
};

struct KeyEvent {
    Key key = Key::Unknown;       // logical: what the keyboard layout says
    Key physical = Key::Unknown;  // where the key sits (US layout names)
    bool pressed = true;          // false for a release
    bool repeat = false;
    Modifiers mods;
    // The bytes of Input::text this key typed itself (none when equal); what follows them was
    // typed after it.
    std::size_t text_from = 0, text_to = 0;
};

enum class Button : std::uint8_t { Primary, Secondary, Middle };

struct ButtonEvent {
    Button button = Button::Primary;
    bool pressed = true;
    std::uint8_t clicks = 1;  // 2 for a double click
    board::Vec2 pos;
    Modifiers mods;
};

struct Rect {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    float width() const { return std::max(0.0f, x1 - x0); }
    float height() const { return std::max(0.0f, y1 - y0); }
    board::Vec2 centre() const { return {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f}; }
    bool contains(board::Vec2 p) const { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; }
    bool operator==(const Rect&) const = default;
};

// The pointer's recent positions. A release usually comes in a frame with no movement of its
// own, so the speed a card is flung with is measured over the last moments instead.
class PointerTrail {
public:
    static constexpr auto window = Millis(100);

    void add(Instant t, board::Vec2 p) {
        samples_.push_back({t, p});
        while (samples_.size() > 2 && t - samples_.front().t > window) samples_.erase(samples_.begin());
    }
    // Points per second between the oldest and newest sample of the last `window`; zero when
    // the pointer rested longer than that.
    board::Vec2 velocity(Instant now) const {
        const Sample* first = nullptr;
        for (const Sample& s : samples_)
            if (now - s.t <= window) {
                first = &s;
                break;
            }
        if (!first || first == &samples_.back()) return {};
        const Sample& last = samples_.back();
        const float seconds = std::chrono::duration<float>(last.t - first->t).count();
        if (seconds <= 0.0f) return {};
        return {(last.p.x - first->p.x) / seconds, (last.p.y - first->p.y) / seconds};
    }

private:
    struct Sample {
        Instant t;
        board::Vec2 p;
    };
    std::vector<Sample> samples_;
};

struct Input {
    Rect canvas;                         // the content area in screen points (may be 0 x 0)
    float pixel_scale = 1.0f;            // framebuffer pixels per screen point
    std::optional<board::Vec2> pointer;  // none while the pointer is outside the window
    std::vector<KeyEvent> keys;
    std::string text;                    // typed text, in order
    std::vector<ButtonEvent> buttons;
    board::Vec2 wheel;                   // precise wheel steps, y up positive
    std::vector<std::filesystem::path> dropped;
    bool close_requested = false;

    // Pointer and keyboard state at the end of the frame, for the canvas gestures.
    Modifiers mods;                      // modifiers held now
    std::array<bool, 3> down{};          // buttons held now, indexed by Button
    board::Vec2 delta;                   // pointer movement since the previous frame
    board::Vec2 velocity;                // pointer velocity, screen points per second
    float pinch = 1.0f;                  // zoom factor of this frame (1 when none)
    std::vector<Key> held;               // keys held now (logical)
    bool wants_keyboard = false;         // a text field of the toolkit has keyboard focus
    bool over_panel = false;             // the toolkit takes the pointer: a window lies under it, or a popup is open
    bool over_window = false;            // a toolkit window (a popup too) lies under the pointer
    bool files_hovering = false;         // files from outside are dragged over the window

    bool is_held(Key k) const { return std::find(held.begin(), held.end(), k) != held.end(); }
    bool any_down() const { return down[0] || down[1] || down[2]; }
};

enum class Cursor : std::uint8_t { Default, Hand, Move, Grab, Text, Crosshair, ResizeNwse, ResizeNesw, ResizeEw, ResizeNs };

struct Effects {
    std::optional<std::string> title;
    std::optional<bool> always_on_top;
    std::optional<float> opacity;  // whole-window opacity to apply, 0..1
    Cursor cursor = Cursor::Default;
    bool hide_cursor = false;  // the loupe stands in for the pointer
    std::vector<std::string> open_urls;
    bool minimise = false;
    bool restore_and_focus = false;
    std::optional<Millis> repaint_after;  // draw again after this even without input
    bool close = false;                   // the window may close now

    // A shorter pending request wins.
    void repaint_in(Millis ms) {
        ms = std::max(ms, Millis(0));
        if (!repaint_after || ms < *repaint_after) repaint_after = ms;
    }
};

}  // namespace app
