// Undo history and in-place editing. Snapshots are whole copies of the item list; every
// command takes at most one per user action, so the 200-step cap bounds the memory.
#include "app/core/app.hpp"

#include "util/utf8.hpp"

#include <algorithm>
#include <span>

namespace app {

static bool blank_note(const board::Item& item) {
    const auto* note = item.kind.get<board::Kind::Note>();
    return note && util::trim(note->text).empty();
}

std::uint64_t QuillmereApp::checkpoint() {
    const std::uint64_t serial = checkpoint_keeping_redo();
    session.history.redo.clear();
    return serial;
}

std::uint64_t QuillmereApp::checkpoint_keeping_redo() {
    const std::uint64_t serial = session.history.next_serial++;
    session.history.undo.push_back(Snapshot{serial, session.board.items, serial});
    while (session.history.undo.size() > max_undo) session.history.undo.pop_front();
    return serial;
}

bool QuillmereApp::checkpoint_on_top(std::uint64_t serial) const {
    return serial != 0 && !session.history.undo.empty() && session.history.undo.back().serial == serial;
}

bool QuillmereApp::step_on_top(std::uint64_t step) const {
    return step != 0 && !session.history.undo.empty() && session.history.undo.back().step == step;
}

bool QuillmereApp::step_done(std::uint64_t step) const {
    return step != 0 && std::any_of(session.history.undo.begin(), session.history.undo.end(),
                                    [&](const Snapshot& s) { return s.step == step; });
}

std::vector<board::Item>* QuillmereApp::undone_step(std::uint64_t step) {
    if (step == 0) return nullptr;
    for (Snapshot& s : session.history.redo)
        if (s.step == step) return &s.items;
    return nullptr;
}

bool QuillmereApp::change_undone_step(std::uint64_t step, const std::function<void()>& change) {
    std::vector<board::Item>* undone = undone_step(step);
    if (!undone) return false;
    const std::set<std::uint64_t> selection = session.selection;
    std::swap(session.board.items, *undone);
    change();
    std::swap(session.board.items, *undone);
    session.selection = selection;
    return true;
}

// The redo list is newest last: the entries before an undone step's are the states redo
// reaches after it; every entry comes after the board's items.
void QuillmereApp::carry_forward(const std::vector<board::Item>& into, std::size_t count) {
    auto& redo = session.history.redo;
    auto later_end = redo.end();
    if (&into != &session.board.items) {
        later_end = std::find_if(redo.begin(), redo.end(), [&](const Snapshot& s) { return &s.items == &into; });
        if (later_end == redo.end()) return;
    }
    const std::span<const board::Item> landed = std::span(into).last(std::min(count, into.size()));
    for (auto it = redo.begin(); it != later_end; ++it) it->items.insert(it->items.end(), landed.begin(), landed.end());
}

bool QuillmereApp::drop_checkpoint_if_top(std::uint64_t serial) {
    if (!checkpoint_on_top(serial)) return false;
    session.history.undo.pop_back();
    return true;
}

// A drag, resize, crop or stroke under way has its checkpoint already and goes on applying itself
// to the items it started on: stepping through the history under it would spend that checkpoint
// and leave the gesture's result with no way back.
static bool changing_items(const Drag& drag) {
    return std::holds_alternative<drag::Move>(drag) || std::holds_alternative<drag::Resize>(drag) ||
           std::holds_alternative<drag::Crop>(drag) || std::holds_alternative<drag::Draw>(drag);
}

static void after_history_change(QuillmereApp& app) {
    const auto& items = app.session.board.items;
    std::erase_if(app.session.selection, [&](std::uint64_t id) { return !board::find_item(items, id); });
    app.mark_dirty();
}

void QuillmereApp::undo() {
    if (session.history.undo.empty() || changing_items(canvas.drag)) return;
    Snapshot back = std::move(session.history.undo.back());
    session.history.undo.pop_back();
    session.history.redo.push_back(Snapshot{session.history.next_serial++, std::move(session.board.items), back.step});
    session.board.items = std::move(back.items);
    after_history_change(*this);
}

void QuillmereApp::redo() {
    if (session.history.redo.empty() || changing_items(canvas.drag)) return;
    Snapshot next = std::move(session.history.redo.back());
    session.history.redo.pop_back();
    session.history.undo.push_back(Snapshot{session.history.next_serial++, std::move(session.board.items), next.step});
    session.board.items = std::move(next.items);
    after_history_change(*this);
}

void QuillmereApp::begin_edit(std::uint64_t id) {
    finish_edit();
    const board::Item* item = board::find_item(session.board.items, id);
    if (!item || item->kind.is<board::Kind::Palette>()) return;
    Edit edit{.id = id, .snapshot = *item};
    edit.checkpoint = checkpoint();
    session.editing = std::move(edit);
}

void QuillmereApp::begin_new_card_edit(std::uint64_t id) {
    finish_edit();
    // the command that made the card took the checkpoint just before this
    const std::uint64_t serial = session.history.undo.empty() ? 0 : session.history.undo.back().serial;
    session.editing = Edit{.id = id, .checkpoint = serial};
}

// A card made a moment ago and left empty is taken out of every step as well: other commands
// (an import landing) may have copied it into theirs while it was open. Its own step, which
// held the board as it was before, then says what the next one says, and goes too.
static void forget_new_card(History& history, std::uint64_t id, std::uint64_t own_checkpoint) {
    const auto without_card = [&](Snapshot& s) {
        std::erase_if(s.items, [&](const board::Item& i) { return i.id == id; });
    };
    std::for_each(history.undo.begin(), history.undo.end(), without_card);
    std::for_each(history.redo.begin(), history.redo.end(), without_card);
    std::erase_if(history.undo, [&](const Snapshot& s) { return s.serial == own_checkpoint; });
}

void QuillmereApp::finish_edit() {
    if (!session.editing) return;
    const std::uint64_t id = session.editing->id;
    const std::optional<board::Item> snapshot = std::move(session.editing->snapshot);
    const std::uint64_t own_checkpoint = session.editing->checkpoint;
    session.editing.reset();

    auto it = std::find_if(session.board.items.begin(), session.board.items.end(),
                           [&](const board::Item& i) { return i.id == id; });
    if (it == session.board.items.end()) return;

    const bool empty_note = blank_note(*it);
    if (!snapshot) {
        if (empty_note) {
            // a note made a moment ago and left empty leaves no trace, not even an undo step
            session.board.items.erase(it);
            forget_new_card(session.history, id, own_checkpoint);
            session.selection.erase(id);
        }
    } else if (*it == *snapshot) {
        drop_checkpoint_if_top(own_checkpoint);
    } else if (empty_note) {
        // the checkpoint stays, so undo brings the note back with its old text
        session.board.items.erase(it);
        session.selection.erase(id);
    }
    mark_dirty();
}

std::optional<std::uint64_t> QuillmereApp::blank_new_note() const {
    if (!session.editing || session.editing->snapshot) return std::nullopt;
    const board::Item* item = board::find_item(session.board.items, session.editing->id);
    if (!item || !blank_note(*item)) return std::nullopt;
    return item->id;
}

}  // namespace app
