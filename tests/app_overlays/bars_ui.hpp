// The search bar and the draw toolbar without a toolkit: the windows' script Ui, which also
// records the colour swatches and clicks them by index, and gives every panel a rectangle of a
// fixed size under the point it was asked for, so the bars' stacking can be checked.
#pragma once

#include "app_windows/windows_fixture.hpp"

#include <optional>
#include <vector>

namespace bars_test {

using namespace windows_test;

class BarsUi : public ScriptUi {
public:
    static constexpr float panel_width = 520.0f, panel_height = 80.0f;

    std::vector<app::Swatch> swatches;         // of the last frame
    std::optional<std::size_t> swatch_click;   // clicked once
    std::vector<std::pair<std::string, float>> wraps;  // chip rows: label, width asked for

    void begin_frame() {
        ScriptUi::begin_frame();
        swatches.clear();
        wraps.clear();
    }
    void begin_panel(const app::Panel& p) override {
        ScriptUi::begin_panel(p);
        const float left = p.centre.x - p.pivot.x * panel_width, top = p.centre.y - p.pivot.y * panel_height;
        current_ = {left, top, left + panel_width, top + panel_height};
    }
    void end_panel() override { last_ = current_; }
    app::Rect last_panel() const override { return last_; }
    bool swatch(const app::Swatch& s) override {
        swatches.push_back(s);
        if (swatch_click != swatches.size() - 1) return false;
        swatch_click.reset();
        return true;
    }
    void wrap_row(std::string_view text, const app::ButtonLook&, float width) override {
        wraps.emplace_back(std::string(text), width);
    }

private:
    app::Rect current_, last_;
};

class BarsTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        ui = &bars;
    }
    app::Effects step(app::Input in = {}) {
        bars.begin_frame();
        at += 16ms;
        return frame(at, std::move(in));
    }
    static app::Input escape(bool other_field_focused = false) {
        app::Input in = key(app::Key::Escape);
        in.wants_keyboard = other_field_focused;
        return in;
    }
    // The texts of the widgets of one kind shown in the last frame, in order.
    std::vector<std::string> shown(std::string_view kind) const {
        std::vector<std::string> out;
        for (const auto& s : bars.shown)
            if (s.kind == kind) out.push_back(s.text);
        return out;
    }

    BarsUi bars;
};

}  // namespace bars_test
