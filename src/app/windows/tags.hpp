// app::TagsWindow and the pure parts of the Tags window: the board's tags with their counts,
// the chips of the selection, the suggestions, and adding or removing a tag on the selected
// items. The window itself is QuillmereApp::tags_window (tags_ui.cpp).
#pragma once

#include "board/model.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

struct TagsWindow {
    std::string field;   // the tag being typed
    bool focus = true;   // the field takes the keyboard focus in the next frame
};

namespace tags {

inline constexpr std::size_t max_suggestions = 16;

struct TagCount {
    std::string tag;
    std::size_t count = 0;
    bool operator==(const TagCount&) const = default;
};

// One entry per distinct tag on the board with its number of occurrences, highest count first,
// equal counts by tag text in byte order.
std::vector<TagCount> board_tags(const std::vector<board::Item>& items);

// The selected items' tags in the order first met (board order, then each item's own order),
// each counted once per selected item that carries it.
std::vector<TagCount> chips(const std::vector<board::Item>& items, const std::set<std::uint64_t>& selection);

// The board's tags without those every selected item has, at most max_suggestions of them.
std::vector<std::string> suggestions(const std::vector<TagCount>& board, const std::vector<TagCount>& chips,
                                     std::size_t selected);

// "oak  ✕" on all selected items, else "oak (2/3)  ✕".
std::string chip_text(const TagCount& chip, std::size_t selected);

// Appends the tag to every selected item without it.
void add_to(std::vector<board::Item>& items, const std::set<std::uint64_t>& selection, const std::string& tag);
// Removes every copy of the tag from the selected items.
void remove_from(std::vector<board::Item>& items, const std::set<std::uint64_t>& selection, const std::string& tag);

}  // namespace tags
}  // namespace app
