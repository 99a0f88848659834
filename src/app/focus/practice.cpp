// Gesture practice (timed random pictures with a countdown) and the surprise pick (a random
// picture of this or another recent board), both on the focus view, and the random source both
// draw from.
#include "app/core/app.hpp"

#include "app/focus/focus.hpp"
#include "board/document.hpp"
#include "boards/boards.hpp"
#include "i18n/i18n.hpp"
#include "util/files.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

namespace app {

namespace fs = std::filesystem;

// ---- Pure parts -------------------------------------------------------------------------------

float focus::Practice::left(Instant now) const {
    const Instant until = paused.value_or(now);
    float elapsed = std::chrono::duration<float>(until - started).count();
    if (!(elapsed > 0.0f)) elapsed = 0.0f;
    return std::max(float(seconds) - elapsed, 0.0f);
}

std::string focus::duration_label(std::uint32_t seconds) {
    if (seconds >= 60) return i18n::trf("{} min", seconds / 60);
    return i18n::trf("{} s", seconds);
}

std::string focus::clock(float seconds) {
    const float up = std::ceil(seconds);
    std::uint32_t s = 0;
    if (up >= 4294967295.0f)
        s = std::numeric_limits<std::uint32_t>::max();
    else if (up > 0.0f)
        s = std::uint32_t(up);
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u", unsigned(s / 60), unsigned(s % 60));
    return text;
}

std::uint64_t focus::random_below(std::uint64_t n) {
    // Seeded once per thread from the system's random source; the distribution is unbiased.
    thread_local std::mt19937_64 engine = [] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }();
    if (n <= 1) return 0;
    return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(engine);
}

fs::path focus::canonical_or_same(const fs::path& p) {
    std::error_code ec;
    auto c = fs::canonical(p, ec);
    return ec ? p : c;
}

bool focus::same_folder(const fs::path& a, const fs::path& b) {
    if (a.native() == b.native()) return true;
    // component by component, an empty last component (a trailing separator) left out
    auto parts = [](const fs::path& p) {
        std::vector<fs::path> out;
        for (const auto& part : p)
            if (!part.empty()) out.push_back(part);
        return out;
    };
    return parts(a) == parts(b);
}

std::vector<focus::Candidate> focus::board_candidates(const std::vector<board::Item>& items,
                                                     std::optional<std::uint64_t> shown) {
    std::vector<Candidate> out;
    for (const auto& i : items)
        if (i.kind.is<board::Kind::Image>() && i.id != shown) out.push_back({std::nullopt, i.id});
    return out;
}

std::vector<focus::Candidate> focus::other_board_candidates(const fs::path& this_board,
                                                           const std::vector<fs::path>& recent,
                                                           const jobs::Stop* closing) {
    std::vector<Candidate> out;
    std::vector<fs::path> read{this_board};
    for (const auto& folder : recent) {
        if (closing && closing->requested()) break;
        const fs::path canonical = canonical_or_same(folder);
        // the open board, or one already read under another spelling of its path
        if (std::any_of(read.begin(), read.end(), [&](const fs::path& r) { return same_folder(r, canonical); }))
            continue;
        read.push_back(canonical);
        auto bytes = util::read_file_within(folder / "board.json", board::max_document_bytes,
                                            [&] { return closing && closing->requested(); });
        if (!bytes) continue;
        auto other = board::read_document(*bytes);
        if (!other) continue;
        for (const auto& i : other->items)
            if (i.kind.is<board::Kind::Image>()) out.push_back({folder, i.id});
    }
    return out;
}

