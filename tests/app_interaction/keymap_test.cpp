// The keymap's lookup rules: modifiers held, not held or not read; the saved-view digits by
// where the key sits; Alt against Command; the board and the focus view apart; shortcut texts.
// What each key then does is in keys_test.cpp and the focus view's tests.
#include "script.hpp"

#include "app/core/commands.hpp"

#include <array>
#include <string>

using namespace interaction;
using app::Command;
using app::Context;
using app::Held;

namespace {

// The physical key defaults to Unknown, so a lookup goes by the logical key alone unless a test
// also says where the key sits.
std::optional<Command> look_up(Context where, Key logical, Modifiers m, Key physical = Key::Unknown) {
    return app::command_for(where, app::KeyEvent{logical, physical, true, false, m});
}

// All eight combinations of Shift, Alt and Command.
std::array<Modifiers, 8> every_modifier_combination() {
    // Bit 0 is Shift, bit 1 Alt and bit 2 Command. Ctrl is set from the same bit as Command, so
    // the two always agree and eight values are enough. Bits 5, for example, holds Shift, Ctrl and
    // Command with Alt up.
    std::array<Modifiers, 8> out{};
    for (int bits = 0; bits < 8; ++bits)
        out[std::size_t(bits)] = {.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & 2) != 0,
                                  .command = (bits & 4) != 0};
    return out;
}

// Any accepts both states. Otherwise the key must be down exactly when Yes is wanted, so for
// Held::No the left side is false and only an unpressed modifier matches.
bool admits(Held want, bool down) { return want == Held::Any || (want == Held::Yes) == down; }

// Failure messages print a command as its enum number, and "none" when the lookup found nothing.
std::string shown(std::optional<Command> c) { return c ? std::to_string(int(*c)) : "none"; }

}  // namespace

// Goes through the whole table instead of picked examples. If two rows of one context admitted the
// same key and modifiers but ran different commands, the lookup could return only one of them and
// the other row would fail here.
TEST(Keymap, EveryRowIsFoundForEveryModifierItAdmitsAndNoOtherRowGetsInTheWay) {
    for (const app::Binding& row : app::keymap()) {
        for (const Modifiers& m : every_modifier_combination()) {
            // A combination the row does not admit is skipped rather than expected to find
            // nothing, because another row may rightly answer to it.
            if (!admits(row.chord.shift, m.shift) || !admits(row.chord.alt, m.alt) ||
                !admits(row.chord.command, m.command))
                continue;
            // a row read by place is found through the physical key, with any logical key
            const auto found = row.by == app::KeyBy::Place ? look_up(row.context, Key::Unknown, m, row.key)
                                                           : look_up(row.context, row.key, m);
            EXPECT_EQ(found, row.command) << row.shortcut << " with shift " << m.shift << " alt " << m.alt
                                          << " command " << m.command << ": found " << shown(found);
        }
    }
}

TEST(Keymap, KeysWithoutABindingRunNothing) {
    // These keys are free on the canvas only. Space, for one, has a binding in the focus view, and
    // so has 0 with Command, so the check below asks for Context::Canvas alone.
    const Key unbound[] = {Key::Tab,   Key::Space,     Key::Insert, Key::End,       Key::PageUp, Key::PageDown,
                           Key::Num0,  Key::U,         Key::W,      Key::Minus,     Key::Equals, Key::Plus,
                           Key::Comma, Key::Period,    Key::Slash,  Key::Backslash, Key::Semicolon, Key::Quote,
                           Key::Grave, Key::F2,        Key::F5,     Key::F12,       Key::Unknown};
    for (Key k : unbound)
        for (const Modifiers& m : every_modifier_combination())
            EXPECT_EQ(look_up(Context::Canvas, k, m), std::nullopt) << "key " << int(k);
    // a release is looked up like a press; the digits 2 to 9 need Command
    for (Key k : {Key::Num2, Key::Num9}) {
        // 2 and 9 are the ends of the range. 1 is left out because it has a meaning without
        // Command: Shift+1 is Zoom100.
        EXPECT_EQ(look_up(Context::Canvas, k, none), std::nullopt);
        EXPECT_EQ(look_up(Context::Canvas, k, alt_shift), std::nullopt);
    }
}

