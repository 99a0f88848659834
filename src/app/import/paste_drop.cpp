// Paste and drop: files and folders dropped on the window and the clipboard pasted onto the
// canvas. Pictures go to import_all, each folder holding pictures is imported as one grid,
// each PDF has its pages imported, and every other file becomes a file card, so nothing
// dropped is lost. A board file opens, after everything else of the drop or paste, since it
// leaves this board. A pasted video link becomes a link card; any other web link is fetched in
// the background (import/links).
#include "app/core/app.hpp"
#include "app/core/view.hpp"

#include "boardfile/boardfile.hpp"
#include "i18n/i18n.hpp"
#include "image/codec.hpp"
#include "util/utf8.hpp"
#include "web/web.hpp"

#include <algorithm>
#include <iostream>
#include <memory>
#include <utility>

namespace app {

namespace fs = std::filesystem;

namespace {

// Lines of existing files or folders; "file://" prefixes go, nothing else is decoded.
std::vector<fs::path> pasted_paths(std::string_view text) {
    std::vector<fs::path> out;
    for (;;) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = util::trim(line);
        while (line.starts_with("file://")) line.remove_prefix(7);
        if (!line.empty()) {
            std::error_code ec;
            fs::path p{std::string(line)};
            if (fs::exists(p, ec)) out.push_back(std::move(p));
        }
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// Starts the page import of each PDF among `files` and keeps the rest.
std::vector<fs::path> start_pdfs(QuillmereApp& app, std::vector<fs::path> files, board::Vec2 corner, board::Vec2 point) {
    std::vector<fs::path> rest;
    for (auto& f : files) {
        if (pdfs::is_pdf_file(f))
            app.import_pdf(f, corner, point);
        else
            rest.push_back(std::move(f));
    }
    return rest;
}

// The drop point moved down by some screen points.
board::Vec2 below(board::Vec2 p, float points) { return {p.x, p.y + points}; }

// Picture files, read one by one as they are imported.
std::vector<PictureEntry> pictures_to_read(const std::vector<fs::path>& paths) {
    std::vector<PictureEntry> out;
    for (const auto& p : paths) out.push_back({{}, p, true});
    return out;
}

// What a drop or paste does once its loose pictures are on the board: the other files become
// cards below them (in the same undo step), then each folder is imported in turn, then the
// board file opens, last, since it leaves this board.
struct AfterPictures {
    Rect canvas;
    board::Vec2 at;  // board point of the drop
    std::vector<fs::path> others;
    std::vector<fs::path> folders;
    std::optional<fs::path> board_file;
    std::uint64_t picked = 0;  // the board file counts as picked when dropped, not once it opens
};

void import_folders(QuillmereApp& app, std::shared_ptr<const AfterPictures> drop, std::size_t next);

// The user took back the import that just landed, `n` of its pictures on the board, while it
// landed: what the same action would do next must not take a step, which would empty the redo
// list holding them.
bool taken_back(const QuillmereApp& app, std::size_t n) {
    const std::uint64_t step = app.imports.importing.landed_step;
    return n == 0 && step != 0 && !app.step_done(step);
}

void after_pictures(QuillmereApp& app, std::shared_ptr<const AfterPictures> drop, std::size_t n) {
    const board::Vec2 corner{drop->canvas.x0, drop->canvas.y0};
    const bool undone = taken_back(app, n);
    if (!drop->others.empty()) {
        const board::Vec2 at = view::to_screen(app.session.board.view, corner, drop->at);
        const board::Vec2 point = below(at, cards::below_pictures);
        // they join the pictures' step, unless another command took one since
        app.add_file_cards_to_step(drop->others, corner, point, app.imports.importing.landed_step, undone, n > 0);
    }
    // the whole drop was taken back: its folders and board file stay out with it
    if (!undone) import_folders(app, std::move(drop), 0);
}

void import_folders(QuillmereApp& app, std::shared_ptr<const AfterPictures> drop, std::size_t next) {
    if (next == drop->folders.size()) {
        if (drop->board_file) app.open_board_file(*drop->board_file, drop->picked);
        return;
    }
    std::vector<fs::path> found;
    pictures_in::walk(drop->folders[next], 0, found);
    const board::Vec2 corner{drop->canvas.x0, drop->canvas.y0};
    const board::Vec2 point = view::to_screen(app.session.board.view, corner, drop->at);
    app.import_all(drop->canvas, pictures_to_read(found), point, [&app, drop, next](std::size_t k) {
        if (taken_back(app, k)) return;
        if (k >= 2) app.arrange_grid_by(Heights::Equal);
        if (k >= 1) {
            const fs::path name = drop->folders[next].filename();
            const bool plain = !name.empty() && name != "." && name != "..";
            app.toast(i18n::trf("Added {} pictures from “{}”", k, plain ? util::path_text(name) : std::string()));
        }
        import_folders(app, drop, next + 1);
    });
}

}  // namespace

void QuillmereApp::drop_files(const Rect& canvas, const std::vector<fs::path>& files, board::Vec2 point) {
    const board::Vec2 corner{canvas.x0, canvas.y0};
    auto drop = std::make_shared<AfterPictures>();
    drop->canvas = canvas;
    drop->at = view::to_board(session.board.view, corner, point);
    std::vector<PictureEntry> pictures;
    for (const auto& path : files) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            // only to know whether it holds pictures; they are read further down
            std::vector<fs::path> found;
            pictures_in::walk(path, 0, found);
            if (!found.empty()) {
                drop->folders.push_back(path);
                continue;
            }
        }
        if (boardfile::is_board_file(path)) {
            drop->board_file = path;  // only the last one is kept
        } else if (looks_like_picture(path)) {
            pictures.push_back({{}, path, true});
        } else {
            drop->others.push_back(path);
        }
    }
    if (drop->board_file) drop->picked = ++boards_picked;
    drop->others = start_pdfs(*this, std::move(drop->others), corner, point);
    import_all(canvas, std::move(pictures), point,
               [this, drop = std::shared_ptr<const AfterPictures>(drop)](std::size_t n) { after_pictures(*this, drop, n); });
}

