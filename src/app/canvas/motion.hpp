// app::motion: what moves on the canvas by itself: a flick after a fast release, the view's
// glide to a target, cards sliding to a new place, new cards popping in, dragged cards lifting
// and leaning. QuillmereApp::update_motion advances it once per frame; the painter draws it.
// With the animations setting off nothing here is ever started.
#pragma once

#include "app/core/input.hpp"
#include "board/model.hpp"
#include "util/id_map.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace app::motion {

inline constexpr float flick_min_speed = 1600.0f;  // points per second at the release
inline constexpr float flick_stop_speed = 25.0f;
inline constexpr float flick_decay = 13.0f;  // per second, exponential
inline constexpr double glide_seconds = 0.28;
inline constexpr double slide_seconds = 0.24;
inline constexpr double pop_in_seconds = 0.32;
inline constexpr double max_step = 0.05;  // a slow frame never throws a flick far away

// Inertia after a fast release: the cards of `ids`, or the view when `ids` is empty.
struct Flick {
    std::vector<std::uint64_t> ids;
    board::Vec2 velocity;  // screen points per second
};

struct Glide {
    board::View from;
    board::View to;
    Instant start;
};

struct Slide {
    Rect from;  // board units
    Instant start;
};

struct Lift {
    float tilt = 0.0f;  // radians
    float lift = 0.0f;  // 0..1
};

struct Motion {
    std::optional<Flick> flick;
    std::optional<Instant> last_step;
    std::optional<Glide> glide;
    std::unordered_map<std::uint64_t, Rect> step_rects;  // every item's board rectangle at the last step
    util::IdMap<Rect> last_rects;  // where the painter last showed each card (written per card per frame)
    std::unordered_map<std::uint64_t, Slide> slides;
    std::unordered_map<std::uint64_t, Instant> pop_ins;
    std::unordered_map<std::uint64_t, Lift> lifts;
    bool rects_recorded = false;
};

// One flick step of dt seconds: returns the shift in screen points and decays the velocity.
board::Vec2 advance_flick(Flick& flick, float dt);
// Whether a flick has slowed down enough to end.
bool flick_done(const Flick& flick);

// The view of a glide at `now`; `done` is set once the target is reached.
board::View glide_view(const Glide& glide, Instant now, bool& done);

// Whether a card changed from `before` to `after` keeps its proportions (within 1 %).
bool same_proportions(const Rect& before, const Rect& after);

// Ease-out cubic over t in 0..1.
float ease_out(float t);

}  // namespace app::motion
