// Adding cards: file and link cards in batches stacked downward at a point, and the empty
// note or image slot that opens straight into text editing. Each command is one undo step,
// except that cards added in the same action as pictures join the pictures' step
// (skip_card_checkpoint, set by the importer that took it).
#include "app/core/app.hpp"
#include "app/core/view.hpp"

#include "util/utf8.hpp"
#include "web/web.hpp"

#include <algorithm>

namespace app {

namespace fs = std::filesystem;

board::Kind cards::file_kind(const fs::path& path) {
    std::error_code ec;
    const bool folder = fs::is_directory(path, ec);
    std::error_code cec;
    fs::path canonical = fs::canonical(path, cec);
    if (cec) canonical = path;
    std::string text = util::path_text(canonical);
    while (text.starts_with("\\\\?\\")) text.erase(0, 4);
    return board::Kind::File{std::move(text), folder};
}

std::vector<std::uint64_t> QuillmereApp::add_cards(std::vector<board::Kind> kinds, board::Vec2 corner,
                                                   board::Vec2 point) {
    const bool joined = std::exchange(session.skip_card_checkpoint, false);
    std::vector<std::uint64_t> ids;
    if (kinds.empty()) return ids;
    if (!joined) {
        checkpoint();
        session.selection.clear();
    }
    // Zoomed out, cards keep their size on screen; zoomed in, their size on the board.
    const float f = std::max(1.0f / view::zoom(session.board.view), 1.0f);
    board::Vec2 p = view::to_board(session.board.view, corner, point);
    for (auto& kind : kinds) {
        const auto* link = kind.get<board::Kind::Link>();
        const board::Vec2 nominal = link && web::youtube_id(link->url) ? cards::video_size : cards::file_size;
        board::Item item;
        item.id = session.board.next_id++;
        item.size = {nominal.x * f, nominal.y * f};
        item.pos = {p.x - item.size.x / 2.0f, p.y - item.size.y / 2.0f};
        item.kind = std::move(kind);
        session.selection.insert(item.id);
        ids.push_back(item.id);
        p.y += item.size.y + cards::stack_gap * f;
        session.board.items.push_back(std::move(item));
    }
    mark_dirty();
    return ids;
}

void QuillmereApp::add_link_card(std::string url, std::optional<std::string> title, board::Vec2 corner,
                                 board::Vec2 point) {
    std::vector<board::Kind> kinds;
    kinds.emplace_back(board::Kind::Link{std::move(url), title.value_or(std::string())});
    add_cards(std::move(kinds), corner, point);
}

// As with the drop's pictures, the redo entries after the cards' step get them too, and a step
// of their own after another command leaves the user's redo list as it is.
void QuillmereApp::add_file_cards_to_step(const std::vector<fs::path>& paths, board::Vec2 corner, board::Vec2 point,
                                          std::uint64_t step, bool undone, bool joined) {
    if (paths.empty()) return;
    std::vector<board::Item>* into = &session.board.items;
    if (undone) {
        into = undone_step(step);
        if (!into) return;
        change_undone_step(step, [&] {
            session.skip_card_checkpoint = true;
            add_file_cards(paths, corner, point);
        });
    } else {
        if (joined && !step_on_top(step)) {
            checkpoint_keeping_redo();
            session.selection.clear();
        }
        session.skip_card_checkpoint = joined;
        add_file_cards(paths, corner, point);
    }
    carry_forward(*into, paths.size());
}

void QuillmereApp::add_file_cards(const std::vector<fs::path>& paths, board::Vec2 corner, board::Vec2 point) {
    std::vector<board::Kind> kinds;
    kinds.reserve(paths.size());
    for (const auto& p : paths) kinds.push_back(cards::file_kind(p));
    add_cards(std::move(kinds), corner, point);
}

namespace {

// The note or slot command: one checkpoint, the card, then editing it as a new card. The
// edit in progress ends first, so a blank note left behind takes its own undo step with it
// and is not copied into this command's checkpoint.
void add_editable(QuillmereApp& app, board::Item item) {
    app.finish_edit();
    app.checkpoint();
    item.id = app.session.board.next_id++;
    const std::uint64_t id = item.id;
    app.session.board.items.push_back(std::move(item));
    app.session.selection = {id};
    app.begin_new_card_edit(id);
}

}  // namespace

void QuillmereApp::add_note(board::Vec2 corner, board::Vec2 point) {
    board::Item note;
    note.pos = view::to_board(session.board.view, corner, point);
    note.size = cards::note_size;
    note.kind = board::Kind::Note{};
    add_editable(*this, std::move(note));
}

void QuillmereApp::add_placeholder(board::Vec2 corner, board::Vec2 point) {
    board::Item slot;
    const board::Vec2 p = view::to_board(session.board.view, corner, point);
    slot.pos = {p.x - cards::slot_size.x / 2.0f, p.y - cards::slot_size.y / 2.0f};
    slot.size = cards::slot_size;
    slot.kind = board::Kind::Placeholder{};
    add_editable(*this, std::move(slot));
}

}  // namespace app
