#include "platform/clipboard_gtk.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
int receiving = 0;  // requests whose answer has not come yet
std::chrono::steady_clock::time_point busy_until;  // GTK handled events lately: a transfer may be on

// Picture formats read straight from the bytes the other program offers, best first: PNG is
// taken as it is, the others are decoded off the main thread.
constexpr const char* direct_types[] = {"image/png", "image/jpeg", "image/webp", "image/gif", "image/bmp",
                                        "image/tiff"};

// One request on its way through GTK's callbacks, which may take several steps. `alive` is
// false once the clipboard object is gone, and then the answer is dropped.
template <class Answer>
struct Asked {
    std::shared_ptr<bool> alive;
    std::function<void(Answer)> done;
    Answer answer{};
    bool text_too = false;  // (a text) the plain text is offered, for after the file list

    void finish() {
        --receiving;
        if (*alive) done(std::move(answer));
        delete this;
    }
};
using Request = Asked<std::optional<app::ClipboardPicture>>;
using OfferRequest = Asked<app::ClipboardOffer>;
using TextRequest = Asked<std::optional<std::string>>;

void got_text(GtkClipboard*, const gchar* text, gpointer user) {
    auto* request = static_cast<TextRequest*>(user);
    if (text) request->answer = text;
    request->finish();
}

// Files copied in a file manager are pasted as their paths; any other list, as the plain text.
void got_uris(GtkClipboard* cb, gchar** uris, gpointer user) {
    auto* request = static_cast<TextRequest*>(user);
    std::vector<std::string> list;
    for (gchar** u = uris; u && *u; ++u) list.emplace_back(*u);  // GTK frees them after this call
    if (auto paths = uri_list_paths(list); !paths.empty()) {
        request->answer = std::move(paths);
        return request->finish();
    }
    if (!request->text_too) return request->finish();
    gtk_clipboard_request_text(cb, got_text, request);
}

// The picture format read directly that the other program offers, best first; empty when it
// offers none of them.
std::string direct_type(const GdkAtom* targets, gint n) {
    for (const char* type : direct_types)
        if (std::find(targets, targets + n, gdk_atom_intern_static_string(type)) != targets + n) return type;
    return {};
}

void got_offer_targets(GtkClipboard*, GdkAtom* targets, gint n, gpointer user) {
    auto* request = static_cast<OfferRequest*>(user);
    if (!targets || n <= 0) return request->finish();
    app::ClipboardOffer& offer = request->answer;
    offer.picture = gtk_targets_include_image(targets, n, FALSE) != FALSE;
    if (offer.picture) offer.picture_type = direct_type(targets, n);
    offer.text = gtk_targets_include_text(targets, n) != FALSE;
    offer.files = gtk_targets_include_uri(targets, n) != FALSE;
    request->finish();
}

void finish_picture(Request* request, std::optional<app::ClipboardPicture> picture) {
    request->answer = std::move(picture);
    request->finish();
}

void got_contents(GtkClipboard*, GtkSelectionData* data, gpointer user) {
    auto* request = static_cast<Request*>(user);
    const gint length = data ? gtk_selection_data_get_length(data) : -1;
    if (length <= 0) return finish_picture(request, std::nullopt);
    const guchar* bytes = gtk_selection_data_get_data(data);
    finish_picture(request, app::ClipboardPicture{std::vector<std::uint8_t>(bytes, bytes + length), std::nullopt});
}

std::optional<image::Image> rgba_of(GdkPixbuf* pb);

void got_image(GtkClipboard*, GdkPixbuf* pb, gpointer user) {
    auto* request = static_cast<Request*>(user);
    auto rows = pb ? rgba_of(pb) : std::nullopt;
    if (!rows) return finish_picture(request, std::nullopt);
    finish_picture(request, app::ClipboardPicture{{}, std::move(rows)});
}

