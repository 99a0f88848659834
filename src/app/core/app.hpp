// QuillmereApp: the one object holding everything of the running board window, in named parts:
// the board session, the global settings, the canvas, the focus view, the overlays, the
// windows, the services, the caches and the job pool. Every command is one of its methods and
// runs on the main thread; background jobs get copies and a Sender, never `this`.
//
// frame() is the per-frame loop. It takes one plain Input and the current steady time and
// returns Effects; shapes go through a Painter and widgets through a Ui. The window shell
// (src/platform) is the only caller that knows a toolkit.
//
// Methods of area X live in src/app/X/: each group of methods below names its folder, and its
// methods are defined in that folder's files. A helper only one file uses is a static function
// of that file, not a method; steps of one area called only inside it are free functions in the
// area's header (the overlays' in overlays/overlays.hpp).
#pragma once

#include "app/canvas/canvas.hpp"
#include "app/colors/colors.hpp"
#include "app/core/board_io.hpp"
#include "app/core/closing.hpp"
#include "app/core/commands.hpp"
#include "app/core/input.hpp"
#include "app/core/painter.hpp"
#include "app/core/services.hpp"
#include "app/core/session.hpp"
#include "app/core/ui.hpp"
#include "app/export/outputs.hpp"
#include "app/finder/finder.hpp"
#include "app/focus/focus.hpp"
#include "app/import/import.hpp"
#include "app/import/imports.hpp"
#include "app/overlays/minimap.hpp"
#include "app/overlays/overlays.hpp"
#include "app/paint/caches.hpp"
#include "app/updates/updates.hpp"
#include "app/windows/windows.hpp"
#include "board/model.hpp"
#include "board/store.hpp"
#include "boards/boards.hpp"
#include "filters/filters.hpp"
#include "jobs/background.hpp"
#include "jobs/pool.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

class QuillmereApp {
public:
    // Loads the board from the store and reads the global settings. `wake` is called once per
    // job result so the idle loop wakes; `now` is the construction time. With `background` the
    // board is read, and later written, on board_io's worker: the window paints meanwhile.
    QuillmereApp(board::Store store, Instant now, jobs::Wake wake = {}, bool background = false);
    ~QuillmereApp();
    QuillmereApp(const QuillmereApp&) = delete;
    QuillmereApp& operator=(const QuillmereApp&) = delete;

    // ---- The loop, the board and its storage (core/) ----
    // One frame of the loop at steady time `now`, painting through `painter` and showing widgets
    // through `ui` (the window shell's, or the tests' recording ones); benchmarks that time the
    // frame's bookkeeping alone pass neither.
    Effects frame(const Input& input, Instant now, Painter* painter, Ui* ui);
    // Leaving the board (core/closing.cpp). The close: begun by a request, it stops new work.
    // A switch (switch_board) waits while pictures are being added to this board or a sort
    // measures them. Each frame's step then ends the board once what its destination waits for
    // is done, and closes the window or opens the other board.
    void begin_close();
    bool closing() const { return leaving && leaving->closes(); }
    bool switch_waits() const;
    void leave_step(Effects& fx);
    // The one ending of a board being left: the edit, the watched files on their way and the
    // links being fetched end, then the board is saved and its garbage collected after that save.
    void end_board();

    // Board and storage.
    void mark_dirty();
    // Serialises the board here and hands the bytes to board_io (nothing while the board is
    // loading). The result is a failure known by now: serialising, or a write that ran at once.
    // `announce`: say "Saved" once written.
    util::Status save_now(bool announce = false);
    // Takes in what board_io finished: saves, the board being loaded, board files unpacked and
    // written.
    void take_board_io();
    // Takes in the saves board_io finished (say so, mark the failures); a write that failed.
    util::Status take_saves();
    void save_settings();  // writes `settings`
    void toast(std::string text);
    void toast_tr(std::string_view english);  // the toast of i18n::tr(english)
    void toast_open_elsewhere();  // the board is another window's: changes here are not kept
    // Another window's board folder takes no pictures from this one: says so and returns true.
    bool refuses_pictures();

