/*
 * Checks which open thing receives an Escape press when several are open at once. A table sets
 * flags in an EscapeState, passes it straight to escape_receiver with no app or frame running, and
 * compares the EscapeTo that comes back. Flags a row leaves out keep their defaults.
 */
#include "app/overlays/escape.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

struct Case {
    const char* what;
    EscapeState open;
    EscapeTo to;
};

TEST(EscapeReceiver, TheTopmostOpenThingTakesIt) {
    // Where a row opens several things, the expected one competes with things ranked below it, so
    // swapping two neighbours in the order fails a row.
    const Case cases[] = {
        {"nothing open: the canvas", {}, EscapeTo::Canvas},
        {"the context menu is over everything",
         {.context_menu = true, .editing = true, .boards = true, .search = true},
         EscapeTo::ContextMenu},
        {"an edit beats every window", {.editing = true, .boards = true, .tags = true}, EscapeTo::Editor},
        {"Boards is drawn last, so on top", {.boards = true, .adjust = true, .exports = true}, EscapeTo::Boards},
        {"Adjust over Export", {.adjust = true, .exports = true, .tags = true}, EscapeTo::Adjust},
        {"Export over Tags", {.exports = true, .tags = true, .finder = true}, EscapeTo::Export},
        {"Tags over Find more", {.tags = true, .finder = true}, EscapeTo::Tags},
        {"a window over the link prompt", {.finder = true, .link_prompt = true}, EscapeTo::Finder},
        {"the prompt and the search bar together", {.link_prompt = true, .search = true}, EscapeTo::Bars},
        {"the prompt alone", {.link_prompt = true}, EscapeTo::Bars},
        {"the search bar over the canvas", {.search = true}, EscapeTo::Bars},
    };
    for (const Case& c : cases) EXPECT_EQ(escape_receiver(c.open), c.to) << c.what;
}

}  // namespace
}  // namespace app
