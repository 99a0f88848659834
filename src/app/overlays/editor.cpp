// The in-place text editor's pure part: which string of an item is edited and where its field
// goes, so the typed text sits where the canvas paints it. editor_ui.cpp shows the field.
#include "app/overlays/editor.hpp"

#include "app/core/view.hpp"
#include "app/paint/board_paint.hpp"
#include "i18n/i18n.hpp"

#include <algorithm>
#include <utility>

namespace app {

namespace editor {

namespace {

constexpr Color light = pack(225, 225, 225, 255);

// Just under the picture, one line, at least 160 points wide even under a small picture; never
// smaller than 12 points so a caption stays readable when zoomed out.
TextField caption_field(const Rect& k, float z) {
    TextField f;
    f.size = std::max(15.0f * z, 12.0f);
    const float top = k.y1 + 8.0f * z;
    f.rect = {k.x0, top, k.x0 + std::max(k.x1 - k.x0, 160.0f), top + 1.35f * f.size};
    f.color = light;
    f.hint = i18n::tr(std::string_view("Add a caption, e.g. Portrait study, 1885, rim light"));
    return f;
}

TextField note_field(const Rect& k, float z, std::uint8_t color) {
    TextField f;
    f.size = 18.0f * z;
    const float inset = 12.0f * z;
    f.rect = {k.x0 + inset, k.y0 + inset, k.x1 - inset, k.y1 - inset};
    f.color = note_schemes[color % note_schemes.size()][1];
    f.multiline = true;
    f.wrap = std::max(f.rect.x1 - f.rect.x0, 1.0f);  // where the painter wraps the note's text
    return f;
}

// Centred in the title band like the painted title: the field when the band has room for it,
// the text inside the field always.
TextField title_field(const Rect& k, float z) {
    TextField f;
    f.size = 19.0f * z;
    const float band = std::min(34.0f * z, k.y1 - k.y0);
    const float pad = std::max((band - 1.25f * f.size) / 2.0f, 0.0f);
    f.rect = {k.x0 + 10.0f * z, k.y0 + pad, k.x1 - 10.0f * z, k.y0 + band - pad};
    f.text_top = std::max((f.rect.y1 - f.rect.y0 - f.size) / 2.0f, 0.0f);
    f.color = pack(235, 235, 235, 255);
    return f;
}

// Under the slot's picture icon, where the painter writes the label; the side margins are
// not scaled.
TextField label_field(const Rect& k, float z) {
    TextField f;
    f.size = 18.0f * z;
    const float icon = std::min(std::max(std::min(k.x1 - k.x0, k.y1 - k.y0) * 0.3f, 10.0f), 90.0f);
    const float top = k.centre().y + 0.39f * icon - 0.4f * f.size;
    f.rect = {k.x0 + 8.0f, top, k.x1 - 8.0f, top + 1.3f * f.size};
    f.color = light;
    f.centred = true;
    f.hint = i18n::tr(std::string_view("Name this slot, e.g. Front view"));
    return f;
}

}  // namespace

std::string* text_of(board::Item& item) {
    if (item.kind.is<board::Kind::Image>()) return &item.caption;
    if (auto* note = item.kind.get<board::Kind::Note>()) return &note->text;
    if (auto* frame = item.kind.get<board::Kind::Frame>()) return &frame->title;
    if (auto* slot = item.kind.get<board::Kind::Placeholder>()) return &slot->label;
    return nullptr;
}

std::optional<TextField> field(const board::Item& item, const board::View& view, board::Vec2 origin) {
    const Rect k = raw_rect(item, view, Rect{origin.x, origin.y, origin.x, origin.y});
    const float z = view::zoom(view);
    if (item.kind.is<board::Kind::Image>()) return caption_field(k, z);
    if (const auto* note = item.kind.get<board::Kind::Note>()) return note_field(k, z, note->color);
    if (item.kind.is<board::Kind::Frame>()) return title_field(k, z);
    if (item.kind.is<board::Kind::Placeholder>()) return label_field(k, z);
    return std::nullopt;
}

std::string_view typed_after(const Input& in, const KeyEvent& key, const KeyEvent* until) {
    const std::string_view text = in.text;
    const std::size_t from = std::min(key.text_to, text.size());
    const std::size_t to = until ? std::clamp(until->text_from, from, text.size()) : text.size();
    return text.substr(from, to - from);
}

void keep_typed(Edit& edit, const Input& in) {
    if (!edit.field_has_keys) edit.typed += in.text;
}

void field_drawn(Edit& edit, const FieldResult& result) {
    if (result.took_typed) edit.typed.clear();
    edit.field_has_keys = result.focused;
}

}  // namespace editor

}  // namespace app
