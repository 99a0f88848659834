/*
 * Lays out and paints the panel of shortcuts. The row builders run once, on first use, so the
 * shortcut texts are those of that moment, while translation happens anew at each painting.
 * help_columns shares the sections out by canvas height; paint_help then measures these columns,
 * sizes and places the panel from the result, and paints the same rows in the same order.
 */
#include "app/paint/help.hpp"

#include "app/core/commands.hpp"
#include "i18n/i18n.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <string>

namespace app {

namespace {

using C = Command;

// A row whose key column is the keymap's shortcut text of one command, or of two joined by " / ".
HelpRow row(const char* key, const char* description) { return {key, description}; }
HelpRow row(Command c, const char* description) { return {std::string(shortcut(c)), description}; }
HelpRow row(Command a, Command b, const char* description) {
    return {std::string(shortcut(a)) + " / " + std::string(shortcut(b)), description};
}

// The literals break off after \xA6 because a hex escape swallows every hex digit that follows,
// and the 9 is one. A description is also the text handed to i18n::tr, so rewording it changes
// what is looked up.
std::vector<HelpRow> add_rows() {
    return {
        row("Drag & drop / Ctrl+V", "add images, or any file as a card"),
        row("Alt+S", "snip part of the screen onto the board"),
        row(C::ColorBlindCheck, "color-blind check (3 kinds), then back"),
        row("Ctrl+Shift+1\xE2\x80\xA6" "9 / Ctrl+1\xE2\x80\xA6" "9", "save a view / go back to it"),
        row("Ctrl+V a web link", "download its picture (or add a link)"),
        row("Ctrl+click empty spot", "add a link card"),
        row("Double-click a card", "open the file or link"),
        row("Scroll / pinch", "zoom"),
        row("Right/middle/Space drag", "pan"),
        row(C::Fit, C::Zoom100, "fit to view / zoom 100%"),
        row("Drag empty space", "box select"),
        row("Shift+click", "add to / remove from selection"),
        row("Corner handle", "resize"),
        row(C::Delete, "remove"),
        row(C::Undo, C::Redo, "undo / redo"),
        row(C::Duplicate, "duplicate"),
        row(C::Copy, "copy as a picture, to paste in any app"),
    };
}
std::vector<HelpRow> arrange_rows() {
    return {
        row(C::ArrangeGrid, C::ArrangeGridSameHeight, "grid arrange / same height"),
        row("Alt+arrows, Alt+C / M", "align"),
        row(C::SpaceAcross, C::SpaceDown, "space evenly"),
        row(C::SortLightToDark, C::SortByColor, "sort light to dark / by color"),
        row("Alt while dragging", "move without snapping"),
        row("Arrows / Shift+arrows", "nudge 1 / 10 points"),
        row(C::ToggleLock, C::TogglePin, "lock / pin to screen"),
        row(C::AddFrame, "frame around selection"),
        row(C::ToggleGroup, "group / ungroup"),
    };
}
std::vector<HelpRow> image_rows() {
    return {
        row(C::RotateClockwise, C::RotateCounterClockwise, "rotate 90\xC2\xB0 cw / ccw"),
        row(C::Mirror, "mirror"),
        row(C::ToggleCrop, C::ResetCrop, "crop (drag) / reset crop"),
        row("Double-click image", "caption"),
        row(C::OpenFocus, "focus view, \xE2\x86\x90 \xE2\x86\x92 to step through"),
        row("2 images + Enter", "compare them side by side"),
        row(C::Surprise, "surprise me: a random image"),
        row(C::StartPractice, "gesture practice: timed drawing"),
    };
}
std::vector<HelpRow> study_rows() {
    return {
        row(C::NextStudyView, C::PreviousStudyView, "value, saturation, noise, squint"),
        row("Hold Z", "magnifier (scroll to change its zoom)"),
        row(C::ToggleGrayscale, "black & white"),
        row(C::BoardValues, "whole board in values"),
        row(C::NextGuide, C::TurnSpiral, "composition guide / turn spiral"),
        row(C::TogglePicker, "color picker (HSV + value); click copies it"),
        row(C::ToggleMeasure, "measure: drag a unit, then compare lengths"),
        row(C::TogglePerspective, C::ClearPerspective, "perspective lines / remove them"),
        row(C::ExtractPalette, C::ExtractLargePalette, "6 / 10 color palette"),
        row(C::Adjust, "adjust brightness, contrast, saturation"),
        row("Hold Q", "radial menu: find similar, web\xE2\x80\xA6"),
    };
}
std::vector<HelpRow> note_rows() {
    return {
        row(C::AddNote, C::NextNoteColor, "new note / note color"),
        row(C::AddImageSlot, "empty image slot"),
        row("Double-click", "edit a note, frame or slot"),
        row(C::ToggleDrawMode, C::ToggleDrawings, "draw (anywhere) / hide drawings"),
    };
}
std::vector<HelpRow> board_rows() {
    return {
        row(C::OpenBoards, "boards, updates, settings"),
        row(C::SaveBoardFile, "Save board as a file"),
        row(C::Tags, C::Search, "tags / search"),
        row(C::Export, "export a PNG, or a PDF contact sheet"),
        row(C::OpacityDown, C::OpacityUp, "window opacity"),
        row(C::ToggleAlwaysOnTop, "always on top"),
        row(C::ToggleHelp, "show / hide this help"),
    };
}

// Built once: the key texts come from the keymap.
std::span<const HelpSection> built_sections() {
    // rows comes first because sections is built from it. Titles pair with rows by position, so
    // rows[3] must stay study_rows(). Both arrays are static, which keeps the returned span valid.
    static const std::vector<HelpRow> rows[] = {add_rows(),   arrange_rows(), image_rows(),
                                                study_rows(), note_rows(),    board_rows()};
    static const HelpSection sections[] = {
        {"Add & move around", rows[0]}, {"Arrange", rows[1]},         {"Images", rows[2]},
        {"Study", rows[3]},             {"Notes & drawing", rows[4]}, {"Boards & window", rows[5]},
    };
    return sections;
}

// Upper case for the section titles: ASCII and the Latin-1 letters the translations use.
std::string upper(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        // Whole characters are decoded because a letter such as é takes two bytes. Its E9 less 32
        // is C9, É. F7 is the division sign and is left alone, as is FF, whose capital lies
        // outside Latin-1.
        char32_t c = util::next_code_point(s, i);
        if (c >= U'a' && c <= U'z') c -= 32;
        else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c -= 32;
        util::append_utf8(out, c);
    }
    return out;
}

}  // namespace

