// The search bar: a field whose text dims what it does not find, the count of what it finds,
// Select (or Enter) to select and fit the matches, and a row of the board's most used tags as
// one-click queries. What was clicked is applied after the bar is drawn.
#include "app/core/app.hpp"
#include "app/overlays/search.hpp"

#include "i18n/i18n.hpp"

#include <utility>

namespace app {

namespace {

struct SearchClicks {
    bool select = false;
    bool close = false;
};

void search_row(Ui& ui, Search& bar, std::size_t found, SearchClicks& clicks) {
    const std::string count = search::count_text(bar.text, found);
    const bool focus = std::exchange(bar.focus, false);
    const LineResult field = ui.line_field({.id = "search-field",
                                            .width = search::field_width,
                                            .hint = i18n::tr("Search tags, notes and frame titles"),
                                            .take_focus = focus},
                                           bar.text);
    if (field.entered) clicks.select = true;
    ui.same_line();
    ui.label(count, {.tone = Tone::Weak, .in_row = true});
    ui.same_line();
    if (ui.button(i18n::tr("Select"),
                  {.enabled = found > 0, .hover = i18n::tr("Select the matches and zoom to them (Enter)")}))
        clicks.select = true;
    ui.same_line();
    if (ui.button("\u2715", {.hover = i18n::tr("Close search (Esc)")})) clicks.close = true;
}

// A click replaces the whole text; what it finds shows from the next frame.
void tag_row(Ui& ui, Search& bar, const std::vector<tags::TagCount>& board_tags) {
    const ButtonLook small{.small = true};
    const auto chips = search::chips(board_tags);
    for (std::size_t i = 0; i < chips.size(); ++i) {
        const std::string label = search::chip_label(chips[i]);
        if (i > 0) ui.wrap_row(label, small, search::chips_width);
        if (ui.button(label, small)) bar.text = search::chip_query(chips[i]);
    }
}

}  // namespace

void search_bar(QuillmereApp& app, Ui& ui, const Rect& canvas) {
    if (!app.overlays.search) return;
    Search bar = std::move(*app.overlays.search);
    const auto& items = app.session.board.items;
    const std::vector<std::uint64_t> found = search::matches(items, bar.text);
    const auto board_tags = tags::board_tags(items);

    SearchClicks clicks;
    clicks.close = app.escape_for(EscapeTo::Bars);  // wherever the keyboard focus is
    ui.begin_panel({.id = "quillmere-search",
                    .centre = {canvas.centre().x, app.overlays.edges.top + search::top_offset},
                    .pivot = {0.5f, 0.0f}});
    search_row(ui, bar, found.size(), clicks);
    tag_row(ui, bar, board_tags);
    ui.end_panel();
    app.overlays.edges.below(ui.last_panel(), 0.0f);

    // With nothing found Enter and Select leave the bar and the selection as they are.
    if (clicks.select && !found.empty()) {
        app.session.selection = {found.begin(), found.end()};
        app.fit(canvas);
        clicks.close = true;
    }
    if (clicks.close)
        app.overlays.search.reset();
    else
        *app.overlays.search = std::move(bar);
}

}  // namespace app
