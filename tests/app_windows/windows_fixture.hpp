// The Boards window without a toolkit: a Ui that records what the window shows and clicks what
// the test names, and dialogs that answer what the test says.
#pragma once

#include "app/fixture.hpp"
#include "app_paint/recording.hpp"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace windows_test {

using namespace apptest;

// Records each frame's widgets; clicks the buttons and links named in `clicks` (once each),
// flips the check boxes named in `flips`, picks drop-down entries by id, types into fields.
class ScriptUi : public app::Ui {
public:
    struct Shown {
        std::string kind, text;
        bool enabled = true;
        std::string hover;
        app::Tone tone = app::Tone::Normal;
    };
    std::vector<Shown> shown;
    std::vector<std::string> panels;
    std::multiset<std::string> clicks, flips;
    std::map<std::string, std::size_t> picks;        // drop-down id -> entry index
    std::map<std::string, std::string> typing;       // field id -> text to put in it
    std::set<std::string> enter;                     // field ids that let go with Enter
    std::map<std::string, std::vector<std::string>> lists;  // drop-down id -> entries shown
    // slider id -> the value it moves to and what the pointer did, for one frame
    std::map<std::string, std::pair<int, app::SliderResult>> slides;
    std::map<std::string, int> slider_values;  // slider id -> the value it showed
    std::set<std::string> focused;             // field ids asked to take the keyboard focus
    std::vector<std::string> titles;           // of the panels shown
    std::set<std::string> close;               // panel ids whose close button is clicked
    std::vector<app::Panel> panel_looks;                    // the panels of this frame as asked

    // The button rows and banners of this frame.
    std::vector<std::pair<app::ButtonRow, std::vector<app::ToolButton>>> rows;
    std::vector<app::Banner> banners;
    // Called as each panel begins, with its id: a test's stand-in for what an overlay drawn
    // there would change.
    std::function<void(std::string_view)> on_panel;

    void begin_frame() {
        rows.clear();
        banners.clear();
        shown.clear();
        tiles_shown.clear();
        panels.clear();
        titles.clear();
        focused.clear();
        panel_looks.clear();
        wraps.clear();
    }
    bool has(std::string_view text) const { return find(text) != nullptr; }
    const Shown* find(std::string_view text) const {
        for (const auto& s : shown)
            if (s.text == text) return &s;
        return nullptr;
    }

    // The overlays' widgets: nothing typed, nothing pressed.
    // Set before a frame: typed into the card being edited in it.
    std::optional<std::string> card_typing;
    app::FieldResult text_field(const app::TextField& f, std::string& text) override {
        if (!card_typing) return {false, false, f.rect};
        text = *std::exchange(card_typing, std::nullopt);
        return {true, true, f.rect};
    }
    app::AreaPointer area(std::string_view, const app::Rect&) override { return {}; }
    app::Painter& area_painter() override { return painter; }
    app::Painter& foreground() override { return painter; }
    paint_test::Recorder painter;

