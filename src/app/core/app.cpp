#include "app/core/app.hpp"

#include "boards/boards.hpp"
#include "i18n/i18n.hpp"

namespace app {

QuillmereApp::QuillmereApp(board::Store store, Instant now, jobs::Wake wake)
    : session(std::move(store)), settings(boards::settings()), services{.wake = std::move(wake)}, now_(now) {
    overlays.help = !session.store.load_error && session.board.items.empty();
    imports.watch.last_poll = now;
    imports.last_frame_poll = now;
    imports.pdfs.results = jobs::make_channel<pdfs::PdfPages>(services.wake).receiver;
    imports.snipping.results = jobs::make_channel<snip::Snipped>(services.wake).receiver;
    imports.links.fetches = jobs::make_channel<links::Fetch>(services.wake);
    imports.links.previews = jobs::make_channel<links::Preview>(services.wake);
    updates.channel = jobs::make_channel<updates::UpdateMsg>(services.wake);
    if (session.store.open_elsewhere()) toast_open_elsewhere();
}

// The pool goes first and waits for its running jobs: a picture still decoding is told to stop
// before that, so closing does not wait for it.
QuillmereApp::~QuillmereApp() { caches.textures.stop_decodes(); }

void QuillmereApp::mark_dirty() {
    if (!session.dirty_since) session.dirty_since = now_;
    // The store writes nothing on such a board; the user hears it where the change is made.
    if (session.store.keeps_changes() || session.told_unkept) return;
    session.told_unkept = true;
    if (session.store.open_elsewhere())
        toast_open_elsewhere();
    else
        toast_tr("Changes to this board won't be kept: this version can't save over it.");
}

void QuillmereApp::toast(std::string text) { overlays.toast = Toast{std::move(text), now_}; }

void QuillmereApp::toast_tr(std::string_view english) { toast(std::string(i18n::tr(english))); }

void QuillmereApp::toast_open_elsewhere() {
    toast_tr("This board is open in another Quillmere window. Changes here won't be kept.");
}

util::Status QuillmereApp::save_now() {
    auto saved = session.store.save(session.board);
    if (saved) {
        session.dirty_since.reset();
        session.failed_save.reset();
    } else {
        session.failed_save = now_;
        toast(i18n::trf("Save failed: {}", saved.error()));
    }
    return saved;
}

void QuillmereApp::save_settings() { boards::save_settings(settings); }

void QuillmereApp::toggle_picker() {
    canvas.picker = !canvas.picker;
    if (canvas.picker)
        toast_tr("Color picker on: hover an image, click to copy its color");
    else
        toast_tr("Color picker off");
}

}  // namespace app
