// The in-place text editor over the board: each frame while an item's text is edited, its field
// where the canvas paints that text, and the end of the edit when the field lets go of the
// keyboard. Where the field goes is decided in editor.cpp.
#include "app/core/app.hpp"

#include "app/overlays/editor.hpp"

#include <algorithm>
#include <utility>

namespace app {

static Rect bounding(const Rect& a, const Rect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

void QuillmereApp::edit_overlay(const Input& in, Ui* ui) {
    if (!session.editing) return;
    board::Item* item = board::find_item(session.board.items, session.editing->id);
    if (!item) {
        // deleted or undone under the editor: nothing is left to keep or drop
        session.editing.reset();
        return;
    }
    std::optional<TextField> field = editor::field(*item, session.board.view, {in.canvas.x0, in.canvas.y0});
    std::string* text = editor::text_of(*item);
    if (!field || !text) {
        finish_edit();
        return;
    }
    if (!ui) return;
    field->key = item->id;
    field->take_focus = std::exchange(session.editing->focus, false);
    const FieldResult result = ui->text_field(*field, *text);
    session.editing->rect = bounding(field->rect, result.taken);
    // begin_edit took the checkpoint; typing only marks the board, at its first change
    if (result.changed) mark_dirty();
    // the frame that asks for the focus never ends the edit: the window may not have the keyboard yet
    if (!field->take_focus && !result.focused) finish_edit();
}

}  // namespace app
