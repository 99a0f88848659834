// The context menu of the canvas: opening it on a secondary click (which also settles the
// selection the menu acts on), showing the board, picture or item menu in the toolkit's popup,
// and running the row that was clicked. The rows themselves come from app::context.
//
//   opening   open_context
//   showing   context_menu, board_menu, image_menu, item_menu, common_entries
//   acting    menu_rows_clicked, run_context_row
#include "app/core/app.hpp"

#include "app/canvas/view.hpp"
#include "i18n/i18n.hpp"

#include <utility>

namespace app {

void QuillmereApp::open_context(const Input& in) {
    const auto at = context::secondary_press(in);
    if (!at) return;
    const auto id = hit({in.canvas.x0, in.canvas.y0}, *at);
    // a click on a selected item acts on the whole selection; on another, on it (and its group)
    if (id && !session.selection.contains(*id)) {
        const auto group = group_of(session.board.items, *id);
        session.selection = std::set<std::uint64_t>(group.begin(), group.end());
    }
    overlays.context.target = context::Target{id, *at};
    overlays.context.opening = true;
}

void QuillmereApp::context_menu(const Input& in, Ui* ui, Effects& fx) {
    auto& menu = overlays.context;
    if (!ui || !menu.target) return;
    // the same condition as the canvas input: a window that takes the input hides the menu
    if (focus || windows.takes_input() || windows.adjust) {
        menu.opening = false;
        if (ui->begin_context_menu(context::menu_id, context::min_width)) {
            ui->close_popup();
            ui->end_context_menu();
        }
        menu.shown = false;
        return;
    }
    if (std::exchange(menu.opening, false)) ui->open_context_menu(menu.target->point);
    menu.shown = ui->begin_context_menu(context::menu_id, context::min_width);
    if (!menu.shown) return;
    const context::Target target = *menu.target;  // a row may replace the menu's state
    const board::Item* item = target.item ? board::find_item(session.board.items, *target.item) : nullptr;
    bool clicked = false;
    if (escape_for(EscapeTo::ContextMenu))
        clicked = true;
    else if (!item)
        clicked = board_menu(*ui, in, fx, target);
    else if (item->kind.is<board::Kind::Image>())
        clicked = image_menu(*ui, in, fx, target);
    else
        clicked = item_menu(*ui, in, fx, target, board::Kind(item->kind));
    if (clicked) {
        ui->close_popup();
        overlays.context.shown = false;
    }
    ui->end_context_menu();
}

bool QuillmereApp::board_menu(Ui& ui, const Input& in, Effects& fx, const context::Target& target) {
    return menu_rows_clicked(ui, in, fx, target, context::board_rows(!session.board.items.empty()));
}

bool QuillmereApp::image_menu(Ui& ui, const Input& in, Effects& fx, const context::Target& target) {
    return menu_rows_clicked(ui, in, fx, target, context::image_rows(compare_pair().has_value())) ||
           common_entries(ui, in, fx, target);
}

bool QuillmereApp::item_menu(Ui& ui, const Input& in, Effects& fx, const context::Target& target,
                             const board::Kind& kind) {
    return menu_rows_clicked(ui, in, fx, target, context::item_rows(kind)) || common_entries(ui, in, fx, target);
}

bool QuillmereApp::common_entries(Ui& ui, const Input& in, Effects& fx, const context::Target& target) {
    const auto rows = context::tail_rows(context::selected(session.board.items, session.selection));
    return menu_rows_clicked(ui, in, fx, target, rows);
}

// Draws the rows top to bottom; the first one clicked runs, and the rows below it are not drawn.
bool QuillmereApp::menu_rows_clicked(Ui& ui, const Input& in, Effects& fx, const context::Target& target,
                                     const std::vector<context::Row>& rows) {
    for (const auto& row : rows) {
        if (row.separator()) {
            ui.separator();
            continue;
        }
        const std::string_view keys = row.shortcut == context::double_click ? i18n::tr(row.shortcut) : row.shortcut;
        if (context::entry(ui, i18n::tr(row.label), keys)) {
            run_context_row(row, in, fx, target);
            return true;
        }
    }
    return false;
}

void QuillmereApp::run_context_row(const context::Row& row, const Input& in, Effects& fx,
                                   const context::Target& target) {
    const board::Vec2 corner{in.canvas.x0, in.canvas.y0};
    switch (row.does) {
        case context::Does::Nothing:
            break;
        case context::Does::Run:
            run(row.command, in, target.point);
            break;
        case context::Does::AddLink:
            overlays.link_prompt = LinkPrompt{.text = {},
                                              .board_point = view::to_board(session.board.view, corner, target.point),
                                              .screen_point = target.point,
                                              .focus = true};
            break;
        case context::Does::EditText:
            if (target.item) begin_edit(*target.item);
            break;
        case context::Does::OpenCard:
            if (target.item) open_card(fx, *target.item);
            break;
        case context::Does::DeleteSelection:
            delete_selection();
            break;
    }
}

}  // namespace app
