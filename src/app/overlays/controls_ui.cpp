// The help button and the zoom controls drawn through the Ui, and the click applied.
#include "app/core/app.hpp"
#include "app/core/view.hpp"
#include "app/overlays/controls.hpp"
#include "i18n/i18n.hpp"

#include <vector>

namespace app {

// The one button both opens and closes the help, under the same id whichever label it shows. Half
// of its 28-point height as rounding gives corners of 14, which makes it a circle.
void help_buttons(QuillmereApp& app, const Rect& c, Ui& ui) {
    const auto place = controls::help_button(c, app.overlays.help, app.overlays.help_rect);
    const ToolButton button{.label = std::string(place.label),
                            .hover = std::string(i18n::tr(place.hover)),
                            .text_size = 15.0f,
                            .min_size = {place.rect.width(), place.rect.height()},
                            .rounding = place.rect.height() / 2.0f,
                            .strong = true};
    const ButtonRow row{.id = "quillmere-help-button", .at = {place.rect.x0, place.rect.y0}};
    // The label and place were chosen before this flip, so the other look appears from the next
    // call on.
    if (!ui.button_row(row, {&button, 1}).empty()) app.overlays.help = !app.overlays.help;
}

// Builds the row from the current zoom, draws it, then turns the clicked position back into a
// request. The view changes only after drawing, so the percentage in the row is the one from
// before the click.
void zoom_controls(QuillmereApp& app, const Rect& c, Ui& ui) {
    const auto buttons = controls::zoom_buttons(view::zoom(app.session.board.view));
    std::vector<ToolButton> shown;
    // Copied one for one and in order, because the positions button_row returns are looked up in
    // buttons, not in shown.
    for (const auto& b : buttons)
        shown.push_back({.label = b.label,
                         .hover = std::string(i18n::tr(b.hover)),
                         .text_size = b.text_size,
                         .min_size = b.min_size,
                         .frame = b.frame});
    const auto clicked = ui.button_row(
        {.id = "quillmere-zoom", .at = controls::zoom_row_at(c), .width = controls::zoom_row_width,
         .spacing = controls::zoom_row_spacing},
        shown);
    // one request a frame: of several clicks, the last in the row wins
    if (clicked.empty() || clicked.back() >= buttons.size()) return;
    // Fit has to be split off here: zoom_view has no case for it and would just keep the current
    // zoom. The other requests need only the canvas size, since zoom_view measures from the
    // canvas's own corner.
    const auto request = buttons[clicked.back()].request;
    if (request == controls::ZoomRequest::Fit)
        app.fit(c);
    else
        app.fly_view(controls::zoom_view(app.session.board.view, {c.width(), c.height()}, request));
}

}  // namespace app
