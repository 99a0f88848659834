/*
 * Checks how SDL keycodes, scancodes and modifier bits become the program's own keys and
 * modifiers, by passing constants straight to the mapping functions, with no event or window
 * involved.
 */
#include "platform/keys.hpp"

#include <gtest/gtest.h>

// Logical keys follow the layout, physical keys the position; both must land on the same
// names for the keys the commands use, including the ends of each contiguous range.
TEST(Keys, LogicalAndPhysicalCodesMapToTheSameKeys) {
    // Zero has its own row because SDL orders digits differently: keycodes run 0 to 9 as in ASCII,
    // but scancodes run 1 to 9 and then 0, so one offset cannot serve both.
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scan;
        app::Key key;
    } cases[] = {
        {SDLK_a, SDL_SCANCODE_A, app::Key::A},
        {SDLK_z, SDL_SCANCODE_Z, app::Key::Z},
        {SDLK_0, SDL_SCANCODE_0, app::Key::Num0},
        {SDLK_1, SDL_SCANCODE_1, app::Key::Num1},
        {SDLK_9, SDL_SCANCODE_9, app::Key::Num9},
        {SDLK_F1, SDL_SCANCODE_F1, app::Key::F1},
        {SDLK_F12, SDL_SCANCODE_F12, app::Key::F12},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, app::Key::Escape},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, app::Key::Enter},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, app::Key::Enter},
        {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, app::Key::LeftBracket},
        {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, app::Key::RightBracket},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, app::Key::Delete},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, app::Key::PageDown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::key_from_keycode(c.sym), c.key) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(platform::key_from_scancode(c.scan), c.key) << SDL_GetScancodeName(c.scan);
    }
    // Caps Lock comes directly before F1 in SDL's numbering, so a function-key range starting one
    // too low would fail here.
    EXPECT_EQ(platform::key_from_keycode(SDLK_CAPSLOCK), app::Key::Unknown);
    EXPECT_EQ(platform::key_from_scancode(SDL_SCANCODE_CAPSLOCK), app::Key::Unknown);
}

TEST(Keys, CtrlIsTheCommandKey) {
    // One Ctrl bit must set both command and ctrl, and mixing left with right shows that either
    // side can count.
    const auto m = platform::modifiers_from(KMOD_LCTRL | KMOD_RSHIFT);
    EXPECT_TRUE(m.command);
    EXPECT_TRUE(m.ctrl);
    EXPECT_TRUE(m.shift);
    EXPECT_FALSE(m.alt);
    EXPECT_FALSE(platform::modifiers_from(KMOD_LGUI).command);
}