    // Every panel is taken to be 300 x 40 points, put at its centre by its pivot.
    static app::Rect panel_rect(const app::Panel& p) {
        const float x0 = p.centre.x - 300.0f * p.pivot.x, y0 = p.centre.y - 40.0f * p.pivot.y;
        return {x0, y0, x0 + 300.0f, y0 + 40.0f};
    }
    app::Rect last_panel() const override { return last_panel_; }
    // Rows record their buttons as "tool" and click them by label through `clicks`.
    std::vector<std::size_t> button_row(const app::ButtonRow& row, std::span<const app::ToolButton> buttons) override {
        rows.push_back({row, {buttons.begin(), buttons.end()}});
        std::vector<std::size_t> clicked;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            shown.push_back({"tool", buttons[i].label, true, buttons[i].hover});
            if (take(clicks, buttons[i].label)) clicked.push_back(i);
        }
        return clicked;
    }
    std::optional<std::size_t> banner(const app::Banner& b) override {
        banners.push_back(b);
        last_panel_ = {b.canvas.x0, b.top, b.canvas.x1, b.top + 60.0f};
        return std::nullopt;
    }

    void begin_panel(const app::Panel& p) override {
        last_panel_ = panel_rect(p);
        if (on_panel) on_panel(p.id);
        panels.emplace_back(p.id);
        titles.emplace_back(p.title);
        panel_looks.push_back(p);
        if (p.open && (close.erase(std::string(p.id)) || std::exchange(close_panel, false))) *p.open = false;
    }
    app::SliderResult slider(const app::Slider& s, int& value) override {
        shown.push_back({"slider", std::string(s.label.empty() ? s.id : s.label)});
        auto it = slides.find(std::string(s.id));
        app::SliderResult r;
        if (it != slides.end()) {
            r = it->second.second;
            r.changed = value != it->second.first;
            value = it->second.first;
            slides.erase(it);
        }
        slider_values[std::string(s.id)] = value;
        return r;
    }
    void label(std::string_view text, const app::Label& look) override {
        shown.push_back({"label", std::string(text), true, {}, look.tone});
    }
    bool button(std::string_view text, const app::ButtonLook& look) override {
        shown.push_back({"button", std::string(text), look.enabled, std::string(look.hover)});
        return look.enabled && take(clicks, text);
    }
    bool check_box(std::string_view text, bool& value, std::string_view hover) override {
        shown.push_back({"check", std::string(text), true, std::string(hover)});
        if (!take(flips, text)) return false;
        value = !value;
        return true;
    }
    std::optional<std::size_t> drop_down(std::string_view id, std::string_view closed,
                                         std::span<const std::string> entries, std::optional<std::size_t>) override {
        shown.push_back({"drop-down", std::string(closed)});
        lists[std::string(id)] = {entries.begin(), entries.end()};
        auto it = picks.find(std::string(id));
        if (it == picks.end()) return std::nullopt;
        const std::size_t i = it->second;
        picks.erase(it);
        return i;
    }
    app::LineResult line_field(const app::LineField& f, std::string& text) override {
        shown.push_back({"field", std::string(f.id)});
        if (f.take_focus) focused.insert(std::string(f.id));
        app::LineResult r;
        if (auto it = typing.find(std::string(f.id)); it != typing.end()) {
            text = it->second;
            typing.erase(it);
            r.changed = true;
        }
        r.entered = enter.erase(std::string(f.id)) > 0;
        return r;
    }
    bool link(std::string_view text) override {
        shown.push_back({"link", std::string(text)});
        return take(clicks, text);
    }
    void spinner() override { shown.push_back({"spinner", {}}); }
    // Wrapping rows: the text before which each asked, and within what width.
    std::vector<std::pair<std::string, float>> wraps;
    void wrap_row(std::string_view text, const app::ButtonLook&, float width) override {
        wraps.emplace_back(text, width);
    }
    // The tiles shown in the last frame; clicks the tile at `tile_click` once.
    std::vector<app::Tile> tiles_shown;
    std::optional<std::size_t> tile_click;
    std::optional<std::size_t> tiles(const app::TileGrid& grid, std::span<const app::Tile> t) override {
        shown.push_back({"tiles", std::string(grid.id)});
        tiles_shown.assign(t.begin(), t.end());
        return std::exchange(tile_click, std::nullopt);
    }
    // Set before a frame: the panel's close button is clicked in it.
    bool close_panel = false;
    bool text_button(std::string_view text, const app::Label& look, std::string_view hover) override {
        shown.push_back({"text-button", std::string(text), true, std::string(hover), look.tone});
        return take(clicks, text);
    }
    // Selected ones are recorded as enabled and with the tone Bold, so a test can tell which is.
    bool selectable(std::string_view text, bool selected) override {
        shown.push_back({"selectable", std::string(text), selected, {}, selected ? app::Tone::Bold : app::Tone::Normal});
        return take(clicks, text);
    }

    // The context menu: open from the frame it is asked for until a row is clicked, close_popup
    // is called, or a test sets `click_outside` before a frame. Its rows are recorded as "row"
    // with the shortcut in `hover`, and clicked by label through `clicks`.
    bool menu_open = false;
    std::optional<board::Vec2> menu_at;
    bool click_outside = false;
    int menus_begun = 0;  // frames in which the menu was open
    void open_context_menu(board::Vec2 at) override {
        menu_open = true;
        menu_at = at;
    }
    bool begin_context_menu(std::string_view, float) override {
        if (std::exchange(click_outside, false)) menu_open = false;
        if (menu_open) ++menus_begun;
        return menu_open;
    }
    void close_popup() override { menu_open = false; }
    bool menu_row(std::string_view label, std::string_view shortcut) override {
        shown.push_back({"row", std::string(label), true, std::string(shortcut)});
        return take(clicks, label);
    }
    std::vector<std::string> menu_rows() const {
        std::vector<std::string> out;
        for (const auto& s : shown)
            if (s.kind == "row") out.push_back(s.text);
        return out;
    }

