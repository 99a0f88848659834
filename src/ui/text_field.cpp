// The frameless text field of the in-place editor: a toolkit area fixed at the field's top-left
// corner holding one text field with no frame, margin, fill or outline, in the size and colour
// of the text the canvas paints there, so typing looks like writing on the card.
#include "ui/imgui_ui.hpp"
#include "ui/soft_wrap.hpp"
#include "ui/stand_ins.hpp"
#include "ui/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string_view>

namespace ui {

namespace {

// The field's box: where it sits, its width and height, and the padding that puts the text
// where the canvas paints it.
struct Box {
    board::Vec2 at;
    float width = 0.0f;
    float height = 0.0f;
    ImVec2 pad;
    bool centred = false;  // the text placed by the padding, never scrolled
};

// Where a one-line text starts and how much room it gets. A centred text that fits is placed
// with one text size to spare, so the caret after the last character (and the next character
// typed) stays inside without scrolling the text; a longer one starts at the left and scrolls.
// A caption's hint is shown whole, past the field's edges if it must; a centred one (a slot's
// label, on its card) that is wider than the field starts at its left and is cut at its right,
// so neither hint nor caret leaves the card.
struct Room {
    float left = 0.0f;
    float width = 0.0f;
    bool centred = false;
};
Room one_line_room(const app::TextField& f, const SizedFont& font, float size, const std::string& text) {
    const float field_w = std::max(f.rect.width(), 20.0f);
    const bool hint_only = text.empty() && !f.hint.empty();
    const std::string_view shown = hint_only ? f.hint : std::string_view(text);
    const float shown_w = font.font->CalcTextSizeA(size, FLT_MAX, 0.0f, shown.data(), shown.data() + shown.size()).x;
    if (f.centred && (hint_only ? shown_w <= field_w : shown_w + size <= field_w))
        return {f.rect.x0 + (field_w - shown_w) / 2.0f, shown_w + (hint_only ? 0.0f : size), true};
    return {f.rect.x0, hint_only && !f.centred ? std::max(field_w, shown_w) : field_w, false};
}

// The toolkit puts windows on whole points and pads a text field the same on both sides: the
// box starts at the whole point at or before both the field and its text, the padding carries
// the rest, so the text starts exactly where it is painted, and the box covers the whole field,
// so a click anywhere in it stays in the field.
Box box_for(const app::TextField& f, const SizedFont& font, float size, const std::string& text, int lines) {
    Box b;
    const float field_w = std::max(f.rect.width(), 20.0f);
    const Room room = f.multiline ? Room{f.rect.x0, field_w} : one_line_room(f, font, size, text);
    b.at = {std::floor(std::min(room.left, f.rect.x0)), std::floor(f.rect.y0)};
    b.pad = ImVec2(room.left - b.at.x, std::max(f.text_top, 0.0f) + f.rect.y0 - b.at.y);
    b.width = std::max(2.0f * b.pad.x + room.width, f.rect.x0 + field_w - b.at.x);
    b.height = float(f.multiline ? lines : 1) * size + 2.0f * b.pad.y;
    b.centred = room.centred;
    return b;
}

// Everything the field draws besides its text is see-through; the hint is the text colour,
// faded.
StyleColors field_colors(app::Color c) {
    const ImU32 text = im_color(c);
    const ImU32 faded = (text & 0x00FFFFFFu) | (ImU32(std::uint8_t(app::alpha(c) * 0.45f)) << 24);
    return StyleColors({{ImGuiCol_Text, text}, {ImGuiCol_TextDisabled, faded},
                        {ImGuiCol_FrameBg, 0}, {ImGuiCol_FrameBgHovered, 0}, {ImGuiCol_FrameBgActive, 0},
                        {ImGuiCol_ChildBg, 0}, {ImGuiCol_Border, 0}, {ImGuiCol_NavHighlight, 0},
                        {ImGuiCol_ScrollbarBg, 0}, {ImGuiCol_ScrollbarGrab, 0},
                        {ImGuiCol_ScrollbarGrabHovered, 0}, {ImGuiCol_ScrollbarGrabActive, 0},
                        {ImGuiCol_TextSelectedBg, IM_COL32(90, 160, 255, 90)}});
}

// Escape, hidden from the field for as long as this lives. ImGui's own Escape would put back the
// text the edit began with.
class HiddenEscape {
public:
    HiddenEscape() : key_(ImGui::GetKeyIndex(ImGuiKey_Escape)) {
        if (key_ < 0) return;
        float& held = ImGui::GetIO().KeysDownDuration[key_];
        was_ = held;
        held = -1.0f;
    }
    ~HiddenEscape() {
        if (key_ >= 0) ImGui::GetIO().KeysDownDuration[key_] = was_;
    }
    HiddenEscape(const HiddenEscape&) = delete;
    HiddenEscape& operator=(const HiddenEscape&) = delete;

private:
    int key_;
    float was_ = -1.0f;
};

// Before the field sees this frame's keys: the focus request, or Escape. Returns whether Escape
// ends the edit in this frame: the field then takes this frame's characters with Escape hidden
// from it (they may have come in the same frame, typed before it), and lets go after them.
bool before_field(ImGuiID id, bool take_focus, bool centred) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    bool escape = false;
    if (take_focus && g.ActiveId != id)
        g.NavActivateInputId = id;  // taken in this frame, not the next as SetKeyboardFocusHere would
    else
        escape = g.ActiveId == id && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    // a centred text that fits is never scrolled, also after it was wider for a moment
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(id); state && centred) state->ScrollX = 0.0f;
    return escape;
}

