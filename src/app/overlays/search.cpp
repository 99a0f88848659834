#include "app/overlays/search.hpp"

#include "i18n/i18n.hpp"

#include <algorithm>

namespace app::search {

// A query of white space (or of empty quotes) has no pieces: it finds nothing and shows no count.
static bool blank(std::string_view query) { return board::query_pieces(query).empty(); }

std::vector<std::uint64_t> matches(const std::vector<board::Item>& items, std::string_view query) {
    std::vector<std::uint64_t> ids;
    if (blank(query)) return ids;
    for (const auto& item : items)
        if (item.matches(query)) ids.push_back(item.id);
    return ids;
}

std::string count_text(std::string_view query, std::size_t found) {
    if (blank(query)) return {};
    return i18n::trf("{} found", found);
}

std::span<const tags::TagCount> chips(const std::vector<tags::TagCount>& board_tags) {
    return std::span(board_tags).first(std::min(board_tags.size(), max_chips));
}

std::string chip_label(const tags::TagCount& chip) { return chip.tag + " " + std::to_string(chip.count); }

std::string chip_query(const tags::TagCount& chip) { return board::tag_query(chip.tag); }

}  // namespace app::search
