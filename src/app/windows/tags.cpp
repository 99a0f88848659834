/*
 * Counts and edits the tags held on board items, as plain functions over the item list and a set
 * of selected ids. The counts from board_tags and chips meet in suggestions, which takes both, and
 * chip_text turns one chip into its button label. Both of these need the number of selected items
 * that chips was counted over, since a tag is on the whole selection when its count equals that
 * number. add_to and remove_from change the items in place, so counts taken before them are stale
 * afterwards.
 */
#include "app/windows/tags.hpp"

#include <algorithm>
#include <unordered_map>

namespace app::tags {

std::vector<TagCount> board_tags(const std::vector<board::Item>& items) {
    std::unordered_map<std::string, std::size_t> counts;
    for (const auto& item : items)
        for (const auto& tag : item.tags) ++counts[tag];
    std::vector<TagCount> out;
    out.reserve(counts.size());
    for (auto& [tag, count] : counts) out.push_back({tag, count});
    // The map yields its entries in no fixed order, so the tie-break on the text is what keeps
    // equal counts from swapping places between calls.
    std::sort(out.begin(), out.end(), [](const TagCount& a, const TagCount& b) {
        return a.count != b.count ? a.count > b.count : a.tag < b.tag;
    });
    return out;
}

std::vector<TagCount> chips(const std::vector<board::Item>& items, const std::set<std::uint64_t>& selection) {
    std::vector<TagCount> out;
    for (const auto& item : items) {
        if (!selection.contains(item.id)) continue;
        // an item carrying a tag twice still counts once: the count says how many items have it
        std::set<std::string_view> seen;
        for (const auto& tag : item.tags) {
            if (!seen.insert(tag).second) continue;
            // A linear search over out keeps the order in which tags were first met, which a map
            // would lose.
            auto it = std::find_if(out.begin(), out.end(), [&](const TagCount& c) { return c.tag == tag; });
            if (it == out.end())
                out.push_back({tag, 1});
            else
                ++it->count;
        }
    }
    return out;
}

std::vector<std::string> suggestions(const std::vector<TagCount>& board, const std::vector<TagCount>& chips,
                                     std::size_t selected) {
    std::vector<std::string> out;
    for (const auto& entry : board) {
        // Tested before the push, and board comes sorted by count, so the cut drops the rarest
        // tags.
        if (out.size() == max_suggestions) break;
        const bool on_all = std::any_of(chips.begin(), chips.end(), [&](const TagCount& c) {
            return c.tag == entry.tag && c.count == selected;
        });
        if (!on_all) out.push_back(entry.tag);
    }
    return out;
}

std::string chip_text(const TagCount& chip, std::size_t selected) {
    if (chip.count == selected) return chip.tag + "  \u2715";
    return chip.tag + " (" + std::to_string(chip.count) + "/" + std::to_string(selected) + ")  \u2715";
}

static bool has(const board::Item& item, std::string_view tag) {
    return std::find(item.tags.begin(), item.tags.end(), tag) != item.tags.end();
}

void add_to(std::vector<board::Item>& items, const std::set<std::uint64_t>& selection, const std::string& tag) {
    // The check with has makes a repeated add harmless: the tag is not doubled.
    for (auto& item : items)
        if (selection.contains(item.id) && !has(item, tag)) item.tags.push_back(tag);
}

void remove_from(std::vector<board::Item>& items, const std::set<std::uint64_t>& selection, const std::string& tag) {
    for (auto& item : items)
        if (selection.contains(item.id)) std::erase(item.tags, tag);
}

}  // namespace app::tags