DropTo drop_to(const DropState& s) {
    if (s.closing) return DropTo::Nowhere;
    if (s.loading || s.leaving) return DropTo::Held;
    return DropTo::Board;
}

// While a switch waits, what is held belongs to the board it goes to.
static std::vector<HeldInput>& held_for(QuillmereApp& app) {
    return app.leaving ? app.leaving->held : app.session.held;
}

void QuillmereApp::take_drop(const Input& in) {
    if (in.dropped.empty()) return;
    switch (drop_to({.loading = session.loading, .leaving = leaving.has_value(), .closing = closing()})) {
        case DropTo::Board:
            drop_files(in.canvas, in.dropped, anchor(in));
            break;
        case DropTo::Held:
            held_for(*this).push_back({in.canvas, anchor(in), in.dropped});
            break;
        case DropTo::Nowhere:
            break;
    }
}

void QuillmereApp::hold_while_loading(const Input& in) {
    for (const KeyEvent& k : in.keys)
        if (k.pressed && command_for(Context::Canvas, k) == Command::Paste)
            held_for(*this).push_back({in.canvas, anchor(in), {}});
}

void QuillmereApp::run_held_input() {
    if (session.loading || session.held.empty()) return;
    run_held(std::exchange(session.held, {}));
}

void QuillmereApp::run_held(std::vector<HeldInput> held) {
    for (HeldInput& h : held) {
        if (h.dropped.empty())
            paste(h.canvas, std::nullopt, h.point);
        else
            drop_files(h.canvas, h.dropped, h.point);
    }
}

void QuillmereApp::paste(const Rect& canvas, std::optional<std::string> text, board::Vec2 point) {
    const board::Vec2 corner{canvas.x0, canvas.y0};

    // One selected image slot takes the paste wherever the pointer is.
    if (session.selection.size() == 1) {
        const std::uint64_t id = *session.selection.begin();
        for (const auto& i : session.board.items) {
            if (i.id != id || !i.kind.is<board::Kind::Placeholder>()) continue;
            if (i.pinned) {
                const auto& r = *i.pinned;
                point = {corner.x + r[0] + r[2] / 2.0f, corner.y + r[1] + r[3] / 2.0f};
            } else {
                point =
                    view::to_screen(session.board.view, corner, {i.pos.x + i.size.x / 2.0f, i.pos.y + i.size.y / 2.0f});
            }
            break;
        }
    }

    // What the clipboard holds comes later (clipboard_paste.cpp): a picture, or the text.
    if (services.clipboard)
        ask_clipboard(canvas, std::move(text), point);
    else
        paste_text(canvas, std::move(text), point);
}

void QuillmereApp::paste_text(const Rect& canvas, std::optional<std::string> text, board::Vec2 point) {
    const board::Vec2 corner{canvas.x0, canvas.y0};
    const std::string_view t = text ? std::string_view(*text) : std::string_view();

    if (auto url = web::link(t)) {
        if (web::youtube_id(*url)) {
            add_link_card(std::move(*url), std::nullopt, corner, point);
            return;
        }
        toast_tr("Downloading picture…");
        fetch_link(std::move(*url), session.generation, view::to_board(session.board.view, corner, point));
        return;
    }

    const auto paths = pasted_paths(t);
    if (paths.empty()) {
        toast_tr("Clipboard has no image");
        return;
    }
    auto then = std::make_shared<AfterPictures>();
    then->canvas = canvas;
    then->at = view::to_board(session.board.view, corner, point);
    std::vector<fs::path> picture_paths;
    for (const auto& p : paths) {
        if (boardfile::is_board_file(p))
            then->board_file = p;  // only the last one is kept
        else
            (looks_like_picture(p) ? picture_paths : then->others).push_back(p);
    }
    if (then->board_file) then->picked = ++boards_picked;
    then->others = start_pdfs(*this, std::move(then->others), corner, point);
    import_all(canvas, pictures_to_read(picture_paths), point,
               [this, then = std::shared_ptr<const AfterPictures>(then)](std::size_t n) { after_pictures(*this, then, n); });
}

}  // namespace app