TEST(Keymap, AltTogetherWithCommand) {
    // Ctrl is set together with Command, as in every_modifier_combination, so this is the same
    // kind of value the other tests look up.
    constexpr Modifiers alt_cmd_shift{.shift = true, .ctrl = true, .alt = true, .command = true};
    // When both modifiers are down, one key can match an Alt row or a Command row, and the table
    // fixes which of them wins. A key with neither kind of row that admits both must give nullopt
    // and not fall back to its plain binding.
    const struct {
        Key key;
        Modifiers mods;
        std::optional<Command> expected;
    } rows[] = {
        // Alt is read first
        {Key::Left, alt_cmd, Command::AlignLeft},
        {Key::Right, alt_cmd, Command::AlignRight},
        {Key::Up, alt_cmd_shift, Command::AlignTop},
        {Key::Down, alt_cmd, Command::AlignBottom},
        {Key::B, alt_cmd, std::nullopt},  // its Alt binding wants Command up
        {Key::H, alt_cmd, Command::SpaceAcross},
        {Key::M, alt_cmd, Command::AlignMiddle},
        {Key::R, alt_cmd, Command::SortByColor},
        {Key::L, alt_cmd, Command::SortLightToDark},
        // Command is read first
        {Key::V, alt_cmd, Command::Paste},
        {Key::S, alt_cmd, Command::Save},
        {Key::S, alt_cmd_shift, Command::SaveBoardFile},
        {Key::C, alt_cmd, Command::Copy},
        {Key::D, alt_cmd, Command::Duplicate},
        {Key::E, alt_cmd, Command::Export},
        {Key::G, alt_cmd, Command::AddFrame},
        {Key::G, alt_cmd_shift, Command::ToggleGroup},
        {Key::T, alt_cmd, Command::Tags},
        {Key::Y, alt_cmd, Command::Redo},
        {Key::Z, alt_cmd, Command::Undo},
        {Key::Z, alt_cmd_shift, Command::Redo},
        {Key::A, alt_cmd, Command::SelectAll},
        {Key::F, alt_cmd, Command::Search},
        {Key::O, alt_cmd, Command::OpenBoards},
        {Key::O, alt_cmd_shift, Command::OpenBoards},
        {Key::O, cmd_shift, Command::OpenBoards},
        // neither
        {Key::Num1, alt_cmd, std::nullopt},
        {Key::I, alt_cmd, std::nullopt},
        {Key::J, alt_cmd, std::nullopt},
        {Key::K, alt_cmd, std::nullopt},
        {Key::N, alt_cmd, std::nullopt},
        {Key::Q, alt_cmd, std::nullopt},
        {Key::X, alt_cmd, std::nullopt},
    };
    for (const auto& r : rows) {
        const auto found = look_up(Context::Canvas, r.key, r.mods);
        EXPECT_EQ(found, r.expected) << "key " << int(r.key) << " shift " << r.mods.shift << ": found " << shown(found);
    }
}

