// Item commands: turn, lock, pin, group, note colour, duplicate, delete, mirror and black and
// white, raise, frame. Each checks its precondition, takes one checkpoint, changes the items and
// marks the board dirty.
#include "app/core/app.hpp"
#include "app/canvas/organize.hpp"
#include "app/core/view.hpp"

#include "i18n/i18n.hpp"

#include <algorithm>
#include <map>

namespace app {

namespace {

// Quarter turns taken modulo 4 the Euclidean way, so -1 is 3.
std::uint8_t turn(std::uint8_t rotation, int by) { return static_cast<std::uint8_t>(((int(rotation) + by) % 4 + 4) % 4); }

}  // namespace

// Only unlocked, unpinned images in the selection turn; other selected cards stay as they are.
void QuillmereApp::rotate_selection(Turn direction) {
    if (session.selection.empty()) return;
    const int by = direction == Turn::Clockwise ? 1 : -1;
    checkpoint();
    for (auto& i : session.board.items) {
        if (!session.selection.contains(i.id) || !i.kind.is<board::Kind::Image>() || i.locked || i.pinned) continue;
        // A mirrored picture steps the opposite way, so Clockwise from rotation 0 gives 3 instead
        // of 1 when flip_x is set.
        i.rotation = turn(i.rotation, i.flip_x ? -by : by);
        // keep the centre where it was
        i.pos.x += (i.size.x - i.size.y) / 2.0f;
        // Both offsets need the old width and height, so the swap comes last. A 200 by 100 picture
        // at (0, 0) moves to (50, -50) and becomes 100 by 200, with its centre still at (100, 50).
        i.pos.y += (i.size.y - i.size.x) / 2.0f;
        std::swap(i.size.x, i.size.y);
    }
    mark_dirty();
}

void QuillmereApp::toggle_lock() {
    if (session.selection.empty()) return;
    checkpoint();
    // Stays true only if no selected item is unlocked. A mixed selection therefore locks as a
    // whole, and a second call unlocks it.
    bool all_locked = true;
    for (const auto& i : session.board.items)
        if (session.selection.contains(i.id) && !i.locked) all_locked = false;
    for (auto& i : session.board.items)
        if (session.selection.contains(i.id)) i.locked = !all_locked;
    // all_locked still holds the state from before the loop, so true means the items have just
    // been unlocked.
    toast_tr(all_locked ? "Unlocked" : "Locked");
    mark_dirty();
}

// A mixed selection pins the items that are still loose; the pins are dropped only when every
// selected item has one.
void QuillmereApp::toggle_pin(const Rect& canvas) {
    if (session.selection.empty()) return;
    checkpoint();
    bool all_pinned = true;
    for (const auto& i : session.board.items)
        if (session.selection.contains(i.id) && !i.pinned) all_pinned = false;
    const board::Vec2 corner{canvas.x0, canvas.y0};
    for (auto& i : session.board.items) {
        if (!session.selection.contains(i.id)) continue;
        if (all_pinned) {
            // An already pinned item in a mixed selection matches neither branch and keeps its
            // rectangle.
            i.pinned.reset();  // pos and size already show it where it was seen
        } else if (!i.pinned) {
            const Rect r = organize::screen_rect(i, session.board.view, corner);
            // Stored as x, y, width and height relative to the canvas corner. With the corner at x
            // 100, an item seen at x 300 is stored with x 200.
            i.pinned = board::Rect4{r.x0 - corner.x, r.y0 - corner.y, r.x1 - r.x0, r.y1 - r.y0};
        }
    }
    toast_tr(all_pinned ? "Unpinned" : "Pinned to the screen");
    mark_dirty();
}

void QuillmereApp::toggle_group() {
    std::size_t count = 0;
    bool any_grouped = false;
    for (const auto& i : session.board.items)
        if (session.selection.contains(i.id)) {
            ++count;
            any_grouped |= i.group.has_value();
        }
    // One grouped item is enough to make this an ungroup. Only selected items lose their group;
    // unselected members keep theirs.
    if (any_grouped) {
        checkpoint();
        for (auto& i : session.board.items)
            if (session.selection.contains(i.id)) i.group.reset();
        toast_tr("Ungrouped");
        mark_dirty();
        return;
    }
    // Counts items found on the board, not ids in the selection, so an id without an item can't
    // help reach two.
    if (count < 2) {
        toast_tr("Select 2 or more items to group");
        return;
    }
    checkpoint();
    // Group ids come from the same counter as item ids.
    const std::uint64_t group = session.board.next_id++;
    for (auto& i : session.board.items)
        if (session.selection.contains(i.id)) i.group = group;
    toast(i18n::trf("Grouped {} items", count));
    mark_dirty();
}

void QuillmereApp::cycle_note_color() {
    const auto selected_note = [&](const board::Item& i) {
        return session.selection.contains(i.id) && i.kind.is<board::Kind::Note>();
    };
    if (std::none_of(session.board.items.begin(), session.board.items.end(), selected_note)) return;
    checkpoint();
    for (auto& i : session.board.items)
        if (selected_note(i)) {
            auto& color = i.kind.get<board::Kind::Note>()->color;
            // Colours run 0 to 4 and wrap, so 4 goes to 0. A stored value outside that range is
            // brought back into it: 7 becomes 3.
            color = static_cast<std::uint8_t>(static_cast<std::uint8_t>(color + 1) % 5);
        }
    mark_dirty();
}

void QuillmereApp::duplicate_selection() {
    // Copies are gathered first because appending to the items while looping over them could
    // invalidate the loop.
    std::vector<board::Item> copies;
    for (const auto& i : session.board.items)
        if (session.selection.contains(i.id)) copies.push_back(i);
    if (copies.empty()) return;
    float left = copies[0].pos.x, right = copies[0].pos.x + copies[0].size.x;
    for (const auto& c : copies) {
        left = std::min(left, c.pos.x);
        right = std::max(right, c.pos.x + c.size.x);
    }
    // The whole set moves by its own width plus a gap of 24. Items spanning x 100 to 400 shift by
    // 324, so the copies start at 424 and keep their spacing.
    const float shift = right - left + 24.0f;
    const float z = view::zoom(session.board.view);
    checkpoint();
    session.selection.clear();
    std::map<std::uint64_t, std::uint64_t> new_groups;
    const std::size_t count = copies.size();
    for (auto& c : copies) {
        c.id = session.board.next_id++;
        if (c.group) {
            // The first copy from a group draws a new group id and later ones reuse it, so copies
            // stay grouped together but apart from the originals.
            auto [it, fresh] = new_groups.try_emplace(*c.group, 0);
            if (fresh) it->second = session.board.next_id++;
            c.group = it->second;
        }
        c.pos.x += shift;
        // The pinned rectangle is in screen units, so the board shift is scaled by the zoom.
        if (c.pinned) (*c.pinned)[0] += shift * z;
        // The selection was emptied above, so it ends up holding just the copies. The id is read
        // before the item is moved away.
        session.selection.insert(c.id);
        session.board.items.push_back(std::move(c));
    }
    if (count == 1)
        toast_tr("Duplicated");
    else
        toast(i18n::trf("Duplicated {} items", count));
    mark_dirty();
}

void QuillmereApp::delete_selection() {
    if (session.selection.empty()) return;
    std::size_t deletable = 0, kept = 0;
    for (const auto& i : session.board.items)
        if (session.selection.contains(i.id)) ++(i.locked ? kept : deletable);
    // Only locked cards that exist count as kept: ids of cards gone since they were selected
    // are not "kept" anywhere.
    if (kept != 0) toast(i18n::trf("{} locked item(s) kept · unlock with L", kept));
    if (deletable == 0) return;
    checkpoint();
    std::erase_if(session.board.items,
                  [&](const board::Item& i) { return session.selection.contains(i.id) && !i.locked; });
    // Drops the ids just deleted and any that were already stale; locked items remain selected.
    std::erase_if(session.selection, [&](std::uint64_t id) { return !board::find_item(session.board.items, id); });
    mark_dirty();
}

// The caller picks which bool field of Item to flip, and only selected images are affected.
void QuillmereApp::toggle_selection(bool board::Item::*flag) {
    if (session.selection.empty()) return;
    checkpoint();
    std::vector<board::Item*> pictures;
    for (auto& i : session.board.items)
        if (session.selection.contains(i.id) && i.kind.is<board::Kind::Image>()) pictures.push_back(&i);
    if (pictures.empty()) return;
    const bool all_set = std::all_of(pictures.begin(), pictures.end(), [&](const board::Item* i) { return i->*flag; });
    // If two of three pictures have the flag, all three get it; it is cleared only when all had
    // it. The pointers stay valid because no item is added or removed in between.
    for (board::Item* i : pictures) i->*flag = !all_set;
    mark_dirty();
}

void QuillmereApp::raise_selection() {
    // Selected items move to the end of the list, and both halves keep their inner order: A B C D
    // with A and C selected becomes B D A C.
    std::stable_partition(session.board.items.begin(), session.board.items.end(),
                          [&](const board::Item& i) { return !session.selection.contains(i.id); });
}

void QuillmereApp::add_frame(board::Vec2 corner, board::Vec2 anchor_point) {
    // Stays empty when no selected id matches an item, which leads to the default frame below.
    std::optional<Rect> bounds;
    for (const auto& i : session.board.items) {
        if (!session.selection.contains(i.id)) continue;
        const auto r = organize::world_rect(i);
        bounds = bounds ? unite(*bounds, r) : r;
    }
    board::Vec2 pos, size;
    if (bounds) {
        pos = {bounds->x0 - 24.0f, bounds->y0 - 58.0f};
        // Leaves 24 at the sides and bottom and 58 at the top. Bounds from (100, 100) to (300,
        // 200) give a frame at (76, 42) sized 248 by 182.
        size = {bounds->x1 - bounds->x0 + 48.0f, bounds->y1 - bounds->y0 + 58.0f + 24.0f};
    } else {
        // With nothing to enclose, the frame's top left corner goes to the anchor point, converted
        // from screen to board coordinates.
        pos = view::to_board(session.board.view, corner, anchor_point);
        size = {640.0f, 420.0f};
    }
    checkpoint();
    board::Item frame;
    frame.id = session.board.next_id++;
    frame.pos = pos;
    frame.size = size;
    frame.kind = board::Kind::Frame{std::string(i18n::tr("Untitled"))};
    session.board.items.push_back(std::move(frame));
    // The frame has been moved from, so its id is read from the stored item. It replaces the old
    // selection before editing begins.
    session.selection = {session.board.items.back().id};
    begin_new_card_edit(session.board.items.back().id);
}

}  // namespace app
