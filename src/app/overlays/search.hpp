// The pure parts of the search bar: which items a query finds, the count it shows, and the row
// of the board's most used tags that offers one-click queries. The bar itself is
// search_bar (search_ui.cpp).
#pragma once

#include "app/windows/tags.hpp"
#include "board/model.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app::search {

inline constexpr std::size_t max_chips = 20;
inline constexpr float field_width = 300.0f;
inline constexpr float chips_width = 460.0f;  // the tag row wraps within it
inline constexpr float top_offset = 10.0f;    // below the top edge the bar shares

// The ids of the items the query finds, in item order; none for a blank query (white space or
// empty quotes), which every item would match.
std::vector<std::uint64_t> matches(const std::vector<board::Item>& items, std::string_view query);

// "{} found" for a query that is not blank, else empty.
std::string count_text(std::string_view query, std::size_t found);

// The tags offered as chips: the first max_chips of the board's tags (most used first).
std::span<const tags::TagCount> chips(const std::vector<tags::TagCount>& board_tags);
// "sky 3"
std::string chip_label(const tags::TagCount& chip);
// What a click on the chip puts in the field: a query that finds the tag as one piece, so a
// tag of several words finds the items carrying it and no others.
std::string chip_query(const tags::TagCount& chip);

}  // namespace app::search
