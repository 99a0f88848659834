/*
 * Tests the open overlays in one fixed order and returns the first match, so with the editor and
 * the finder both open the editor gets the key.
 */
#include "app/overlays/escape.hpp"

namespace app {

EscapeTo escape_receiver(const EscapeState& open) {
    if (open.context_menu) return EscapeTo::ContextMenu;
    if (open.editing) return EscapeTo::Editor;
    if (open.boards) return EscapeTo::Boards;
    if (open.adjust) return EscapeTo::Adjust;
    if (open.exports) return EscapeTo::Export;
    if (open.tags) return EscapeTo::Tags;
    if (open.finder) return EscapeTo::Finder;
    if (open.link_prompt || open.search) return EscapeTo::Bars;
    // None is not returned here; callers ask only once Escape was pressed.
    return EscapeTo::Canvas;
}

}  // namespace app
