// Keyboard commands of the board: each key event finds its command in the keymap and runs it.
// What stays as code are the rules that are not one key to one command: Q held and released,
// Enter finishing a crop first, and copy and paste waiting until the frame's keys have run.
// Also here: the commands that exist only as keys (nudging, select all, the tool toggles).
#include "app/canvas/keys.hpp"

#include "app/core/app.hpp"
#include "app/core/commands.hpp"
#include "app/core/view.hpp"
#include "app/overlays/editor.hpp"

#include <chrono>

namespace app {

namespace {

// The radial menu opens on the first press of Q and picks where the pointer is on its release.
void hold_radial(QuillmereApp& app, const Input& in, const KeyEvent& ev) {
    if (ev.pressed && !ev.repeat && !app.canvas.radial.open) {
        app.run(Command::RadialMenu, in);
    } else if (!ev.pressed && app.canvas.radial.open) {
        if (in.pointer) app.pick_radial(in, *in.pointer);
        app.canvas.radial.open = false;
    }
}

// The keymap's command, after the rule that depends on what is going on: Enter finishes
// cropping first, whatever is held.
std::optional<Command> command_of(const QuillmereApp& app, const KeyEvent& ev) {
    const auto command = command_for(Context::Canvas, ev);
    if (ev.key == Key::Enter && (!command || command == Command::OpenFocus) && app.canvas.crop_item)
        return Command::ToggleCrop;
    return command;
}

// While a card's text is edited its field has the keyboard, but Ctrl+F still ends the edit and
// opens the search bar: nothing in the field uses it.
void search_from_editor(QuillmereApp& app, const Input& in) {
    if (!app.session.editing) return;
    for (const KeyEvent& ev : in.keys)
        if (ev.pressed && command_for(Context::Canvas, ev) == Command::Search) {
            app.run(Command::Search, in);
            return;
        }
}

// Escape among the keys after the one that opened the editor ends the edit; what was typed
// between them, which the field never saw, is the card's text.
void escape_edit(QuillmereApp& app, const Input& in, const KeyEvent* opener, const KeyEvent& escape) {
    board::Item* item = board::find_item(app.session.board.items, app.session.editing->id);
    std::string* text = item ? editor::text_of(*item) : nullptr;
    if (opener && text) *text += editor::typed_after(in, *opener, &escape);
    app.finish_edit();
}

}  // namespace

void keys::handle(QuillmereApp& app, const Input& in) {
    if (in.wants_keyboard) {
        search_from_editor(app, in);
        return;
    }
    // Copy and paste wait until every key of the frame has run: copy first, then paste.
    bool copy = false, paste = false;
    const std::uint64_t board = app.session.generation;
    const KeyEvent* opener = nullptr;
    for (const KeyEvent& ev : in.keys) {
        // A key that opened an editor (N, E, Ctrl+G) hands the rest of the frame's keys to its
        // text field, which takes in their text from the next frame on: an Escape among them
        // ends the edit here, and the keys after that are the board's again.
        if (app.session.editing) {
            if (ev.pressed && ev.key == Key::Escape) escape_edit(app, in, opener, ev);
            continue;
        }
        // One that opened another board (a surprise picked there) drops them: they were typed
        // at the board that is gone, and must not act on the one that replaced it.
        if (app.session.generation != board) return;
        const auto command = command_of(app, ev);
        if (!command) continue;
        if (*command == Command::RadialMenu) {
            hold_radial(app, in, ev);
        } else if (!ev.pressed) {
            continue;
        } else if (*command == Command::Copy) {
            copy = true;
        } else if (*command == Command::Paste) {
            paste = true;
        } else {
            app.run(*command, in);
            // what was typed after it is the field's, which takes it once it has the keyboard
            if (app.session.editing) {
                opener = &ev;
                app.session.editing->typed = editor::typed_after(in, ev);
            }
        }
    }
    if (app.session.generation != board) return;
    if (copy) app.run(Command::Copy, in);
    if (paste) app.run(Command::Paste, in);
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
        toast_tr("Select one picture, then press J for perspective lines");
        return;
    }
    canvas.crop_item.reset();
    canvas.picker = false;
    canvas.draw_mode = false;
    canvas.radial.open = false;
    canvas.tool = tools::Perspective{pictures[0], std::nullopt};
    toast_tr("Perspective: click where lines meet to add a vanishing point");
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
    toast_tr("Measure: drag across something to use it as the unit (a head, say)");
}

}  // namespace app
