#include "platform/clipboard_gtk.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>

namespace platform {

bool gtk_ready() {
    // Never argv: GTK would take options such as --display from the program's command line.
    // Nor the user's locale: GTK would set it for the whole process, and numbers written to
    // board files and read back must not turn into "1,5" under a Catalan or Spanish locale.
    static const bool ok = [] {
        gtk_disable_setlocale();
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return ok;
}

namespace {

bool serving = false;

struct Unref {
    void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

class SystemClipboard final : public app::Clipboard {
public:
    explicit SystemClipboard(GtkClipboard* cb) : cb_(cb) {}

    std::optional<image::Image> picture() override {
        if (!gtk_clipboard_wait_is_image_available(cb_)) return std::nullopt;
        Pixbuf pb(gtk_clipboard_wait_for_image(cb_));
        if (!pb) return std::nullopt;
        const int w = gdk_pixbuf_get_width(pb.get()), h = gdk_pixbuf_get_height(pb.get());
        const int n = gdk_pixbuf_get_n_channels(pb.get());
        const int stride = gdk_pixbuf_get_rowstride(pb.get());
        if (w <= 0 || h <= 0 || gdk_pixbuf_get_bits_per_sample(pb.get()) != 8 || (n != 3 && n != 4) ||
            gdk_pixbuf_get_colorspace(pb.get()) != GDK_COLORSPACE_RGB)
            return std::nullopt;
        const guint8* src = gdk_pixbuf_read_pixels(pb.get());
        image::Image out{std::uint32_t(w), std::uint32_t(h)};
        for (int y = 0; y < h; ++y) {
            const guint8* row = src + std::size_t(y) * std::size_t(stride);
            std::uint8_t* dst = out.px(0, std::uint32_t(y));
            for (int x = 0; x < w; ++x, row += n, dst += 4) {
                dst[0] = row[0];
                dst[1] = row[1];
                dst[2] = row[2];
                dst[3] = n == 4 ? row[3] : 255;
            }
        }
        return out;
    }

    std::optional<std::string> text() override {
        if (gchar** uris = gtk_clipboard_wait_for_uris(cb_)) {
            std::vector<std::string> list;
            for (gchar** u = uris; *u; ++u) list.emplace_back(*u);
            g_strfreev(uris);
            if (auto paths = uri_list_paths(list); !paths.empty()) return paths;
        }
        gchar* t = gtk_clipboard_wait_for_text(cb_);
        if (!t) return std::nullopt;
        std::string out(t);
        g_free(t);
        return out;
    }

    bool set_picture(const image::Image& pic) override {
        if (pic.empty() || pic.pixels.size() < std::size_t(pic.width) * pic.height * 4) return false;
        Pixbuf pb(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, int(pic.width), int(pic.height)));
        if (!pb) return false;
        const int stride = gdk_pixbuf_get_rowstride(pb.get());
        guint8* dst = gdk_pixbuf_get_pixels(pb.get());
        for (std::uint32_t y = 0; y < pic.height; ++y)
            std::memcpy(dst + std::size_t(y) * std::size_t(stride), pic.px(0, y), std::size_t(pic.width) * 4);
        gtk_clipboard_set_image(cb_, pb.get());
        serving = true;
        return true;
    }

    bool set_text(std::string_view text) override {
        gtk_clipboard_set_text(cb_, text.data(), gint(std::min<std::size_t>(text.size(), G_MAXINT)));
        serving = true;
        return true;
    }

private:
    GtkClipboard* cb_;
};

}  // namespace

std::unique_ptr<app::Clipboard> gtk_clipboard() {
    if (!gtk_ready()) return nullptr;
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!cb) return nullptr;
    return std::make_unique<SystemClipboard>(cb);
}

void pump_gtk() {
    if (!gtk_ready()) return;
    // bounded, so a flood of GTK events cannot hold the window's frame
    for (int i = 0; i < 64 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

bool clipboard_serving() { return serving; }

std::string uri_list_paths(const std::vector<std::string>& uris) {
    std::string out;
    bool any_file = false;
    for (const auto& uri : uris) {
        std::string line = uri;
        if (uri.size() >= 7 && g_ascii_strncasecmp(uri.c_str(), "file://", 7) == 0) {
            if (gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr)) {
                line = path;
                g_free(path);
                any_file = true;
            }
        }
        // a decoded name holding a line break would split into two lines: leave such a name out
        if (line.find_first_of("\r\n") != std::string::npos) continue;
        if (!out.empty()) out += '\n';
        out += line;
    }
    return any_file ? out : std::string();
}

}  // namespace platform
