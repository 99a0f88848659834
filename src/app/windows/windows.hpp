// app::Windows: the windows shown over the board. Each window adds its state here as an
// optional member, so a window is open exactly when its state exists.
#pragma once

#include "app/export/export_window.hpp"
#include "app/finder/finder.hpp"
#include "app/windows/adjust.hpp"
#include "app/windows/boards.hpp"
#include "app/windows/tags.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

// What a file or folder dialog was asked for, so its answer goes to the right command.
enum class DialogPurpose : std::uint8_t {
    OpenBoardFile, SaveBoardFile, BoardFolder, WatchFolder, ExportFolder, ContactSheet
};

// What a dialog was asked about, kept with it: its answer acts on that board, even when
// another one is open by the time it comes.
struct DialogFor {
    std::filesystem::path board;       // the folder of the board open when it was asked
    std::optional<SheetInputs> sheet;  // a contact sheet's pictures
};

struct DialogAnswer {
    DialogPurpose purpose;
    std::optional<std::filesystem::path> path;  // none: cancelled
    DialogFor asked;
};

struct Windows {
    std::optional<Finder> finder;  // the Find more window; it leaves the canvas its input
    std::optional<BoardsWindow> boards;
    std::optional<TagsWindow> tags;
    std::optional<AdjustWindow> adjust;  // keeps the canvas's input, not the focus view's
    std::optional<ExportWindow> exports;
    // Typed into the Boards window; kept while it is closed (a switch empties the name).
    std::string new_board_name;
    std::string watch_path;

    // Answers of the dialogs that came back since the last frame, oldest first.
    std::vector<DialogAnswer> answers;
    bool asking = false;  // a dialog is showing

    // Whether an open window keeps keys and the pointer from the canvas and the focus view.
    bool takes_input() const { return boards || tags || exports; }
};

}  // namespace app
