// app::Command and the keymap: every command that a key or the radial menu can run, and the
// one table that says which key runs which command where, with the shortcut text the help
// shows. The table is data only: QuillmereApp::run (commands.cpp) runs a command;
// canvas/keys.cpp and focus/input.cpp look their keys up here.
// Also the named values that the arrangement, rotation and stepping commands take.
#pragma once

#include "app/core/input.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace app {

// ---- Named arguments of the commands ----

// Aligning on a common line: left edges, horizontal centres, right edges, top edges, vertical
// middles, bottom edges.
enum class Align : std::uint8_t { Left, Centre, Right, Top, Middle, Bottom };
// Spacing evenly along x (across) or along y (down).
enum class Axis : std::uint8_t { X, Y };
// Packing into rows with the cards' own heights, or all at one common height.
enum class Heights : std::uint8_t { Own, Equal };
// What the sort orders pictures by: light to dark, or by hue with greys last.
enum class SortBy : std::uint8_t { Lightness, Color };
// Quarter turns of a picture.
enum class Turn : std::uint8_t { Clockwise, CounterClockwise };
// Stepping through a cycle or a list.
enum class Direction : std::uint8_t { Forward, Back };

// ---- Commands ----

// The order is the order of the action table in commands.cpp (checked when compiling).
enum class Command : std::uint8_t {
    // selection and items
    SelectAll, Copy, Paste, Duplicate, Delete, Undo, Redo,
    ToggleLock, TogglePin, AddFrame, ToggleGroup, AddNote, NextNoteColor, AddImageSlot,
    RotateClockwise, RotateCounterClockwise, Mirror, ToggleGrayscale,
    NudgeLeft, NudgeRight, NudgeUp, NudgeDown, NudgeLeft10, NudgeRight10, NudgeUp10, NudgeDown10,
    // arrangement
    AlignLeft, AlignCentre, AlignRight, AlignTop, AlignMiddle, AlignBottom,
    SpaceAcross, SpaceDown, ArrangeGrid, ArrangeGridSameHeight, SortLightToDark, SortByColor,
    // study
    NextStudyView, PreviousStudyView, NextGuide, TurnSpiral, ColorBlindCheck, BoardValues,
    ToggleCrop, ResetCrop, TogglePicker, TogglePerspective, ClearPerspective, ToggleMeasure,
    ToggleDrawMode, ToggleDrawings,
    ExtractPalette, ExtractLargePalette,
    // view and window
    Fit, Zoom100,
    GoToView1, GoToView2, GoToView3, GoToView4, GoToView5, GoToView6, GoToView7, GoToView8, GoToView9,
    SaveView1, SaveView2, SaveView3, SaveView4, SaveView5, SaveView6, SaveView7, SaveView8, SaveView9,
    OpacityDown, OpacityUp, ToggleAlwaysOnTop, ToggleHelp, ShowHelp, RadialMenu,
    // board
    Cancel, Save, Search, Tags, Export, Surprise, StartPractice, OpenFocus, Snip, OpenBoards,
    SaveBoardFile, Adjust, FindSimilarValues, FindSimilarPalette, SearchWeb,
    // the focus view
    FocusNext, FocusPrevious, FocusResetZoom, CloseFocus, PauseOrClose,
    OverlayFainter, OverlayStronger, ToggleOverlay, CyclePracticeTime, MirrorShown,
};
inline constexpr std::size_t command_count = std::size_t(Command::MirrorShown) + 1;  // the last one above

// ---- Keymap ----

// Where a key is read: on the board, or in the focus view.
enum class Context : std::uint8_t { Canvas, Focus };

// A modifier a row asks for: held, not held, or not read at all.
enum class Held : std::uint8_t { No, Yes, Any };
struct Chord {
    Held shift = Held::No;
    Held alt = Held::No;
    Held command = Held::No;  // Ctrl on Linux
};

// Which key of an event a row compares: the logical one, or where the key sits (the physical
// key when the toolkit reports one, else the logical one).
enum class KeyBy : std::uint8_t { Meaning, Place };

struct Binding {
    Context context;
    Key key;
    Chord chord;
    Command command;
    std::string_view shortcut;  // as the help shows it; never translated
    KeyBy by = KeyBy::Meaning;
};

// Every row, canvas rows first. Within a context no logical key event matches two rows; the
// saved-view digits, matched by place, come first and so win over a logical binding.
std::span<const Binding> keymap();

// The command of a key event in a context (pressed or released alike), or none.
std::optional<Command> command_for(Context where, const KeyEvent& ev);

// The shortcut text of the command's first row in the context, "" when no key runs it.
std::string_view shortcut(Command c, Context where = Context::Canvas);

}  // namespace app
