// edit_overlay shows the in-place editor's field each frame of an edit and ends the edit when
// the field lets go of the keyboard.
#include "app/core/app.hpp"
#include "app/overlays/editor.hpp"

#include <utility>

namespace app {

void edit_overlay(QuillmereApp& app, const Input& in, Ui* ui) {
    if (!app.session.editing) return;
    board::Item* item = board::find_item(app.session.board.items, app.session.editing->id);
    if (!item) {
        // deleted or undone under the editor: nothing is left to keep or drop
        app.session.editing.reset();
        return;
    }
    std::optional<TextField> field = editor::field(*item, app.session.board.view, {in.canvas.x0, in.canvas.y0});
    std::string* text = editor::text_of(*item);
    if (!field || !text) {
        app.finish_edit();
        return;
    }
    if (!ui) return;
    field->key = item->id;
    field->take_focus = std::exchange(app.session.editing->focus, false);
    field->typed = app.session.editing->typed;
    const FieldResult result = ui->text_field(*field, *text);
    editor::field_drawn(*app.session.editing, result);
    app.session.editing->rect = unite(field->rect, result.taken);
    // begin_edit took the checkpoint; typing only marks the board, at its first change
    if (result.changed) app.mark_dirty();
    // the frame that asks for the focus never ends the edit: the window may not have the keyboard yet
    if (!field->take_focus && !result.focused) app.finish_edit();
}

}  // namespace app