private:
    app::Rect last_panel_;
    static bool take(std::multiset<std::string>& from, std::string_view text) {
        auto it = from.find(std::string(text));
        if (it == from.end()) return false;
        from.erase(it);
        return true;
    }
};

// Dialogs that keep what was asked and answer when the test says.
class ScriptDialogs : public app::Dialogs {
public:
    struct State {
        std::vector<app::FileDialog> asked;
        std::deque<app::DialogDone> waiting;
    };
    explicit ScriptDialogs(std::shared_ptr<State> s) : state_(std::move(s)) {}
    bool ask(const app::FileDialog& d, app::DialogDone done) override {
        state_->asked.push_back(d);
        state_->waiting.push_back(std::move(done));
        return true;
    }
    // the app never hears from a dismissed dialog again
    void dismiss() override { state_->waiting.clear(); }

private:
    std::shared_ptr<State> state_;
};

class WindowsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        boards_root = tmp / "data" / "quillmere";
        ui = &script;
    }
    void open_app() {
        open();
        dialogs() = std::make_unique<ScriptDialogs>(dialog_state);
    }
    // One frame 16 ms after the last.
    app::Effects step(app::Input in = {}) {
        script.begin_frame();
        at += 16ms;
        return frame(at, std::move(in));
    }
    // Waits for the board's file work (a switch's save, a board file unpacked or written, the
    // next board's load) and takes it in, a frame each time, until the board is there and every
    // board file's result is taken: a quick one is sent before the frame after its start.
    app::Effects settle_io(app::Input in = {}) {
        app->board_io.wait_idle();
        app::Effects fx = step(std::move(in));
        while (app->session.loading || !app->board_io.idle() || app->board_io.files_saving > 0) {
            app->board_io.wait_idle();
            fx = step();
        }
        return fx;
    }
    void answer(std::optional<fs::path> p) {
        ASSERT_FALSE(dialog_state->waiting.empty());
        auto done = std::move(dialog_state->waiting.front());
        dialog_state->waiting.pop_front();
        done(std::move(p));
    }
    static app::Input key(app::Key k, app::Modifiers mods = {}) {
        app::Input in;
        in.keys.push_back({k, k, true, false, mods});
        in.mods = mods;
        return in;
    }
    // A board folder with the given notes saved in it.
    static void make_board(const fs::path& dir, const std::vector<board::Item>& items) {
        auto s = board::Store::open(dir);
        ASSERT_TRUE(s);
        board::Board b;
        b.items = items;
        b.next_id = 100;
        ASSERT_TRUE(s->save(b));
    }

    ScriptUi script;
    std::shared_ptr<ScriptDialogs::State> dialog_state = std::make_shared<ScriptDialogs::State>();
    fs::path boards_root;
    app::Clock::duration at{};
};

}  // namespace windows_test
