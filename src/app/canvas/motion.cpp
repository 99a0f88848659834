// Motion: flicks, view glides, slides, pop-ins, lift and tilt. Advanced once per frame after
// the input and before painting; everything is gated by the animations setting.
#include "app/core/app.hpp"
#include "app/canvas/motion.hpp"
#include "app/canvas/organize.hpp"
#include "app/core/view.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>

namespace app::motion {

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

board::Vec2 advance_flick(Flick& flick, float dt) {
    const board::Vec2 shift{flick.velocity.x * dt, flick.velocity.y * dt};
    const float decay = std::exp(-flick_decay * dt);
    flick.velocity.x *= decay;
    flick.velocity.y *= decay;
    return shift;
}

bool flick_done(const Flick& flick) { return !(std::hypot(flick.velocity.x, flick.velocity.y) >= flick_stop_speed); }

float ease_out(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
}

board::View glide_view(const Glide& glide, Instant now, bool& done) {
    const double t = now < glide.start ? 0.0 : std::min(1.0, seconds(now - glide.start) / glide_seconds);
    done = t >= 1.0;
    if (done) return glide.to;
    const float e = ease_out(float(t));
    const float from_zoom = view::zoom(glide.from), to_zoom = view::zoom(glide.to);
    board::View v;
    v.offset.x = glide.from.offset.x + (glide.to.offset.x - glide.from.offset.x) * e;
    v.offset.y = glide.from.offset.y + (glide.to.offset.y - glide.from.offset.y) * e;
    // even steps in log space, so zooming far in or out feels the same speed throughout
    v.zoom = std::exp(std::log(from_zoom) + (std::log(to_zoom) - std::log(from_zoom)) * e);
    return v;
}

bool same_proportions(const Rect& before, const Rect& after) {
    const float ow = before.x1 - before.x0, oh = before.y1 - before.y0;
    const float nw = after.x1 - after.x0, nh = after.y1 - after.y0;
    const float ratio = (ow / std::max(oh, board::epsilon)) / std::max(nw / std::max(nh, board::epsilon), board::epsilon);
    return std::fabs(ratio - 1.0f) < 0.01f;
}

}  // namespace app::motion