    // History and editing.
    // Pushes a copy of the items (at most max_undo kept) and empties the redo list; returns the
    // serial of the new snapshot for drop_checkpoint_if_top.
    std::uint64_t checkpoint();
    // The same without emptying the redo list: for work that goes on landing a step the user
    // took earlier (a drop's later pictures), which must not take the user's redo away.
    std::uint64_t checkpoint_keeping_redo();
    // Removes the newest snapshot only when it is the one with this serial. Returns whether
    // it did: a checkpoint taken later by another command is never removed in its place.
    bool drop_checkpoint_if_top(std::uint64_t serial);
    bool checkpoint_on_top(std::uint64_t serial) const;
    // Where the user's step `step` (the serial its checkpoint returned) is now: the newest step
    // on the undo side, anywhere on it, or taken back and waiting on the redo side (its items
    // then, as redo brings them back; none when it is not there).
    bool step_on_top(std::uint64_t step) const;
    bool step_done(std::uint64_t step) const;
    std::vector<board::Item>* undone_step(std::uint64_t step);
    // Runs `change` on the items redo brings back for the undone step instead of the board's,
    // the selection untouched; false, running nothing, when the step is not on the redo side.
    // `change` must take no checkpoint.
    bool change_undone_step(std::uint64_t step, const std::function<void()>& change);
    // The last `count` items of `into` (the board's items or an undone step's) just landed:
    // copies them into every redo entry that comes after `into`, so that no redo takes them
    // away again.
    void carry_forward(const std::vector<board::Item>& into, std::size_t count);
    void undo();  // nothing when there is nothing to undo, or while a gesture changes items
    void redo();

    // In-place text editing of an existing card (takes a checkpoint) ...
    void begin_edit(std::uint64_t id);
    // ... or of a card just made by a command that took its own checkpoint.
    void begin_new_card_edit(std::uint64_t id);
    void finish_edit();
    // The card being made when it is a note still blank: the end of its edit drops it.
    std::optional<std::uint64_t> blank_new_note() const;

    // Runs one command; `at` is where it acts when the radial menu chose the place, else the
    // anchor point.
    void run(Command c, const Input& in, std::optional<board::Vec2> at = std::nullopt);
    // Whether the board's canvas gets the keys and the pointer this frame: board mode, and no
    // window that takes the input (Boards, Tags, Export, Adjust) is open, no file dialog shows and
    // the board is not still loading.
    bool canvas_takes_input() const {
        return !focus && !windows.takes_input() && !windows.adjust && !windows.asking && !session.loading && !leaving;
    }
    // The instant of the frame being run (the construction time before the first frame).
    Instant now() const { return now_; }

