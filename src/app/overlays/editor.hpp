// The in-place text editor's pure part: which string of an item is edited, and where the field
// goes, how large and in which colour its text is, so the typed text sits where the canvas
// paints it. edit_overlay (editor_ui.cpp) shows it through the Ui.
#pragma once

#include "app/core/session.hpp"
#include "app/core/ui.hpp"
#include "board/model.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace app::editor {

// The caption of a picture, the text of a note, the title of a frame or the label of an image
// slot; none for the kinds without text of their own.
std::string* text_of(board::Item& item);

// The field over the item's text under the view, with the canvas's top-left corner at
// `origin`; none for a kind without editable text. Key and focus request are left unset.
std::optional<TextField> field(const board::Item& item, const board::View& view, board::Vec2 origin);

// Typing that comes before the field holds the keyboard. The toolkit gives a field only what is
// typed in frames that begin with the field holding the keyboard; what comes earlier waits on
// the edit and the field takes it in ahead of that frame's typing, in the order typed.

// What was typed in this frame after `key` (its own character left out), up to `until`, a later
// key of the frame, or to the frame's end.
std::string_view typed_after(const Input& in, const KeyEvent& key, const KeyEvent* until = nullptr);
// As a frame of the edit begins: what the frame typed waits when the field will not take it.
void keep_typed(Edit& edit, const Input& in);
// Once the field was drawn: whether it holds the keyboard, and whether it took what waited.
void field_drawn(Edit& edit, const FieldResult& result);

}  // namespace app::editor
