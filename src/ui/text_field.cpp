// The frameless text field of the in-place editor: a toolkit area fixed at the field's top-left
// corner holding one text field with no frame, margin, fill or outline, in the size and colour
// of the text the canvas paints there, so typing looks like writing on the card.
#include "ui/imgui_ui.hpp"
#include "ui/stand_ins.hpp"
#include "ui/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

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
// A hint is shown whole, past the field's edges if it must.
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
    if (f.centred && (hint_only || shown_w + size <= field_w))
        return {f.rect.x0 + (field_w - shown_w) / 2.0f, shown_w + (hint_only ? 0.0f : size), true};
    return {f.rect.x0, hint_only ? std::max(field_w, shown_w) : field_w, false};
}

// The toolkit puts windows on whole points and pads a text field the same on both sides: the
// box starts at the whole point at or before both the field and its text, the padding carries
// the rest, so the text starts exactly where it is painted, and the box covers the whole field,
// so a click anywhere in it stays in the field.
Box box_for(const app::TextField& f, const SizedFont& font, float size, const std::string& text) {
    Box b;
    const float field_w = std::max(f.rect.width(), 20.0f);
    const Room room = f.multiline ? Room{f.rect.x0, field_w} : one_line_room(f, font, size, text);
    b.at = {std::floor(std::min(room.left, f.rect.x0)), std::floor(f.rect.y0)};
    b.pad = ImVec2(room.left - b.at.x, std::max(f.text_top, 0.0f) + f.rect.y0 - b.at.y);
    b.width = std::max(2.0f * b.pad.x + room.width, f.rect.x0 + field_w - b.at.x);
    const int lines = f.multiline ? 1 + int(std::count(text.begin(), text.end(), '\n')) : 1;
    b.height = float(lines) * size + 2.0f * b.pad.y;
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

// Before the field sees this frame's keys: the focus request, or Escape. ImGui's own Escape
// would put back the text the edit began with; letting go of the field first keeps what was
// typed and still ends the edit.
void before_field(ImGuiID id, bool take_focus, bool centred) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (take_focus && g.ActiveId != id)
        g.NavActivateInputId = id;  // taken in this frame, not the next as SetKeyboardFocusHere would
    else if (g.ActiveId == id && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        ImGui::ClearActiveID();
    // a centred text that fits is never scrolled, also after it was wider for a moment
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(id); state && centred) state->ScrollX = 0.0f;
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

}  // namespace

app::FieldResult ImGuiUi::text_field(const app::TextField& f, std::string& text) {
    const float size = std::max(f.size, 4.0f);
    const SizedFont font = sized_font(fonts_, size);
    const Box box = box_for(f, font, size, text);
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
        before_field(id, f.take_focus, box.centred);
        std::string shown = stand_ins::to_field(text);
        if (f.multiline) {
            result.changed = ImGui::InputTextMultiline("##text", &shown, ImVec2(box.width, box.height));
        } else {
            ImGui::SetNextItemWidth(box.width);
            result.changed = ImGui::InputTextWithHint("##text", hint.c_str(), &shown);
            if (f.take_focus) caret_to_end(id);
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