// Each row gives the logical and the physical key separately. With Command held and Alt up, a
// digit's place picks the view, even when the logical key has a Command binding of its own, as V
// has with Paste. The logical digit is used when no place is reported.
TEST(Keymap, SavedViewsGoByWhereTheDigitSits) {
    const struct {
        const char* name;
        Key logical, physical;
        Modifiers mods;
        std::optional<Command> expected;
    } rows[] = {
        {"Shift+3 types another character", Key::Unknown, Key::Num3, cmd_shift, Command::SaveView3},
        {"plain digit", Key::Num3, Key::Num3, cmd, Command::GoToView3},
        {"no physical key reported", Key::Num4, Key::Unknown, cmd, Command::GoToView4},
        {"the place wins over the meaning", Key::Num1, Key::Num7, cmd, Command::GoToView7},
        {"over a letter's binding too", Key::V, Key::Num2, cmd, Command::GoToView2},
        {"nine", Key::Num9, Key::Num9, cmd_shift, Command::SaveView9},
        {"without Command the meaning decides", Key::Num1, Key::Num7, shift, Command::Zoom100},
        {"Alt keeps the views out", Key::Num3, Key::Num3, alt_cmd, std::nullopt},
        {"zero is no view", Key::Num0, Key::Num0, cmd, std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(look_up(Context::Canvas, r.logical, r.mods, r.physical), r.expected) << r.name;
    // The saved views belong to the board, so the same digit with Command finds nothing in the
    // focus view.
    EXPECT_EQ(look_up(Context::Focus, Key::Num3, cmd, Key::Num3), std::nullopt);
}

// Each key is looked up with the same modifiers in both contexts. A nullopt on one side shows that
// a binding does not leak from the other context, and two different commands show that the
// contexts may reuse a key.
TEST(Keymap, TheFocusViewHasItsOwnKeys) {
    const struct {
        Key key;
        Modifiers mods;
        std::optional<Command> canvas, focus;
    } rows[] = {
        {Key::R, alt, Command::SortByColor, Command::RotateClockwise},
        {Key::O, none, std::nullopt, Command::ToggleOverlay},
        {Key::Space, none, std::nullopt, Command::PauseOrClose},
        {Key::Enter, cmd, std::nullopt, Command::CloseFocus},
        {Key::Num0, cmd, std::nullopt, Command::FocusResetZoom},
        {Key::F, none, Command::Fit, Command::FocusResetZoom},
        {Key::C, alt_cmd, Command::Copy, std::nullopt},
        {Key::M, none, Command::Mirror, Command::MirrorShown},
        {Key::G, none, Command::ArrangeGrid, Command::CyclePracticeTime},
        {Key::H, none, Command::ToggleHelp, std::nullopt},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(look_up(Context::Canvas, r.key, r.mods), r.canvas) << "key " << int(r.key);
        EXPECT_EQ(look_up(Context::Focus, r.key, r.mods), r.focus) << "key " << int(r.key);
    }
}

// Menus and hover texts show these texts; they must say which modifiers the row asks for.
TEST(Keymap, ShortcutTextsNameTheModifiersAndTheKey) {
    for (const app::Binding& row : app::keymap()) {
        const std::string text(row.shortcut);
        std::string prefix;
        // The order Ctrl, Shift, Alt is part of the rule, and Command is written as Ctrl. A
        // modifier that is Held::Any adds nothing, since the row works without it. For
        // "Ctrl+Shift+Z" the prefix is "Ctrl+Shift+" and the name left over is "Z".
        if (row.chord.command == Held::Yes) prefix += "Ctrl+";
        if (row.chord.shift == Held::Yes) prefix += "Shift+";
        if (row.chord.alt == Held::Yes) prefix += "Alt+";
        // This has to stop the test, because substr below throws when the text is shorter than the
        // prefix.
        ASSERT_TRUE(text.starts_with(prefix)) << text;
        const std::string name = text.substr(prefix.size());
        EXPECT_FALSE(name.empty()) << text;
        for (const char* modifier : {"Ctrl+", "Shift+", "Alt+"})
            EXPECT_EQ(name.find(modifier), std::string::npos) << text << ": a modifier the row does not ask for";
        // Relies on the letters standing in order in the Key enum: Key::C is two after Key::A,
        // which gives 'A' + 2, or "C". Keys outside the letters and digits only need a name that
        // is not empty and holds no modifier.
        if (row.key >= Key::A && row.key <= Key::Z) {
            EXPECT_EQ(name, std::string(1, char('A' + (int(row.key) - int(Key::A))))) << text;
        } else if (row.key >= Key::Num0 && row.key <= Key::Num9) {
            EXPECT_EQ(name, std::string(1, char('0' + (int(row.key) - int(Key::Num0))))) << text;
        }
    }
}

// A command can have several rows, and the first one in the context supplies the text. Redo also
// runs on Command+Y but shows Ctrl+Shift+Z, and FocusResetZoom also runs on F yet shows Home. A
// command without a row in the context gives an empty text.
TEST(Keymap, ACommandsShortcutIsItsFirstRowInTheContext) {
    EXPECT_EQ(app::shortcut(Command::Redo), "Ctrl+Shift+Z");
    EXPECT_EQ(app::shortcut(Command::Fit), "F");
    EXPECT_EQ(app::shortcut(Command::Delete), "Del");
    EXPECT_EQ(app::shortcut(Command::FocusResetZoom, Context::Focus), "Home");
    EXPECT_EQ(app::shortcut(Command::Cancel, Context::Focus), "");  // Esc closes the view there
    EXPECT_EQ(app::shortcut(Command::ShowHelp), "");                 // the radial menu's, no key
}
