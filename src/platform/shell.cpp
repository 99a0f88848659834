#include "platform/shell.hpp"

#include "app/core/app.hpp"
#include "frames/frames.hpp"
#include "image/codec.hpp"
#include "platform/clipboard_gtk.hpp"
#include "platform/dialogs_gtk.hpp"
#include "platform/gl_textures.hpp"
#include "platform/events.hpp"
#include "platform/keys.hpp"
#include "platform/opener.hpp"
#include "platform/title.hpp"
#include "platform/visual.hpp"
#include "platform/xdnd_x11.hpp"
#include "player/player.hpp"
#include "ui/fonts.hpp"
#include "ui/imgui_painter.hpp"
#include "ui/imgui_ui.hpp"
#include "ui/stand_ins.hpp"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace platform {

extern const std::uint8_t icon_png[];
extern const std::size_t icon_png_size;

namespace {


// Every SDL resource of the window, released in reverse order whatever way we leave.
struct Sdl {
    bool video = false;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool imgui = false, imgui_sdl = false, imgui_gl = false;
    std::array<SDL_Cursor*, 10> cursors{};

    ~Sdl() {
        for (auto* c : cursors)
            if (c) SDL_FreeCursor(c);
        if (imgui_gl) ImGui_ImplOpenGL3_Shutdown();
        if (imgui_sdl) ImGui_ImplSDL2_Shutdown();
        if (imgui) ImGui::DestroyContext();
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        if (video) SDL_Quit();
    }
};

util::Error sdl_error(const char* what) { return util::error(std::string(what) + ": " + SDL_GetError()); }

void set_icon(SDL_Window* window) {
    // An icon that does not decode leaves the window with none; it never stops the start.
    auto icon = image::decode({icon_png, icon_png_size});
    if (!icon || icon->empty()) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon->pixels.data(), int(icon->width),
                                                              int(icon->height), 32, int(icon->width) * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

ui::Fonts load_fonts(ui::ExtraGlyphs& extra) { return ui::bake_fonts(*ImGui::GetIO().Fonts, &extra); }

SDL_SystemCursor system_cursor(app::Cursor c) {
    switch (c) {
        case app::Cursor::Hand: return SDL_SYSTEM_CURSOR_HAND;
        case app::Cursor::Move: return SDL_SYSTEM_CURSOR_SIZEALL;
        case app::Cursor::Grab: return SDL_SYSTEM_CURSOR_HAND;
        case app::Cursor::Text: return SDL_SYSTEM_CURSOR_IBEAM;
        case app::Cursor::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case app::Cursor::ResizeNwse: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case app::Cursor::ResizeNesw: return SDL_SYSTEM_CURSOR_SIZENESW;
        case app::Cursor::ResizeEw: return SDL_SYSTEM_CURSOR_SIZEWE;
        case app::Cursor::ResizeNs: return SDL_SYSTEM_CURSOR_SIZENS;
        case app::Cursor::Default: break;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

// ---- Start-up ---------------------------------------------------------------------------

// SDL's video, asked for a window the compositor blends, with a visual with alpha when there is
// one. The id of that visual.
util::Result<std::optional<unsigned long>> start_video(Sdl& sdl) {
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Kept open until SDL has its own connection: an X server whose last client leaves resets
    // (Xvfb, a bare server), and drops a connection made meanwhile, so SDL would find no display.
    const XConnection probe = open_x();
    const auto visual = probe ? argb_visual_id(probe.get()) : std::nullopt;
    if (visual) SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(*visual).c_str());

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) return sdl_error("SDL_Init");
    sdl.video = true;
    // SDL falls back to drivers that show nothing; a window nobody can see is no window.
    if (const char* driver = SDL_GetCurrentVideoDriver();
        !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
        std::strcmp(driver, "evdev") == 0)
        return util::error("No available video device");
    return visual;
}

// The window and its GL context. Whether the canvas's own alpha reaches the screen.
util::Result<bool> create_window(Sdl& sdl, const std::string& title, std::optional<unsigned long> visual) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    sdl.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 800, flags);
    if (!sdl.window && visual) {
        // the visual did not suit SDL's GL setup: an opaque window is better than none
        SDL_ResetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID);
        sdl.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 800, flags);
    }
    if (!sdl.window) return sdl_error("SDL_CreateWindow");
    set_title(sdl.window, title);
    sdl.gl = SDL_GL_CreateContext(sdl.window);
    if (!sdl.gl) return sdl_error("SDL_GL_CreateContext");
    SDL_GL_MakeCurrent(sdl.window, sdl.gl);
    SDL_GL_SetSwapInterval(1);
    int alpha_bits = 0;
    SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &alpha_bits);
    const bool see_through = visual && alpha_bits >= 8;
    set_icon(sdl.window);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    // X11's drag-and-drop messages, for where files dragged over the window are
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return see_through;
}

