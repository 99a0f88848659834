// Where the tests find the application's state. Tests name the parts of QuillmereApp only here,
// so moving a field between parts changes this file and not the tests. The free functions take
// the application itself (for tables of checks); AppAccess gives the same names as members of
// the app fixtures, on their `app`.
#pragma once

#include "app/core/app.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace app_access {

// ---- The board session ----
template <class App> auto& board(App& a) { return a.session.board; }
// App is deduced with its constness, so one template serves both: a const application gives a
// const reference, a non-const one a reference the test can write through. The result is the field
// itself, not a copy, so it must not outlive the application.
template <class App> auto& store(App& a) { return a.session.store; }
template <class App> auto& generation(App& a) { return a.session.generation; }
template <class App> auto& dirty_since(App& a) { return a.session.dirty_since; }
template <class App> auto& selection(App& a) { return a.session.selection; }
// Undo and redo sit together in `session.history`. They are handed out as the live stacks, so a
// test sees a later step without asking again.
template <class App> auto& undo_stack(App& a) { return a.session.history.undo; }
template <class App> auto& redo_stack(App& a) { return a.session.history.redo; }
template <class App> auto& skip_card_checkpoint(App& a) { return a.session.skip_card_checkpoint; }
template <class App> auto& level_sent(App& a) { return a.session.level_sent; }
// The whole edit state, which may be empty: check it before reaching inside. The four functions
// below do that check themselves and are the simpler choice for reading one part.
template <class App> auto& edit(App& a) { return a.session.editing; }
// The card being edited, its copy from when the edit began, the editor's focus request and
// where the editor was last drawn.
inline std::optional<std::uint64_t> editing(const app::QuillmereApp& a) {
    // The explicit std::optional around the id gives both branches of the conditional a common
    // type, since a bare number and nullopt have none. With card 7 being edited the result holds
    // 7; with no edit it is empty.
    return a.session.editing ? std::optional(a.session.editing->id) : std::nullopt;
}
inline std::optional<board::Item> edit_snapshot(const app::QuillmereApp& a) {
    // The result is a copy, so it can be compared after the edit has ended. Empty has two
    // meanings: no edit is open, or the open edit holds no snapshot. Use editing() to tell them
    // apart.
    return a.session.editing ? a.session.editing->snapshot : std::nullopt;
}
// The && stops before `focus` is read when no edit is open, so false means either no edit or an
// edit without the request.
inline bool edit_focus(const app::QuillmereApp& a) { return a.session.editing && a.session.editing->focus; }
inline std::optional<app::Rect> editor_rect(const app::QuillmereApp& a) {
    // Empty when no edit is open and also when the open edit has no rectangle stored, so a test
    // that needs the position has to check the result first.
    return a.session.editing ? a.session.editing->rect : std::nullopt;
}

