// QuillmereApp: the one object holding everything of the running board window: the board and
// its store, the selection, the undo history and editing, the settings copies, the toast, the
// dirty mark and the receiving ends of the background jobs' channels. Every command is one of
// its methods and runs on the main thread; background jobs get copies and a Sender, never `this`.
//
// frame() is the per-frame loop. It takes one plain Input and the current steady time and
// returns Effects; shapes go through a Painter and widgets through a Ui. The window shell
// (src/platform) is the only caller that knows a toolkit.
//
//   app.cpp      construction, toast, dirty mark, save, settings
//   history.cpp  checkpoints, undo and redo, in-place editing
//   frame.cpp    the per-frame loop: pinned items, window level, autosave, close
#pragma once

#include "app/paint/anim.hpp"
#include "app/core/clipboard.hpp"
#include "app/canvas/drag.hpp"
#include "app/focus/focus.hpp"
#include "app/import/import.hpp"
#include "app/core/input.hpp"
#include "app/canvas/motion.hpp"
#include "app/overlays/minimap.hpp"
#include "app/canvas/navigation.hpp"
#include "app/core/painter.hpp"
#include "app/core/results.hpp"
#include "app/core/ui.hpp"
#include "app/paint/textures.hpp"
#include "app/canvas/tools.hpp"
#include "board/model.hpp"
#include "board/store.hpp"
#include "filters/filters.hpp"
#include "jobs/channel.hpp"
#include "jobs/pool.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace app {

inline constexpr std::size_t max_undo = 200;
inline constexpr auto autosave_delay = Millis(800);
inline constexpr auto toast_time = Millis(3000);

// One entry of the undo or redo list: the whole item list, and a serial number that tells
// whether the checkpoint a command took is still the newest one.
struct Snapshot {
    std::uint64_t serial = 0;
    std::vector<board::Item> items;
};

struct Toast {
    std::string text;
    Instant shown;
};

class QuillmereApp {
public:
    // Loads the board from the store and reads the settings copies. `wake` is called once per
    // job result so the idle loop wakes; `now` is the construction time.
    QuillmereApp(board::Store store, Instant now, jobs::Wake wake = {});
    ~QuillmereApp();
    QuillmereApp(const QuillmereApp&) = delete;
    QuillmereApp& operator=(const QuillmereApp&) = delete;

    // One frame of the loop at steady time `now`, painting through `painter` and showing widgets
    // through `ui` when there are (the window shell's; tests of the loop's timing run without).
    Effects frame(const Input& input, Instant now, Painter* painter = nullptr, Ui* ui = nullptr);

    // ---- Board and storage ----
    board::Board board;
    board::Store store;
    std::uint64_t generation = 0;
    std::optional<Instant> dirty_since;
    bool help = false;
    bool level_sent = false;

    void mark_dirty();
    util::Status save_now();
    void save_settings();
    void toast(std::string text);

    // ---- Selection, editing and history ----
    std::set<std::uint64_t> selection;
    std::optional<std::uint64_t> editing;
    std::optional<board::Item> edit_snapshot;
    bool edit_focus = false;
    std::optional<Rect> editor_rect;
    std::optional<std::uint64_t> crop_item;
    std::deque<Snapshot> undo_stack;  // oldest first
    std::vector<Snapshot> redo_stack;  // newest last
    bool skip_card_checkpoint = false;

    // Pushes a copy of the items (at most max_undo kept) and empties redo_stack; returns the
    // serial of the new snapshot for drop_checkpoint_if_top.
    std::uint64_t checkpoint();
    // Removes the newest snapshot only when it is the one with this serial. Returns whether
    // it did: a checkpoint taken later by another command is never removed in its place.
    bool drop_checkpoint_if_top(std::uint64_t serial);
    bool checkpoint_on_top(std::uint64_t serial) const;
    void undo();  // nothing when there is nothing to undo
    void redo();
    void after_history_change();

    // In-place text editing of an existing card (takes a checkpoint) ...
    void begin_edit(std::uint64_t id);
    // ... or of a card just made by a command that took its own checkpoint.
    void begin_new_card_edit(std::uint64_t id);
    void finish_edit();

    // ---- Views and tools ----
    std::vector<std::pair<board::Vec2, board::Vec2>> snap_guides;
    std::optional<Instant> last_nudge;
    std::optional<std::pair<std::optional<std::uint64_t>, board::Vec2>> context_target;
    bool picker = false;
    void toggle_picker();  // the colour picker on or off, with its toast
    bool draw_mode = false;
    bool drawings_shown = true;
    board::MarkShape draw_shape = board::MarkShape::Arrow;
    std::uint8_t draw_color = 0;
    std::uint8_t board_values = 0;
    float loupe_zoom = 3.0f;
    std::optional<Rect> minimap_world;
    std::optional<Rect> help_rect;
    std::optional<Toast> toast_slot;

