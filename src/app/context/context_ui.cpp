// The context menu of the canvas: opening it on a secondary click (which also settles the
// selection the menu acts on), showing the board, picture or item menu in the toolkit's popup,
// and running the row that was clicked. The rows themselves come from app::context.
//
//   opening   open_context
//   showing   context_menu (its rows from context::menu_rows)
//   acting    menu_rows_clicked, run_context_row
#include "app/core/app.hpp"

#include "app/core/view.hpp"
#include "i18n/i18n.hpp"

#include <utility>

namespace app::context {

bool entry(Ui& ui, std::string_view label, std::string_view shortcut) { return ui.menu_row(label, shortcut); }

}  // namespace app::context

namespace app {

void QuillmereApp::open_context(const Input& in) {
    const auto at = context::secondary_click(in, overlays.context.pressed);
    if (!at) return;
    const auto id = hit({in.canvas.x0, in.canvas.y0}, *at);
    // a click on a selected item acts on the whole selection; on another, on it (and its group)
    if (id && !session.selection.contains(*id)) {
        const auto group = organize::group_of(session.board.items, *id);
        session.selection = std::set<std::uint64_t>(group.begin(), group.end());
    }
    overlays.context.target = context::Target{id, *at};
    overlays.context.opening = true;
}

static void run_context_row(QuillmereApp& app, const context::Row& row, const Input& in, Effects& fx,
                            const context::Target& target) {
    const board::Vec2 corner{in.canvas.x0, in.canvas.y0};
    switch (row.does) {
        case context::Does::Nothing:
            break;
        case context::Does::Run:
            app.run(row.command, in, target.point);
            break;
        case context::Does::AddLink:
            app.overlays.link_prompt =
                LinkPrompt{.text = {},
                           .board_point = view::to_board(app.session.board.view, corner, target.point),
                           .screen_point = target.point,
                           .focus = true};
            break;
        case context::Does::EditText:
            if (target.item) app.begin_edit(*target.item);
            break;
        case context::Does::OpenCard:
            if (target.item) app.open_card(fx, *target.item);
            break;
        case context::Does::DeleteSelection:
            app.delete_selection();
            break;
    }
}

// Draws the rows top to bottom; the first one clicked runs, and the rows below it are not drawn.
static bool menu_rows_clicked(QuillmereApp& app, Ui& ui, const Input& in, Effects& fx, const context::Target& target,
                              const std::vector<context::Row>& rows) {
    for (const auto& row : rows) {
        if (row.separator()) {
            ui.separator();
            continue;
        }
        const std::string_view keys = row.shortcut == context::double_click ? i18n::tr(row.shortcut) : row.shortcut;
        if (context::entry(ui, i18n::tr(row.label), keys)) {
            run_context_row(app, row, in, fx, target);
            return true;
        }
    }
    return false;
}

void QuillmereApp::context_menu(const Input& in, Ui* ui, Effects& fx) {
    auto& menu = overlays.context;
    if (!ui || !menu.target) return;
    // a window that takes the input hides the menu, as does the focus view
    if (!canvas_takes_input()) {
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
    // the board, picture or item menu, by what the target is now (a deleted item gives the board's)
    const bool clicked =
        escape_for(EscapeTo::ContextMenu) ||
        menu_rows_clicked(*this, *ui, in, fx, target,
                          context::menu_rows(session.board.items, session.selection, target.item,
                                             compare_pair().has_value()));
    if (clicked) {
        ui->close_popup();
        overlays.context.shown = false;
    }
    ui->end_context_menu();
}

}  // namespace app
