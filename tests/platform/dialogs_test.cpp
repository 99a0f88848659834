// The system's file dialogs stay above the program's window: the chooser names that window as
// its owner before it is first shown.
#include "platform/clipboard_gtk.hpp"
#include "platform/dialogs_gtk.hpp"

#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>

// Pango matches the chooser's fonts on a thread of its own and keeps fontconfig's answers for
// the life of the process, and GTK's own threads may still hold a few GLib blocks when the
// program ends; the leak checker is told about those, not about anything of ours (nothing of
// ours calls fontconfig or allocates with GLib).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libglib-2.0.so\n"; }

namespace {

// The chooser's own X11 window, while one shows.
std::optional<::Window> chooser_window() {
    std::optional<::Window> found;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        if (!GTK_IS_FILE_CHOOSER_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
        if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w->data)); g && GDK_IS_X11_WINDOW(g))
            found = GDK_WINDOW_XID(g);
    }
    g_list_free(windows);
    return found;
}

TEST(GtkDialogs, TheChooserIsOwnedByTheProgramsWindow) {
    if (!platform::gtk_ready()) GTEST_SKIP() << "no display for GTK";
    ::Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const ::Window program = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 200, 100, 0, 0, 0);
    XMapWindow(x, program);
    XFlush(x);

    auto dialogs = platform::gtk_dialogs(program);
    ASSERT_TRUE(dialogs);
    app::FileDialog d;
    d.kind = app::FileDialog::Kind::SaveFile;
    d.title = "Save";
    d.suggested_name = "a.pdf";
    ASSERT_TRUE(dialogs->ask(d, [](std::optional<std::filesystem::path>) {}));
    EXPECT_TRUE(platform::dialog_showing());
    platform::pump_gtk();

    const auto chooser = chooser_window();
    ASSERT_TRUE(chooser);
    ::Window owner = 0;
    ASSERT_NE(XGetTransientForHint(x, *chooser, &owner), 0);
    EXPECT_EQ(owner, program);

    dialogs.reset();  // closes the chooser unanswered
    EXPECT_FALSE(platform::dialog_showing());
    XDestroyWindow(x, program);
    XFlush(x);
}

// The close dismisses a chooser left showing: it goes at once, its answer never comes, and the
// next one can be asked for.
TEST(GtkDialogs, ADismissedChooserGoesWithoutAnAnswer) {
    if (!platform::gtk_ready()) GTEST_SKIP() << "no display for GTK";
    auto dialogs = platform::gtk_dialogs();
    ASSERT_TRUE(dialogs);
    int answers = 0;
    const auto count = [&](std::optional<std::filesystem::path>) { ++answers; };
    app::FileDialog d;
    d.kind = app::FileDialog::Kind::Folder;
    d.title = "Folder";
    ASSERT_TRUE(dialogs->ask(d, count));
    platform::pump_gtk();
    ASSERT_TRUE(chooser_window());

    dialogs->dismiss();
    EXPECT_FALSE(platform::dialog_showing());
    platform::pump_gtk();
    EXPECT_FALSE(chooser_window());
    dialogs->dismiss();  // none showing: nothing to do

    ASSERT_TRUE(dialogs->ask(d, count));
    EXPECT_TRUE(platform::dialog_showing());
    dialogs.reset();
    platform::pump_gtk();
    EXPECT_EQ(answers, 0);
}

}  // namespace