    // ---- Settings copies ----
    bool animations = true;
    bool minimap = true;
    bool check_updates = true;
    std::string language = "auto";

    // ---- Background work ----
    jobs::Wake wake;
    jobs::Receiver<TextureResult> texture_results;
    jobs::Receiver<ThumbResult> thumb_results;
    jobs::Receiver<ExportResult> export_results;
    jobs::Receiver<PaletteResult> palette_results;
    jobs::Receiver<PdfResult> pdf_results;
    std::set<std::pair<std::uint64_t, std::uint64_t>> preview_requests;  // (generation, item id)
    std::uint64_t pending_fetches = 0;
    std::uint64_t pending_pdfs = 0;
    bool grabber_started = false;
    Instant last_frame_poll;
    Instant last_watch_poll;
    std::map<std::string, std::pair<std::uint64_t, Instant>> watch_pending;
    std::optional<std::string> watch_error;
    bool export_busy = false;
    std::optional<std::filesystem::path> last_export;

    // ---- Windows and overlays ----
    bool export_open = false;
    bool boards_open = false;
    bool tags_open = false;
    std::optional<std::string> search;
    bool search_focus = false;
    std::vector<std::filesystem::path> boards_recent;
    std::vector<std::string> backups;
    std::optional<std::string> backup_choice;
    std::string new_board_name;
    std::string tag_text;
    bool tag_focus = false;
    std::string watch_path_text;

    // ---- Bringing material in (import.cpp, cards_add.cpp, paste_drop.cpp, open_card.cpp) ----
    std::unique_ptr<Clipboard> clipboard;  // none when the system clipboard cannot be opened
    // Hands a file or folder to its default application without waiting for it.
    std::function<util::Status(const std::filesystem::path&)> open_path;

    // Stores the pictures and places them around `point` (the first may fill an image slot
    // there); returns how many new picture items the main placement made.
    std::size_t import_all(const Rect& canvas, std::vector<PictureEntry> entries, board::Vec2 point);
    std::vector<std::uint64_t> add_cards(std::vector<board::Kind> kinds, board::Vec2 corner, board::Vec2 point);
    void add_link_card(std::string url, std::optional<std::string> title, board::Vec2 corner, board::Vec2 point);
    void add_file_cards(const std::vector<std::filesystem::path>& paths, board::Vec2 corner, board::Vec2 point);
    void add_note(board::Vec2 corner, board::Vec2 point);
    void add_placeholder(board::Vec2 corner, board::Vec2 point);
    void drop_files(const Rect& canvas, const std::vector<std::filesystem::path>& files, board::Vec2 point);
    void paste(const Rect& canvas, std::optional<std::string> text, board::Vec2 point);
    void open_card(Effects& fx, std::uint64_t id);
    // Puts the one selected picture on the clipboard as the canvas shows it.
    void copy_selection();

    // ---- Canvas interaction (keys, commands, navigation, organize, gestures, motion .cpp) ----
    Drag drag;
    motion::Motion motion;
    tools::Tool tool;
    Radial radial;

    // Keys, then the pointer, of one frame's input (board mode, no window open).
    void handle_input(const Input& in, Effects& fx);
    // The latest pointer position inside the canvas (edges included), else the canvas centre.
    board::Vec2 anchor(const Input& in) const;
    void nudge(board::Vec2 step);
    void select_all();
    void toggle_perspective();
    void toggle_measure();

    // Item commands on the selection.
    void rotate_selection(int direction);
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
    void zoom_around(board::Vec2 corner, board::Vec2 screen_point);
    void zoom_100(board::Vec2 corner, board::Vec2 screen_point);
    void fly_view(const board::View& target);
    void save_view(std::uint8_t n);
    void go_to_view(std::uint8_t n);
    void step_opacity(int step);
    void toggle_always_on_top();
    void open_radial(const Input& in);
    void pick_radial(const Input& in, board::Vec2 p);
    void run_radial(const Input& in, std::uint8_t slot);

    // Hit testing and selection.
    std::optional<std::uint64_t> hit(board::Vec2 corner, board::Vec2 p) const;
    bool item_hit(board::Vec2 corner, const board::Item& item, board::Vec2 p) const;
    std::optional<std::uint64_t> slot_drop_target(const Input& in) const;
    std::set<std::uint64_t> carried_by_selected_frames() const;
    std::vector<std::size_t> movable_selection() const;
    static std::vector<std::uint64_t> group_of(const std::vector<board::Item>& items, std::uint64_t id);
    void select_whole_groups();

