// A Ui that shows nothing: it records what the app asked for, in order, and plays back what the
// text field does, one scripted turn per frame. Like the toolkit's, its field takes what was
// typed before it held the keyboard only in a frame it begins holding it.
#pragma once

#include "app/core/ui.hpp"
#include "app_paint/recording.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace overlay_test {

class FakeUi : public app::Ui {
public:
    // One frame of the text field: whether it holds the keyboard after the frame, text typed
    // (appended), and the rectangle it took (the field's own when unset).
    struct Turn {
        bool focused = true;
        std::string typed;
        std::optional<app::Rect> taken;
    };
    std::deque<Turn> turns;  // when empty, the field keeps the focus and nothing is typed
    std::vector<app::TextField> fields;
    std::vector<std::string> calls;
    paint_test::Recorder painter;

    app::FieldResult text_field(const app::TextField& f, std::string& text) override {
        calls.push_back("text field");
        fields.push_back(f);
        Turn t;
        if (!turns.empty()) {
            t = turns.front();
            turns.pop_front();
        }
        const bool took = held_ == f.key && !f.typed.empty();
        if (took) text += f.typed;
        text += t.typed;
        held_ = t.focused ? std::optional(f.key) : std::nullopt;
        return {t.focused, took || !t.typed.empty(), t.taken.value_or(f.rect), took};
    }
    std::vector<app::LineField> line_fields;
    app::LineResult line_field(const app::LineField& f, std::string&) override {
        line_fields.push_back(f);
        return {};
    }
    app::AreaPointer area(std::string_view id, const app::Rect&) override {
        calls.push_back("area " + std::string(id));
        return {};
    }
    app::Painter& area_painter() override {
        calls.push_back("area painter");
        return painter;
    }
    app::Painter& foreground() override {
        calls.push_back("foreground");
        return painter;
    }
    app::Painter& layer(std::string_view id) override {
        calls.push_back("layer " + std::string(id));
        return painter;
    }

private:
    std::optional<std::uint64_t> held_;  // the field holding the keyboard after the last turn
};

}  // namespace overlay_test
