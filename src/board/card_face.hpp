// board::CardFace: what a file or link card shows instead of a picture. Derived from the kind
// on every call (it follows the interface language); nothing of it is stored.
#pragma once

#include "board/model.hpp"

#include <string>

namespace board {

struct CardFace {
    std::string title;     // file or folder name, or page title
    std::string subtitle;  // containing folder, a kind word, or the link's domain
    std::string badge;     // short upper-case label, at most five characters
    Rgb color{};           // the badge box

    bool operator==(const CardFace&) const = default;
};

}  // namespace board
