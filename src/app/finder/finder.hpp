// The Find more window's state and its search: pictures on the user's other boards like one
// picture of this board, ranked by value structure or by palette, and the web-search choices.
// The search runs as one background job per opening; its result is taken in by the loop only
// while the window still shows the picture it was asked for, on the same board. A close stops it.
// The pure parts are here; the commands are QuillmereApp methods in finder.cpp.
#pragma once

#include "app/core/input.hpp"
#include "board/model.hpp"
#include "jobs/channel.hpp"
#include "jobs/stop.hpp"
#include "library/library.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace app {

enum class FindMode : std::uint8_t { SimilarValues, SimilarPalette, SearchWeb };

struct Finder {
    struct Pending {};
    using Matches = std::vector<library::Match>;  // in the order the search found them
    struct Failed {
        std::string error;
    };
    std::variant<Pending, Matches, Failed> status;
    std::optional<library::Tone> web_tone;  // none: the picture's own colour word
    std::string subject;
    std::string color_word = "gray";  // the picture's dominant colour once the search is back
    std::uint64_t picture = 0;
    FindMode mode = FindMode::SimilarValues;
};

// The one message of a search.
struct FinderResult {
    std::uint64_t generation = 0;
    std::uint64_t picture = 0;
    util::Result<library::Found> result = library::Found{};
};

struct Finding {
    explicit Finding(jobs::Wake wake) : results(jobs::make_channel<FinderResult>(std::move(wake)).receiver) {}
    jobs::Receiver<FinderResult> results;
    // Requested by the close: a search still running ends at its next picture, unanswered.
    std::shared_ptr<jobs::Stop> stop = std::make_shared<jobs::Stop>();
};

namespace finder {

inline constexpr std::size_t shown_results = 30;

// The web-search subject for `picture`: the title of the first frame (in item order) holding
// the whole picture unless it is blank or "Untitled" (`untitled` is its translation), else the picture's
// tags, else `current` (the open window's subject), else empty.
std::string subject_for(const std::vector<board::Item>& items, const board::Item& picture, std::string_view untitled,
                        const std::string* current);

// The matches by the mode's score, highest first (equal scores keep their order), at most 30.
std::vector<const library::Match*> ranked(const std::vector<library::Match>& matches, FindMode mode);

// The colour shown in the web row: the stored choice, else the picture's word.
library::Tone shown_tone(const Finder& f);

// The colour list of the web row, in its order: the picture's word, black and white, any
// colour, then the other colour words.
std::vector<library::Tone> tone_choices(std::string_view color_word);
// How a choice reads: "Any color", "Black & white", "<word> (from this image)" for the
// picture's word (`from_image` is that template translated), any other word as it is.
std::string tone_text(const library::Tone& tone, std::string_view color_word, std::string_view any,
                      std::string_view black_and_white, std::string_view from_image);
// Picking `picked` in the list: stored when it differs from the choice shown.
void pick_tone(Finder& f, const library::Tone& picked);

// Whether the search buttons can run: the subject has more than white space.
bool can_search(std::string_view subject);

// Where a copied result lands: 0.6 of the source's width right of its right edge, at its
// vertical middle, from its screen rectangle; the canvas centre when the source is gone.
board::Vec2 copy_point(const std::optional<Rect>& source, const Rect& canvas);

}  // namespace finder
}  // namespace app