struct Unref {
    void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

// The picture this program offers: PNG as encoded beforehand, every other format converted by
// GTK from the rows when a program asks for it.
struct Offer {
    Pixbuf rows;
    std::vector<std::uint8_t> png;
};

void give_offer(GtkClipboard*, GtkSelectionData* data, guint, gpointer user) {
    const auto* offer = static_cast<const Offer*>(user);
    const GdkAtom target = gtk_selection_data_get_target(data);
    if (target == gdk_atom_intern_static_string("image/png"))
        gtk_selection_data_set(data, target, 8, offer->png.data(), gint(offer->png.size()));
    else
        gtk_selection_data_set_pixbuf(data, offer->rows.get());
}

void drop_offer(GtkClipboard*, gpointer user) { delete static_cast<Offer*>(user); }

// Every picture format GTK can write, each answered by give_offer.
bool offer_picture(GtkClipboard* cb, Pixbuf rows, std::span<const std::uint8_t> png) {
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_image_targets(list, 0, TRUE);
    gint n = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &n);
    gtk_target_list_unref(list);
    auto* offer = new Offer{std::move(rows), std::vector<std::uint8_t>(png.begin(), png.end())};
    const bool set = gtk_clipboard_set_with_data(cb, targets, guint(n), give_offer, drop_offer, offer) != FALSE;
    gtk_target_table_free(targets, n);
    if (!set) delete offer;  // GTK keeps nothing of a refused offer
    return set;
}

class SystemClipboard final : public app::Clipboard {
public:
    explicit SystemClipboard(GtkClipboard* cb) : cb_(cb) {}

    ~SystemClipboard() override { *alive_ = false; }

    // Every answer comes through GTK's callbacks while the loop runs GTK, never waited for
    // here: the program holding the clipboard may never answer.
    void request_offer(OfferDone done) override {
        ++receiving;
        gtk_clipboard_request_targets(cb_, got_offer_targets, new OfferRequest{alive_, std::move(done)});
    }

    // The bytes of the format read directly that the offer names, else GTK's own decoding as a
    // last resort; what is offered is not asked again.
    void request_picture(const app::ClipboardOffer& offer, PictureDone done) override {
        if (!offer.picture) return done(std::nullopt);
        ++receiving;
        auto* request = new Request{alive_, std::move(done)};
        if (offer.picture_type.empty())
            gtk_clipboard_request_image(cb_, got_image, request);
        else
            gtk_clipboard_request_contents(cb_, gdk_atom_intern(offer.picture_type.c_str(), FALSE), got_contents,
                                           request);
    }

    void request_text(const app::ClipboardOffer& offer, TextDone done) override {
        if (!offer.files && !offer.text) return done(std::nullopt);
        ++receiving;
        auto* request = new TextRequest{alive_, std::move(done)};
        request->text_too = offer.text;
        if (offer.files)
            gtk_clipboard_request_uris(cb_, got_uris, request);
        else
            gtk_clipboard_request_text(cb_, got_text, request);
    }

    bool set_picture(const image::Image& pic, std::span<const std::uint8_t> png) override {
        if (pic.empty() || pic.pixels.size() < std::size_t(pic.width) * pic.height * 4) return false;
        Pixbuf pb(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, int(pic.width), int(pic.height)));
        if (!pb) return false;
        const int stride = gdk_pixbuf_get_rowstride(pb.get());
        guint8* dst = gdk_pixbuf_get_pixels(pb.get());
        for (std::uint32_t y = 0; y < pic.height; ++y)
            std::memcpy(dst + std::size_t(y) * std::size_t(stride), pic.px(0, y), std::size_t(pic.width) * 4);
        if (png.empty() || png.size() > std::size_t(G_MAXINT)) {
            gtk_clipboard_set_image(cb_, pb.get());
        } else if (!offer_picture(cb_, std::move(pb), png)) {
            return false;
        }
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
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::optional<image::Image> rgba_of(GdkPixbuf* pb) {
    const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    const int n = gdk_pixbuf_get_n_channels(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb);
    if (w <= 0 || h <= 0 || gdk_pixbuf_get_bits_per_sample(pb) != 8 || (n != 3 && n != 4) ||
        gdk_pixbuf_get_colorspace(pb) != GDK_COLORSPACE_RGB)
        return std::nullopt;
    const guint8* src = gdk_pixbuf_read_pixels(pb);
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
    int handled = 0;
    for (; handled < 64 && gtk_events_pending(); ++handled) gtk_main_iteration_do(FALSE);
    // A large picture crosses to another program in pieces, each sent once GTK runs after the
    // other program took the last: while pieces come and go, GTK runs often.
    if (handled > 0) busy_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
}

bool clipboard_serving() { return serving; }
bool clipboard_receiving() { return receiving > 0; }
bool clipboard_transferring() { return std::chrono::steady_clock::now() < busy_until; }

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