// Dear ImGui on that window, with no files of its own and the fonts baked.
util::Result<ui::Fonts> start_toolkit(Sdl& sdl, ui::ExtraGlyphs& extra) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    sdl.imgui = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // the application decides the pointer shape (Effects::cursor)
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    ImGui::StyleColorsDark();
    ui::Fonts fonts = load_fonts(extra);
    if (!ImGui_ImplSDL2_InitForOpenGL(sdl.window, sdl.gl)) return util::error("the toolkit could not use the window");
    sdl.imgui_sdl = true;
    if (!ImGui_ImplOpenGL3_Init("#version 130")) return util::error("the renderer could not start");
    sdl.imgui_gl = true;
    return fonts;
}

// Background results wake the loop through an SDL event of our own. That event's type.
Uint32 connect_wake(jobs::Wake& wake) {
    const Uint32 wake_event = SDL_RegisterEvents(1);
    wake.connect([wake_event] {
        SDL_Event e{};
        e.type = wake_event;
        SDL_PushEvent(&e);
    });
    return wake_event;
}

std::unique_ptr<app::QuillmereApp> make_app(board::Store store, const jobs::Wake& wake, GlUploader& uploader,
                                            SDL_Window* window) {
    auto app = std::make_unique<app::QuillmereApp>(std::move(store), app::Clock::now(), wake, true);
    app->set_uploader(&uploader);
    app->services.clipboard = gtk_clipboard();
    app->services.open_path = [](const std::filesystem::path& p) { return open_path(p); };
    app->services.open_grabber = [](const std::filesystem::path& video, const std::filesystem::path& folder) {
        return frames::open(video, folder);
    };
    app->services.open_player = [](const std::string& url, const std::string& title) {
        return player::open(url, title);
    };
    app->services.web = app::network(app->background.stop_flag());
    app->services.dialogs = gtk_dialogs(x11_window(window));
    return app;
}

// ---- The loop ---------------------------------------------------------------------------

// Sleeps until input or the next due frame, gathers SDL's events into one app::Input, runs the
// app's frame, draws it and applies its Effects to the window.
class Loop {
public:
    Loop(Sdl& sdl, const ui::Fonts& fonts, ui::ExtraGlyphs& extra, bool see_through, Uint32 wake_event)
        : sdl_(sdl), fonts_(fonts), extra_(extra), see_through_(see_through), wake_event_(wake_event),
          window_id_(SDL_GetWindowID(sdl.window)), widgets_(fonts) {}

    // Until the app asks to close, or after the first painted frame when
    // QUILLMERE_EXIT_AFTER_FIRST_FRAME is set (how start-up is timed from outside).
    void run(app::QuillmereApp& app) {
        const bool first_frame_only = std::getenv("QUILLMERE_EXIT_AFTER_FIRST_FRAME") != nullptr;
        for (;;) {
            bool woke = wait_for_events();
            pump_gtk();
            if (take_dialog_closed()) {
                forget_input();
                woke = true;  // the answer is taken in by the next frame
            }
            reap_children();
            const auto now = app::Clock::now();
            if (!woke && (!due_ || now < *due_)) continue;
            if (woke) settle_ = 2;
            const app::Effects fx = frame(app, now);
            apply(fx);
            if (fx.close || first_frame_only) return;
            schedule(fx, now);
        }
    }

private:
    bool wait_for_events();
    bool take(SDL_Event& e);
    void forget_input();
    app::Effects frame(app::QuillmereApp& app, app::Instant now);
    void bake_extra_glyphs();
    void draw();
    void carry_over(app::Instant now);
    void apply(const app::Effects& fx);
    void apply_cursor(const app::Effects& fx);
    void schedule(const app::Effects& fx, app::Instant now);

    Sdl& sdl_;
    const ui::Fonts& fonts_;
    ui::ExtraGlyphs& extra_;
    const bool see_through_;
    const Uint32 wake_event_;
    const Uint32 window_id_;
    ui::ImGuiUi widgets_;

