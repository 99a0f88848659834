// contact::Options: the contact-sheet choices a board keeps in its document.
// The sheet itself lives beside this header; the board model only stores these values.
#pragma once

#include <cstdint>
#include <string_view>

namespace contact {

enum class Paper : std::uint8_t { Auto, Letter, A4 };

inline constexpr std::string_view paper_names[] = {"Auto", "Letter", "A4"};

struct Options {
    std::uint32_t columns = 3;  // clamped to 1..6 by the sheet, stored as given
    Paper paper = Paper::Auto;

    bool operator==(const Options&) const = default;
};

}  // namespace contact
