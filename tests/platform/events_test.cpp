#include "platform/events.hpp"
#include "ui/headless.hpp"
#include "ui/stand_ins.hpp"
#include "util/utf8.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr Uint32 our_window = 7;

bool take(const SDL_Event& e, app::Input& in) {
    return platform::take_event(e, our_window, in, [] { return board::Vec2{5, 6}; });
}

SDL_Event window_event(Uint8 what, Uint32 id = our_window) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = what;
    return e;
}

SDL_Event key_down(SDL_Keycode key, Uint16 mod, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

}  // namespace

TEST(Events, CloseRequestsFromTheSessionAndFromTheWindow) {
    struct Case {
        const char* name;
        SDL_Event e;
        bool close;
    } cases[] = {
        {"quit", [] { SDL_Event e{}; e.type = SDL_QUIT; return e; }(), true},
        {"window close", window_event(SDL_WINDOWEVENT_CLOSE), true},
        {"another window's close", window_event(SDL_WINDOWEVENT_CLOSE, 99), false},
        {"exposed", window_event(SDL_WINDOWEVENT_EXPOSED), false},
        {"ctrl+q", key_down(SDLK_q, KMOD_LCTRL), true},
        {"q alone opens the radial menu", key_down(SDLK_q, KMOD_NONE), false},
        {"ctrl+shift+q", key_down(SDLK_q, KMOD_LCTRL | KMOD_LSHIFT), false},
        {"ctrl+q held down", key_down(SDLK_q, KMOD_RCTRL, 1), false},
    };
    for (const auto& c : cases) {
        app::Input in;
        take(c.e, in);
        EXPECT_EQ(in.close_requested, c.close) << c.name;
    }
}

TEST(Events, KeysKeepLogicalPhysicalRepeatAndModifiers) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_z;         // a German layout's Z ...
    e.key.keysym.scancode = SDL_SCANCODE_Y;  // ... sits where US has Y
    e.key.keysym.mod = KMOD_LCTRL | KMOD_LSHIFT;
    e.key.repeat = 1;
    app::Input in;
    EXPECT_TRUE(take(e, in));
    e.type = SDL_KEYUP;
    e.key.repeat = 0;
    take(e, in);
    ASSERT_EQ(in.keys.size(), 2u);
    EXPECT_EQ(in.keys[0].key, app::Key::Z);
    EXPECT_EQ(in.keys[0].physical, app::Key::Y);
    EXPECT_TRUE(in.keys[0].pressed);
    EXPECT_TRUE(in.keys[0].repeat);
    EXPECT_TRUE(in.keys[0].mods.command && in.keys[0].mods.shift);
    EXPECT_FALSE(in.keys[1].pressed);
    EXPECT_FALSE(in.keys[1].repeat);
}

TEST(Events, TextArrivesInOrder) {
    app::Input in;
    for (const char* piece : {"a", "\u00e9", "b"}) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, piece, sizeof(e.text.text));
        take(e, in);
    }
    EXPECT_EQ(in.text, "a\u00e9b");
}

// A key's own character is the text right after it: what follows was typed after the key.
TEST(Events, EachKeyKnowsTheTextItTyped) {
    app::Input in;
    const auto text = [&](const char* piece) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, piece, sizeof(e.text.text));
        take(e, in);
    };
    SDL_Event up = key_down(SDLK_n, KMOD_NONE);
    up.type = SDL_KEYUP;
    take(key_down(SDLK_n, KMOD_NONE), in);
    text("n");
    take(key_down(SDLK_c, KMOD_NONE), in);
    text("\u00e7");
    take(up, in);
    take(key_down(SDLK_LSHIFT, KMOD_LSHIFT), in);
    take(key_down(SDLK_a, KMOD_LSHIFT), in);
    text("A");
    text("x");  // not a key's: an input method's, say
    ASSERT_EQ(in.text, "n\u00e7Ax");
    const std::pair<std::size_t, std::size_t> own[] = {{0, 1}, {1, 3}, {3, 3}, {3, 3}, {3, 4}};
    ASSERT_EQ(in.keys.size(), std::size(own));
    for (std::size_t k = 0; k < in.keys.size(); ++k) {
        EXPECT_EQ(in.keys[k].text_from, own[k].first) << k;
        EXPECT_EQ(in.keys[k].text_to, own[k].second) << k;
    }
}

