// app::Windows: the windows shown over the board. Each window adds its state here as an
// optional member, so a window is open exactly when its state exists.
#pragma once

#include "app/finder/finder.hpp"

#include <optional>

namespace app {

struct Windows {
    std::optional<Finder> finder;  // the Find more window; it leaves the canvas its input

    // Whether an open window keeps keys and the pointer from the canvas and the focus view;
    // false while no window keeps state here.
    bool takes_input() const { return false; }
};

}  // namespace app