// What was typed before the field held the keyboard goes into the toolkit's queue ahead of this
// frame's typing, the way the platform hands typing to it.
void type_ahead(std::string_view typed) {
    ImGuiIO& io = ImGui::GetIO();
    ImVector<ImWchar> later;
    later.swap(io.InputQueueCharacters);
    io.AddInputCharactersUTF8(stand_ins::typed_marks_ahead(typed).c_str());
    for (ImWchar c : later) io.InputQueueCharacters.push_back(c);
}

// A one-line field that takes the focus puts the caret after the last character, nothing
// selected (the toolkit would select everything).
void caret_to_end(ImGuiID id) {
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(id)) {
        state->Stb.cursor = state->CurLenW;
        state->ClearSelection();
        state->CursorFollow = true;
    }
}

// The lines of a note's field break where the painter wraps its text: the toolkit's word wrap
// with the font, size and width the painter uses.
soft_wrap::LineEnd painter_line_end(const SizedFont& font, float size, float wrap) {
    ImFont* f = font.font;
    const float scale = size / f->FontSize;
    return [f, scale, wrap](std::string_view rest) {
        const char* from = rest.data();
        return std::size_t(f->CalcWordWrapPositionA(scale, from, from + rest.size(), wrap) - from);
    };
}

// The field being wrapped, as its callback sees it.
struct Rewrap {
    ImGuiID id = 0;
    soft_wrap::Layout* layout = nullptr;  // what the field holds
    const soft_wrap::LineEnd* line_end = nullptr;
    std::optional<std::string> text;  // the field's text, when this frame changed it
};

// The toolkit's undo steps point into the layout they were taken in, and would put shown breaks
// back as real ones: they are dropped whenever the layout changes.
void forget_undo(ImGuiID id) {
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(id)) {
        auto& undo = state->Stb.undostate;
        undo.undo_point = 0;
        undo.undo_char_point = 0;
        undo.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
        undo.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
    }
}

// Each frame the field has the keyboard: what it holds goes back into the text, and the text is
// laid out again where the painter wraps it, the caret and selection kept on their characters.
int rewrap(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) return take_typed_stand_in(data);
    auto& w = *static_cast<Rewrap*>(data->UserData);
    const std::string_view edited(data->Buf, std::size_t(data->BufTextLen));
    const bool forward = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete));
    const soft_wrap::Edit edit(*w.layout, edited, std::size_t(data->CursorPos), forward);
    soft_wrap::Layout next = soft_wrap::wrap(edit.text(), *w.line_end);
    if (next.shown != edited) {
        const auto shown = [&](int at) { return int(soft_wrap::to_shown(next, edit.position(std::size_t(at)))); };
        const int cursor = shown(data->CursorPos), start = shown(data->SelectionStart), end = shown(data->SelectionEnd);
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, next.shown.data(), next.shown.data() + next.shown.size());
        data->CursorPos = cursor;
        data->SelectionStart = start;
        data->SelectionEnd = end;
    }
    if (next.shown != edited || edit.removed_breaks()) forget_undo(w.id);
    if (edit.text() != soft_wrap::text_of(*w.layout)) w.text = edit.text();
    *w.layout = std::move(next);
    return 0;
}

// The toolkit copies the selection of the shown text, with line breaks where the text has a
// blank or nothing: while a wrapped field is drawn, what it copies is the text it stands for.
struct CopyAsText {
    ImGuiID id = 0;
    const soft_wrap::Layout* layout = nullptr;
    void (*next)(void*, const char*) = nullptr;
};
CopyAsText* copying = nullptr;

void copy_as_text(void* user, const char* copied) {
    const CopyAsText& c = *copying;
    std::string out = copied;
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(c.id); state && state->HasSelection()) {
        const ImWchar* w = state->TextW.Data;
        const int lo = std::min(state->Stb.select_start, state->Stb.select_end);
        const int hi = std::max(state->Stb.select_start, state->Stb.select_end);
        const auto a = std::size_t(ImTextCountUtf8BytesFromStr(w, w + lo));
        const auto b = std::size_t(ImTextCountUtf8BytesFromStr(w, w + hi));
        if (b <= c.layout->shown.size() && c.layout->shown.compare(a, b - a, copied) == 0) {
            const std::size_t from = soft_wrap::to_text(*c.layout, a), to = soft_wrap::to_text(*c.layout, b);
            out = stand_ins::from_field(soft_wrap::text_of(*c.layout).substr(from, to - from));
        }
    }
    if (c.next) c.next(user, out.c_str());
}

}  // namespace

