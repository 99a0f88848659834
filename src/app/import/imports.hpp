// app::Imports: the bookkeeping of material arriving in the background, outside the board
// document and outside undo.
#pragma once

#include "app/core/input.hpp"
#include "jobs/channel.hpp"
#include "util/result.hpp"
#include "web/fetch.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace app {

namespace watch {

// A new file in the watched folder, waiting for its size to settle.
struct Pending {
    std::uintmax_t size = 0;
    Instant since;
};

struct Watching {
    std::unordered_map<std::string, Pending> pending;
    Instant last_poll;
    std::optional<std::string> error;  // the last listing error, shown by the Boards window
};

}  // namespace watch

namespace links {

// What a link fetch sends back: the paste's board and board point, the link and what it gave.
struct Fetch {
    std::uint64_t generation = 0;
    board::Vec2 point;
    std::string url;
    util::Result<web::Fetched> result;
};

// A link card's preview.
struct Preview {
    std::uint64_t generation = 0;
    std::uint64_t id = 0;
    web::Preview preview;
};

struct Links {
    jobs::Channel<Fetch> fetches;
    unsigned pending_fetches = 0;  // started by paste, not yet answered
    jobs::Channel<Preview> previews;
    // (board generation, item id) of every card a preview was asked for; only grows.
    std::set<std::pair<std::uint64_t, std::uint64_t>> preview_requests;
};

}  // namespace links

struct Imports {
    watch::Watching watch;
    links::Links links;
};

}  // namespace app
