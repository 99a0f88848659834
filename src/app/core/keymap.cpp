// The keymap: which key with which modifiers runs which command, on the board and in the focus
// view. A chord names each of Shift, Alt and Command as held, not held or not read; a row whose
// modifier is not read works the same with it held, which is how Alt takes precedence over
// Command for some keys and not for others.
#include "app/core/commands.hpp"

#include <iterator>

namespace app {

namespace {

using K = Key;
using C = Command;
using enum Held;
// Short names for the first column of the table. A row serves one context, so a command that works
// in both views needs a row in each: Undo has two, and its focus row could be dropped without
// touching the board's.
constexpr Context canvas = Context::Canvas, focus = Context::Focus;
// For keys that do the same thing whatever is held with them. Such a row takes every chord of its
// key in its context, so a narrower row for that key placed after it would never be reached. F in
// the focus view uses it, which is why Ctrl+F resets the zoom there, while on the board the same
// keys run Search.
constexpr Chord whatever{Any, Any, Any};

// Order counts twice: the first row that fits a key press runs, and the first row of a command
// gives the shortcut shown for it. Chords written without names read Shift, Alt, Command. The
// table relies on a modifier left out of a chord meaning not held; otherwise the plain G row would
// swallow Shift+G, which stands below it. The shortcut text is written by hand and not derived
// from the chord, so change the two together. It names the simplest form: the "H" row also accepts
// Shift+H and Ctrl+H, because it reads Alt alone.
constexpr Binding rows[] = {
    // ---- Board ----
    // Saved views go by where the digit sits, so Ctrl+Shift+3 works whatever Shift+3 types.
    {canvas, K::Num1, {.command = Yes}, C::GoToView1, "Ctrl+1", KeyBy::Place},
    {canvas, K::Num2, {.command = Yes}, C::GoToView2, "Ctrl+2", KeyBy::Place},
    {canvas, K::Num3, {.command = Yes}, C::GoToView3, "Ctrl+3", KeyBy::Place},
    {canvas, K::Num4, {.command = Yes}, C::GoToView4, "Ctrl+4", KeyBy::Place},
    {canvas, K::Num5, {.command = Yes}, C::GoToView5, "Ctrl+5", KeyBy::Place},
    {canvas, K::Num6, {.command = Yes}, C::GoToView6, "Ctrl+6", KeyBy::Place},
    {canvas, K::Num7, {.command = Yes}, C::GoToView7, "Ctrl+7", KeyBy::Place},
    {canvas, K::Num8, {.command = Yes}, C::GoToView8, "Ctrl+8", KeyBy::Place},
    {canvas, K::Num9, {.command = Yes}, C::GoToView9, "Ctrl+9", KeyBy::Place},
    {canvas, K::Num1, {.shift = Yes, .command = Yes}, C::SaveView1, "Ctrl+Shift+1", KeyBy::Place},
    {canvas, K::Num2, {.shift = Yes, .command = Yes}, C::SaveView2, "Ctrl+Shift+2", KeyBy::Place},
    {canvas, K::Num3, {.shift = Yes, .command = Yes}, C::SaveView3, "Ctrl+Shift+3", KeyBy::Place},
    {canvas, K::Num4, {.shift = Yes, .command = Yes}, C::SaveView4, "Ctrl+Shift+4", KeyBy::Place},
    {canvas, K::Num5, {.shift = Yes, .command = Yes}, C::SaveView5, "Ctrl+Shift+5", KeyBy::Place},
    {canvas, K::Num6, {.shift = Yes, .command = Yes}, C::SaveView6, "Ctrl+Shift+6", KeyBy::Place},
    {canvas, K::Num7, {.shift = Yes, .command = Yes}, C::SaveView7, "Ctrl+Shift+7", KeyBy::Place},
    {canvas, K::Num8, {.shift = Yes, .command = Yes}, C::SaveView8, "Ctrl+Shift+8", KeyBy::Place},
    {canvas, K::Num9, {.shift = Yes, .command = Yes}, C::SaveView9, "Ctrl+Shift+9", KeyBy::Place},

    {canvas, K::A, {Any, Any, Yes}, C::SelectAll, "Ctrl+A"},
    {canvas, K::A, {}, C::Adjust, "A"},
    {canvas, K::B, {.shift = Any, .alt = Yes}, C::ColorBlindCheck, "Alt+B"},
    {canvas, K::B, {.shift = Yes}, C::BoardValues, "Shift+B"},
    {canvas, K::B, {}, C::ToggleGrayscale, "B"},
    {canvas, K::C, {Any, Any, Yes}, C::Copy, "Ctrl+C"},
    {canvas, K::C, {.shift = Any, .alt = Yes}, C::AlignCentre, "Alt+C"},
    {canvas, K::C, {.shift = Yes}, C::TurnSpiral, "Shift+C"},
    {canvas, K::C, {}, C::NextGuide, "C"},
    {canvas, K::D, {Any, Any, Yes}, C::Duplicate, "Ctrl+D"},
    {canvas, K::D, {.shift = Yes, .alt = Any}, C::ToggleDrawings, "Shift+D"},
    {canvas, K::D, {.alt = Any}, C::ToggleDrawMode, "D"},
    {canvas, K::E, {Any, Any, Yes}, C::Export, "Ctrl+E"},
    {canvas, K::E, {.alt = Any}, C::AddImageSlot, "E"},
    {canvas, K::F, {Any, Any, Yes}, C::Search, "Ctrl+F"},
    {canvas, K::F, {Any, Any, No}, C::Fit, "F"},
    {canvas, K::G, {.alt = Any}, C::ArrangeGrid, "G"},
    {canvas, K::G, {.shift = Yes, .alt = Any}, C::ArrangeGridSameHeight, "Shift+G"},
    {canvas, K::G, {.alt = Any, .command = Yes}, C::AddFrame, "Ctrl+G"},
    {canvas, K::G, {Yes, Any, Yes}, C::ToggleGroup, "Ctrl+Shift+G"},
    {canvas, K::H, {Any, No, Any}, C::ToggleHelp, "H"},
    {canvas, K::H, {Any, Yes, Any}, C::SpaceAcross, "Alt+H"},
    {canvas, K::I, {Any, Any, No}, C::TogglePicker, "I"},
    {canvas, K::J, {.alt = Any}, C::TogglePerspective, "J"},
    {canvas, K::J, {.shift = Yes, .alt = Any}, C::ClearPerspective, "Shift+J"},
    {canvas, K::K, {Any, Any, No}, C::ToggleMeasure, "K"},
    {canvas, K::L, {}, C::ToggleLock, "L"},
    {canvas, K::L, {.shift = Yes}, C::TogglePin, "Shift+L"},
    {canvas, K::L, {Any, Yes, Any}, C::SortLightToDark, "Alt+L"},
    {canvas, K::M, {.shift = Any}, C::Mirror, "M"},
    {canvas, K::M, {Any, Yes, Any}, C::AlignMiddle, "Alt+M"},
    {canvas, K::N, {.alt = Any}, C::AddNote, "N"},
    {canvas, K::N, {.shift = Yes, .alt = Any}, C::NextNoteColor, "Shift+N"},
    {canvas, K::P, {.alt = Any}, C::ExtractPalette, "P"},
    {canvas, K::P, {.shift = Yes, .alt = Any}, C::ExtractLargePalette, "Shift+P"},
    {canvas, K::O, {Any, Any, Yes}, C::OpenBoards, "Ctrl+O"},
    {canvas, K::Q, {Any, Any, No}, C::RadialMenu, "Q"},
    {canvas, K::R, {}, C::RotateClockwise, "R"},
    {canvas, K::R, {.shift = Yes}, C::RotateCounterClockwise, "Shift+R"},
    {canvas, K::R, {Any, Yes, Any}, C::SortByColor, "Alt+R"},
    {canvas, K::S, {}, C::Surprise, "S"},
    {canvas, K::S, {.shift = Yes}, C::StartPractice, "Shift+S"},
    {canvas, K::S, {.alt = Any, .command = Yes}, C::Save, "Ctrl+S"},
    {canvas, K::S, {.shift = Any, .alt = Yes}, C::Snip, "Alt+S"},
    {canvas, K::S, {.shift = Yes, .alt = Any, .command = Yes}, C::SaveBoardFile, "Ctrl+Shift+S"},
    {canvas, K::T, {Any, Any, No}, C::ToggleAlwaysOnTop, "T"},
    {canvas, K::T, {Any, Any, Yes}, C::Tags, "Ctrl+T"},
    {canvas, K::V, {}, C::NextStudyView, "V"},
    {canvas, K::V, {.shift = Yes}, C::PreviousStudyView, "Shift+V"},
    {canvas, K::V, {.shift = Any, .alt = Yes}, C::SpaceDown, "Alt+V"},
    {canvas, K::V, {Any, Any, Yes}, C::Paste, "Ctrl+V"},
    {canvas, K::X, {.alt = Any}, C::ToggleCrop, "X"},
    {canvas, K::X, {.shift = Yes, .alt = Any}, C::ResetCrop, "Shift+X"},
    {canvas, K::Z, {.alt = Any, .command = Yes}, C::Undo, "Ctrl+Z"},
    {canvas, K::Z, {Yes, Any, Yes}, C::Redo, "Ctrl+Shift+Z"},
    {canvas, K::Y, {Any, Any, Yes}, C::Redo, "Ctrl+Y"},
    {canvas, K::Num1, {Any, Any, No}, C::Zoom100, "1"},
    {canvas, K::LeftBracket, whatever, C::OpacityDown, "["},
    {canvas, K::RightBracket, whatever, C::OpacityUp, "]"},
    {canvas, K::Left, {}, C::NudgeLeft, "Left"},
    {canvas, K::Right, {}, C::NudgeRight, "Right"},
    {canvas, K::Up, {}, C::NudgeUp, "Up"},
    {canvas, K::Down, {}, C::NudgeDown, "Down"},
    {canvas, K::Left, {.shift = Yes}, C::NudgeLeft10, "Shift+Left"},
    {canvas, K::Right, {.shift = Yes}, C::NudgeRight10, "Shift+Right"},
    {canvas, K::Up, {.shift = Yes}, C::NudgeUp10, "Shift+Up"},
    {canvas, K::Down, {.shift = Yes}, C::NudgeDown10, "Shift+Down"},
    {canvas, K::Left, {Any, Yes, Any}, C::AlignLeft, "Alt+Left"},
    {canvas, K::Right, {Any, Yes, Any}, C::AlignRight, "Alt+Right"},
    {canvas, K::Up, {Any, Yes, Any}, C::AlignTop, "Alt+Up"},
    {canvas, K::Down, {Any, Yes, Any}, C::AlignBottom, "Alt+Down"},
    {canvas, K::Enter, {Any, Any, No}, C::OpenFocus, "Enter"},
    {canvas, K::Escape, whatever, C::Cancel, "Esc"},
    {canvas, K::Delete, whatever, C::Delete, "Del"},
    {canvas, K::Backspace, whatever, C::Delete, "Backspace"},
    {canvas, K::Home, whatever, C::Fit, "Home"},
    {canvas, K::F1, whatever, C::ToggleHelp, "F1"},

    // ---- Focus view ----
    {focus, K::Right, whatever, C::FocusNext, "Right"},
    {focus, K::Down, whatever, C::FocusNext, "Down"},
    {focus, K::PageDown, whatever, C::FocusNext, "Page Down"},
    {focus, K::Left, whatever, C::FocusPrevious, "Left"},
    {focus, K::Up, whatever, C::FocusPrevious, "Up"},
    {focus, K::PageUp, whatever, C::FocusPrevious, "Page Up"},
    {focus, K::Home, whatever, C::FocusResetZoom, "Home"},
    {focus, K::Num0, whatever, C::FocusResetZoom, "0"},
    {focus, K::F, whatever, C::FocusResetZoom, "F"},
    {focus, K::Escape, whatever, C::CloseFocus, "Esc"},
    {focus, K::Enter, whatever, C::CloseFocus, "Enter"},
    {focus, K::Space, whatever, C::PauseOrClose, "Space"},
    {focus, K::LeftBracket, whatever, C::OverlayFainter, "["},
    {focus, K::RightBracket, whatever, C::OverlayStronger, "]"},
    {focus, K::O, {Any, Any, No}, C::ToggleOverlay, "O"},
    {focus, K::G, {.alt = Any}, C::CyclePracticeTime, "G"},
    {focus, K::S, {.alt = Any}, C::Surprise, "S"},
    {focus, K::I, {Any, Any, No}, C::TogglePicker, "I"},
    {focus, K::D, {.shift = Yes, .alt = Any}, C::ToggleDrawings, "Shift+D"},
    {focus, K::R, {.alt = Any}, C::RotateClockwise, "R"},
    {focus, K::R, {.shift = Yes, .alt = Any}, C::RotateCounterClockwise, "Shift+R"},
    {focus, K::V, {.alt = Any}, C::NextStudyView, "V"},
    {focus, K::V, {.shift = Yes, .alt = Any}, C::PreviousStudyView, "Shift+V"},
    {focus, K::B, {}, C::ToggleGrayscale, "B"},
    {focus, K::B, {.shift = Yes}, C::BoardValues, "Shift+B"},
    {focus, K::B, {.shift = Any, .alt = Yes}, C::ColorBlindCheck, "Alt+B"},
    {focus, K::C, {.shift = Any, .command = Yes}, C::Copy, "Ctrl+C"},
    {focus, K::C, {.alt = Any}, C::NextGuide, "C"},
    {focus, K::C, {.shift = Yes, .alt = Any}, C::TurnSpiral, "Shift+C"},
    {focus, K::M, {Any, Any, No}, C::MirrorShown, "M"},
    {focus, K::Z, {.alt = Any, .command = Yes}, C::Undo, "Ctrl+Z"},
    {focus, K::Z, {Yes, Any, Yes}, C::Redo, "Ctrl+Shift+Z"},
    {focus, K::Y, {Any, Any, Yes}, C::Redo, "Ctrl+Y"},
};

// Any accepts both states. Otherwise the modifier has to be down exactly when the row wants Yes,
// so No with the key held gives false == true and the row is refused.
bool fits(Held want, bool down) { return want == Any || (want == Yes) == down; }

// All three have to agree. Modifiers::ctrl is not compared, since chords speak of the platform's
// command key; where that key is not Ctrl, holding Ctrl changes nothing here. As an example,
// Ctrl+Alt+L on Linux arrives with alt and command set: the plain L and Shift+L rows fail on Alt,
// and {Any, Yes, Any} fits, giving SortLightToDark.
bool fits(const Chord& c, const Modifiers& m) {
    return fits(c.shift, m.shift) && fits(c.alt, m.alt) && fits(c.command, m.command);
}

// Rows bound by place look at the physical key, and fall back to the logical one when the shell
// could not tell where the key sits. With Command and Shift held, an event whose physical key is
// Num3 matches SaveView3 even if its logical key is Unknown.
Key compared_key(const Binding& b, const KeyEvent& ev) {
    return b.by == KeyBy::Place && ev.physical != Key::Unknown ? ev.physical : ev.key;
}

}  // namespace

// Both contexts come in one list, in table order, so a caller showing one view's keys has to
// filter by context. The array is static, so the span stays valid for the whole run.
std::span<const Binding> keymap() { return rows; }

// Neither pressed nor repeat is read: a release or an auto-repeat finds the same command as the
// first press, and a caller that wants to treat them differently has to test the event itself.
std::optional<Command> command_for(Context where, const KeyEvent& ev) {
    // The scan stops at the first fit, so if two rows of one context ever accept the same event,
    // the upper one wins.
    for (const Binding& b : rows)
        if (b.context == where && compared_key(b, ev) == b.key && fits(b.chord, ev.mods)) return b.command;
    // Reached when no chord fits, even for a key the table knows. Ctrl+Alt+1 on the board ends
    // here: the saved view rows want Alt up, and Zoom100 wants Command up.
    return std::nullopt;
}

// The reverse lookup, for showing a command's key. It takes the context because the same command
// may be bound differently in each view, or in one of them alone.
std::string_view shortcut(Command c, Context where) {
    // With several rows for a command, the upper one is the one shown: Redo on the board gives
    // "Ctrl+Shift+Z" and not "Ctrl+Y", and Delete gives "Del" and not "Backspace". Moving rows
    // therefore changes the text people see.
    for (const Binding& b : rows)
        if (b.context == where && b.command == c) return b.shortcut;
    // Empty means the command has no key in this context, as with Save in the focus view, so
    // callers should be ready to show no shortcut at all.
    return {};
}

}  // namespace app
