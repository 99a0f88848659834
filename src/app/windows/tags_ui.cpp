// The Tags window: the selection's tags as removable chips, a field for a new tag and the
// board's tags as suggestions. What was clicked is applied after the window: the addition
// first, then the removal, each its own undo step.
#include "app/core/app.hpp"

#include "i18n/i18n.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace app {

namespace {

struct TagsClicks {
    std::optional<std::string> add, remove;
    bool close = false;
};

void tags_body(Ui& ui, TagsWindow& w, const std::vector<tags::TagCount>& chips,
               const std::vector<std::string>& suggested, std::size_t selected, TagsClicks& clicks) {
    if (chips.empty()) ui.label(i18n::tr("No tags yet"), {.tone = Tone::Weak});
    const ButtonLook chip_look{.hover = i18n::tr("Remove from the selection")};
    for (std::size_t i = 0; i < chips.size(); ++i) {
        const std::string text = tags::chip_text(chips[i], selected);
        if (i > 0) ui.wrap_row(text, chip_look);
        if (ui.button(text, chip_look)) clicks.remove = chips[i].tag;
    }
    ui.space(4.0f);
    const bool focus = std::exchange(w.focus, false);
    const LineResult field = ui.line_field(
        {.id = "tag-field", .width = 260.0f, .hint = i18n::tr("Add a tag and press Enter"), .take_focus = focus},
        w.field);
    if (field.entered) {
        clicks.add = std::exchange(w.field, std::string());
        w.focus = true;  // ready for the next tag
        clicks.close = false;
    }
    if (suggested.empty()) return;
    ui.space(4.0f);
    ui.label(i18n::tr("On this board"), {.tone = Tone::SmallWeak});
    const ButtonLook small{.small = true};
    for (std::size_t i = 0; i < suggested.size(); ++i) {
        const std::string text = "+ " + suggested[i];
        if (i > 0) ui.wrap_row(text, small);
        if (ui.button(text, small)) clicks.add = suggested[i];
    }
}

}  // namespace

void QuillmereApp::open_tags() {
    if (session.selection.empty()) {
        toast_tr("Select something to tag");
        return;
    }
    finish_edit();
    windows.tags = TagsWindow{};
}

void QuillmereApp::tags_window(const Input& in, Ui* ui) {
    if (!windows.tags) return;
    if (session.selection.empty()) {
        windows.tags.reset();
        return;
    }
    auto& items = session.board.items;
    const std::size_t selected = static_cast<std::size_t>(
        std::count_if(items.begin(), items.end(), [&](const board::Item& i) { return session.selection.contains(i.id); }));
    const auto chips = tags::chips(items, session.selection);
    const auto suggested = tags::suggestions(tags::board_tags(items), chips, selected);

    TagsClicks clicks;
    clicks.close = escape_for(EscapeTo::Tags);
    bool open = true;
    if (ui) {
        ui->begin_panel({.id = "quillmere-tags",
                         .title = i18n::trf("Tags · {} selected", selected),
                         .centre = {in.canvas.centre().x, in.canvas.y0 + 60.0f},
                         .pivot = {0.5f, 0.0f},
                         .open = &open});
        tags_body(*ui, *windows.tags, chips, suggested, selected, clicks);
        ui->end_panel();
    }

    // Every add and remove is an undo step of its own, even one that finds nothing to change,
    // so the user's count of Ctrl+Z presses matches the count of tag actions.
    if (clicks.add)
        if (auto tag = board::normalize_tag(*clicks.add)) {
            checkpoint();
            tags::add_to(items, session.selection, *tag);
            mark_dirty();
        }
    if (clicks.remove) {
        checkpoint();
        tags::remove_from(items, session.selection, *clicks.remove);
        mark_dirty();
    }
    if (clicks.close || !open) windows.tags.reset();
}

}  // namespace app
