// Windows and panels in the board's look, and the widgets inside them: labels in a few tones,
// buttons with an enabled state and a hover text, check boxes, drop-down lists, one-line fields,
// links, separators. Each widget gets the id of its place in the panel, so two buttons with
// the same label stay two buttons.
#include "ui/imgui_ui.hpp"
#include "ui/stand_ins.hpp"
#include "ui/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <string>

namespace ui {

namespace {

constexpr float normal_size = 16.0f;
constexpr float small_size = 14.0f;

ImFont* font_for(const Fonts& fonts, app::Tone tone) {
    using app::Tone;
    const bool bold = tone == Tone::Bold || tone == Tone::SmallBold || tone == Tone::Title;
    const bool small = tone == Tone::Small || tone == Tone::SmallWeak || tone == Tone::SmallBold;
    const float size = small ? small_size : normal_size;
    ImFont* f = bold ? nearest_larger(fonts.bold_sizes, size) : nullptr;
    if (!f) f = nearest_larger(fonts.prop_sizes, size);
    return f ? f : ImGui::GetFont();
}

ImU32 color_for(const app::Label& look) {
    if (look.color) return im_color(*look.color);
    const bool weak = look.tone == app::Tone::Weak || look.tone == app::Tone::SmallWeak;
    return weak ? look::weak : look::text;
}

}  // namespace

app::Tone button_tone(const app::ButtonLook& look) {
    using app::Tone;
    if (look.small) return look.bold ? Tone::SmallBold : Tone::Small;
    return look.bold ? Tone::Bold : Tone::Normal;
}

ImFont* panel_font(const Fonts& fonts, app::Tone tone) { return font_for(fonts, tone); }

void ImGuiUi::begin_panel(const app::Panel& p) {
    want(p.title);
    const ImVec2 margin(p.margin.x, p.margin.y);
    push_window_look(margin);
    ImGui::SetNextWindowPos(vec(p.centre), ImGuiCond_Always, ImVec2(p.pivot.x, p.pivot.y));
    ImGui::SetNextWindowSizeConstraints(ImVec2(p.min_width + 2.0f * margin.x, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
    if (p.title.empty()) flags |= ImGuiWindowFlags_NoTitleBar;
    // the title may change with the language; the id after "###" does not
    const std::string name = std::string(p.title) + "###" + std::string(p.id);
    // Its size follows what it held in the last frame: texts changed since are laid out unseen
    // in this one, as the toolkit does with a window it has not measured yet (Begin counts this
    // frame off before it hides the window, hence two).
    if (p.refit)
        if (ImGuiWindow* w = ImGui::FindWindowByName(name.c_str())) w->HiddenFramesCannotSkipItems = 2;
    if (ImFont* f = font_for(fonts_, app::Tone::Normal)) ImGui::PushFont(f);
    panel_shown_ = ImGui::Begin(name.c_str(), p.open, flags);
    in_panel_ = true;
    widget_ = 0;
    wrap_width_ = std::max(p.min_width, 300.0f);
}

void ImGuiUi::end_panel() {
    if (!in_panel_) return;
    last_panel_ = window_rect();
    ImGui::End();
    ImGui::PopFont();
    pop_window_look();
    in_panel_ = panel_shown_ = false;
}

void ImGuiUi::label(std::string_view text, const app::Label& look) {
    want(text);
    if (!panel_shown_) return;
    ImGui::PushFont(font_for(fonts_, look.tone));
    ImGui::PushStyleColor(ImGuiCol_Text, color_for(look));
    if (look.in_row) ImGui::AlignTextToFramePadding();
    if (look.wrap) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width_);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (look.wrap) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

bool ImGuiUi::button(std::string_view text, const app::ButtonLook& look) {
    want(text);
    want(look.hover);
    if (!panel_shown_) return false;
    ImGui::PushID(widget_++);
    const bool other_font = look.bold || look.small;
    if (other_font) ImGui::PushFont(font_for(fonts_, button_tone(look)));
    ImGui::BeginDisabled(!look.enabled);
    const std::string label(text);
    const bool clicked = look.small ? ImGui::SmallButton(label.c_str()) : ImGui::Button(label.c_str());
    ImGui::EndDisabled();
    if (other_font) ImGui::PopFont();
    hover_text(look.hover);
    ImGui::PopID();
    return clicked && look.enabled;
}

bool ImGuiUi::check_box(std::string_view text, bool& value, std::string_view hover) {
    want(text);
    want(hover);
    if (!panel_shown_) return false;
    ImGui::PushID(widget_++);
    const std::string label(text);
    const bool changed = ImGui::Checkbox(label.c_str(), &value);
    hover_text(hover);
    ImGui::PopID();
    return changed;
}

std::optional<std::size_t> ImGuiUi::drop_down(std::string_view id, std::string_view closed,
                                              std::span<const std::string> entries,
                                              std::optional<std::size_t> selected) {
    if (!panel_shown_) return std::nullopt;
    want(closed);
    for (const std::string& e : entries) want(e);
    std::optional<std::size_t> picked;
    const std::string key = "##" + std::string(id);
    const std::string shown(closed);
    ImGui::SetNextItemWidth(std::max(180.0f, ImGui::CalcTextSize(shown.c_str()).x + 44.0f));
    if (ImGui::BeginCombo(key.c_str(), shown.c_str())) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            ImGui::PushID(int(i));
            if (ImGui::Selectable(entries[i].c_str(), selected == i)) picked = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return picked;
}

app::LineResult ImGuiUi::line_field(const app::LineField& field, std::string& text) {
    want(text);
    want(field.hint);
    if (!panel_shown_) return {};
    app::LineResult result;
    const std::string key = "##" + std::string(field.id);
    const std::string hint(field.hint);
    ImGui::SetNextItemWidth(field.width);
    if (field.take_focus) ImGui::SetKeyboardFocusHere();
    std::string shown = stand_ins::to_field(text);
    result.changed = ImGui::InputTextWithHint(key.c_str(), hint.c_str(), &shown, ImGuiInputTextFlags_CallbackCharFilter,
                                              take_typed_stand_in);
    if (result.changed) text = stand_ins::from_field(shown);
    // a one-line field lets go of the keyboard when Enter is pressed in it
    const ImGuiIO& io = ImGui::GetIO();
    const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
    result.entered = ImGui::IsItemDeactivated() && enter && !io.KeyCtrl;
    return result;
}

bool ImGuiUi::link(std::string_view text) {
    if (!panel_shown_) return false;
    ImGui::PushStyleColor(ImGuiCol_Text, look::accent);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, b.y), b, look::accent, 1.0f);
    }
    return ImGui::IsItemClicked(ImGuiMouseButton_Left);
}

void ImGuiUi::separator() {
    if (!panel_shown_) return;
    // after same_line the separator stands upright between the row's widgets
    if (ImGui::GetCursorPosX() > ImGui::GetCursorStartPos().x + 0.5f)
        ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    else
        ImGui::Separator();
}

void ImGuiUi::same_line() {
    if (panel_shown_) ImGui::SameLine();
}

void ImGuiUi::space(float points) {
    if (panel_shown_) ImGui::Dummy(ImVec2(0.0f, points));
}

}  // namespace ui