std::span<const HelpSection> help_sections() { return built_sections(); }

std::vector<std::vector<std::size_t>> help_columns(float canvas_height) {
    // Example: a canvas of 600 leaves room for 520, so section heights of 300, 200 and 100 would
    // give the columns {0, 1} and {2}, as 500 fits and 600 does not. Canvases lower than 280 are
    // treated as having 200.
    const float room = std::max(canvas_height - 80.0f, 200.0f);
    const auto sections = help_sections();
    std::vector<std::vector<std::size_t>> columns;
    float used = 0.0f;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const float h = help_section_height(sections[i].rows.size());
        // A section is never split: one taller than room gets a column to itself and runs past it.
        // Testing for no columns first matters, as back() needs one to exist.
        if (columns.empty() || used + h > room) {
            columns.push_back({i});
            used = h;
        } else {
            columns.back().push_back(i);
            used += h;
        }
    }
    return columns;
}

Rect paint_help(Painter& p, const Rect& c, float top_taken) {
    const TextStyle key_style{Font::Mono, 12.0f}, desc_style{Font::Prop, 13.0f};
    const TextStyle title_style{Font::Prop, 15.0f}, section_style{Font::Prop, 11.5f};
    const auto sections = help_sections();
    const auto columns = help_columns(c.y1 - c.y0);
    struct Column {
        float kw = 0, dw = 0, height = 0;
    };
    std::vector<Column> sizes;
    float total = 0.0f, tallest = 0.0f;
    // Measuring is a pass of its own, because the panel is placed from its right edge and painted
    // under the text, so its full size must be known first.
    for (const auto& col : columns) {
        Column s;
        for (std::size_t i : col) {
            s.height += help_section_height(sections[i].rows.size());
            for (const auto& row : sections[i].rows) {
                // The translated text is measured, the same that is painted below. kw and dw
                // belong to the whole column, so all its descriptions start at one x.
                s.kw = std::max(s.kw, p.measure(key_style, i18n::tr(std::string_view(row.key))).x);
                s.dw = std::max(s.dw, p.measure(desc_style, i18n::tr(std::string_view(row.description))).x);
            }
        }
        total += s.kw + 14.0f + s.dw;
        tallest = std::max(tallest, s.height);
        sizes.push_back(s);
    }
    // Gaps lie between columns only: two columns 300 wide give 628. The test for empty keeps
    // size() - 1 from wrapping around at zero.
    total += 28.0f * float(columns.empty() ? 0 : columns.size() - 1);
    const float content = 30.0f + tallest;
    // Right aligned: in a canvas from 0 to 1000 with a total of 628, x0 is 346 and the panel runs
    // from 334 to 986. When the columns are too wide for that, x0 stops 12 from the left edge and
    // the surplus goes to the right.
    const float x0 = std::max(c.x1 - total - 26.0f, c.x0 + 12.0f), y0 = c.y0 + top_taken + 14.0f;
    const Rect panel{x0 - 12.0f, y0 - 12.0f, x0 + total + 12.0f, y0 + content + 12.0f};
    p.fill_rect(panel, rgba(18, 19, 22, 255), 8.0f);
    const std::string title = "Quillmere 0.5.0  \xC2\xB7  " + std::string(i18n::tr("shortcuts"));
    p.text({x0, y0}, title_style, white, title);
    float x = x0;
    for (std::size_t ci = 0; ci < columns.size(); ++ci) {
        float y = y0 + 30.0f;
        const auto& s = sizes[ci];
        for (std::size_t i : columns[ci]) {
            const auto title_text = upper(i18n::tr(std::string_view(sections[i].title)));
            p.text({x, y + 4.0f}, section_style, accent, title_text);
            // A section moves y on by 26, then 18 for each row and 12 at its end, so nine rows
            // take 200. help_section_height must give the same sum, or the columns and the panel's
            // foot no longer fit the text.
            y += 26.0f;
            for (const auto& row : sections[i].rows) {
                p.text({x, y}, key_style, rgba(170, 205, 255, 255), i18n::tr(std::string_view(row.key)));
                p.text({x + s.kw + 14.0f, y - 1.0f}, desc_style, rgba(205, 205, 205, 255),
                       i18n::tr(std::string_view(row.description)));
                y += 18.0f;
            }
            y += 12.0f;
        }
        // These are the widths and the gap that went into total, so the last column ends at x0 +
        // total.
        x += s.kw + 14.0f + s.dw + 28.0f;
    }
    return panel;
}

}  // namespace app