    std::optional<app::Instant> due_ = app::Clock::now();  // the first frame at once
    int settle_ = 0;  // extra frames after input, so the toolkit's hover and popups catch up

    app::Input in_;  // gathered for the next frame
    ToolkitKeys toolkit_keys_;
    std::optional<board::Vec2> previous_pointer_;
    app::Instant previous_frame_ = app::Clock::now();
    app::PointerTrail trail_;

    // what the window already shows of earlier Effects
    bool window_opacity_applied_ = false;
    app::Cursor cursor_ = app::Cursor::Default;
    bool cursor_hidden_ = false;
};

// Waits for an event, or until the next frame is due, then takes every event waiting. Whether
// one of them changes what the frame shows.
bool Loop::wait_for_events() {
    bool woke = false;
    SDL_Event e;
    // While others may ask for what we put on the clipboard, GTK must run now and then; while a
    // pasted picture is on its way (it crosses in pieces only while GTK runs) or a dialog shows,
    // often enough that it answers at once.
    const bool moving = clipboard_receiving() || clipboard_transferring();
    const long long clipboard_poll_ms = moving ? 2 : dialog_showing() ? 15 : 100;
    const bool serving = clipboard_serving() || moving || dialog_showing();
    if (!due_ && !serving) {
        if (SDL_WaitEvent(&e)) woke |= take(e);
    } else {
        auto wait = due_ ? std::chrono::ceil<app::Millis>(*due_ - app::Clock::now()).count() : clipboard_poll_ms;
        if (serving) wait = std::max(std::min(wait, clipboard_poll_ms), 1LL);
        if (wait > 0 && SDL_WaitEventTimeout(&e, int(std::min<long long>(wait, 1 << 30)))) woke |= take(e);
    }
    // events after a close request wait for the next frame, which is closing and takes none
    while (!in_.close_requested && SDL_PollEvent(&e)) woke |= take(e);
    return woke;
}

bool Loop::take(SDL_Event& e) {
    // a drop carries no position: the pointer's place on the screen tells it
    const auto pointer_now = [this] {
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(sdl_.window, &wx, &wy);
        return board::Vec2{float(gx - wx), float(gy - wy)};
    };
    if (const auto drag = xdnd::from_event(e, sdl_.window)) return xdnd::apply(xdnd::read(*drag), in_);
    if (toolkit_keys_.take(e)) {
        const SDL_Event for_fields = for_toolkit(e);
        ImGui_ImplSDL2_ProcessEvent(&for_fields);
    }
    return take_event(e, window_id_, in_, pointer_now) || e.type == wake_event_;
}

// After a dialog: the buttons and keys gathered or held so far are dropped, in SDL's queue and
// in the toolkit, so the click that closed the dialog does nothing in this window.
void Loop::forget_input() {
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    SDL_FlushEvents(SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP);
    in_.keys.clear();
    in_.text.clear();
    in_.buttons.clear();
    ImGuiIO& io = ImGui::GetIO();
    for (bool& down : io.MouseDown) down = false;
    for (bool& down : io.KeysDown) down = false;
    io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
}

// One frame: the canvas size and held state into the input, the app's frame, then drawn.
app::Effects Loop::frame(app::QuillmereApp& app, app::Instant now) {
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl_.window, &w, &h);
    if (SDL_GetWindowFlags(sdl_.window) & SDL_WINDOW_MINIMIZED) w = h = 0;
    in_.canvas = {0.0f, 0.0f, float(std::max(w, 0)), float(std::max(h, 0))};
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(sdl_.window, &dw, &dh);
    if (w > 0 && dw > 0) in_.pixel_scale = float(dw) / float(w);

    bake_extra_glyphs();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The backend reads SDL's global pointer position, which on X11 is a cache that only XInput's
    // raw motion refreshes; pointers that send none (XTest, some remote desktops) leave it where
    // it was first read, and nothing under the pointer is hovered. The window's own motion
    // events say where the pointer is.
    if (in_.pointer) ImGui::GetIO().MousePos = ImVec2(in_.pointer->x, in_.pointer->y);
    ImGui::NewFrame();
    held_state(in_, previous_pointer_, now - previous_frame_);
    if (in_.pointer) {
        trail_.add(now, *in_.pointer);
        in_.velocity = trail_.velocity(now);
    }
    ui::ImGuiPainter painter(*ImGui::GetBackgroundDrawList(), fonts_);
    widgets_.begin_frame((SDL_GetWindowFlags(sdl_.window) & SDL_WINDOW_INPUT_FOCUS) != 0);
    app::Effects fx = app.frame(in_, now, &painter, &widgets_);
    ImGui::Render();
    ui::stand_ins::forget_typed();
    draw();
    carry_over(now);
    for (SDL_Event& release : toolkit_keys_.frame_done()) ImGui_ImplSDL2_ProcessEvent(&release);
    return fx;
}

