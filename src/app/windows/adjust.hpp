// app::AdjustWindow and the pure parts of the Adjust window: which items it adjusts and when a
// slider's value is applied. The window itself is QuillmereApp::adjust_window
// (adjust_ui.cpp); applying drops the cached adjusted textures (TextureCache::drop_adjusted).
#pragma once

#include "app/core/ui.hpp"
#include "board/model.hpp"

#include <cstdint>
#include <set>
#include <vector>

namespace app {

struct AdjustWindow {
    std::vector<std::uint64_t> ids;  // the pictures adjusted, in board order at opening
    bool checkpoint_taken = false;   // this opening has pushed its one checkpoint
    board::Adjust values;            // what the sliders show
};

namespace adjust {

// The selected pictures, in board order.
std::vector<std::uint64_t> pictures(const std::vector<board::Item>& items, const std::set<std::uint64_t>& selection);

// A slider's value is applied when its drag ends, or when it moved without a drag (a click
// released at once, a key); never while it is held.
inline bool applies(const SliderResult& r) { return r.released || (r.changed && !r.dragging); }

}  // namespace adjust
}  // namespace app
