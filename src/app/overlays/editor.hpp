// The in-place text editor's pure part: which string of an item is edited, and where the field
// goes, how large and in which colour its text is, so the typed text sits where the canvas
// paints it. edit_overlay (editor_ui.cpp) shows it through the Ui.
#pragma once

#include "app/core/ui.hpp"
#include "board/model.hpp"

#include <optional>
#include <string>

namespace app::editor {

// The caption of a picture, the text of a note, the title of a frame or the label of an image
// slot; none for the kinds without text of their own.
std::string* text_of(board::Item& item);

// The field over the item's text under the view, with the canvas's top-left corner at
// `origin`; none for a kind without editable text. Key and focus request are left unset.
std::optional<TextField> field(const board::Item& item, const board::View& view, board::Vec2 origin);

}  // namespace app::editor