    // ---- Bringing material in (import/) ----
    // Stores the pictures on the job pool; later frames place them around `point` batch by
    // batch as they are stored (the first may fill an image slot there), as one undo step unless
    // another command took one in between (an undo meanwhile takes back all of it, the batches
    // still to come included), and once all are placed call `then` with how many new picture
    // items the main placement made, none when the user took it back. An empty list calls
    // `then` with 0 at once; what is left of an import whose board was left meanwhile is dropped.
    void import_all(const Rect& canvas, std::vector<PictureEntry> entries, board::Vec2 point,
                    importing::Then then = {});
    // Stores the entries on the job pool; a later frame hands what that gave to `done`, unless
    // the board was left meanwhile. With `each`, every batch is handed to it as it is stored and
    // `done` gets nothing. A long one says that pictures are being added, unless told not to.
    void store_all(std::vector<PictureEntry> entries, importing::Done done,
                   importing::Notice notice = importing::Notice::WhenLong, importing::Each each = {});
    // The loop's step: finishes the imports whose pictures are stored.
    void take_imports(Effects& fx);
    // Watched files stored on the pool: the calls that are ready land in order, and only then are
    // their names marked seen; the ones still on their way are forgotten when the board is left,
    // so the poll finds them again.
    void land_watched();
    void give_back_watched();
    // After a picture took an image slot's place: selects it, says so (with the slot's label
    // when it had one) and marks the board dirty.
    void slot_filled(std::uint64_t picture, const std::optional<std::string>& label);
    std::vector<std::uint64_t> add_cards(std::vector<board::Kind> kinds, board::Vec2 corner, board::Vec2 point);
    void add_link_card(std::string url, std::optional<std::string> title, board::Vec2 corner, board::Vec2 point);
    void add_file_cards(const std::vector<std::filesystem::path>& paths, board::Vec2 corner, board::Vec2 point);
    // File cards of a drop whose pictures took `step`: into its redo entry when the drop was
    // undone, else joining the step while it is the newest and `joined` (pictures of it landed).
    void add_file_cards_to_step(const std::vector<std::filesystem::path>& paths, board::Vec2 corner,
                                board::Vec2 point, std::uint64_t step, bool undone, bool joined);
    void add_note(board::Vec2 corner, board::Vec2 point);
    void add_placeholder(board::Vec2 corner, board::Vec2 point);
    void drop_files(const Rect& canvas, const std::vector<std::filesystem::path>& files, board::Vec2 point);
    void paste(const Rect& canvas, std::optional<std::string> text, board::Vec2 point);
    // Asks the clipboard what it holds; the paste goes on when it answers or is given up on.
    void ask_clipboard(const Rect& canvas, std::optional<std::string> text, board::Vec2 point);
    Clipboard::OfferDone when_offered(std::uint64_t id, std::shared_ptr<pasting::Token> token, bool text_given);
    void take_clipboard_answers(Effects& fx);
    void go_on_with_paste(std::uint64_t id);
    void paste_text(const Rect& canvas, std::optional<std::string> text, board::Vec2 point);
    void take_pastes();
    // The files dropped in this frame, before its keys act: onto the board, whatever shows over
    // it (drop_to), or held like the paste keys below.
    void take_drop(const Input& in);
    // While the board is still loading, or a switch waits to load another, paste keys are kept,
    // and run on the board once it has loaded, where they were made.
    void hold_while_loading(const Input& in);
    void run_held_input();
    void run_held(std::vector<HeldInput> held);
    void open_card(Effects& fx, std::uint64_t id);
    // Grabbed video frames: the loop's step, which looks into the inbox
    // at most every 0.4 s once a grabber was started.
    void take_frames(const Rect& canvas, Effects& fx);
    // The watched folder: begins watching `folder` for the open board; imports
    // the named files of the watched folder into the watch's frame.
    void start_watching(const std::filesystem::path& folder);
    void import_watched(std::vector<std::string> names);
    // Lists the watched folder every 1.5 s and imports the files whose size has settled.
    void poll_watch(Effects& fx);
    // The Boards window's row of the watched folder.
    void watch_controls(Ui& ui);
    // PDF pages: renders the PDF's first pages in the background, then lays them
    // out as a grid centred on the screen point.
    void import_pdf(const std::filesystem::path& path, board::Vec2 corner, board::Vec2 point);
    void receive_pdf_pages(const Rect& canvas, Effects& fx);
    // Screen snip: the window steps aside while the capture tool runs; the
    // picture lands in the middle of the canvas.
    void start_snip();
    void receive_snip(const Rect& canvas, Effects& fx);
    // Links from the web: the background fetch of a pasted link, and its result
    // step; starting link-card previews, and their result step.
    void fetch_link(std::string url, std::uint64_t generation, board::Vec2 point);
    // The board is being left: the links still being fetched become link cards on it.
    void keep_fetched_links();
    void take_link_fetches(const Input& in, Effects& fx);
    void request_previews();
    void take_link_previews();
    // Fills what is still empty of a link card's title and picture.
    void fill_link_card(std::uint64_t id, std::optional<std::string> title, std::optional<std::string> file);

    // ---- Pictures out (export/) ----
    // The PNG export of the selection (all items when none is selected) into the export folder
    // in effect; false while an export or contact sheet runs.
    bool start_export();
    // The contact sheet of `inputs`, written to `chosen` (its extension made ".pdf"); false
    // when it has no pictures or while a job runs.
    bool start_contact_sheet(const std::filesystem::path& chosen, SheetInputs inputs);
    // The contact pictures with the open board's folder and sheet options.
    SheetInputs sheet_inputs() const;
    // The board's export folder, else "exports" inside the board folder.
    std::filesystem::path export_folder() const;
    // The export results and the copy results of this frame.
    void take_exports();
    // The Export window: opened only while the board has items; its
    // step does nothing while it is closed. Closing marks the board dirty.
    void open_export_window();
    void export_dialog(const Input& in, Ui* ui);
    // The answer to where the contact sheet goes: starts it and closes the window it was asked from.
    void contact_sheet_chosen(const std::filesystem::path& chosen, SheetInputs inputs);
    // The notice of the last file written, with a button opening its folder.
    void export_notice(Ui& ui, const Rect& canvas);