    // Arrangement.
    void align_selection(int mode);
    void distribute_selection(bool horizontal);
    void arrange_grid_by(bool equal_heights, const std::map<std::uint64_t, float>* keys = nullptr);
    void sort_selection(bool by_color);

    // Pointer gestures.
    bool loupe_held(const Input& in) const;
    void snap_move(const Input& in, board::Vec2 delta);
    void finish_stroke(const Input& in);
    void add_drawing(const Input& in, const std::vector<board::Vec2>& points);

    // Motion.
    void release_flick(const Input& in, std::vector<std::uint64_t> ids);
    void update_motion(const Input& in, Effects& fx);

    // ---- Canvas painting (paint.cpp, textures.cpp, anim.cpp, draw.cpp, tools.cpp, loupe.cpp, minimap.cpp) ----
    std::optional<filters::Vision> vision;  // whole-view colour-blind check
    TextureCache textures{[this](std::function<void()> job) { pool.start(std::move(job)); }, texture_results.sender()};
    ThumbCache thumbs{[this](std::function<void()> job) { pool.start(std::move(job)); }, thumb_results.sender()};
    anim::Anims anims{[this](std::function<void()> job) { pool.start(std::move(job)); }, Clock::now(), wake};

    // Draws the board into the canvas c; requests textures and repaints as it goes.
    void paint(Painter& p, const Input& in, const Rect& c, Effects& fx);
    // The cache entry of a picture under a filter; a miss starts its decode.
    const Texture& texture(const std::string& file, const filters::Filter& filter);
    // The frame of an animated picture to show now, or none.
    std::optional<TextureId> gif_frame(const std::string& file, Effects& fx);
    std::optional<TextureId> thumb(const std::filesystem::path& path);
    void take_textures();  // first step of every frame
    void take_thumbs();
    void set_uploader(Uploader* up);
    void toggle_draw_mode();
    void clear_perspective();
    void paint_loupe(Painter& p, const Input& in, const Rect& c, Effects& fx);
    void minimap_overlay(Painter& p, const Rect& c, const minimap::Pointer& ptr, Effects& fx);

    // ---- Overlays over the board (board_overlays.cpp, edit_overlay.cpp) ----
    // Board mode, after the board is painted: the text editor, the minimap, the loupe. Without
    // a Ui only the editor's own checks run (an edited item that is gone ends the edit).
    void board_overlays(const Input& in, Ui* ui, Effects& fx);
    void edit_overlay(const Input& in, Ui* ui);
    void minimap_area(Ui& ui, const Rect& c, Effects& fx);

    // ---- Picture view commands (views.cpp) ----
    void cycle_guide();
    void turn_spiral();
    void cycle_analysis(bool forward);
    void cycle_vision();
    void cycle_board_values();
    void toggle_crop_mode();
    void reset_crop(board::Vec2 corner);
    // Where the whole uncropped picture would be drawn so its cropped part covers the card.
    Rect full_image_rect(board::Vec2 corner, const board::Item& item) const;

    // ---- Focus view, gesture practice and surprise (focus*.cpp, practice.cpp) ----
    std::optional<Focus> focus;  // none: board mode
    focus::Dice dice;

    void open_focus(std::optional<board::Vec2> point, board::Vec2 corner);
    void open_focus_on(std::uint64_t id);
    std::optional<std::pair<std::uint64_t, std::uint64_t>> compare_pair() const;
    void step_focus(bool forward);
    void close_focus();
    std::vector<FocusEntry> focus_layout(const Rect& canvas) const;
    std::vector<Rect> focus_rects(const std::vector<FocusEntry>& layout) const;
    void start_practice();
    void practice_next();
    void cycle_practice();
    void pause_practice();  // pause, or resume a paused practice
    void surprise();
    // The view's keys and pointer for one frame (open, not closing, no dialog shown).
    void focus_input(const Input& in, Effects& fx);
    // Draws the open view over the painted board; closes it when its layout is empty or the
    // closing animation has ended.
    void paint_focus(Painter& p, const Input& in, const Rect& c, Effects& fx);

    // The instant of the frame being run (the construction time before the first frame).
    Instant now() const { return now_; }

    // Every job runs here. Declared last: it is destroyed first, so running jobs end before
    // the receivers above go away (their messages are then dropped).
    jobs::Pool pool;

private:
    void autosave(Effects& fx);
    void close(Effects& fx);

    Instant now_;
    std::uint64_t next_serial_ = 1;
    std::uint64_t edit_checkpoint_ = 0;   // serial of the checkpoint the open edit relies on, 0 none
    std::optional<Instant> failed_save_;  // when the last save attempt failed
    std::optional<float> opacity_sent_;
};

}  // namespace app
