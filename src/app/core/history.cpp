// Undo history and in-place editing. Snapshots are whole copies of the item list; every
// command takes at most one per user action, so the 200-step cap bounds the memory.
#include "app/core/app.hpp"

#include "util/utf8.hpp"

#include <algorithm>

namespace app {

static board::Item* find_item(std::vector<board::Item>& items, std::uint64_t id) {
    auto it = std::find_if(items.begin(), items.end(), [&](const board::Item& i) { return i.id == id; });
    return it == items.end() ? nullptr : &*it;
}

static bool blank(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size())
        if (!util::is_space(util::next_code_point(text, i))) return false;
    return true;
}

std::uint64_t QuillmereApp::checkpoint() {
    undo_stack.push_back(Snapshot{next_serial_++, board.items});
    while (undo_stack.size() > max_undo) undo_stack.pop_front();
    redo_stack.clear();
    return undo_stack.back().serial;
}

bool QuillmereApp::checkpoint_on_top(std::uint64_t serial) const {
    return serial != 0 && !undo_stack.empty() && undo_stack.back().serial == serial;
}

bool QuillmereApp::drop_checkpoint_if_top(std::uint64_t serial) {
    if (!checkpoint_on_top(serial)) return false;
    undo_stack.pop_back();
    return true;
}

void QuillmereApp::undo() {
    if (undo_stack.empty()) return;
    Snapshot back = std::move(undo_stack.back());
    undo_stack.pop_back();
    redo_stack.push_back(Snapshot{next_serial_++, std::move(board.items)});
    board.items = std::move(back.items);
    after_history_change();
}

void QuillmereApp::redo() {
    if (redo_stack.empty()) return;
    Snapshot next = std::move(redo_stack.back());
    redo_stack.pop_back();
    undo_stack.push_back(Snapshot{next_serial_++, std::move(board.items)});
    board.items = std::move(next.items);
    after_history_change();
}

void QuillmereApp::after_history_change() {
    std::erase_if(selection, [&](std::uint64_t id) { return !find_item(board.items, id); });
    mark_dirty();
}

void QuillmereApp::begin_edit(std::uint64_t id) {
    finish_edit();
    const board::Item* item = find_item(board.items, id);
    if (!item || item->kind.is<board::Kind::Palette>()) return;
    edit_snapshot = *item;
    edit_checkpoint_ = checkpoint();
    editing = id;
    edit_focus = true;
}

void QuillmereApp::begin_new_card_edit(std::uint64_t id) {
    finish_edit();
    edit_snapshot.reset();
    // the command that made the card took the checkpoint just before this
    edit_checkpoint_ = undo_stack.empty() ? 0 : undo_stack.back().serial;
    editing = id;
    edit_focus = true;
}

void QuillmereApp::finish_edit() {
    if (!editing) return;
    const std::uint64_t id = *editing;
    editing.reset();
    editor_rect.reset();
    edit_focus = false;
    std::optional<board::Item> snapshot = std::move(edit_snapshot);
    edit_snapshot.reset();
    const std::uint64_t own_checkpoint = std::exchange(edit_checkpoint_, 0);

    auto it = std::find_if(board.items.begin(), board.items.end(), [&](const board::Item& i) { return i.id == id; });
    if (it == board.items.end()) return;

    const auto* note = it->kind.get<board::Kind::Note>();
    const bool empty_note = note && blank(note->text);
    if (!snapshot) {
        if (empty_note) {
            // a note made a moment ago and left empty leaves no trace, not even an undo step
            board.items.erase(it);
            drop_checkpoint_if_top(own_checkpoint);
            selection.erase(id);
        }
    } else if (*it == *snapshot) {
        drop_checkpoint_if_top(own_checkpoint);
    } else if (empty_note) {
        // the checkpoint stays, so undo brings the note back with its old text
        board.items.erase(it);
        selection.erase(id);
    }
    mark_dirty();
}

}  // namespace app
