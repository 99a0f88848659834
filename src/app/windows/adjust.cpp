/*
 * Walks the board's items rather than the selection, so ids keep board order and selected items of
 * other kinds drop out.
 */
#include "app/windows/adjust.hpp"

namespace app::adjust {

std::vector<std::uint64_t> pictures(const std::vector<board::Item>& items, const std::set<std::uint64_t>& selection) {
    std::vector<std::uint64_t> out;
    for (const auto& item : items)
        if (selection.contains(item.id) && item.kind.is<board::Kind::Image>()) out.push_back(item.id);
    return out;
}

}  // namespace app::adjust
