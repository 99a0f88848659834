/*
 * Builds the rows of the canvas context menu and recognises the secondary click on the canvas.
 * menu_rows looks up the target, picks the board, picture or item rows, and for an item adds a
 * tail worded from a summary of the selection. Rows are plain data: a label, a shortcut text and a
 * Does value for the caller to carry out. Click detection stands apart from the rows and keeps its
 * press in an optional owned by the caller, which must be passed back with the next frame's input.
 */
#include "app/context/context.hpp"

#include "app/canvas/organize.hpp"

#include <algorithm>
#include <cmath>

namespace app::context {

namespace {

using C = Command;

// A row stores views, not copies, so the text behind label and keys must outlive it; the labels in
// this code are literals.
Row run(std::string_view label, C c, std::string_view keys) { return {label, keys, Does::Run, c}; }
// A row whose shortcut text is the one the keymap shows for its command.
Row run(std::string_view label, C c) { return run(label, c, shortcut(c)); }
// A default Row has Does::Nothing, which is what Row::separator() tests.
Row separator() { return {}; }

void append(std::vector<Row>& to, const std::vector<Row>& rows) { to.insert(to.end(), rows.begin(), rows.end()); }

}  // namespace

Selected selected(const std::vector<board::Item>& items, const std::set<std::uint64_t>& selection) {
    Selected s;
    for (const auto& i : items) {
        // Going through the items leaves out selected ids that have no item on the board, so count
        // can be smaller than the selection.
        if (!selection.contains(i.id)) continue;
        ++s.count;
        s.any_locked |= i.locked;
        s.any_pinned |= i.pinned.has_value();
        s.any_grouped |= i.group.has_value();
    }
    return s;
}

std::vector<Row> board_rows(bool board_has_items) {
    std::vector<Row> rows{
        run("Paste", C::Paste),
        run("Snip from the screen", C::Snip),
        run("Add a note", C::AddNote),
        {"Add a link", "Ctrl+click", Does::AddLink},
        run("Add an image slot", C::AddImageSlot),
        separator(),
        run("Fit everything", C::Fit),
        run("Zoom 100%", C::Zoom100),
        run("Color-blind check", C::ColorBlindCheck),
        run("Surprise me", C::Surprise),
        run("Gesture practice", C::StartPractice),
        separator(),
        run("Boards…", C::OpenBoards),
        run("Save this board as a file…", C::SaveBoardFile),
    };
    // Added after the fixed rows and before Help, so Help stays last with or without it.
    if (board_has_items) rows.push_back(run("Export PNG or PDF…", C::Export));
    // shows the help; H toggles it, the menu never hides it
    rows.push_back(run("Help", C::ShowHelp, shortcut(C::ToggleHelp)));
    return rows;
}

std::vector<Row> image_rows(bool compare_pair) {
    return {
        run(compare_pair ? "Compare side by side" : "Focus view", C::OpenFocus),
        run("Copy", C::Copy),
        run("Duplicate", C::Duplicate),
        separator(),
        run("Crop", C::ToggleCrop),
        run("Rotate", C::RotateClockwise),
        run("Mirror", C::Mirror),
        run("Black & white", C::ToggleGrayscale),
        run("Study view", C::NextStudyView),
        run("Guide", C::NextGuide),
        run("Extract palette", C::ExtractPalette),
        run("Adjust…", C::Adjust),
        separator(),
        // both open the Find more window, which the radial menu on Q offers
        run("Find similar", C::FindSimilarValues, "Q"),
        run("Search the web", C::SearchWeb, "Q"),
        {"Caption", double_click, Does::EditText},
        separator(),
    };
}

std::vector<Row> item_rows(const board::Kind& kind) {
    std::vector<Row> rows;
    if (kind.is<board::Kind::Note>() || kind.is<board::Kind::Frame>() || kind.is<board::Kind::Placeholder>())
        rows.push_back({"Edit text", double_click, Does::EditText});
    else if (kind.is<board::Kind::File>() || kind.is<board::Kind::Link>())
        rows.push_back({"Open", double_click, Does::OpenCard});
    // Kinds that match neither branch above, such as a palette card, start directly with Copy. The
    // closing separator divides these rows from the tail that menu_rows adds.
    append(rows, {run("Copy", C::Copy), run("Duplicate", C::Duplicate), separator()});
    return rows;
}

// Lock and pin offer to undo the flag as soon as any selected item has it, so a locked item is
// never hidden behind "Lock"; the commands still clear it only when every one has it.
std::vector<Row> tail_rows(const Selected& s) {
    std::vector<Row> rows{
        run(s.any_locked ? "Unlock" : "Lock", C::ToggleLock),
        run(s.any_pinned ? "Unpin from the screen" : "Pin to the screen", C::TogglePin),
    };
    // One ungrouped item gets neither row, two ungrouped ones get "Group", and a single grouped
    // item among the selected ones is enough for "Ungroup".
    if (s.any_grouped)
        rows.push_back(run("Ungroup", C::ToggleGroup));
    else if (s.count > 1)
        rows.push_back(run("Group", C::ToggleGroup));
    rows.push_back({"Delete", shortcut(C::Delete), Does::DeleteSelection});
    return rows;
}

std::vector<Row> menu_rows(const std::vector<board::Item>& items, const std::set<std::uint64_t>& selection,
                           std::optional<std::uint64_t> target, bool compare_pair) {
    const board::Item* item = target ? board::find_item(items, *target) : nullptr;
    if (!item) return board_rows(!items.empty());
    std::vector<Row> rows = item->kind.is<board::Kind::Image>() ? image_rows(compare_pair) : item_rows(item->kind);
    // The tail describes the selection, not the target, so its wording fits the clicked item only
    // if that item is selected too.
    append(rows, tail_rows(selected(items, selection)));
    return rows;
}

std::optional<board::Vec2> secondary_click(const Input& in, std::optional<board::Vec2>& pressed) {
    std::optional<board::Vec2> click;
    // Events are taken in order, so a press and its release within one frame still make a click.
    // If a frame holds several clicks, the last one is returned.
    for (const ButtonEvent& b : in.buttons) {
        if (b.button != Button::Secondary) continue;
        if (b.pressed) {
            const bool on_canvas = !in.over_window && organize::contains(in.canvas, b.pos);
            // A press off the canvas or over a window also erases an earlier press, so its release
            // can't be paired with an old point.
            pressed = on_canvas ? std::optional(b.pos) : std::nullopt;
        } else if (pressed) {
            // The click is reported where the button went down, not where it came up. A release 3
            // right and 2 down is about 3.6 away and counts; 3 right and 3 down is about 4.2 away
            // and doesn't.
            if (std::hypot(b.pos.x - pressed->x, b.pos.y - pressed->y) <= click_slop) click = *pressed;
            // Forgotten after a drag too, so that a later release without a press of its own finds
            // nothing to match.
            pressed.reset();
        }
    }
    return click;
}

}  // namespace app::context