// Characters the last frame's texts brought that the fonts lack: when a fallback font has them
// the atlas is built again with them, between frames, and its texture uploaded again.
void Loop::bake_extra_glyphs() {
    if (!extra_.wanted() || !extra_.bake(*ImGui::GetIO().Fonts)) return;
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
}

void Loop::draw() {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(sdl_.window, &dw, &dh);
    glViewport(0, 0, dw, dh);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(sdl_.window);
}

// The pointer position and files dragged over the window carry over; events of this frame do
// not.
void Loop::carry_over(app::Instant now) {
    const auto pointer = in_.pointer;
    const bool files_hovering = in_.files_hovering;
    previous_pointer_ = pointer;
    previous_frame_ = now;
    in_ = app::Input{};
    in_.pointer = pointer;
    in_.files_hovering = files_hovering;
}

void Loop::apply(const app::Effects& fx) {
    if (fx.title) set_title(sdl_.window, *fx.title);
    if (fx.always_on_top) SDL_SetWindowAlwaysOnTop(sdl_.window, *fx.always_on_top ? SDL_TRUE : SDL_FALSE);
    // Without a see-through canvas the whole window's opacity is the next best thing.
    if (fx.opacity && !see_through_ && (*fx.opacity < 1.0f || window_opacity_applied_)) {
        SDL_SetWindowOpacity(sdl_.window, *fx.opacity);
        window_opacity_applied_ = true;
    }
    apply_cursor(fx);
    for (const auto& url : fx.open_urls) (void)open_url(url);
    if (fx.minimise) SDL_MinimizeWindow(sdl_.window);
    if (fx.restore_and_focus) {
        SDL_RestoreWindow(sdl_.window);
        SDL_RaiseWindow(sdl_.window);
    }
}

// The pointer's shape and whether it shows, set only when they change.
void Loop::apply_cursor(const app::Effects& fx) {
    if (fx.cursor != cursor_) {
        cursor_ = fx.cursor;
        auto& c = sdl_.cursors[std::size_t(cursor_)];
        if (!c) c = SDL_CreateSystemCursor(system_cursor(cursor_));
        if (c) SDL_SetCursor(c);
    }
    if (fx.hide_cursor != cursor_hidden_) {
        cursor_hidden_ = fx.hide_cursor;
        SDL_ShowCursor(cursor_hidden_ ? SDL_DISABLE : SDL_ENABLE);
    }
}

// When the next frame is due: the repaint the frame asked for, or at once while settling.
void Loop::schedule(const app::Effects& fx, app::Instant now) {
    due_.reset();
    if (fx.repaint_after) due_ = now + *fx.repaint_after;
    if (extra_.wanted()) due_ = now;  // the characters that showed as "?" are there in the next frame
    if (settle_ > 0) {
        --settle_;
        due_ = now;
    }
}

}  // namespace

util::Status run_window(board::Store store, const std::string& title) {
    ui::ExtraGlyphs extra;  // the atlas points into it until the toolkit is gone
    Sdl sdl;
    const auto visual = start_video(sdl);
    if (!visual) return util::error(visual.error());
    const auto see_through = create_window(sdl, title, *visual);
    if (!see_through) return util::error(see_through.error());
    const auto fonts = start_toolkit(sdl, extra);
    if (!fonts) return util::error(fonts.error());

    jobs::Wake wake;
    const Uint32 wake_event = connect_wake(wake);
    // Declared before the application, so the textures it holds are released while GL is alive.
    GlUploader uploader;
    auto app = make_app(std::move(store), wake, uploader, sdl.window);
    Loop(sdl, *fonts, extra, *see_through, wake_event).run(*app);

    // The window goes before anything waits: an export the user asked for is still finished
    // while the application goes, and a window standing unpainted meanwhile looks hung.
    SDL_HideWindow(sdl.window);
    // No more wake-ups once the window system goes. Network and other background jobs are
    // stopped (a moment at most); picture jobs still running finish into channels nobody reads.
    wake.disconnect();
    app.reset();
    return {};
}

}  // namespace platform
