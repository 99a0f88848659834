// Pictures out: starting the PNG export and the contact sheet and taking in their one result
// channel (and the copy jobs' results). The jobs run on the pool with copies of what they
// read, so the window keeps drawing while an 8192-pixel board renders. A file the user asked
// for is finished even when the window closes meanwhile: the pool keeps those jobs, and each
// holds its pictures against the clean-up a close or a switch runs.
#include "app/core/app.hpp"

#include "app/export/export_window.hpp"
#include "boards/boards.hpp"
#include "contact/sheet.hpp"
#include "export/render.hpp"
#include "i18n/i18n.hpp"
#include "util/utf8.hpp"

#include <chrono>
#include <ctime>

namespace app {

static std::int64_t unix_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::filesystem::path pdf_file_name(std::filesystem::path chosen) {
    const std::string name = util::to_lower(util::path_text(chosen.filename()));
    if (name.size() > 4 && name.ends_with(".pdf")) return chosen;
    chosen.replace_extension("pdf");
    return chosen;
}

std::string local_date(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%d", &tm);
    return out;
}

std::filesystem::path QuillmereApp::export_folder() const {
    return session.board.export_dir ? *session.board.export_dir : session.store.root / "exports";
}

// Copies of the selected items, or of all items when none is selected, in board order.
static std::vector<board::Item> selected_or_all(const QuillmereApp& app) {
    std::vector<board::Item> items;
    for (const auto& i : app.session.board.items)
        if (app.session.selection.empty() || app.session.selection.contains(i.id)) items.push_back(i);
    return items;
}

bool QuillmereApp::start_export() {
    if (outputs.export_busy) return false;
    outputs.export_busy = true;
    toast_tr("Exporting…");
    auto items = selected_or_all(*this);
    board::PictureHold hold(session.store.root, items);
    pool.start_kept([items = std::move(items), hold = std::move(hold), images = session.store.root / "images",
                folder = export_folder(), watermark = session.board.watermark,
                send = outputs.exports.receiver.sender(), pool = &pool]() mutable {
        // A folder that can't take the file fails before the render, which may take a while.
        auto problem = export_window::folder_problem(folder);
        ExportResult result = problem ? ExportResult(util::error(*problem))
                                      : exports::export_png(images, items, watermark, folder, unix_seconds(), pool);
        // the task, and so the hold, ends only after the report: the window may clean up at once
        hold.release();
        send.send(std::move(result));
    });
    return true;
}

// The pictures a contact sheet shows: the selected Image items (all when none is selected) in
// reading order, copied.
static std::vector<board::Item> contact_pictures(const QuillmereApp& app) {
    std::vector<board::Item> pictures;
    for (std::uint64_t id : focus::reading_order(app.session.board.items))
        if (app.session.selection.empty() || app.session.selection.contains(id))
            if (const board::Item* item = board::find_item(app.session.board.items, id)) pictures.push_back(*item);
    return pictures;
}

SheetInputs QuillmereApp::sheet_inputs() const {
    return {contact_pictures(*this), session.store.root, session.board.contact};
}

bool QuillmereApp::start_contact_sheet(const std::filesystem::path& chosen, SheetInputs inputs) {
    if (outputs.export_busy) return false;
    if (inputs.pictures.empty()) {
        toast_tr("Select some pictures for the contact sheet");
        return false;
    }
    outputs.export_busy = true;
    toast_tr("Making the contact sheet…");
    board::PictureHold hold(inputs.board, inputs.pictures);
    pool.start_kept([pictures = std::move(inputs.pictures), hold = std::move(hold), images = inputs.board / "images",
                out = pdf_file_name(chosen),
                title = boards::display_name(inputs.board), date = local_date(std::time(nullptr)),
                options = inputs.options, send = outputs.exports.receiver.sender(), pool = &pool]() mutable {
        auto pages = contact::save(images, pictures, title, date, options.columns, options.paper, out, pool);
        hold.release();
        send.send(pages ? ExportResult(out) : ExportResult(util::error(pages.error())));
    });
    return true;
}

void QuillmereApp::take_exports() {
    // At most one message per frame: only one export job runs at a time.
    if (auto result = outputs.exports.receiver.try_receive()) {
        outputs.export_busy = false;
        if (*result)
            outputs.last_export = result->value();
        else
            toast(i18n::trf("Export failed: {}", result->error()));
    }
    outputs.copies.receiver.drain([this](CopyResult copy) { finish_copy(std::move(copy)); });
}

}  // namespace app