namespace app {

namespace {

// Seconds since the last step, at most motion::max_step; 0 on the first step.
float step_seconds(motion::Motion& m, Instant now) {
    float dt = 0.0f;
    if (m.last_step && now >= *m.last_step)
        dt = static_cast<float>(std::min(motion::max_step, std::chrono::duration<double>(now - *m.last_step).count()));
    m.last_step = now;
    return dt;
}

// The flick carries its cards, or the view when it has none, and slows down.
void step_flick(QuillmereApp& app, float dt) {
    auto& flick = *app.canvas.motion.flick;
    const board::Vec2 shift = motion::advance_flick(flick, dt);
    if (flick.ids.empty()) {
        app.session.board.view.offset.x += shift.x;
        app.session.board.view.offset.y += shift.y;
    } else {
        const float zoom = view::zoom(app.session.board.view);
        const std::unordered_set<std::uint64_t> ids(flick.ids.begin(), flick.ids.end());
        for (auto& i : app.session.board.items)
            if (ids.contains(i.id)) {
                i.pos.x += shift.x / zoom;
                i.pos.y += shift.y / zoom;
            }
    }
    if (motion::flick_done(flick)) app.canvas.motion.flick.reset();
    app.mark_dirty();
}

// Cards the pointer or a flick moves right now: they follow it, they do not slide.
std::unordered_set<std::uint64_t> moved_by_hand(const QuillmereApp& app) {
    std::unordered_set<std::uint64_t> out;
    if (const auto* move = std::get_if<drag::Move>(&app.canvas.drag))
        for (const auto& [id, pos] : move->start) out.insert(id);
    else if (const auto* resize = std::get_if<drag::Resize>(&app.canvas.drag))
        out.insert(resize->id);
    if (const auto& flick = app.canvas.motion.flick) out.insert(flick->ids.begin(), flick->ids.end());
    return out;
}

// Compares every card with the last step: a new card pops in, a card that jumped elsewhere at
// the same proportions slides there from where it was last shown.
void start_slides_and_pop_ins(QuillmereApp& app, Instant now) {
    auto& m = app.canvas.motion;
    const auto excluded = moved_by_hand(app);
    // step_rects is updated in place: rebuilding a map of every card each frame costs more
    // than the rest of the step together on a large board.
    const bool compare = app.settings.animations && m.rects_recorded;
    bool all_known = true;
    for (const auto& i : app.session.board.items) {
        const Rect r = organize::world_rect(i);
        auto [old, fresh] = m.step_rects.try_emplace(i.id, r);
        if (fresh) {
            all_known = false;
            if (compare) m.pop_ins[i.id] = now;  // appeared since the last step: added, pasted, restored by undo
            continue;
        }
        if (compare && !(old->second == r) && !i.pinned && !excluded.contains(i.id) &&
            motion::same_proportions(old->second, r)) {
            const Rect* shown = m.last_rects.find(i.id);
            m.slides[i.id] = motion::Slide{shown ? *shown : old->second, now};
        }
        old->second = r;
    }
    if (!all_known || m.step_rects.size() != app.session.board.items.size()) {
        // cards were deleted (or ids repeat): forget the ones no longer on the board
        std::unordered_set<std::uint64_t> present;
        present.reserve(app.session.board.items.size());
        for (const auto& i : app.session.board.items) present.insert(i.id);
        std::erase_if(m.step_rects, [&](const auto& e) { return !present.contains(e.first); });
    }
    m.rects_recorded = true;
}

void end_finished_animations(motion::Motion& m, Instant now) {
    const auto age = [&](Instant start) { return now < start ? -1.0 : std::chrono::duration<double>(now - start).count(); };
    std::erase_if(m.slides, [&](const auto& e) { return age(e.second.start) >= motion::slide_seconds; });
    std::erase_if(m.pop_ins, [&](const auto& e) { return age(e.second) >= motion::pop_in_seconds; });
}

// Dragged cards lift and lean with the pointer's speed; released ones settle back.
void step_lifts(QuillmereApp& app, const Input& in, float dt) {
    auto& lifts = app.canvas.motion.lifts;
    const float target_tilt = std::clamp(in.velocity.x * 1.4e-4f, -0.11f, 0.11f);
    const float follow = std::min(14.0f * dt, 1.0f);
    std::unordered_set<std::uint64_t> dragged;
    if (const auto* move = std::get_if<drag::Move>(&app.canvas.drag); move && move->moved && app.settings.animations)
        for (const auto& [id, pos] : move->start) {
            dragged.insert(id);
            lifts.try_emplace(id);
        }
    for (auto it = lifts.begin(); it != lifts.end();) {
        const bool held = dragged.contains(it->first);
        auto& lift = it->second;
        lift.tilt += follow * ((held ? target_tilt : 0.0f) - lift.tilt);
        lift.lift += follow * ((held ? 1.0f : 0.0f) - lift.lift);
        if (!held && std::fabs(lift.tilt) <= 0.002f && lift.lift <= 0.01f)
            it = lifts.erase(it);
        else
            ++it;
    }
}

}  // namespace

void QuillmereApp::release_flick(const Input& in, std::vector<std::uint64_t> ids) {
    if (settings.animations && std::hypot(in.velocity.x, in.velocity.y) > motion::flick_min_speed)
        canvas.motion.flick = motion::Flick{std::move(ids), in.velocity};
}

void QuillmereApp::update_motion(const Input& in, Effects& fx) {
    auto& m = canvas.motion;
    const Instant t = now();
    const float dt = step_seconds(m, t);
    if (m.flick) step_flick(*this, dt);
    if (m.glide) {
        bool done = false;
        session.board.view = motion::glide_view(*m.glide, t, done);
        if (done) m.glide.reset();
    }
    start_slides_and_pop_ins(*this, t);
    end_finished_animations(m, t);
    step_lifts(*this, in, dt);
    if (!m.slides.empty() || !m.pop_ins.empty() || !m.lifts.empty() || m.flick || m.glide) fx.repaint_in(Millis(0));
}

}  // namespace app