TEST(Events, PointerButtonsAndClickCounts) {
    app::Input in;
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 10;
    move.motion.y = 20;
    take(move, in);
    EXPECT_EQ(in.pointer, (board::Vec2{10, 20}));

    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_RIGHT;
    press.button.clicks = 2;
    press.button.x = 30;
    press.button.y = 40;
    take(press, in);
    ASSERT_EQ(in.buttons.size(), 1u);
    EXPECT_EQ(in.buttons[0].button, app::Button::Secondary);
    EXPECT_EQ(in.buttons[0].clicks, 2);
    EXPECT_TRUE(in.buttons[0].pressed);
    EXPECT_EQ(in.pointer, (board::Vec2{30, 40}));  // the press moves the known position too

    press.button.button = SDL_BUTTON_X1;  // side buttons are not canvas buttons
    EXPECT_FALSE(take(press, in));
    EXPECT_EQ(in.buttons.size(), 1u);

    take(window_event(SDL_WINDOWEVENT_LEAVE), in);
    EXPECT_FALSE(in.pointer);
}

TEST(Events, WheelStepsAddUpAndFlippedWheelsAreTurnedBack) {
    app::Input in;
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseY = 1.5f;
    e.wheel.preciseX = -0.5f;
    take(e, in);
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    e.wheel.preciseY = -0.5f;  // a flipped device reports the opposite sign
    e.wheel.preciseX = 0.0f;
    take(e, in);
    EXPECT_FLOAT_EQ(in.wheel.y, 2.0f);
    EXPECT_FLOAT_EQ(in.wheel.x, -0.5f);
}

TEST(Events, DroppedFilesKeepOrderAndTakeThePointerPlace) {
    app::Input in;
    for (const char* path : {"/pictures/a.png", "/pictures/with space.jpg"}) {
        SDL_Event e{};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(path);  // taken over and freed
        EXPECT_TRUE(take(e, in));
    }
    ASSERT_EQ(in.dropped.size(), 2u);
    EXPECT_EQ(in.dropped[1], std::filesystem::path("/pictures/with space.jpg"));
    EXPECT_EQ(in.pointer, (board::Vec2{5, 6}));

    SDL_Event text{};
    text.type = SDL_DROPTEXT;
    text.drop.file = SDL_strdup("not a file");
    EXPECT_FALSE(take(text, in));
    EXPECT_EQ(in.dropped.size(), 2u);
}

namespace {

SDL_Event key(Uint32 type, SDL_Scancode scancode) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = scancode;
    return e;
}

}  // namespace

// The toolkit reads keys as held or not when its frame starts: a key tapped between two frames
// stays down for one frame and is let go before the next frame's events.
TEST(Events, TheToolkitSeesAKeyTappedBetweenFramesDownForOneFrame) {
    platform::ToolkitKeys keys;
    // frame 1: A goes down and stays
    EXPECT_TRUE(keys.take(key(SDL_KEYDOWN, SDL_SCANCODE_A)));
    EXPECT_TRUE(keys.frame_done().empty());

    // frame 2: Escape is tapped, A let go; other events pass
    EXPECT_TRUE(keys.take(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE)));
    EXPECT_FALSE(keys.take(key(SDL_KEYUP, SDL_SCANCODE_ESCAPE)));
    EXPECT_TRUE(keys.take(key(SDL_KEYUP, SDL_SCANCODE_A)));  // down since an earlier frame
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    EXPECT_TRUE(keys.take(text));
    const auto kept = keys.frame_done();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].type, Uint32(SDL_KEYUP));
    EXPECT_EQ(kept[0].key.keysym.scancode, SDL_SCANCODE_ESCAPE);

    // frame 3 keeps nothing: a kept release is handed over once
    EXPECT_TRUE(keys.frame_done().empty());
    // frames 4 and 5: Escape held across a frame is let go at once
    EXPECT_TRUE(keys.take(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE)));
    EXPECT_TRUE(keys.frame_done().empty());
    EXPECT_TRUE(keys.take(key(SDL_KEYUP, SDL_SCANCODE_ESCAPE)));
}

