// app::context: the menus a secondary click on the canvas opens, as plain rows. Which rows a
// menu shows and what they say is decided here from the board and the selection alone;
// QuillmereApp (context/context_ui.cpp) draws them through the Ui and runs the clicked one.
// Every row runs something that exists elsewhere (mostly a Command); nothing here acts.
#pragma once

#include "app/core/commands.hpp"
#include "app/core/ui.hpp"
#include "board/model.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace app::context {

inline constexpr float min_width = 230.0f;
inline constexpr std::string_view menu_id = "quillmere-context-menu";
// The one shortcut text that is translated.
inline constexpr std::string_view double_click = "Double-click";

// What the menu is for: the item under the secondary click (none on empty canvas) and where
// the click happened, screen points.
struct Target {
    std::optional<std::uint64_t> item;
    board::Vec2 point;
};

// The menu's state beside the toolkit's own open state: the target, the one-shot request to
// open the popup, whether it showed in the last frame (so Escape can go to it), and where the
// secondary button went down on the canvas while it is held.
struct Menu {
    std::optional<Target> target;
    bool opening = false;
    bool shown = false;
    std::optional<board::Vec2> pressed;
};

// What a row does when clicked.
enum class Does : std::uint8_t {
    Nothing,          // a separator
    Run,              // the row's command, placed at the click point
    AddLink,          // the link prompt at the click point
    EditText,         // the clicked item's text (or caption) edited in place
    OpenCard,         // the clicked file or link card opened
    DeleteSelection,  // the selected items deleted (never a tool's last point)
};

struct Row {
    std::string_view label;     // English, shown through i18n::tr; empty for a separator
    std::string_view shortcut;  // shown as it stands, except double_click
    Does does = Does::Nothing;
    Command command = Command::Cancel;  // with Does::Run
    bool separator() const { return does == Does::Nothing; }
    bool operator==(const Row&) const = default;
};

// What the shared tail needs to know of the selected items (board items whose id is selected).
struct Selected {
    std::size_t count = 0;
    bool any_locked = false;
    bool any_pinned = false;
    bool any_grouped = false;
};
Selected selected(const std::vector<board::Item>& items, const std::set<std::uint64_t>& selection);

// The rows of each menu, top to bottom.
std::vector<Row> board_rows(bool board_has_items);
std::vector<Row> image_rows(bool compare_pair);
std::vector<Row> item_rows(const board::Kind& kind);  // without the shared tail
std::vector<Row> tail_rows(const Selected& s);

// The whole menu for a target on this board: the board menu when the target has no item or
// its item is gone, else the picture or item menu followed by the shared tail.
std::vector<Row> menu_rows(const std::vector<board::Item>& items, const std::set<std::uint64_t>& selection,
                           std::optional<std::uint64_t> target, bool compare_pair);

// A release of the secondary button this far from its press still counts as a click.
inline constexpr float click_slop = 4.0f;
// The position of a secondary click on the canvas outside any toolkit window: the press there
// and its release within click_slop of it, in this frame or a later one (`pressed` carries the
// press between frames). A drag that goes further pans and is no click.
std::optional<board::Vec2> secondary_click(const Input& in, std::optional<board::Vec2>& pressed);

// One row of the menu; true when it was clicked with the primary button.
bool entry(Ui& ui, std::string_view label, std::string_view shortcut);

}  // namespace app::context
