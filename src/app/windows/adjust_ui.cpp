// The Adjust window: brightness, contrast and saturation of the selected pictures as they are
// shown and exported. Values are applied when a slider is let go, not while it is dragged; the
// first applied change of an opening takes its one checkpoint.
#include "app/core/app.hpp"

#include "i18n/i18n.hpp"

#include <algorithm>
#include <array>

namespace app {

namespace {

bool pressed(const Input& in, Key key) {
    return std::any_of(in.keys.begin(), in.keys.end(), [key](const KeyEvent& k) { return k.key == key && k.pressed; });
}

// The three sliders; whether one of them asks for its value to be applied.
bool adjust_sliders(Ui& ui, board::Adjust& values) {
    const std::array<std::pair<std::int8_t*, std::string_view>, 3> rows{{{&values.brightness, i18n::tr("Brightness")},
                                                                           {&values.contrast, i18n::tr("Contrast")},
                                                                           {&values.saturation, i18n::tr("Saturation")}}};
    const std::array<std::string_view, 3> ids{"brightness", "contrast", "saturation"};
    bool changed = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [value, label] = rows[i];
        int v = *value;
        const SliderResult r =
            ui.slider({.id = ids[i], .label = label, .min = -100, .max = 100, .label_width = 96.0f}, v);
        *value = static_cast<std::int8_t>(std::clamp(v, -100, 100));
        changed |= adjust::applies(r);
    }
    return changed;
}

}  // namespace

void QuillmereApp::open_adjust() {
    auto ids = adjust::pictures(session.board.items, session.selection);
    if (ids.empty()) {
        toast_tr("Select a picture to adjust");
        return;
    }
    const board::Item* first = board::find_item(session.board.items, ids.front());
    windows.adjust = AdjustWindow{.ids = std::move(ids), .checkpoint_taken = false, .values = first->adjust};
}

static void apply_adjust(QuillmereApp& app, const board::Adjust& values) {
    if (!app.windows.adjust) return;
    if (!app.windows.adjust->checkpoint_taken) {
        app.checkpoint();
        app.windows.adjust->checkpoint_taken = true;
    }
    const auto& ids = app.windows.adjust->ids;
    std::vector<std::string> files;
    for (auto& item : app.session.board.items) {
        if (std::find(ids.begin(), ids.end(), item.id) == ids.end()) continue;
        item.adjust = values;
        files.push_back(item.file);
    }
    // the textures last shown stay, so a picture keeps its old look while the new one decodes
    for (const auto& file : files)
        if (!file.empty()) app.caches.textures.drop_adjusted(file);
    app.mark_dirty();
}

void QuillmereApp::adjust_window(const Input& in, Ui* ui) {
    if (!windows.adjust) return;
    board::Adjust values = windows.adjust->values;
    bool changed = false;
    bool done = escape_for(EscapeTo::Adjust) || pressed(in, Key::Enter);
    if (ui) {
        ui->begin_panel({.id = "quillmere-adjust",
                         .title = i18n::tr("Adjust"),
                         .centre = {in.canvas.x1 - 16.0f, in.canvas.y0 + 56.0f},
                         .pivot = {1.0f, 0.0f}});
        if (windows.adjust->ids.size() > 1)
            ui->label(i18n::trf("{} pictures", windows.adjust->ids.size()), {.tone = Tone::SmallWeak});
        changed = adjust_sliders(*ui, values);
        ui->space(6.0f);
        if (ui->button(i18n::tr("Reset"))) {
            values = {};
            changed = true;
        }
        ui->same_line();
        if (ui->button(i18n::tr("Done"))) done = true;
        ui->label(i18n::tr("The picture file isn't changed. Ctrl+Z undoes."), {.tone = Tone::SmallWeak});
        ui->end_panel();
    }
    windows.adjust->values = values;
    if (changed) apply_adjust(*this, values);
    if (!done) return;
    // a drag cut short by Escape or Enter still applies where it was left
    const board::Item* first = board::find_item(session.board.items, windows.adjust->ids.front());
    if (first && first->adjust != values) apply_adjust(*this, values);
    windows.adjust.reset();
}

}  // namespace app
