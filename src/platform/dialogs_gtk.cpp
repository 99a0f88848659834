#include "platform/dialogs_gtk.hpp"

#include "platform/clipboard_gtk.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xutil.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace platform {

namespace {

bool showing = false;
bool closed = false;

GtkFileChooserAction action_of(app::FileDialog::Kind kind) {
    switch (kind) {
    case app::FileDialog::Kind::SaveFile: return GTK_FILE_CHOOSER_ACTION_SAVE;
    case app::FileDialog::Kind::Folder: return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case app::FileDialog::Kind::OpenFile: break;
    }
    return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// "*.quillmere" in any letter case: each letter as a class of both cases.
std::string any_case_pattern(const std::string& ext) {
    std::string out = "*.";
    for (char c : ext) {
        const char lo = g_ascii_tolower(c), up = g_ascii_toupper(c);
        if (lo == up)
            out += c;
        else
            out += std::string("[") + lo + up + "]";
    }
    return out;
}

// Opens the chooser in `folder`, or in its nearest part that exists (an export folder is made
// only by the first export).
void open_in(GtkFileChooser* chooser, std::filesystem::path folder) {
    std::error_code ec;
    while (!std::filesystem::is_directory(folder, ec) && folder.has_relative_path()) folder = folder.parent_path();
    if (std::filesystem::is_directory(folder, ec)) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
}

// The native chooser takes only a GTK window as its parent, and the program's window is SDL's:
// its X11 window is named the chooser's owner as the chooser's own window is made, before the
// window manager first maps it. (A desktop portal, where one is used, makes no window here.)
gboolean name_owner(GSignalInvocationHint*, guint, const GValue* params, gpointer parent) {
    auto* made = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (!GTK_IS_FILE_CHOOSER_DIALOG(made)) return TRUE;
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(made));
    if (window && GDK_IS_X11_WINDOW(window))
        XSetTransientForHint(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window),
                             static_cast<::Window>(reinterpret_cast<std::uintptr_t>(parent)));
    return TRUE;
}

// Shows the chooser owned by `parent` (0: by none).
void show_owned(GtkNativeDialog* dialog, unsigned long parent) {
    if (parent == 0) {
        gtk_native_dialog_show(dialog);
        return;
    }
    const guint realize = g_signal_lookup("realize", GTK_TYPE_WIDGET);
    const gulong hook = g_signal_add_emission_hook(realize, 0, name_owner,
                                                   reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(parent)), nullptr);
    gtk_native_dialog_show(dialog);
    g_signal_remove_emission_hook(realize, hook);
}

class GtkDialogs final : public app::Dialogs {
public:
    explicit GtkDialogs(unsigned long parent) : parent_(parent) {}
    // a dialog still up when the window goes is closed without an answer
    ~GtkDialogs() override { dismiss(); }

    bool ask(const app::FileDialog& d, app::DialogDone done) override {
        if (dialog_) return false;
        const bool save = d.kind == app::FileDialog::Kind::SaveFile;
        dialog_ = gtk_file_chooser_native_new(d.title.c_str(), nullptr, action_of(d.kind), save ? "_Save" : "_Open",
                                              "_Cancel");
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog_);
        if (save) {
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
            gtk_file_chooser_set_current_name(chooser, d.suggested_name.c_str());
        }
        if (d.kind == app::FileDialog::Kind::Folder) gtk_file_chooser_set_create_folders(chooser, TRUE);
        if (!d.folder.empty()) open_in(chooser, d.folder);
        if (!d.filter_ext.empty()) {
            GtkFileFilter* filter = gtk_file_filter_new();  // the chooser takes it over
            gtk_file_filter_set_name(filter, d.filter_name.c_str());
            gtk_file_filter_add_pattern(filter, any_case_pattern(d.filter_ext).c_str());
            gtk_file_chooser_add_filter(chooser, filter);
        }
        done_ = std::move(done);
        g_signal_connect(dialog_, "response", G_CALLBACK(&GtkDialogs::on_response), this);
        show_owned(GTK_NATIVE_DIALOG(dialog_), parent_);
        showing = true;
        return true;
    }

    void dismiss() override {
        if (!dialog_) return;
        // no answer comes through after this, not even one the destroy or a portal sends late
        g_signal_handlers_disconnect_by_data(dialog_, this);
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog_));
        g_object_unref(dialog_);
        dialog_ = nullptr;
        done_ = nullptr;
        showing = false;
    }

private:
    static void on_response(GtkNativeDialog* dialog, gint response, gpointer self_ptr) {
        auto* self = static_cast<GtkDialogs*>(self_ptr);
        std::optional<std::filesystem::path> chosen;
        if (response == GTK_RESPONSE_ACCEPT) {
            if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                chosen = std::filesystem::path(name);
                g_free(name);
            }
        }
        // the answer may ask for the next dialog: this one is gone first
        auto done = std::move(self->done_);
        self->done_ = nullptr;
        g_object_unref(self->dialog_);
        self->dialog_ = nullptr;
        showing = false;
        closed = true;
        if (done) done(std::move(chosen));
    }

    unsigned long parent_;
    GtkFileChooserNative* dialog_ = nullptr;
    app::DialogDone done_;
};

}  // namespace

std::unique_ptr<app::Dialogs> gtk_dialogs(unsigned long parent) {
    if (!gtk_ready()) return nullptr;
    return std::make_unique<GtkDialogs>(parent);
}

bool dialog_showing() { return showing; }

bool take_dialog_closed() { return std::exchange(closed, false); }

}  // namespace platform
