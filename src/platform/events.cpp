#include "platform/events.hpp"

#include "platform/keys.hpp"
#include "ui/stand_ins.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {

namespace {

app::KeyEvent key_event(const SDL_Event& e) {
    app::KeyEvent k;
    k.key = key_from_keycode(e.key.keysym.sym);
    k.physical = key_from_scancode(e.key.keysym.scancode);
    k.pressed = e.type == SDL_KEYDOWN;
    k.repeat = e.key.repeat != 0;
    k.mods = modifiers_from(e.key.keysym.mod);
    return k;
}

// A key's own character comes as the text right after it, before any other key.
void take_text(const char* text, app::Input& in) {
    if (!in.keys.empty()) {
        app::KeyEvent& last = in.keys.back();
        if (last.pressed && last.text_from == last.text_to && last.text_to == in.text.size())
            last.text_to += std::strlen(text);
    }
    in.text += text;
}

// Left, right and middle buttons; the others change nothing.
bool take_button(const SDL_Event& e, app::Input& in) {
    app::ButtonEvent b;
    if (e.button.button == SDL_BUTTON_LEFT) b.button = app::Button::Primary;
    else if (e.button.button == SDL_BUTTON_RIGHT) b.button = app::Button::Secondary;
    else if (e.button.button == SDL_BUTTON_MIDDLE) b.button = app::Button::Middle;
    else return false;
    b.pressed = e.type == SDL_MOUSEBUTTONDOWN;
    b.clicks = e.button.clicks;
    b.pos = {float(e.button.x), float(e.button.y)};
    b.mods = modifiers_from(Uint16(SDL_GetModState()));
    in.pointer = b.pos;
    in.buttons.push_back(b);
    return true;
}

bool quits(const app::KeyEvent& k) {
    return k.pressed && !k.repeat && k.key == app::Key::Q && k.mods.command && !k.mods.shift && !k.mods.alt;
}

bool take_window_event(const SDL_Event& e, Uint32 window_id, app::Input& in) {
    if (e.window.windowID != window_id) return false;
    if (e.window.event == SDL_WINDOWEVENT_CLOSE) in.close_requested = true;
    if (e.window.event == SDL_WINDOWEVENT_LEAVE) in.pointer.reset();
    return true;
}

}  // namespace

bool take_event(const SDL_Event& e, Uint32 window_id, app::Input& in,
                const std::function<board::Vec2()>& pointer_in_window) {
    switch (e.type) {
        case SDL_QUIT:
            in.close_requested = true;
            return true;
        case SDL_WINDOWEVENT:
            return take_window_event(e, window_id, in);
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            in.keys.push_back(key_event(e));
            in.keys.back().text_from = in.keys.back().text_to = in.text.size();
            // Ctrl+Q quits, as the system's own Quit does elsewhere: the board keys leave it unused
            if (quits(in.keys.back())) in.close_requested = true;
            return true;
        case SDL_TEXTINPUT:
            take_text(e.text.text, in);
            return true;
        case SDL_MOUSEMOTION:
            in.pointer = board::Vec2{float(e.motion.x), float(e.motion.y)};
            // a drag from another program holds the pointer: motion of our own means none goes
            // on, even if its source never said it left
            in.files_hovering = false;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return take_button(e, in);
        case SDL_MOUSEWHEEL: {
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            in.wheel.x += e.wheel.preciseX * flip;
            in.wheel.y += e.wheel.preciseY * flip;
            return true;
        }
        case SDL_DROPFILE:
            if (e.drop.file) {
                in.dropped.emplace_back(e.drop.file);
                SDL_free(e.drop.file);
                in.pointer = pointer_in_window();
            }
            return true;
        case SDL_DROPCOMPLETE:
            if (e.drop.file) SDL_free(e.drop.file);
            return std::exchange(in.files_hovering, false);
        case SDL_DROPTEXT:
        case SDL_DROPBEGIN:
            if (e.drop.file) SDL_free(e.drop.file);
            return false;
        default:
            return false;
    }
}

SDL_Event for_toolkit(const SDL_Event& e) {
    if (e.type != SDL_TEXTINPUT) return e;
    SDL_Event out = e;
    // a mark takes three bytes where the character took three or four: it always fits
    const std::string text = ui::stand_ins::typed_marks(e.text.text);
    const std::size_t n = std::min(text.size(), sizeof out.text.text - 1);
    std::memcpy(out.text.text, text.data(), n);
    out.text.text[n] = '\0';
    return out;
}

// What is held at the end of the frame's events: modifiers, buttons, keys, and the pointer's
// movement since the last frame.
void held_state(app::Input& in, std::optional<board::Vec2> previous, app::Clock::duration since) {
    in.mods = modifiers_from(Uint16(SDL_GetModState()));
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    in.down[std::size_t(app::Button::Primary)] = (buttons & SDL_BUTTON_LMASK) != 0;
    in.down[std::size_t(app::Button::Secondary)] = (buttons & SDL_BUTTON_RMASK) != 0;
    in.down[std::size_t(app::Button::Middle)] = (buttons & SDL_BUTTON_MMASK) != 0;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (int sc = 0; sc < count; ++sc) {
        if (!keys[sc]) continue;
        const app::Key k = key_from_keycode(SDL_GetKeyFromScancode(SDL_Scancode(sc)));
        if (k != app::Key::Unknown && !in.is_held(k)) in.held.push_back(k);
    }
    if (in.pointer && previous) {
        in.delta = {in.pointer->x - previous->x, in.pointer->y - previous->y};
        const float seconds = std::chrono::duration<float>(since).count();
        if (seconds > 0.0f) in.velocity = {in.delta.x / seconds, in.delta.y / seconds};
    }
    const ImGuiIO& io = ImGui::GetIO();
    in.wants_keyboard = io.WantTextInput;
    in.over_panel = io.WantCaptureMouse;
    // An open popup makes the toolkit want every click, also those that land outside it and only
    // close it; this tells those apart.
    in.over_window = ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow | ImGuiHoveredFlags_AllowWhenBlockedByPopup |
                                            ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

bool ToolkitKeys::take(const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN) pressed_.push_back(e.key.keysym.scancode);
    if (e.type != SDL_KEYUP || std::find(pressed_.begin(), pressed_.end(), e.key.keysym.scancode) == pressed_.end())
        return true;
    kept_.push_back(e);
    return false;
}

std::vector<SDL_Event> ToolkitKeys::frame_done() {
    pressed_.clear();
    return std::exchange(kept_, {});
}

}  // namespace platform
