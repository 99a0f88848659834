// Keyboard commands: the key table, its modifier rules and Esc/Enter priorities, nudging,
// select all and the tool and flag toggles. Command is Ctrl on Linux; the saved views follow
// the physical digit key so they work on every layout.
#include "app/canvas/keys.hpp"

#include "app/core/app.hpp"
#include "app/canvas/organize.hpp"
#include "app/canvas/view.hpp"

#include "i18n/i18n.hpp"

#include <chrono>

namespace app {

namespace {

std::optional<std::uint8_t> digit(Key k) {
    if (k >= Key::Num1 && k <= Key::Num9) return static_cast<std::uint8_t>(int(k) - int(Key::Num0));
    return std::nullopt;
}

void say(QuillmereApp& app, std::string_view english) { app.toast(std::string(i18n::tr(english))); }

// Esc, with any modifiers: the first that applies.
void escape(QuillmereApp& app) {
    if (!std::holds_alternative<std::monostate>(app.canvas.tool)) {
        app.canvas.tool = std::monostate{};
    } else if (app.canvas.crop_item) {
        app.toggle_crop_mode();
    } else if (app.canvas.radial.open) {
        app.canvas.radial.open = false;
    } else if (app.canvas.draw_mode) {
        app.toggle_draw_mode();
    } else {
        app.session.selection.clear();
    }
}

void backspace(QuillmereApp& app) {
    if (auto* p = std::get_if<tools::Perspective>(&app.canvas.tool)) {
        for (auto& i : app.session.board.items)
            if (i.id == p->item && !i.vanishing.empty()) {
                app.checkpoint();
                i.vanishing.pop_back();
                app.mark_dirty();
                break;
            }
    } else if (auto* m = std::get_if<tools::Measure>(&app.canvas.tool)) {
        if (!m->lines.empty())
            m->lines.pop_back();
        else
            m->unit.reset();
    } else {
        app.delete_selection();
    }
}

void arrow(QuillmereApp& app, Key k, const Modifiers& mods) {
    if (mods.alt) {
        app.align_selection(k == Key::Left ? 0 : k == Key::Right ? 2 : k == Key::Up ? 3 : 5);
        return;
    }
    if (mods.command) return;
    board::Vec2 step{k == Key::Left ? -1.0f : k == Key::Right ? 1.0f : 0.0f,
                     k == Key::Up ? -1.0f : k == Key::Down ? 1.0f : 0.0f};
    if (mods.shift) step = {step.x * 10.0f, step.y * 10.0f};
    app.nudge(step);
}

// One press (repeats included) of a key that is not a saved-view digit, Q, or Command+V.
void press(QuillmereApp& app, const Input& in, const KeyEvent& ev) {
    const bool alt = ev.mods.alt, shift = ev.mods.shift, cmd = ev.mods.command;
    const board::Vec2 corner{in.canvas.x0, in.canvas.y0};
    switch (ev.key) {
    case Key::A:
        if (cmd) app.select_all();
        break;
    case Key::B:
        if (alt) {
            if (!cmd) app.cycle_vision();
        } else if (!cmd)
            shift ? app.cycle_board_values() : app.toggle_selection(&board::Item::grayscale);
        break;
    case Key::C:
        if (cmd) break;  // the copy request
        if (alt)
            app.align_selection(1);
        else
            shift ? app.turn_spiral() : app.cycle_guide();
        break;
    case Key::D:
        if (cmd)
            app.duplicate_selection();
        else if (shift) {
            app.canvas.drawings_shown = !app.canvas.drawings_shown;
            say(app, app.canvas.drawings_shown ? "Drawings shown" : "Drawings hidden");
        } else
            app.toggle_draw_mode();
        break;
    case Key::E:
        if (!cmd && !shift) app.add_placeholder(corner, app.anchor(in));
        break;
    case Key::F:
        if (cmd) {
            app.finish_edit();
            if (!app.overlays.search) app.overlays.search = Search{};
            app.overlays.search->focus = true;
        } else
            app.fit(in.canvas);
        break;
    case Key::G:
        if (cmd && shift)
            app.toggle_group();
        else if (cmd)
            app.add_frame(corner, app.anchor(in));
        else
            app.arrange_grid_by(shift);
        break;
    case Key::H:
        if (alt)
            app.distribute_selection(true);
        else
            app.overlays.help = !app.overlays.help;
        break;
    case Key::I:
        if (!cmd) {
            app.toggle_picker();
        }
        break;
    case Key::J:
        if (cmd) break;
        if (shift)
            app.clear_perspective();
        else
            app.toggle_perspective();
        break;
    case Key::K:
        if (!cmd) app.toggle_measure();
        break;
    case Key::L:
        if (alt)
            app.sort_selection(false);
        else if (!cmd)
            shift ? app.toggle_pin(in.canvas) : app.toggle_lock();
        break;
    case Key::M:
        if (alt)
            app.align_selection(4);
        else if (!cmd)
            app.toggle_selection(&board::Item::flip_x);
        break;
    case Key::N:
        if (!cmd && shift)
            app.cycle_note_color();
        else if (!cmd)
            app.add_note(corner, app.anchor(in));
        break;
    case Key::R:
        if (alt)
            app.sort_selection(true);
        else if (!cmd)
            app.rotate_selection(shift ? -1 : 1);
        break;
    case Key::S:
        if (cmd) {
            if (!shift && app.save_now()) say(app, "Saved");
        } else if (!alt)
            shift ? app.start_practice() : app.surprise();
        break;
    case Key::T:
        if (cmd) {
            if (app.session.selection.empty()) say(app, "Select something to tag");
        } else
            app.toggle_always_on_top();
        break;
    case Key::V:
        if (alt)
            app.distribute_selection(false);
        else
            app.cycle_analysis(!shift);
        break;
    case Key::X:
        if (!cmd) shift ? app.reset_crop(corner) : app.toggle_crop_mode();
        break;
    case Key::Y:
        if (cmd) app.redo();
        break;
    case Key::Z:
        if (cmd) shift ? app.redo() : app.undo();
        break;
    case Key::Num1:
        if (!cmd) app.zoom_100(corner, app.anchor(in));
        break;
    case Key::LeftBracket: app.step_opacity(-1); break;
    case Key::RightBracket: app.step_opacity(+1); break;
    case Key::Left:
    case Key::Right:
    case Key::Up:
    case Key::Down: arrow(app, ev.key, ev.mods); break;
    case Key::Enter:
        if (app.canvas.crop_item)
            app.toggle_crop_mode();
        else if (!cmd && !app.session.editing)
            app.open_focus(in.pointer && organize::contains(in.canvas, *in.pointer) ? in.pointer : std::nullopt,
                           corner);
        break;
    case Key::Escape: escape(app); break;
    case Key::Backspace:
    case Key::Delete: backspace(app); break;
    case Key::Home: app.fit(in.canvas); break;
    case Key::F1: app.overlays.help = !app.overlays.help; break;
    default: break;
    }
}

}  // namespace

void keys::handle(QuillmereApp& app, const Input& in) {
    if (in.wants_keyboard) return;
    // Copy and paste wait until every key of the frame has run: copy first, then paste.
    bool copy = false, paste = false;
    for (const KeyEvent& ev : in.keys) {
        const Modifiers& m = ev.mods;
        if (ev.pressed && m.command && !m.alt) {
            // saved views follow where the key sits, so Shift+digit on any layout still works
            const auto n = digit(ev.physical != Key::Unknown ? ev.physical : ev.key);
            if (n) {
                m.shift ? app.save_view(*n) : app.go_to_view(*n);
                continue;
            }
        }
        if (ev.key == Key::Q) {
            if (m.command) continue;
            if (ev.pressed && !ev.repeat && !app.canvas.radial.open)
                app.open_radial(in);
            else if (!ev.pressed && app.canvas.radial.open) {
                if (in.pointer) app.pick_radial(in, *in.pointer);
                app.canvas.radial.open = false;
            }
            continue;
        }
        if (ev.key == Key::V && m.command) {
            paste |= ev.pressed;
            continue;
        }
        if (ev.pressed && ev.key == Key::C && m.command) copy = true;  // with Alt too
        if (ev.pressed) press(app, in, ev);
    }
    if (copy) app.copy_selection();
    if (paste) app.paste(in.canvas, std::nullopt, app.anchor(in));
}

board::Vec2 QuillmereApp::anchor(const Input& in) const {
    const Rect& c = in.canvas;
    if (in.pointer && in.pointer->x >= c.x0 && in.pointer->x <= c.x1 && in.pointer->y >= c.y0 && in.pointer->y <= c.y1)
        return *in.pointer;
    return c.centre();
}

void QuillmereApp::nudge(board::Vec2 step) {
    const bool any = std::any_of(session.board.items.begin(), session.board.items.end(),
                                 [&](const board::Item& i) { return session.selection.contains(i.id) && !i.locked; });
    if (!any) return;
    // a held arrow key is one undo step; a pause of more than 0.9 s starts the next
    if (!canvas.last_nudge || now() - *canvas.last_nudge > std::chrono::milliseconds(900)) checkpoint();
    canvas.last_nudge = now();
    const float z = view::zoom(session.board.view);
    for (auto& i : session.board.items) {
        if (!session.selection.contains(i.id) || i.locked) continue;
        if (i.pinned) {
            (*i.pinned)[0] += step.x;
            (*i.pinned)[1] += step.y;
        } else {
            i.pos.x += step.x / z;
            i.pos.y += step.y / z;
        }
    }
    mark_dirty();
}

void QuillmereApp::select_all() {
    session.selection.clear();
    for (const auto& i : session.board.items) session.selection.insert(i.id);
}

void QuillmereApp::toggle_perspective() {
    if (std::holds_alternative<tools::Perspective>(canvas.tool)) {
        canvas.tool = std::monostate{};
        return;
    }
    std::vector<std::uint64_t> pictures;
    for (const auto& i : session.board.items)
        if (session.selection.contains(i.id) && i.kind.is<board::Kind::Image>()) pictures.push_back(i.id);
    if (pictures.size() != 1) {
        toast(std::string(i18n::tr("Select one picture, then press J for perspective lines")));
        return;
    }
    canvas.crop_item.reset();
    canvas.picker = false;
    canvas.draw_mode = false;
    canvas.radial.open = false;
    canvas.tool = tools::Perspective{pictures[0], std::nullopt};
    toast(std::string(i18n::tr("Perspective: click where lines meet to add a vanishing point")));
}

void QuillmereApp::toggle_measure() {
    if (std::holds_alternative<tools::Measure>(canvas.tool)) {
        canvas.tool = std::monostate{};
        return;
    }
    canvas.crop_item.reset();
    canvas.picker = false;
    canvas.draw_mode = false;
    canvas.radial.open = false;
    canvas.tool = tools::Measure{};
    toast(std::string(i18n::tr("Measure: drag across something to use it as the unit (a head, say)")));
}

}  // namespace app
