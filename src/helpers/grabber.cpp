// The frame grabber window. The page and the video come from frames::Server on 127.0.0.1; the
// page posts each grabbed frame back through the "grab" message handler. The web view may show
// nothing but that page: every other navigation and every new window is refused, so a link
// inside a video's metadata cannot take it anywhere.
#include "helpers/helpers.hpp"

#include "boards/boards.hpp"
#include "frames/frames.hpp"
#include "frames/server.hpp"
#include "i18n/i18n.hpp"
#include "platform/opener.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>

namespace frames {

namespace {

// What the message handler and the navigation check own for the life of the window.
struct Grabber {
    std::filesystem::path folder;
    std::string page_url;
};

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    const auto& g = *static_cast<const Grabber*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    gchar* text = jsc_value_to_string(value);
    const std::string message = text ? text : "";
    g_free(text);
    if (auto png = frame_png(message)) (void)save_frame(g.folder, *png);
}

// Only the page itself: its own address and nothing else, no new windows.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    const auto& g = *static_cast<const Grabber*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || std::string_view(uri) != g.page_url) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

GtkWidget* make_window(const std::filesystem::path& video) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window) return nullptr;
    gtk_window_set_title(GTK_WINDOW(window), window_title(video).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 520);
    GdkGeometry hints{};
    hints.min_width = 360;
    hints.min_height = 240;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    return window;
}

WebKitWebView* make_view(Grabber& g) {
    // ephemeral: the grabber keeps no cache, cookies or storage on disk
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    if (!context) return nullptr;
    GtkWidget* widget = webkit_web_view_new_with_context(context);
    g_object_unref(context);  // the view holds it
    if (!widget) return nullptr;
    auto* view = WEBKIT_WEB_VIEW(widget);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    g_signal_connect(content, "script-message-received::grab", G_CALLBACK(on_message), &g);
    webkit_user_content_manager_register_script_message_handler(content, "grab");
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &g);
    return view;
}

}  // namespace

void run(const std::string& video, const std::string& folder) {
    // the page's texts in the language of the board window's messages
    i18n::CURRENT = i18n::language_from_setting(boards::settings().language);
    auto server = Server::start(video, mime(video), page(video_name(video)));
    if (!server || !gtk_init_check(nullptr, nullptr)) {
        (void)platform::open_path(video);
        return;
    }
    Grabber g{folder, (*server)->page_url()};
    GtkWidget* window = make_window(video);
    if (!window) {
        (void)platform::open_path(video);
        return;
    }
    WebKitWebView* view = make_view(g);
    if (!view) {
        (void)platform::open_path(video);
        gtk_widget_destroy(window);
        return;
    }
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, g.page_url.c_str());
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    gtk_main();
}

}  // namespace frames
