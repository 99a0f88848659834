// The link prompt's window: its field, Add and Cancel, drawn through the Ui where the prompt
// was opened; what was clicked is applied after the window.
#include "app/core/app.hpp"
#include "app/core/view.hpp"
#include "app/overlays/link_prompt.hpp"

#include "i18n/i18n.hpp"

#include <utility>
#include <variant>

namespace app {

namespace {

// The clicks of one frame, applied only after the panel has ended because both can destroy the
// prompt being drawn.
struct PromptClicks {
    bool add = false, cancel = false;
};

PromptClicks prompt_body(Ui& ui, LinkPrompt& prompt) {
    PromptClicks clicks;
    ui.label(i18n::tr("Add a link"), {.tone = Tone::Bold});
    // The focus request is used up by the exchange, so the field asks for the keyboard once per
    // opening or refusal and not every frame.
    const LineResult field = ui.line_field({.id = "link-field",
                                            .width = 300.0f,
                                            .hint = i18n::tr("Paste or type a web address"),
                                            .take_focus = std::exchange(prompt.focus, false)},
                                           prompt.text);
    // The button stands before the || on purpose: the other way round, pressing Enter would skip
    // the call and the button would be missing for that frame.
    clicks.add = ui.button(i18n::tr("Add")) || field.entered;
    ui.same_line();
    clicks.cancel = ui.button(i18n::tr("Cancel"));
    ui.label(i18n::tr("Double-click the card to open the page."), {.tone = Tone::Weak});
    return clicks;
}

}  // namespace

// Closes the prompt first and puts it back only when the text is refused. Empty text matches none
// of the branches, so the prompt just stays closed.
static void add_from_prompt(QuillmereApp& app, const Input& in) {
    // Moved out before the reset, which destroys the stored prompt; the text and board point are
    // still needed below.
    LinkPrompt prompt = std::move(*app.overlays.link_prompt);
    app.overlays.link_prompt.reset();
    // the card goes where the prompt was opened on the board, even if the view moved since
    const board::Vec2 corner{in.canvas.x0, in.canvas.y0};
    // Converted back to the screen with the present view, as the add calls are given a screen
    // corner and point.
    const board::Vec2 point = view::to_screen(app.session.board.view, corner, prompt.board_point);
    auto outcome = link_prompt::decide(prompt.text, link_prompt::home_folder());
    if (auto* file = std::get_if<link_prompt::FileCard>(&outcome)) {
        app.add_file_cards({file->path}, corner, point);
    } else if (auto* link = std::get_if<link_prompt::LinkCard>(&outcome)) {
        app.add_link_card(std::move(link->url), std::nullopt, corner, point);
    } else if (std::holds_alternative<link_prompt::Refused>(outcome)) {
        app.toast_tr("That doesn't look like a web address");
        // Asks for the keyboard again so the user can correct the text, which is kept along with
        // the prompt's place.
        prompt.focus = true;
        app.overlays.link_prompt = std::move(prompt);
    }
}

void link_prompt_window(QuillmereApp& app, const Input& in, Ui& ui) {
    if (!app.overlays.link_prompt) return;
    LinkPrompt& prompt = *app.overlays.link_prompt;
    // Uses the size measured in an earlier frame, so a change in size affects the position one
    // frame later.
    const board::Vec2 at = link_prompt::place(prompt.screen_point, prompt.size, in.canvas);
    ui.begin_panel({.id = "quillmere-link-prompt", .centre = at, .pivot = {0.0f, 0.0f}});
    PromptClicks clicks = prompt_body(ui, prompt);
    ui.end_panel();
    // An empty rectangle is ignored, keeping the last useful size for placing the window.
    if (const Rect taken = ui.last_panel(); taken.width() > 0.0f && taken.height() > 0.0f)
        prompt.size = {taken.width(), taken.height()};
    // Escape counts as Cancel only when this frame's Escape belongs to the bars, so an overlay
    // above can close without taking the prompt with it.
    clicks.cancel = clicks.cancel || app.escape_for(EscapeTo::Bars);

    // Tested before Add, so Cancel or Escape wins when both come in one frame. The reset leaves
    // the prompt reference dangling, hence the immediate return.
    if (clicks.cancel) {
        app.overlays.link_prompt.reset();
        return;
    }
    // Has to stay last: it empties the optional that the prompt reference points into.
    if (clicks.add) add_from_prompt(app, in);
}

}  // namespace app