// The toolkit's fields hold 16-bit characters and would store a typed emoji as U+FFFD, and
// drop typed characters of the Private Use Area: such characters reach the toolkit as marks,
// which a field's character filter takes as the stand-ins that give the characters back.
TEST(Events, TypedTextReachesTheToolkitAsMarksForTheFieldsStandIns) {
    const struct {
        const char* name;
        const char* typed;
        bool same;  // passed on as it is
    } cases[] = {
        {"plain", "a", true},
        {"accented and CJK", "\xC3\xA1\xE6\xBC\xA2", true},                    // á 漢
        {"emoji", "\xF0\x9F\x98\x80", false},                                  // 😀
        {"emoji among letters", "x\xF0\x9F\x8E\xA8y\xF0\x9F\x98\x80", false},  // x🎨y😀
        {"private use", "\xEE\x80\x80", false},                                // U+E000
    };
    for (const auto& c : cases) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strcpy(e.text.text, c.typed);
        const SDL_Event out = platform::for_toolkit(e);
        const std::string_view text = out.text.text;
        EXPECT_EQ(text == c.typed, c.same) << c.name;
        std::string taken;
        for (std::size_t i = 0; i < text.size();) {
            const char32_t ch = util::next_code_point(text, i);
            EXPECT_FALSE(ch > 0xFFFF || (ch >= 0xE000 && ch <= 0xF8FF)) << c.name << ": the toolkit would drop it";
            util::append_utf8(taken, ui::stand_ins::take_typed(ch));
        }
        EXPECT_EQ(ui::stand_ins::from_field(taken), c.typed) << c.name;
    }
    // marks no field took are gone with their frame
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "\xF0\x9F\x98\x80");
    const std::string mark = platform::for_toolkit(e).text.text;
    ui::stand_ins::forget_typed();
    std::size_t at = 0;
    const char32_t m = util::next_code_point(mark, at);
    EXPECT_EQ(ui::stand_ins::take_typed(m), m);

    const SDL_Event key = key_down(SDLK_a, KMOD_NONE);
    EXPECT_EQ(platform::for_toolkit(key).key.keysym.sym, SDLK_a);
}

namespace {

class TypedIntoAField : public ui_test::HeadlessUi {
protected:
    app::FieldResult frame(bool focus) {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        widgets->begin_frame(true);
        app::TextField f;
        f.key = 1;
        f.rect = {100, 100, 400, 120};
        f.size = 15.0f;
        f.take_focus = focus;
        const app::FieldResult r = widgets->text_field(f, text);
        ImGui::Render();
        return r;
    }
    std::string text = "a";
};

// Typed as SDL hands it over, an emoji is what the field's text ends with: the toolkit alone
// would store U+FFFD.
TEST_F(TypedIntoAField, AnEmojiIsKeptAsTyped) {
    frame(true);
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "\xF0\x9F\x98\x80!\xEE\x80\x81");  // 😀!U+E001
    ImGui::GetIO().AddInputCharactersUTF8(platform::for_toolkit(e).text.text);
    EXPECT_TRUE(frame(false).changed);
    EXPECT_EQ(text, "a\xF0\x9F\x98\x80!\xEE\x80\x81");
}

}  // namespace