    // ---- Canvas interaction (canvas/) ----
    // Keys, then the pointer, of one frame's input (board mode, no window taking input).
    void handle_input(const Input& in, Effects& fx);
    // The latest pointer position inside the canvas (edges included), else the canvas centre.
    board::Vec2 anchor(const Input& in) const;
    void nudge(board::Vec2 step);
    void select_all();
    void toggle_perspective();
    void toggle_measure();

    // Item commands on the selection.
    void rotate_selection(Turn turn);
    void toggle_lock();
    void toggle_pin(const Rect& canvas);
    void toggle_group();
    void cycle_note_color();
    void duplicate_selection();
    void delete_selection();
    void toggle_selection(bool board::Item::*flag);
    void raise_selection();
    void add_frame(board::Vec2 corner, board::Vec2 anchor_point);

    // View navigation and the radial menu.
    void fit(const Rect& canvas);
    void zoom_100(board::Vec2 corner, board::Vec2 screen_point);
    void fly_view(const board::View& target);
    void save_view(std::uint8_t n);
    void go_to_view(std::uint8_t n);
    void step_opacity(int step);
    void toggle_always_on_top();
    void open_radial(const Input& in);
    void pick_radial(const Input& in, board::Vec2 p);
    void run_radial(const Input& in, RadialSlot slot);

    // Hit testing and selection.
    std::optional<std::uint64_t> hit(board::Vec2 corner, board::Vec2 p) const;
    std::optional<std::uint64_t> slot_drop_target(const Input& in) const;
    std::set<std::uint64_t> carried_by_selected_frames() const;
    std::vector<std::size_t> movable_selection() const;
    void select_whole_groups();

    // Arrangement.
    void align_selection(Align align);
    void distribute_selection(Axis axis);
    void arrange_grid_by(Heights heights, const std::map<std::uint64_t, float>* keys = nullptr);
    // Measures the pictures on the pool; take_sort arranges the cards it began on by the measures
    // once all are in, as one undo step, unless one of those cards changed meanwhile.
    void sort_selection(SortBy by);
    void take_sort(Effects& fx);

    // Pointer gestures.
    bool loupe_held(const Input& in) const;

    // Motion.
    void release_flick(const Input& in, std::vector<std::uint64_t> ids);
    void update_motion(const Input& in, Effects& fx);

    // Picture view commands.
    void cycle_guide();
    void turn_spiral();
    void cycle_analysis(Direction direction);
    void cycle_vision();
    void cycle_board_values();
    void toggle_crop_mode();
    void reset_crop(board::Vec2 corner);
    // Where the whole uncropped picture would be drawn so its cropped part covers the card.
    Rect full_image_rect(board::Vec2 corner, const board::Item& item) const;

    // Tools and copying.
    void clear_perspective();
    // Puts the selection on the clipboard as one picture, made on the pool.
    void copy_selection();
    void finish_copy(CopyResult copy);

    // ---- Painting the board (paint/) ----
    // Note heights follow their text as `text` lays it out, outside the undo history. frame()
    // runs it before painting, so painting itself changes no item. Only notes whose text, width
    // or font changed are measured, those on the canvas first; whether some wait for a later frame.
    bool layout_notes(TextMeasurer& text, const Rect& canvas = {});
    // Draws the board into the canvas c; requests textures and repaints as it goes.
    void paint(Painter& p, const Input& in, const Rect& c, Effects& fx);
    void paint_toast(Painter& p, const Rect& c, Effects& fx);
    // The cache entry of a picture under a filter, drawn with its whole picture `shown` points
    // long (picture_length); a miss starts its decode.
    const Texture& texture(const std::string& file, const filters::Filter& filter, float shown);
    // The frame of an animated picture to show now, or none.
    std::optional<TextureId> gif_frame(const std::string& file, Effects& fx);
    std::optional<TextureId> thumb(const std::filesystem::path& path);
    void take_textures();  // first step of every frame
    void take_thumbs();
    void set_uploader(Uploader* up);
    void toggle_draw_mode();

