#include "app/core/app.hpp"

#include "boards/boards.hpp"
#include "i18n/i18n.hpp"

namespace app {

QuillmereApp::QuillmereApp(board::Store store_in, Instant now, jobs::Wake wake_in)
    : store(std::move(store_in)),
      wake(std::move(wake_in)),
      texture_results(jobs::make_channel<TextureResult>(wake).receiver),
      thumb_results(jobs::make_channel<ThumbResult>(wake).receiver),
      export_results(jobs::make_channel<ExportResult>(wake).receiver),
      palette_results(jobs::make_channel<PaletteResult>(wake).receiver),
      pdf_results(jobs::make_channel<PdfResult>(wake).receiver),
      last_frame_poll(now),
      last_watch_poll(now),
      now_(now) {
    board = store.load();
    help = !store.load_error && board.items.empty();
    const auto settings = boards::settings();
    animations = settings.animations;
    minimap = settings.minimap;
    check_updates = settings.check_updates;
    language = settings.language;
}

QuillmereApp::~QuillmereApp() = default;

void QuillmereApp::mark_dirty() {
    if (!dirty_since) dirty_since = now_;
}

void QuillmereApp::toast(std::string text) { toast_slot = Toast{std::move(text), now_}; }

util::Status QuillmereApp::save_now() {
    auto saved = store.save(board);
    if (saved) {
        dirty_since.reset();
        failed_save_.reset();
    } else {
        failed_save_ = now_;
        toast(i18n::trf("Save failed: {}", saved.error()));
    }
    return saved;
}

void QuillmereApp::save_settings() {
    boards::save_settings(boards::Settings{animations, minimap, check_updates, language});
}

void QuillmereApp::toggle_picker() {
    picker = !picker;
    toast(std::string(picker ? i18n::tr("Color picker on: hover an image, click to copy its color")
                             : i18n::tr("Color picker off")));
}

}  // namespace app
