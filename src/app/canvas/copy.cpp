// Copying the selection to the system clipboard as a picture. One selected picture goes as the
// canvas shows it (colour check, board values or its own look; crop, turns, mirror), at the
// file's full size. Several cards, or a card that is not a picture, are not copied: the toast
// says so instead of putting something else on the clipboard.
#include "app/core/app.hpp"
#include "app/paint/board_paint.hpp"

#include "export/shown.hpp"
#include "i18n/i18n.hpp"

#include <algorithm>

namespace app {

void QuillmereApp::copy_selection() {
    std::vector<const board::Item*> items;
    for (const auto& i : session.board.items)
        if (session.selection.contains(i.id)) items.push_back(&i);
    if (items.empty()) {
        toast_tr("Select something to copy");
        return;
    }
    if (items.size() != 1 || !items[0]->kind.is<board::Kind::Image>()) {
        toast(i18n::trf("Couldn't copy: {}", "only a single picture can be copied for now"));
        return;
    }
    const board::Item& item = *items[0];
    auto shown = exports::shown_image(session.store.root / "images", item,
                                      display_filter(item, canvas.vision, canvas.board_values));
    if (!shown) {
        toast(i18n::trf("Couldn't copy: {}", shown.error()));
        return;
    }
    if (!services.clipboard) {
        toast(i18n::trf("Couldn't copy: {}", i18n::tr("no clipboard")));
        return;
    }
    if (!services.clipboard->set_picture(*shown)) {
        toast(i18n::trf("Couldn't copy: {}", "the clipboard refused the picture"));
        return;
    }
    toast_tr("Copied: paste it in any app");
}

}  // namespace app