// ---- Settings, canvas, focus view, overlays, services and caches ----
template <class App> auto& settings(App& a) { return a.settings; }
// The accessor's name differs from the field's here: tests say gesture, the canvas says `drag`. A
// rename on either side is settled in this line.
template <class App> auto& gesture(App& a) { return a.canvas.drag; }
template <class App> auto& motion(App& a) { return a.canvas.motion; }
template <class App> auto& tool(App& a) { return a.canvas.tool; }
template <class App> auto& radial(App& a) { return a.canvas.radial; }
template <class App> auto& snap_guides(App& a) { return a.canvas.snap_guides; }
template <class App> auto& crop_item(App& a) { return a.canvas.crop_item; }
template <class App> auto& picker(App& a) { return a.canvas.picker; }
template <class App> auto& draw_mode(App& a) { return a.canvas.draw_mode; }
template <class App> auto& drawings_shown(App& a) { return a.canvas.drawings_shown; }
template <class App> auto& draw_shape(App& a) { return a.canvas.draw_shape; }
template <class App> auto& draw_color(App& a) { return a.canvas.draw_color; }
template <class App> auto& board_values(App& a) { return a.canvas.board_values; }
template <class App> auto& vision(App& a) { return a.canvas.vision; }
// The application's own `focus` part, not the flag inside the card edit, which edit_focus() reads.
template <class App> auto& focus(App& a) { return a.focus; }
// The slot itself, for tests that need more than the text or want to change it. It can be empty,
// so check it before use; toast() below copes with that and returns a copy of the text.
template <class App> auto& toast_slot(App& a) { return a.overlays.toast; }
// The text of the toast on screen, or "" when none is.
inline std::string toast(const app::QuillmereApp& a) { return a.overlays.toast ? a.overlays.toast->text : std::string(); }
template <class App> auto& help(App& a) { return a.overlays.help; }
template <class App> auto& help_rect(App& a) { return a.overlays.help_rect; }
template <class App> auto& minimap_world(App& a) { return a.overlays.minimap_world; }
template <class App> auto& loupe_zoom(App& a) { return a.overlays.loupe_zoom; }
template <class App> auto& search(App& a) { return a.overlays.search; }
template <class App> auto& link_prompt(App& a) { return a.overlays.link_prompt; }
template <class App> auto& context_menu(App& a) { return a.overlays.context; }
template <class App> auto& clipboard(App& a) { return a.services.clipboard; }
template <class App> auto& open_path(App& a) { return a.services.open_path; }
template <class App> auto& open_grabber(App& a) { return a.services.open_grabber; }
template <class App> auto& open_player(App& a) { return a.services.open_player; }
// The grabber is reached through two parts: what opens it is `services.open_grabber`, while this
// record belongs to `imports`.
template <class App> auto& grabber_started(App& a) { return a.imports.grabber_started; }
template <class App> auto& last_frame_poll(App& a) { return a.imports.last_frame_poll; }
template <class App> auto& dice(App& a) { return a.services.dice; }
template <class App> auto& textures(App& a) { return a.caches.textures; }
// The background arrivals: PDF jobs, the snip and the watched folder's bookkeeping.
inline std::size_t pending_pdfs(const app::QuillmereApp& a) { return a.imports.pdfs.pending.total(); }
template <class App> auto& snipping(App& a) { return a.imports.snipping; }
// This is the import side of the folder watch. watch_path() below reads a separate field in
// `windows`, and writing to one through its accessor does not by itself change the other.
template <class App> auto& watching(App& a) { return a.imports.watch; }
template <class App> auto& web_access(App& a) { return a.services.web; }

// ---- Links and updates ----
inline std::size_t pending_fetches(const app::QuillmereApp& a) { return a.imports.links.pending_fetches.size(); }
// Gives the container itself, unlike pending_fetches() above, which gives only a count by value.
template <class App> auto& preview_requests(App& a) { return a.imports.links.preview_requests; }
template <class App> auto& dialogs(App& a) { return a.services.dialogs; }

// ---- Windows, imports and updates ----
template <class App> auto& boards_window(App& a) { return a.windows.boards; }
template <class App> auto& tags_window(App& a) { return a.windows.tags; }
template <class App> auto& adjust_window(App& a) { return a.windows.adjust; }
template <class App> auto& export_window(App& a) { return a.windows.exports; }
template <class App> auto& finder_window(App& a) { return a.windows.finder; }
// The export state is split: this and the notice below come from `outputs`, while export_window()
// comes from `windows`.
template <class App> auto& export_busy(App& a) { return a.outputs.export_busy; }
template <class App> auto& export_notice(App& a) { return a.outputs.last_export; }
template <class App> auto& new_board_name(App& a) { return a.windows.new_board_name; }
template <class App> auto& watch_path(App& a) { return a.windows.watch_path; }
template <class App> auto& updates(App& a) { return a.updates; }

// Base of the app fixtures: the application under test and the accessors above on it.
class AppAccess {
protected:
    // Null until a fixture creates the application, and each accessor below dereferences it
    // unchecked, so create it before the first call. Resetting or replacing it destroys the old
    // application and leaves references taken earlier dangling. The member shares its name with
    // the namespace, but `app::Rect` still works because a name before `::` is never looked up as
    // a variable.
    std::unique_ptr<app::QuillmereApp> app;