    // ---- Overlays over the board (overlays/) ----
    // Board mode, after the board is painted: the fifteen overlays in their fixed order (each
    // overlay's step is declared in overlays/overlays.hpp). Without a Ui only the editor's and
    // the Tags window's own checks run (an edited item that is gone ends the edit).
    void board_overlays(const Input& in, Ui* ui, Effects& fx);
    // Whether this frame's Escape goes to `receiver` (only the topmost receiver gets it).
    bool escape_for(EscapeTo receiver) const { return overlays.escape == receiver; }
    // The minimap's drawing and its pointer.
    void minimap_overlay(Painter& p, const Rect& c, const minimap::Pointer& ptr, Effects& fx);
    // The link prompt, opened empty at a screen point; the board point under it is where the
    // card will go.
    void open_link_prompt(const Input& in, board::Vec2 screen_point);

    // ---- The context menu (context/) ----
    // After the canvas input: a secondary click on the canvas selects what it hit (with its
    // group, unless already selected) and makes that the menu's target.
    void open_context(const Input& in);
    // Every frame while a target is set: the popup with the menu for the target; it is hidden
    // while a window takes the input or the focus view is open.
    void context_menu(const Input& in, Ui* ui, Effects& fx);

    // ---- Focus view, gesture practice and surprise (focus/) ----
    void open_focus(std::optional<board::Vec2> point, board::Vec2 corner);
    void open_focus_on(std::uint64_t id);
    std::optional<std::pair<std::uint64_t, std::uint64_t>> compare_pair() const;
    void step_focus(Direction direction);
    void close_focus();
    std::vector<FocusEntry> focus_layout(const Rect& canvas) const;
    std::vector<Rect> focus_rects(const std::vector<FocusEntry>& layout) const;
    void start_practice();
    void practice_next();
    void cycle_practice();
    void pause_practice();  // pause, or resume a paused practice
    // Starts gathering the other boards' pictures on the pool, unless a surprise is on its way.
    void surprise();
    // The loop's step: picks among this board's pictures and the gathered ones, unless the board
    // or the focus view changed since S was pressed.
    void take_surprise();
    // The picture a surprise picked on another board, once that board has loaded; whether it
    // was shown (it says so instead of "Opened").
    bool show_surprise();
    // The view's keys and pointer for one frame (open, not closing, no window taking input).
    void focus_input(const Input& in, Effects& fx);
    // Draws the open view over the painted board; closes it when its layout is empty or the
    // closing animation has ended.
    void paint_focus(Painter& p, const Input& in, const Rect& c, Effects& fx);

    // ---- Colours (colors/) ----
    void toggle_picker();  // the colour picker on or off, with its toast
    // One palette job per selected picture, k colours each; the cards come in take_palettes.
    void extract_palettes(std::size_t k);
    void take_palettes();
    // The colour under screen point p: of the item there on the board, or of the picture shown
    // there in the focus view; none without one (a picture needs its sampling copy).
    std::optional<board::Rgb> sample_at(const Rect& canvas_rect, board::Vec2 p) const;
    // The chip beside the pointer, or nothing when no colour is under it.
    void paint_picker(Painter& painter, const Rect& canvas_rect, board::Vec2 p) const;
    // Copies "#RRGGBB" of the colour under p; the colour, or none when there was nothing to copy.
    std::optional<board::Rgb> copy_picked_color(const Rect& canvas_rect, board::Vec2 p);

    // ---- Find more (finder/) ----
    // Opens the window on the first selected picture in `mode` and starts its search.
    void open_finder(FindMode mode);
    void take_finder_results();
    // The window, drawn among the overlays while it is open.
    void finder_window(const Input& in, Ui& ui, Effects& fx);

