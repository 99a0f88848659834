// The radial menu's layer on the Ui, over the canvas and under the windows.
#include "app/core/app.hpp"
#include "app/overlays/radial.hpp"

namespace app {

void radial_menu(QuillmereApp& app, const Input& in, Ui& ui) {
    if (!app.canvas.radial.open) return;
    radial::paint(ui.layer("quillmere-radial"), app.canvas.radial, in.pointer);
}

}  // namespace app