// A note's field: its text with the painter's line breaks shown in it. While the field has the
// keyboard the toolkit holds the layout, kept up by the callback; otherwise it is laid out anew.
bool ImGuiUi::wrapped_field(const app::TextField& f, ImGuiID id, const ImVec2& size, std::string& field_text) {
    if (ImGui::GetActiveID() != id || wrapped_.key != f.key) wrapped_.layout = soft_wrap::wrap(field_text, wrapped_.line_end);
    wrapped_.key = f.key;
    Rewrap w{id, &wrapped_.layout, &wrapped_.line_end, std::nullopt};
    std::string shown = wrapped_.layout.shown;  // read by the toolkit only when the field starts
    ImGuiIO& io = ImGui::GetIO();
    CopyAsText copy{id, &wrapped_.layout, io.SetClipboardTextFn};
    copying = &copy;
    io.SetClipboardTextFn = copy_as_text;
    ImGui::InputTextMultiline("##text", &shown, size,
                              ImGuiInputTextFlags_NoHorizontalScroll | ImGuiInputTextFlags_CallbackAlways |
                                  ImGuiInputTextFlags_CallbackCharFilter,
                              rewrap, &w);
    io.SetClipboardTextFn = copy.next;
    copying = nullptr;
    wrapped_.held = ImGui::IsItemActive();
    if (!w.text) return false;
    field_text = std::move(*w.text);
    return true;
}

app::FieldResult ImGuiUi::text_field(const app::TextField& f, std::string& text) {
    want(text);
    want(f.hint);
    const float size = std::max(f.size, 4.0f);
    const SizedFont font = sized_font(fonts_, size);
    std::string shown = stand_ins::to_field(text);
    const bool wraps = f.multiline && f.wrap > 0.0f;
    int lines = 1 + int(std::count(shown.begin(), shown.end(), '\n'));
    if (wraps) {
        wrapped_.line_end = painter_line_end(font, size, f.wrap);
        const bool held = wrapped_.key == f.key && wrapped_.held;
        const std::string& laid_out = held ? wrapped_.layout.shown : soft_wrap::wrap(shown, wrapped_.line_end).shown;
        lines = 1 + int(std::count(laid_out.begin(), laid_out.end(), '\n'));
    }
    const Box box = box_for(f, font, size, text, lines);
    const std::string hint(f.hint);
    app::FieldResult result;
    const auto colors = field_colors(f.color);
    if (begin_fixed_area("quillmere-text-editor", box.at, ImVec2(box.width, box.height))) {
        ImGui::PushFont(font.font);
        ImGui::SetWindowFontScale(font.scale);
        const StyleVars style({{ImGuiStyleVar_FrameBorderSize, 0.0f}, {ImGuiStyleVar_FrameRounding, 0.0f},
                               {ImGuiStyleVar_ChildBorderSize, 0.0f}},
                              {{ImGuiStyleVar_FramePadding, box.pad}, {ImGuiStyleVar_ItemSpacing, ImVec2(0, 0)}});
        const char* key = reinterpret_cast<const char*>(&f.key);
        ImGui::PushID(key, key + sizeof f.key);
        const ImGuiID id = ImGui::GetID("##text");
        // the toolkit gives a field only the typing of frames it begins holding the keyboard
        if (!f.typed.empty() && ImGui::GetActiveID() == id) {
            type_ahead(f.typed);
            result.took_typed = true;
        }
        const bool escape = before_field(id, f.take_focus, box.centred);
        {
            std::optional<HiddenEscape> hidden;
            if (escape) hidden.emplace();
            if (wraps) {
                result.changed = wrapped_field(f, id, ImVec2(box.width, box.height), shown);
            } else if (f.multiline) {
                result.changed = ImGui::InputTextMultiline("##text", &shown, ImVec2(box.width, box.height),
                                                           ImGuiInputTextFlags_CallbackCharFilter, take_typed_stand_in);
            } else {
                ImGui::SetNextItemWidth(box.width);
                result.changed = ImGui::InputTextWithHint("##text", hint.c_str(), &shown,
                                                          ImGuiInputTextFlags_CallbackCharFilter, take_typed_stand_in);
                if (f.take_focus) caret_to_end(id);
            }
        }
        if (escape) {
            ImGui::ClearActiveID();
            wrapped_.held = false;
        }
        if (result.changed) text = stand_ins::from_field(shown);
        result.focused = ImGui::IsItemActive() && window_focused_;
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        result.taken = {a.x, a.y, b.x, b.y};
        ImGui::PopID();
        ImGui::PopFont();
    }
    ImGui::End();
    return result;
}

}  // namespace ui