    // ---- Boards, board files and the Boards window (windows/) ----
    // Makes the folder the open board (creating it when missing); a folder that cannot be
    // opened leaves everything as it was and says why in a toast. While pictures are still being
    // added to this board, or a sort measures them, the switch waits for them (leave_step); a
    // later switch meanwhile only changes where it goes. Once the window closes, nothing moves
    // it. `picture`: a surprise picked there, shown once the board has loaded.
    void switch_board(const std::filesystem::path& folder, std::optional<std::uint64_t> picture = std::nullopt);
    // Opens `to` once the board was ended; its load then runs the drops and pastes `held`.
    void leave_for(board::Store to, std::vector<HeldInput> held, std::optional<std::uint64_t> picture);
    // Puts the board at the head of the recent list, off the frame.
    void remember_board(const std::filesystem::path& folder);
    void open_boards_window();  // with fresh recent boards and backup days
    // While the board is open in another window: tries to take it over every second (the
    // loop's step) or now. Once the other window has let go, the board is read again from disk,
    // as on a switch, and saved from then on; what was changed here meanwhile was never kept.
    void take_over_board(Effects& fx);
    bool try_take_over();
    // `picked`: the count of boards picked when the user asked for it (a drop landing first);
    // asking now when none.
    void open_board_file(const std::filesystem::path& file, std::optional<std::uint64_t> picked = std::nullopt);
    void save_board_file();  // asks where, then writes the board there as one file
    // Takes in the board files board_io finished writing, and says how it went.
    void take_saved_board_files();
    // Shows a file dialog; its answer is acted on by a later frame (take_dialog_answers).
    // The answer acts on the board open now, or on what `asked` names. A closing window asks
    // nothing.
    void ask(const FileDialog& dialog, DialogPurpose purpose);
    void ask(const FileDialog& dialog, DialogPurpose purpose, DialogFor asked);
    void take_dialog_answers();
    // Closes a dialog still showing as if it was cancelled; answers given before stay.
    void dismiss_dialog();
    // The window step: does nothing unless the Boards window is open.
    void boards_window(const Input& in, Ui* ui, Effects& fx);
    // The Tags window: opened on the selection, shown among the overlays.
    void open_tags();
    void tags_window(const Input& in, Ui* ui);
    // The Adjust window: tone offsets of the selected pictures, one
    // checkpoint per opening at its first applied change.
    void open_adjust();
    void adjust_window(const Input& in, Ui* ui);
    // The Boards window's language rows; the banner over a board whose document could not be read.
    void language_controls(Ui& ui);
    void unreadable_banner(const Input& in, Ui& ui, Effects& fx);

    // ---- Newer versions (updates/) ----
    // Starts a check unless one is running; only a check the user asked for (`manual`) says
    // its outcome in a toast.
    void check_for_updates(bool manual);
    // The loop's update step: the first frame's automatic check, then the results.
    void take_updates(Effects& fx);
    // The banner announcing a newer version, while there is one and it was not put off.
    void update_banner(Ui& ui, const Rect& canvas, Effects& fx);
    // The Boards window's update rows.
    void update_controls(Ui& ui, Effects& fx);

    // ---- State ----
    Session session;
    boards::Settings settings;  // the one copy of the global settings; save_settings() writes it
    Canvas canvas;
    std::optional<Focus> focus;  // none: board mode
    std::optional<Leaving> leaving;  // a close was asked for, or a switch waits for this board's work
    // Boards picked so far (switches and board files asked for): a board file asked for before a
    // later pick does not move the window.
    std::uint64_t boards_picked = 0;
    focus::Surprising surprising;
    Overlays overlays;
    Windows windows;
    Imports imports;
    updates::Updates updates;
    Services services;
    BoardIo board_io{services.wake};
    Finding finding{services.wake};
    ColorJobs colors{services.wake};
    std::optional<std::string> title;  // a new window title, sent with the next frame's Effects
    Outputs outputs{services.wake};
    // Its decode jobs run on `pool`, declared after it.
    Caches caches{[this](std::function<void()> job) { pool.start(std::move(job)); }, services.wake};
    // Every job runs here. Declared last: it is destroyed first, so running jobs end before
    // the receivers above go away (their messages are then dropped).
    jobs::Pool pool;
    // Jobs that wait on the world outside (links, PDFs, the update check, the snip tool) run
    // here, never on `pool`. Destroyed first: it stops them, waiting a moment at most.
    jobs::Background background;

private:
    // ---- Loading the board and unpacking board files (windows/) ----
    void start_load(board::Store store);
    void take_loads();
    void take_board_files();

    Instant now_;
};

// The main placement of stored pictures around board point `at` (the first may fill an image slot
// there); returns how many new picture items it made. Lives in import/import.cpp.
std::size_t place_imported(QuillmereApp& app, const Rect& canvas, board::Vec2 at,
                           std::vector<importing::Stored> pictures);

}  // namespace app
