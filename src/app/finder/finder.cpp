// Find more: opening the window on a picture starts the search over the other boards; the loop
// takes its one result in when it still belongs to the window.
#include "app/finder/finder.hpp"

#include "app/core/app.hpp"
#include "i18n/i18n.hpp"
#include "util/utf8.hpp"

#include <algorithm>

namespace app {

// ---- the pure parts ---------------------------------------------------------------------------

std::string finder::subject_for(const std::vector<board::Item>& items, const board::Item& picture,
                                std::string_view untitled, const std::string* current) {
    // Edges are inclusive: a picture at (10, 10) sized 20 by 20 ends at 30, so a frame from (0, 0)
    // sized 30 by 30 still holds it, while one sized 29 wide does not.
    const float px0 = picture.pos.x, py0 = picture.pos.y;
    const float px1 = px0 + picture.size.x, py1 = py0 + picture.size.y;
    for (const auto& i : items) {
        const auto* frame = i.kind.get<board::Kind::Frame>();
        if (!frame) continue;
        const bool holds = i.pos.x <= px0 && px1 <= i.pos.x + i.size.x && i.pos.y <= py0 && py1 <= i.pos.y + i.size.y;
        if (!holds) continue;
        // a blank title shows as "Untitled" on the canvas, so it names nothing either
        const std::string_view title = util::trim(frame->title);
        // The test uses the trimmed title, but the title is returned as typed, spaces included.
        // Both the English word and its translation count as untitled.
        if (!title.empty() && title != "Untitled" && title != untitled) return frame->title;
        break;  // an untitled frame gives nothing, and no later frame is asked
    }
    if (!picture.tags.empty()) {
        std::string tags;
        for (const auto& t : picture.tags) tags += (tags.empty() ? "" : " ") + t;
        return tags;
    }
    // Reached when no titled frame applies and the picture has no tags; a subject already typed in
    // the open window then carries over to the next picture.
    return current ? *current : std::string();
}

// The result points into `matches`, so that vector must stay alive and unchanged for as long as
// the ranking is used.
std::vector<const library::Match*> finder::ranked(const std::vector<library::Match>& matches, FindMode mode) {
    std::vector<const library::Match*> out;
    for (const auto& m : matches) out.push_back(&m);
    auto score = [mode](const library::Match* m) { return mode == FindMode::SimilarPalette ? m->color : m->layout; };
    // The arguments are swapped to sort from high to low; the stable sort keeps equal scores in
    // the order the search found them.
    std::stable_sort(out.begin(), out.end(),
                     [&](const auto* a, const auto* b) { return board::total_less(score(b), score(a)); });
    if (out.size() > shown_results) out.resize(shown_results);
    return out;
}

library::Tone finder::shown_tone(const Finder& f) {
    return f.web_tone ? *f.web_tone : library::Tone::color(f.color_word);
}

// The picture's own word comes first and is skipped in the loop, so it is not listed twice.
std::vector<library::Tone> finder::tone_choices(std::string_view color_word) {
    std::vector<library::Tone> out{library::Tone::color(color_word), library::Tone::black_and_white(),
                                   library::Tone::any()};
    for (const auto word : library::color_words)
        if (word != color_word) out.push_back(library::Tone::color(word));
    return out;
}

std::string finder::tone_text(const library::Tone& tone, std::string_view color_word, std::string_view any,
                              std::string_view black_and_white, std::string_view from_image) {
    using K = library::Tone::Kind;
    switch (tone.kind) {
    case K::Any: return std::string(any);
    case K::BlackAndWhite: return std::string(black_and_white);
    case K::Word: break;
    }
    if (tone.word != color_word) return tone.word;
    // With the word "blue", the template "{} (from this image)" reads "blue (from this image)"; a
    // template without "{}" is returned unchanged.
    std::string out(from_image);
    if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, tone.word);
    return out;
}

// Picking the entry already shown stores nothing. While `web_tone` is empty the choice follows
// `color_word`, so picking "gray" before the search is back still lets the picture's real colour
// take over later.
void finder::pick_tone(Finder& f, const library::Tone& picked) {
    if (picked != shown_tone(f)) f.web_tone = picked;
}

bool finder::can_search(std::string_view subject) { return !util::trim(subject).empty(); }

// All in screen units: a source from x 100 to 300 and y 50 to 150 gives 300 + 0.6 * 200 = 420 and
// y 100.
board::Vec2 finder::copy_point(const std::optional<Rect>& source, const Rect& canvas) {
    if (!source) return canvas.centre();
    return {source->x1 + 0.6f * source->width(), (source->y0 + source->y1) * 0.5f};
}

// ---- the commands -----------------------------------------------------------------------------

void QuillmereApp::open_finder(FindMode mode) {
    const board::Item* picture = nullptr;
    // With several images selected, the first in board order is used; selected items of other
    // kinds are passed over.
    for (const auto& i : session.board.items)
        if (session.selection.contains(i.id) && i.kind.is<board::Kind::Image>()) {
            picture = &i;
            break;
        }
    if (!picture) {
        toast_tr("Select an image to find more like it");
        return;
    }
    // This points into the window that is replaced below, so the subject must be worked out before
    // `windows.finder` is assigned.
    const std::string* current = windows.finder ? &windows.finder->subject : nullptr;
    Finder next;
    next.subject = finder::subject_for(session.board.items, *picture, i18n::tr("Untitled"), current);
    next.picture = picture->id;
    next.mode = mode;
    windows.finder = std::move(next);

    // The search starts in every mode, since the web row also takes its colour word from the
    // result. The job captures copies of the id, folder and key because the board's items may
    // change while it runs; the generation and id go back with the answer to show what it belongs
    // to.
    pool.start([out = finding.results.sender(), generation = session.generation, id = picture->id,
                dir = session.store.root, key = picture->file, jobs = &pool, stop = finding.stop] {
        auto found = library::find_similar(dir, key, jobs, stop.get());
        // A stopped search may have ended early, so its result is not sent.
        if (!stop->requested()) out.send(FinderResult{generation, id, std::move(found)});
    });
}

void QuillmereApp::take_finder_results() {
    finding.results.drain([&](FinderResult r) {
        // An answer is dropped when the window is closed, the session has moved to another
        // generation, or the window now shows another picture.
        if (!windows.finder || !jobs::is_current(r.generation, session.generation) || r.picture != windows.finder->picture)
            return;
        if (r.result) {
            windows.finder->color_word = std::string(library::color_name(r.result->source.palette));
            windows.finder->status = std::move(r.result->matches);
        } else {
            windows.finder->status = Finder::Failed{r.result.error()};
        }
    });
}

}  // namespace app
