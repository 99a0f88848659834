// app::Windows: the windows shown over the board. A window is open exactly when its state
// exists here; none exists yet.
#pragma once

namespace app {

struct Windows {
    // Whether an open window keeps keys and the pointer from the canvas and the focus view.
    bool takes_input() const { return false; }
};

}  // namespace app
