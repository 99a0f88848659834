// app::Overlays: what is shown over the canvas without taking it over: the toast, the shortcut
// help, the minimap's frozen world, the loupe's zoom and the search field. An overlay with
// state of its own is open exactly when that state exists.
#pragma once

#include "app/core/input.hpp"

#include <optional>
#include <string>

namespace app {

inline constexpr auto toast_time = Millis(3000);

struct Toast {
    std::string text;
    Instant shown;
};

struct Search {
    std::string text;
    bool focus = false;  // one-shot: the field takes keyboard focus when drawn
};

struct Overlays {
    std::optional<Toast> toast;
    bool help = false;
    std::optional<Rect> help_rect;      // the help panel as drawn this frame
    std::optional<Rect> minimap_world;  // frozen while the minimap is dragged
    float loupe_zoom = 3.0f;
    std::optional<Search> search;
};

}  // namespace app
