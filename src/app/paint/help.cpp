#include "app/paint/help.hpp"

#include "i18n/i18n.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <string>

namespace app {

namespace {

constexpr HelpRow add_rows[] = {
    {"Drag & drop / Ctrl+V", "add images, or any file as a card"},
    {"Alt+S", "snip part of the screen onto the board"},
    {"Alt+B", "color-blind check (3 kinds), then back"},
    {"Ctrl+Shift+1\xE2\x80\xA6" "9 / Ctrl+1\xE2\x80\xA6" "9", "save a view / go back to it"},
    {"Ctrl+V a web link", "download its picture (or add a link)"},
    {"Ctrl+click empty spot", "add a link card"},
    {"Double-click a card", "open the file or link"},
    {"Scroll / pinch", "zoom"},
    {"Right/middle/Space drag", "pan"},
    {"F / 1", "fit to view / zoom 100%"},
    {"Drag empty space", "box select"},
    {"Shift+click", "add to / remove from selection"},
    {"Corner handle", "resize"},
    {"Del", "remove"},
    {"Ctrl+Z / Ctrl+Shift+Z", "undo / redo"},
    {"Ctrl+D", "duplicate"},
    {"Ctrl+C", "copy as a picture, to paste in any app"},
};
constexpr HelpRow arrange_rows[] = {
    {"G / Shift+G", "grid arrange / same height"},
    {"Alt+arrows, Alt+C / M", "align"},
    {"Alt+H / Alt+V", "space evenly"},
    {"Alt+L / Alt+R", "sort light to dark / by color"},
    {"Alt while dragging", "move without snapping"},
    {"Arrows / Shift+arrows", "nudge 1 / 10 points"},
    {"L / Shift+L", "lock / pin to screen"},
    {"Ctrl+G", "frame around selection"},
    {"Ctrl+Shift+G", "group / ungroup"},
};
constexpr HelpRow image_rows[] = {
    {"R / Shift+R", "rotate 90\xC2\xB0 cw / ccw"},
    {"M", "mirror"},
    {"X / Shift+X", "crop (drag) / reset crop"},
    {"Double-click image", "caption"},
    {"Enter", "focus view, \xE2\x86\x90 \xE2\x86\x92 to step through"},
    {"2 images + Enter", "compare them side by side"},
    {"S", "surprise me: a random image"},
    {"Shift+S", "gesture practice: timed drawing"},
};
constexpr HelpRow study_rows[] = {
    {"V / Shift+V", "value, saturation, noise, squint"},
    {"Hold Z", "magnifier (scroll to change its zoom)"},
    {"B", "black & white"},
    {"Shift+B", "whole board in values"},
    {"C / Shift+C", "composition guide / turn spiral"},
    {"I", "color picker (HSV + value); click copies it"},
    {"K", "measure: drag a unit, then compare lengths"},
    {"J / Shift+J", "perspective lines / remove them"},
    {"P / Shift+P", "6 / 10 color palette"},
    {"A", "adjust brightness, contrast, saturation"},
    {"Hold Q", "radial menu: find similar, web\xE2\x80\xA6"},
};
constexpr HelpRow note_rows[] = {
    {"N / Shift+N", "new note / note color"},
    {"E", "empty image slot"},
    {"Double-click", "edit a note, frame or slot"},
    {"D / Shift+D", "draw (anywhere) / hide drawings"},
};
constexpr HelpRow board_rows[] = {
    {"Ctrl+O", "boards, updates, settings"},
    {"Ctrl+Shift+S", "Save board as a file"},
    {"Ctrl+T / Ctrl+F", "tags / search"},
    {"Ctrl+E", "export a PNG, or a PDF contact sheet"},
    {"[ / ]", "window opacity"},
    {"T", "always on top"},
    {"H", "show / hide this help"},
};

constexpr HelpSection sections[] = {
    {"Add & move around", add_rows}, {"Arrange", arrange_rows},         {"Images", image_rows},
    {"Study", study_rows},           {"Notes & drawing", note_rows}, {"Boards & window", board_rows},
};

// Upper case for the section titles: ASCII and the Latin-1 letters the translations use.
std::string upper(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = util::next_code_point(s, i);
        if (c >= U'a' && c <= U'z') c -= 32;
        else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c -= 32;
        util::append_utf8(out, c);
    }
    return out;
}

}  // namespace

std::span<const HelpSection> help_sections() { return sections; }

std::vector<std::vector<std::size_t>> help_columns(float canvas_height) {
    const float room = std::max(canvas_height - 80.0f, 200.0f);
    std::vector<std::vector<std::size_t>> columns;
    float used = 0.0f;
    for (std::size_t i = 0; i < std::size(sections); ++i) {
        const float h = help_section_height(sections[i].rows.size());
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

Rect paint_help(Painter& p, const Rect& c) {
    const TextStyle key_style{Font::Mono, 12.0f}, desc_style{Font::Prop, 13.0f};
    const TextStyle title_style{Font::Prop, 15.0f}, section_style{Font::Prop, 11.5f};
    const auto columns = help_columns(c.y1 - c.y0);
    struct Column {
        float kw = 0, dw = 0, height = 0;
    };
    std::vector<Column> sizes;
    float total = 0.0f, tallest = 0.0f;
    for (const auto& col : columns) {
        Column s;
        for (std::size_t i : col) {
            s.height += help_section_height(sections[i].rows.size());
            for (const auto& row : sections[i].rows) {
                s.kw = std::max(s.kw, p.measure(key_style, i18n::tr(std::string_view(row.key))).x);
                s.dw = std::max(s.dw, p.measure(desc_style, i18n::tr(std::string_view(row.description))).x);
            }
        }
        total += s.kw + 14.0f + s.dw;
        tallest = std::max(tallest, s.height);
        sizes.push_back(s);
    }
    total += 28.0f * float(columns.empty() ? 0 : columns.size() - 1);
    const float content = 30.0f + tallest;
    const float x0 = std::max(c.x1 - total - 26.0f, c.x0 + 12.0f), y0 = c.y0 + 14.0f;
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
            y += 26.0f;
            for (const auto& row : sections[i].rows) {
                p.text({x, y}, key_style, rgba(170, 205, 255, 255), i18n::tr(std::string_view(row.key)));
                p.text({x + s.kw + 14.0f, y - 1.0f}, desc_style, rgba(205, 205, 205, 255),
                       i18n::tr(std::string_view(row.description)));
                y += 18.0f;
            }
            y += 12.0f;
        }
        x += s.kw + 14.0f + s.dw + 28.0f;
    }
    return panel;
}

}  // namespace app
