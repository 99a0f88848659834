// The Export window and the export notice. The window edits the board's watermark, export
// folder and contact-sheet options in place (outside the undo history) and starts the PNG
// export or asks where the contact sheet goes; the notice offers the folder of the last file
// written. Both draw through the Ui seam and act on what was clicked after they are drawn.
//
//   the window step   open_export_window, export_dialog, export_body
//   its rows          watermark_rows, folder_row, contact_rows
//   contact sheet     ask_contact_sheet (its answer: take_dialog_answers in windows/boardfiles)
//   the notice        export_notice, open_export_folder
#include "app/core/app.hpp"

#include "app/export/export_window.hpp"
#include "boards/boards.hpp"
#include "contact/sheet.hpp"
#include "i18n/i18n.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <array>

namespace app {

namespace fs = std::filesystem;

void QuillmereApp::open_export_window() {
    if (session.board.items.empty()) return;
    if (!windows.exports) windows.exports.emplace();
}

// What the Export window's rows hand back to its step.
struct ExportClicks {
    bool export_png = false;
    bool contact_sheet = false;
    bool close = false;
};

static void close_export_window(QuillmereApp& app) {
    app.windows.exports.reset();
    // the window's fields changed the board as they were used
    app.mark_dirty();
}

static void watermark_rows(QuillmereApp& app, Ui& ui, ExportClicks& clicks) {
    board::Watermark& w = app.session.board.watermark;
    ui.label(i18n::tr("Watermark text (leave empty for none):"));
    if (ui.line_field({.id = "watermark-text", .width = 260.0f, .hint = i18n::tr("e.g. © Your Name")}, w.text).entered)
        clicks.export_png = true;

    ui.label(i18n::tr("Position"), {.in_row = true});
    ui.same_line();
    std::vector<std::string> positions;
    std::optional<std::size_t> current;
    for (auto p : export_window::position_order) {
        if (p == w.position) current = positions.size();
        positions.push_back(export_window::position_label(p));
    }
    if (auto picked = ui.drop_down("watermark-position", export_window::position_label(w.position), positions, current))
        w.position = export_window::position_order[*picked];

    ui.label(i18n::tr("Opacity"), {.in_row = true});
    ui.same_line();
    int percent = export_window::opacity_percent(w.opacity);
    ui.slider({.id = "watermark-opacity",
               .min = export_window::min_percent,
               .max = export_window::max_percent,
               .suffix = "%",
               .width = 180.0f},
              percent);
    // stored back every frame: the board keeps what the slider shows
    w.opacity = export_window::stored_opacity(percent);

    const auto& items = app.session.board.items;
    if (std::any_of(items.begin(), items.end(), [](const board::Item& i) { return !i.vanishing.empty(); }))
        ui.check_box(i18n::tr("Include perspective lines"), w.perspective_lines);
}

static void folder_row(QuillmereApp& app, Ui& ui) {
    const fs::path folder = app.export_folder();
    ui.label(i18n::trf("Saved to {}", util::path_text(folder)), {.tone = Tone::SmallWeak, .in_row = true});
    ui.same_line();
    if (ui.button(i18n::tr("Change…"), {.small = true})) {
        FileDialog d;
        d.kind = FileDialog::Kind::Folder;
        d.title = i18n::tr("Folder for exports");
        d.folder = folder;
        app.ask(d, DialogPurpose::ExportFolder);
    }
    if (app.session.board.export_dir) {
        ui.same_line();
        if (ui.button(i18n::tr("Reset"), {.small = true})) app.session.board.export_dir.reset();
    }
}

static void contact_rows(QuillmereApp& app, Ui& ui) {
    contact::Options& o = app.session.board.contact;
    ui.label(i18n::tr("Contact sheet (PDF)"), {.tone = Tone::Bold});
    ui.label(i18n::tr("The pictures in a neat grid with their captions, ready to print or send."),
             {.tone = Tone::SmallWeak});

    ui.label(i18n::tr("Per row"), {.in_row = true});
    for (std::uint32_t n : export_window::column_choices) {
        ui.same_line();
        if (ui.selectable(std::to_string(n), o.columns == n)) o.columns = n;
    }

    ui.label(i18n::tr("Paper"), {.in_row = true});
    ui.same_line();
    std::vector<std::string> papers;
    std::optional<std::size_t> current;
    for (auto p : export_window::paper_order) {
        if (p == o.paper) current = papers.size();
        papers.push_back(contact::label(p));
    }
    if (auto picked = ui.drop_down("contact-paper", contact::label(o.paper), papers, current))
        o.paper = export_window::paper_order[*picked];
}

static void export_body(QuillmereApp& app, Ui& ui, ExportClicks& clicks) {
    const auto& b = app.session.board;
    ui.label(i18n::trf("Exports {} as one PNG.", export_window::scope_text(app.session.selection.size(), b.items.size())));
    ui.space(6.0f);
    watermark_rows(app, ui, clicks);
    ui.space(8.0f);

    const bool busy = app.outputs.export_busy;
    if (ui.button(busy ? i18n::tr("Exporting…") : i18n::tr("Export"), {.enabled = !busy}))
        clicks.export_png = true;
    ui.same_line();
    if (ui.button(i18n::tr("Cancel"))) clicks.close = true;
    folder_row(app, ui);

    ui.separator();
    contact_rows(app, ui);
    if (ui.button(i18n::tr("Save PDF…"), {.enabled = !busy})) clicks.contact_sheet = true;
}

// The save dialog for a contact sheet, offering `name` in `folder`.
static FileDialog contact_sheet_dialog(std::string name, fs::path folder) {
    FileDialog d;
    d.kind = FileDialog::Kind::SaveFile;
    d.title = i18n::tr("Save contact sheet");
    d.suggested_name = std::move(name);
    d.filter_name = "PDF";
    d.filter_ext = "pdf";
    d.folder = std::move(folder);
    return d;
}

static void ask_contact_sheet(QuillmereApp& app) {
    SheetInputs inputs = app.sheet_inputs();
    if (inputs.pictures.empty()) {
        app.toast_tr("Select some pictures for the contact sheet");
        return;
    }
    // The chooser opens only in a folder that exists; before the first PNG export this one does
    // not yet, and the chooser would fall back to the board's own folder for the sheet.
    const fs::path folder = app.export_folder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    app.ask(contact_sheet_dialog(boards::display_name(app.session.store.root) + ".pdf", folder),
        DialogPurpose::ContactSheet, {.board = app.session.store.root, .sheet = std::move(inputs)});
    if (app.windows.asking && app.windows.exports) app.windows.exports->sheet_asked = true;
}

void QuillmereApp::export_dialog(const Input& in, Ui* ui) {
    if (!windows.exports) return;
    ExportClicks clicks;
    clicks.close = escape_for(EscapeTo::Export);
    if (ui) {
        ui->begin_panel({.id = "quillmere-export", .title = i18n::tr("Export"), .centre = in.canvas.centre()});
        export_body(*this, *ui, clicks);
        ui->end_panel();
    }
    // Export wins over the sheet when both were clicked in one frame: the sheet then finds a job running.
    if (clicks.export_png && start_export()) clicks.close = true;
    if (clicks.contact_sheet && !outputs.export_busy) ask_contact_sheet(*this);
    if (clicks.close) close_export_window(*this);
}

void QuillmereApp::contact_sheet_chosen(const fs::path& chosen, SheetInputs inputs) {
    // The dialog asked before replacing only the name as typed: a file under the name ending in
    // ".pdf" is asked about again, with that name.
    const fs::path target = pdf_file_name(chosen);
    std::error_code ec;
    if (target != chosen && fs::exists(fs::symlink_status(target, ec))) {
        const fs::path board = inputs.board;
        ask(contact_sheet_dialog(util::path_text(target.filename()), target.parent_path()), DialogPurpose::ContactSheet,
            {.board = board, .sheet = std::move(inputs)});
        return;
    }
    const bool from_window = windows.exports && windows.exports->sheet_asked;
    if (windows.exports) windows.exports->sheet_asked = false;
    if (start_contact_sheet(target, std::move(inputs)) && from_window) close_export_window(*this);
}

// ---- The notice ----

static void open_export_folder(QuillmereApp& app, const fs::path& written) {
    const fs::path folder = export_window::notice_folder(written);
    const util::Status opened =
        app.services.open_path ? app.services.open_path(folder) : util::Status(util::error("no way to open folders here"));
    if (!opened) app.toast(i18n::trf("Couldn't open it: {}", opened.error()));
}

void QuillmereApp::export_notice(Ui& ui, const Rect& canvas) {
    if (!outputs.last_export) return;
    const fs::path written = *outputs.last_export;
    ui.begin_panel({.id = "quillmere-export-notice",
                    // above the align toolbar when it shows at the same edge
                    .centre = {canvas.centre().x, std::min(canvas.y1 - 44.0f, overlays.edges.bottom)},
                    .pivot = {0.5f, 1.0f},
                    .margin = {14.0f, 10.0f}});
    bool open = ui.text_button(i18n::trf("✓ Exported {}", export_window::notice_name(written)),
                               {.color = white, .in_row = true}, util::path_text(written));
    ui.same_line();
    open |= ui.button(i18n::tr("Open folder"), {.bold = true});
    ui.same_line();
    const bool dismiss = ui.button("✕", {.hover = i18n::tr("Close")});
    ui.end_panel();
    overlays.edges.above(ui.last_panel(), edge_gap);
    if (open) open_export_folder(*this, written);
    if (dismiss) outputs.last_export.reset();
}

}  // namespace app
