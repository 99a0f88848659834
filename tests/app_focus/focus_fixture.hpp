// A board with pictures laid out by hand, the application on a fake clock, and helpers to feed
// the focus view one frame of input.
#pragma once

#include "app/fixture.hpp"
#include "support/items.hpp"
#include "app_paint/recording.hpp"

#include <cmath>

namespace focustest {

using app::Input;
using app::Key;
using app::Rect;
using board::Vec2;

inline const Rect canvas{0, 0, 1280, 800};

class FocusTest : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        open();
        settings().animations = true;
    }

    // Moves the application's clock to t0 + at (an empty frame).
    void at(app::Clock::duration d) { frame(d); }

    void add(board::Item i) { board().items.push_back(std::move(i)); }

    Input input() const {
        Input in;
        in.canvas = canvas;
        return in;
    }
    static Input with_key(Input in, Key k, app::Modifiers mods = {}) {
        app::KeyEvent ev;
        ev.key = k;
        ev.mods = mods;
        in.keys.push_back(ev);
        return in;
    }
    static void press(Input& in, Vec2 p, std::uint8_t clicks = 1) {
        in.buttons.push_back({app::Button::Primary, true, clicks, p, {}});
    }
    static void release(Input& in, Vec2 p, std::uint8_t clicks = 1) {
        in.buttons.push_back({app::Button::Primary, false, clicks, p, {}});
    }
    // A press and release at one point within one frame.
    static Input click_at(Input in, Vec2 p, std::uint8_t clicks = 1) {
        in.pointer = p;
        press(in, p, clicks);
        release(in, p, clicks);
        return in;
    }
    app::Effects feed(const Input& in) {
        app::Effects fx;
        app->focus_input(in, fx);
        return fx;
    }
    // Moves the clock and paints the view into a recorder.
    paint_test::Recorder paint_at(app::Clock::duration d, app::Effects* out = nullptr) {
        at(d);
        paint_test::Recorder rec;
        app::Effects fx;
        app->paint_focus(rec, input(), canvas, fx);
        if (out) *out = fx;
        return rec;
    }
};

inline ::testing::AssertionResult near_rect(const Rect& a, const Rect& b, float tol = 0.01f) {
    if (std::fabs(a.x0 - b.x0) <= tol && std::fabs(a.y0 - b.y0) <= tol && std::fabs(a.x1 - b.x1) <= tol &&
        std::fabs(a.y1 - b.y1) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x0 << ", " << a.y0 << ", " << a.x1 << ", " << a.y1 << ") vs ("
                                         << b.x0 << ", " << b.y0 << ", " << b.x1 << ", " << b.y1 << ")";
}

}  // namespace focustest
