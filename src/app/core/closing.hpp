// app::Leaving: leaving a board, spread over frames, for one destination: the window closing,
// or another board to open. A close request stops new work from starting; the frames go on
// painting and taking in results until what the user started is done (pictures being added, a
// sort, a board file being written, an unpack cleaning up after itself); a file dialog still
// showing is closed unanswered. A switch waits the same way for what was started on the board
// it leaves (pictures being added, a sort). Then the board ends once, the same way for both: the
// edit ends, the watched files on their way are given back, a pasted link still being fetched
// becomes its link card, the board is saved, and the pictures it no longer names are collected
// once that save is written. The network is never waited for.
#pragma once

#include "app/core/input.hpp"
#include "app/core/session.hpp"
#include "app/windows/windows.hpp"

#include "board/store.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// A job that never ends must not keep the window forever: after this long the close goes on
// without it (the writes already queued are still waited for when the application goes).
inline constexpr auto close_give_up = std::chrono::minutes(1);
// How often a closing window looks again when no result wakes it.
inline constexpr auto close_poll = Millis(100);

// A board being left. The close wins over a switch and nothing moves the window after it; of
// two switches, the later one says where the window goes.
struct Leaving {
    Instant started;
    // The board to open, opened already (a folder that cannot be opened never starts a switch);
    // none: the window closes.
    std::optional<board::Store> to;
    std::vector<HeldInput> held;  // drops and pastes made meanwhile, for the board the window ends on
    std::optional<std::uint64_t> picture;  // a surprise picked on `to`: shown once it has loaded
    bool ended = false;  // the board's last save was handed to the worker (a close waits for it)
    std::string told;    // the last toast the wait put up
    bool closes() const { return !to; }
};

// What is still in flight when the close or a switch looks.
struct InFlight {
    bool pictures = false;     // imports being stored, clipboard pictures on their way
    bool sorting = false;      // a sort measuring its pictures
    bool board_file = false;   // a board file being written
    bool unpacking = false;    // a board file being unpacked, stopping
    bool writes = false;       // the board's own writes
};

enum class Finishing : std::uint8_t { Nothing, Pictures, Sorting, BoardFile, Unpacking, Board };

// The one thing the close names while it waits, the first in this order.
Finishing finishing(const InFlight& f);
// What a switch waits for: only what was started on the board it leaves.
Finishing finishing_on_board(const InFlight& f);
// The toast naming it, in the interface's language.
std::string_view finishing_text(Finishing f);
// Whether a dialog answer given before the close still acts while the window closes: a board
// file or a contact sheet the user asked to be written and a setting do; anything that starts
// other work does not. The sheet is written after the window has gone.
bool finishes_while_closing(DialogPurpose purpose);

}  // namespace app
