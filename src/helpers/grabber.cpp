// The frame grabber window. The page and the video come from the custom scheme "quillmere",
// served here from memory; the page posts each grabbed frame back through the "grab" message
// handler. The web view may show nothing but that page: every other navigation and every new
// window is refused, so a link inside a video's metadata cannot take it anywhere.
#include "helpers/helpers.hpp"

#include "boards/boards.hpp"
#include "frames/frames.hpp"
#include "i18n/i18n.hpp"
#include "platform/opener.hpp"

#include <cerrno>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace frames {

namespace {

// What the scheme handler and the message handler own for the life of the window.
struct Grabber {
    std::filesystem::path video;
    std::filesystem::path folder;
    std::string page;
    std::string mime;
};

void finish(WebKitURISchemeRequest* request, int status, GBytes* body, const char* content_type,
            const std::vector<std::pair<std::string, std::string>>& headers) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, guint(status), nullptr);
    if (content_type) webkit_uri_scheme_response_set_content_type(response, content_type);
    if (!headers.empty()) {
        SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
        webkit_uri_scheme_response_set_http_headers(response, h);  // takes h
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

void not_found(WebKitURISchemeRequest* request) { finish(request, 404, g_bytes_new(nullptr, 0), nullptr, {}); }

// One range of the video. O_NONBLOCK: a FIFO under a video's name must not hang the window;
// its size reads as 0 and it gets 404 like an empty file.
void serve_video(const Grabber& g, WebKitURISchemeRequest* request) {
    const int fd = ::open(g.video.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return not_found(request);
    std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    struct stat st {};
    const std::uint64_t length = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? std::uint64_t(st.st_size) : 0;

    std::optional<std::string_view> header;
    const char* asked = nullptr;
    if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request))
        asked = soup_message_headers_get_one(h, "Range");
    if (asked) header = asked;

    const VideoAnswer a = video_answer(header, length, g.mime);
    if (a.status != 206) return not_found(request);
    std::string bytes(a.count, '\0');
    std::uint64_t got = 0;
    while (got < a.count) {
        const ssize_t n = ::pread(fd, bytes.data() + got, a.count - got, off_t(a.span.start + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return not_found(request);
        got += std::uint64_t(n);
    }
    auto* held = new std::string(std::move(bytes));
    GBytes* body = g_bytes_new_with_free_func(held->data(), held->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, held);
    finish(request, 206, body, g.mime.c_str(), a.headers);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& g = *static_cast<const Grabber*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (path && is_video_path(path)) return serve_video(g, request);
    finish(request, 200, g_bytes_new(g.page.data(), g.page.size()), "text/html; charset=utf-8", {});
}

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
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || !std::string_view(uri).starts_with(page_url)) {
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
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_web_context_register_uri_scheme(context, scheme, on_request, &g, nullptr);

    GtkWidget* widget = webkit_web_view_new_with_context(context);
    g_object_unref(context);  // the view holds it
    if (!widget) return nullptr;
    auto* view = WEBKIT_WEB_VIEW(widget);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    g_signal_connect(content, "script-message-received::grab", G_CALLBACK(on_message), &g);
    webkit_user_content_manager_register_script_message_handler(content, "grab");
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    return view;
}

}  // namespace

void run(const std::string& video, const std::string& folder) {
    // the page's texts in the language of the board window's messages
    i18n::CURRENT = i18n::language_from_setting(boards::settings().language);
    Grabber g{video, folder, page(video_name(video)), mime(video)};

    if (!gtk_init_check(nullptr, nullptr)) {
        (void)platform::open_path(g.video);
        return;
    }
    GtkWidget* window = make_window(g.video);
    if (!window) {
        (void)platform::open_path(g.video);
        return;
    }
    WebKitWebView* view = make_view(g);
    if (!view) {
        (void)platform::open_path(g.video);
        gtk_widget_destroy(window);
        return;
    }
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, page_url);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    gtk_main();
}

}  // namespace frames