std::vector<focus::Candidate> focus::surprise_candidates(const std::vector<board::Item>& items,
                                                         std::optional<std::uint64_t> shown,
                                                         std::vector<Candidate> others) {
    auto out = board_candidates(items, shown);
    out.insert(out.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    return out;
}

// ---- Gesture practice -------------------------------------------------------------------------

void QuillmereApp::start_practice() {
    const auto order = focus::reading_order(session.board.items);
    if (order.empty()) {
        toast_tr("Add some images first, then start gesture practice");
        return;
    }
    open_focus_on(order[services.dice.below(order.size())]);
    focus->practice = focus::Practice{now(), std::nullopt, 60, 1};
    toast_tr("Gesture practice: G changes the time, Space pauses");
}

void QuillmereApp::practice_next() {
    if (!focus) return;
    auto list = focus::reading_order(session.board.items);
    std::erase(list, focus->current);
    if (auto& pr = focus->practice) {
        pr->started = now();
        if (pr->paused) pr->paused = now();  // stays paused, with its full time
        pr->picture += 1;
    }
    if (list.empty()) return;
    focus->current = list[services.dice.below(list.size())];
    focus->zoom = 1.0f;
    focus->pan = {};
    focus->stepped = now();
    session.selection = {focus->current};
}

void QuillmereApp::cycle_practice() {
    if (!focus || focus->compare) return;
    auto& pr = focus->practice;
    if (!pr) {
        pr = focus::Practice{now(), std::nullopt, 30, 1};
    } else {
        static constexpr std::array<std::uint32_t, 5> steps{30, 60, 120, 300, 600};
        const auto next = std::upper_bound(steps.begin(), steps.end(), pr->seconds);
        if (next == steps.end()) {
            pr.reset();
            toast_tr("Gesture practice off");
            return;
        }
        pr->seconds = *next;
    }
    pr->started = now();
    pr->paused.reset();
    toast(i18n::trf("Gesture practice: {} per picture", focus::duration_label(pr->seconds)));
}

void QuillmereApp::pause_practice() {
    if (!focus || !focus->practice) return;
    auto& pr = *focus->practice;
    if (pr.paused) {
        if (now() > *pr.paused) pr.started += now() - *pr.paused;
        pr.paused.reset();
    } else {
        pr.paused = now();
    }
}

// ---- Surprise ---------------------------------------------------------------------------------

// What the focus view shows, none in board mode or while it closes: a surprise asked for in
// one view is not made in another.
static std::optional<std::uint64_t> surprise_shown(const QuillmereApp& app) {
    if (!app.focus || app.focus->closing) return std::nullopt;
    return app.focus->current;
}

static void surprise_from(QuillmereApp& app, const std::vector<focus::Candidate>& candidates) {
    if (candidates.empty()) {
        app.toast_tr("Add some images first, then press S for a surprise");
        return;
    }
    const auto& pick = candidates[app.services.dice.below(candidates.size())];
    if (!pick.folder) {
        app.open_focus_on(pick.id);
        return;
    }
    // a pick from another board: that board opens, then the picture once it has loaded, also
    // when the switch first waits for what this board is finishing
    app.switch_board(*pick.folder, pick.id);
}

bool QuillmereApp::show_surprise() {
    const auto opening = std::exchange(surprising.opening, std::nullopt);
    if (!opening || opening->generation != session.generation) return false;
    if (!board::find_item(session.board.items, opening->id)) return false;
    toast(i18n::trf("Surprise! From “{}”", boards::display_name(opening->folder)));  // instead of "Opened"
    open_focus_on(opening->id);
    return true;
}

// Other boards' documents can be large: they are read on the pool, and the pick is made when
// take_surprise has them.
void QuillmereApp::surprise() {
    auto& s = surprising;
    if (s.asked) return;
    if (!s.gathered.sender.connected()) s.gathered = jobs::make_channel<std::vector<focus::Candidate>>(services.wake);
    s.asked = focus::SurpriseAsk{session.generation, surprise_shown(*this)};
    // the background jobs' stop is requested first when the window goes away
    pool.start([send = s.gathered.sender, root = session.store.root, closing = background.stop_flag()] {
        send.send(focus::other_board_candidates(focus::canonical_or_same(root), boards::recent(), closing.get()));
    });
}

void QuillmereApp::take_surprise() {
    surprising.gathered.receiver.drain([&](std::vector<focus::Candidate> others) {
        const auto asked = std::exchange(surprising.asked, std::nullopt);
        // a board switched or a focus view changed meanwhile: the S was meant for what is gone
        if (!asked || asked->generation != session.generation || asked->shown != surprise_shown(*this)) return;
        // pressed before the board began to be left: the window goes elsewhere, or closes
        if (leaving) return toast_tr("The surprise was not shown: this board is being left");
        // this board's own pictures as they are now, so a picture deleted meanwhile is not picked
        surprise_from(*this, focus::surprise_candidates(session.board.items, asked->shown, std::move(others)));
    });
}

}  // namespace app
