// The focus view: one picture, or two for comparison, large over the darkened board; gesture
// practice and the surprise pick built on it. The state lives in QuillmereApp::focus; the pure
// parts (reading order, panes, fitting, animation progress, clock texts, random picks, the
// surprise candidates) are here so they are testable without a window.
//
//   focus.cpp     opening, stepping, closing, layout (QuillmereApp methods) and the geometry
//   practice.cpp  gesture practice, the random source and the surprise pick
//   input.cpp     the keys and pointer of the view, and where the overlay panel sits
//   paint.cpp     its painting and the overlay panel
#pragma once

#include "app/core/dice.hpp"
#include "app/core/input.hpp"
#include "board/model.hpp"
#include "jobs/channel.hpp"
#include "jobs/stop.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Settings of the overlaid comparison: the second picture drawn over the first.
struct FocusOverlay {
    board::Vec2 offset;        // top centre minus bottom centre, in bottom picture sizes
    float top_opacity = 0.5f;  // 0..1
    float scale = 1.0f;        // extra scale of the top picture, 0.2..5
    bool operator==(const FocusOverlay&) const = default;
};

namespace focus {

struct Practice {
    Instant started;               // when the current picture's time began
    std::optional<Instant> paused; // absent while running
    std::uint32_t seconds = 60;    // time per picture
    std::uint32_t picture = 1;     // count since the practice started

    // Seconds left for the current picture, never below 0.
    float left(Instant now) const;
};

}  // namespace focus

struct Focus {
    std::optional<std::uint64_t> compare;  // the second picture in the compare view
    Instant opened;                        // start of the opening (moved back when closing)
    Instant stepped;                       // when the shown picture last changed
    std::optional<focus::Practice> practice;
    std::uint64_t current = 0;
    board::Vec2 pan;                       // in fitted picture sizes, each within +-zoom/2
    std::optional<FocusOverlay> overlay;
    float zoom = 1.0f;                     // 1..16
    bool closing = false;

    // The primary press being followed: where it began and whether it moved far enough to be a
    // drag rather than a click. Never set by a press over the overlay panel.
    std::optional<board::Vec2> press;
    bool press_dragged = false;
    // The overlay panel's slider is being dragged.
    bool slider_held = false;
};

// One shown picture: a copy of its item, the fitted picture rectangle and its pane (screen points).
struct FocusEntry {
    board::Item item;
    Rect image;
    Rect pane;
};

namespace focus {

inline constexpr float open_seconds = 0.26f;
inline constexpr float step_seconds = 0.18f;
inline constexpr float min_zoom = 1.0f;
inline constexpr float max_zoom = 16.0f;

// Ids of the Image items: sorted by vertical centre, grouped into rows while the row's first
// picture reaches down to the next one's centre, each row left to right.
std::vector<std::uint64_t> reading_order(const std::vector<board::Item>& items);

// `size` (each side at least 1) scaled to fit `area`, centred, the scale never below 0.01.
Rect fit(const Rect& area, board::Vec2 size);

// One pane for any count but two; for two, side by side unless stacking gives the smaller
// picture more than 1.15 times the area.
std::vector<Rect> panes(const Rect& area, const std::vector<board::Vec2>& sizes);

// Animation progress of the view at `now`: t the time fraction of the opening (or closing),
// p the eased progress shown, s the fade of the last step.
struct Progress {
    float t = 1.0f;
    float p = 1.0f;
    float s = 1.0f;
};
Progress progress(const Focus& f, Instant now);

// The overlay panel: a small frame at (centre x - 190, bottom - 108) of the canvas holding
// "Bottom", a see-through slider, "Top" and the "Line up again" button.
struct OverlayPanel {
    Rect frame;
    Rect slider;
    Rect button;
};
OverlayPanel overlay_panel(const Rect& canvas);

// "{} min" for a minute or more (whole minutes), else "{} s"; translated.
std::string duration_label(std::uint32_t seconds);
// Seconds rounded up, as "m:ss".
std::string clock(float seconds);

// ---- Surprise ----
// A picture the surprise may pick: no folder for one of the open board.
struct Candidate {
    std::optional<std::filesystem::path> folder;  // as listed among the recent boards
    std::uint64_t id = 0;
    bool operator==(const Candidate&) const = default;
};

// The folder with links and relative parts resolved, or unchanged when that fails.
std::filesystem::path canonical_or_same(const std::filesystem::path& p);
// Equal as paths, so a trailing separator does not matter.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// Every Image of this board except `shown`.
std::vector<Candidate> board_candidates(const std::vector<board::Item>& items, std::optional<std::uint64_t> shown);
// Every Image of each recent board that is not this board; each recent board read once, those
// that cannot be read or parsed left out. Reads every board.json: a worker's job, which ends
// early, between boards, once `closing` is requested.
std::vector<Candidate> other_board_candidates(const std::filesystem::path& this_board,
                                              const std::vector<std::filesystem::path>& recent,
                                              const jobs::Stop* closing = nullptr);
// board_candidates, then the other boards' candidates (gathered on the pool).
std::vector<Candidate> surprise_candidates(const std::vector<board::Item>& items, std::optional<std::uint64_t> shown,
                                           std::vector<Candidate> others);

// A surprise asked for while the other boards' candidates are gathered on the pool: the board
// and the picture the focus view showed (none in board mode) when S was pressed.
struct SurpriseAsk {
    std::uint64_t generation = 0;
    std::optional<std::uint64_t> shown;
};

// A picture picked on another board, shown once that board has loaded.
struct SurpriseOpening {
    std::uint64_t generation = 0;  // the other board's
    std::uint64_t id = 0;
    std::filesystem::path folder;
};

struct Surprising {
    jobs::Channel<std::vector<Candidate>> gathered;  // made with the first surprise
    std::optional<SurpriseAsk> asked;                // one at a time
    std::optional<SurpriseOpening> opening;
};

}  // namespace focus
}  // namespace app
