/*
 * Maps SDL's key codes, scan codes and modifier bits to the program's own. A key code follows the
 * keyboard layout and a scan code the key's place, so the two lookups can differ for one press: on
 * a French layout the key where a US keyboard has Q gives A by key code and Q by scan code. Both
 * lookups try the runs of letters, digits and function keys by arithmetic first, then a switch,
 * and give Unknown for the rest. A key added to one switch usually needs its partner in the other.
 */
#include "platform/keys.hpp"

namespace platform {

using app::Key;

// These three add an offset to the first key of a run, so app::Key must keep A to Z, Num0 to Num9
// and F1 to F12 unbroken and in order: letter(2) is C. The callers check the range first.
static Key letter(int i) { return static_cast<Key>(static_cast<int>(Key::A) + i); }
static Key digit(int i) { return static_cast<Key>(static_cast<int>(Key::Num0) + i); }
static Key function_key(int i) { return static_cast<Key>(static_cast<int>(Key::F1) + i); }

// SDL reports a letter by its lower-case code even while Shift is held, so one range covers both
// cases.
Key key_from_keycode(SDL_Keycode code) {
    if (code >= SDLK_a && code <= SDLK_z) return letter(code - SDLK_a);
    if (code >= SDLK_0 && code <= SDLK_9) return digit(code - SDLK_0);
    if (code >= SDLK_F1 && code <= SDLK_F12) return function_key(code - SDLK_F1);
    switch (code) {
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Enter;
        case SDLK_TAB: return Key::Tab;
        case SDLK_SPACE: return Key::Space;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_DELETE: return Key::Delete;
        case SDLK_INSERT: return Key::Insert;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_HOME: return Key::Home;
        case SDLK_END: return Key::End;
        case SDLK_PAGEUP: return Key::PageUp;
        case SDLK_PAGEDOWN: return Key::PageDown;
        case SDLK_MINUS: case SDLK_KP_MINUS: return Key::Minus;
        case SDLK_EQUALS: case SDLK_KP_EQUALS: return Key::Equals;
        // Reached by layouts where plus is a key of its own; on a US layout Shift with the equals
        // key still arrives as equals.
        case SDLK_PLUS: case SDLK_KP_PLUS: return Key::Plus;
        case SDLK_COMMA: return Key::Comma;
        case SDLK_PERIOD: return Key::Period;
        case SDLK_SLASH: return Key::Slash;
        case SDLK_BACKSLASH: return Key::Backslash;
        case SDLK_SEMICOLON: return Key::Semicolon;
        case SDLK_QUOTE: return Key::Quote;
        case SDLK_BACKQUOTE: return Key::Grave;
        case SDLK_LEFTBRACKET: return Key::LeftBracket;
        case SDLK_RIGHTBRACKET: return Key::RightBracket;
        default: return Key::Unknown;
    }
}

Key key_from_scancode(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return letter(code - SDL_SCANCODE_A);
    // Scan codes run from 1 to 9 with 0 after them, unlike key codes, so the offset is one short:
    // the 3 key is 2 past the 1 key, and 2 + 1 gives digit 3. Zero needs its own test.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return digit(code - SDL_SCANCODE_1 + 1);
    if (code == SDL_SCANCODE_0) return Key::Num0;
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return function_key(code - SDL_SCANCODE_F1);
    switch (code) {
        case SDL_SCANCODE_ESCAPE: return Key::Escape;
        case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return Key::Enter;
        case SDL_SCANCODE_TAB: return Key::Tab;
        case SDL_SCANCODE_SPACE: return Key::Space;
        case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
        case SDL_SCANCODE_DELETE: return Key::Delete;
        case SDL_SCANCODE_INSERT: return Key::Insert;
        case SDL_SCANCODE_LEFT: return Key::Left;
        case SDL_SCANCODE_RIGHT: return Key::Right;
        case SDL_SCANCODE_UP: return Key::Up;
        case SDL_SCANCODE_DOWN: return Key::Down;
        case SDL_SCANCODE_HOME: return Key::Home;
        case SDL_SCANCODE_END: return Key::End;
        case SDL_SCANCODE_PAGEUP: return Key::PageUp;
        case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
        case SDL_SCANCODE_MINUS: case SDL_SCANCODE_KP_MINUS: return Key::Minus;
        case SDL_SCANCODE_EQUALS: case SDL_SCANCODE_KP_EQUALS: return Key::Equals;
        // SDL has no scan code for a plus key in the main block, so only the keypad's gives Plus
        // here.
        case SDL_SCANCODE_KP_PLUS: return Key::Plus;
        case SDL_SCANCODE_COMMA: return Key::Comma;
        case SDL_SCANCODE_PERIOD: return Key::Period;
        case SDL_SCANCODE_SLASH: return Key::Slash;
        case SDL_SCANCODE_BACKSLASH: return Key::Backslash;
        case SDL_SCANCODE_SEMICOLON: return Key::Semicolon;
        case SDL_SCANCODE_APOSTROPHE: return Key::Quote;
        case SDL_SCANCODE_GRAVE: return Key::Grave;
        case SDL_SCANCODE_LEFTBRACKET: return Key::LeftBracket;
        case SDL_SCANCODE_RIGHTBRACKET: return Key::RightBracket;
        default: return Key::Unknown;
    }
}

app::Modifiers modifiers_from(Uint16 mod) {
    app::Modifiers m;
    // Each mask covers the left and right key together, so either one, or both, sets the flag.
    m.shift = (mod & KMOD_SHIFT) != 0;
    m.ctrl = (mod & KMOD_CTRL) != 0;
    m.alt = (mod & KMOD_ALT) != 0;
    m.command = m.ctrl;
    return m;
}

}  // namespace platform