    // These members are const yet give writable references: const covers the pointer, not the
    // application it points to. The `app_access::` in front is needed, because a plain board(*app)
    // would find this member, which takes no argument, and not compile. A new accessor therefore
    // needs two entries, the free function above and its member here.
    auto& board() const { return app_access::board(*app); }
    auto& store() const { return app_access::store(*app); }
    auto& generation() const { return app_access::generation(*app); }
    auto& dirty_since() const { return app_access::dirty_since(*app); }
    auto& selection() const { return app_access::selection(*app); }
    auto& undo_stack() const { return app_access::undo_stack(*app); }
    auto& redo_stack() const { return app_access::redo_stack(*app); }
    auto& skip_card_checkpoint() const { return app_access::skip_card_checkpoint(*app); }
    auto& level_sent() const { return app_access::level_sent(*app); }
    auto& edit() const { return app_access::edit(*app); }
    // This and the three below return values rather than references, so they show the moment of
    // the call: ask again after the application has moved on.
    std::optional<std::uint64_t> editing() const { return app_access::editing(*app); }
    std::optional<board::Item> edit_snapshot() const { return app_access::edit_snapshot(*app); }
    bool edit_focus() const { return app_access::edit_focus(*app); }
    std::optional<app::Rect> editor_rect() const { return app_access::editor_rect(*app); }

    auto& settings() const { return app_access::settings(*app); }
    auto& gesture() const { return app_access::gesture(*app); }
    auto& motion() const { return app_access::motion(*app); }
    auto& tool() const { return app_access::tool(*app); }
    auto& radial() const { return app_access::radial(*app); }
    auto& snap_guides() const { return app_access::snap_guides(*app); }
    auto& crop_item() const { return app_access::crop_item(*app); }
    auto& picker() const { return app_access::picker(*app); }
    auto& draw_mode() const { return app_access::draw_mode(*app); }
    auto& drawings_shown() const { return app_access::drawings_shown(*app); }
    auto& draw_shape() const { return app_access::draw_shape(*app); }
    auto& draw_color() const { return app_access::draw_color(*app); }
    auto& board_values() const { return app_access::board_values(*app); }
    auto& vision() const { return app_access::vision(*app); }
    auto& focus() const { return app_access::focus(*app); }
    auto& toast_slot() const { return app_access::toast_slot(*app); }
    // A copy of the text, so a string kept from here does not follow a later toast. An empty
    // string can also come from a toast whose text is empty; toast_slot() tells the two apart.
    std::string toast() const { return app_access::toast(*app); }
    auto& help() const { return app_access::help(*app); }
    auto& help_rect() const { return app_access::help_rect(*app); }
    auto& minimap_world() const { return app_access::minimap_world(*app); }
    auto& loupe_zoom() const { return app_access::loupe_zoom(*app); }
    auto& search() const { return app_access::search(*app); }
    auto& link_prompt() const { return app_access::link_prompt(*app); }
    auto& context_menu() const { return app_access::context_menu(*app); }
    auto& clipboard() const { return app_access::clipboard(*app); }
    auto& open_path() const { return app_access::open_path(*app); }
    auto& open_grabber() const { return app_access::open_grabber(*app); }
    auto& open_player() const { return app_access::open_player(*app); }
    auto& grabber_started() const { return app_access::grabber_started(*app); }
    auto& last_frame_poll() const { return app_access::last_frame_poll(*app); }
    auto& dice() const { return app_access::dice(*app); }
    auto& textures() const { return app_access::textures(*app); }
    // A number taken at the moment of the call. A loop waiting for the jobs to finish has to call
    // this each time round, not keep the first result.
    std::size_t pending_pdfs() const { return app_access::pending_pdfs(*app); }
    auto& snipping() const { return app_access::snipping(*app); }
    auto& watching() const { return app_access::watching(*app); }
    auto& web_access() const { return app_access::web_access(*app); }
    std::size_t pending_fetches() const { return app_access::pending_fetches(*app); }
    auto& preview_requests() const { return app_access::preview_requests(*app); }
    auto& dialogs() const { return app_access::dialogs(*app); }
    auto& boards_window() const { return app_access::boards_window(*app); }
    auto& tags_window() const { return app_access::tags_window(*app); }
    auto& adjust_window() const { return app_access::adjust_window(*app); }
    auto& export_window() const { return app_access::export_window(*app); }
    auto& finder_window() const { return app_access::finder_window(*app); }
    auto& export_busy() const { return app_access::export_busy(*app); }
    auto& export_notice() const { return app_access::export_notice(*app); }
    auto& new_board_name() const { return app_access::new_board_name(*app); }
    auto& watch_path() const { return app_access::watch_path(*app); }
    auto& updates() const { return app_access::updates(*app); }
};

}  // namespace app_access
