// The video player window: the linked page in a web view, with one log line per event when
// QUILLMERE_PLAYER_LOG names a file. Only web addresses are shown or handed to the browser.
#include "helpers/helpers.hpp"

#include "platform/opener.hpp"
#include "player/player.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace player {

namespace {

// Lives on the stack of run(), which outlasts the main loop, so the signal handler can keep a
// plain pointer to it.
struct Player {
    std::optional<std::string> log;
};

// WebKit also reports the finished state after a failed load, so the line marks the end of a load,
// not its success.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    const char* uri = webkit_web_view_get_uri(view);
    log_line(static_cast<const Player*>(data)->log, std::string("loaded ") + (uri ? uri : ""));
}

GtkWidget* make_window(const std::string& title) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window) return nullptr;
    gtk_window_set_title(GTK_WINDOW(window), window_title(title).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 720, 460);
    GdkGeometry hints{};
    hints.min_width = 320;
    hints.min_height = 200;
    // Only the minimum size is flagged, so GTK ignores the other fields of the struct.
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    return window;
}

}  // namespace

void run(const std::string& url, const std::string& title) {
    Player p{log_path()};
    // Checked before GTK starts and before any fallback: a refused address is logged but never
    // reaches the web view or the browser.
    if (!web_address(url)) {
        log_line(p.log, "not a web address: " + url);
        return;
    }
    // Unlike gtk_init, this returns false without a display instead of ending the process, which
    // leaves room for the browser fallback.
    if (!gtk_init_check(nullptr, nullptr)) {
        log_line(p.log, "window failed: GTK could not open the display");
        (void)platform::open_url(url);
        return;
    }
    GtkWidget* window = make_window(title);
    if (!window) {
        log_line(p.log, "window failed: GTK could not make the window");
        (void)platform::open_url(url);
        return;
    }
    GtkWidget* view = webkit_web_view_new();
    if (!view) {
        log_line(p.log, "web view failed: WebKit could not make the web view");
        (void)platform::open_url(url);
        // The quit handler is not connected yet, so this does not call gtk_main_quit outside a
        // running loop.
        gtk_widget_destroy(window);
        return;
    }
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &p);
    // Closing the window destroys it, which ends gtk_main below and lets run() return.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    gtk_widget_show_all(window);
    log_line(p.log, "player opened");
    gtk_main();
}

}  // namespace player
