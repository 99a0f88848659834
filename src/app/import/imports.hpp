// app::Imports: the bookkeeping of material arriving in the background, outside the board
// document and outside undo: PDF jobs, the screen snip, the watched folder, grabbed frames
// and links from the web.
#pragma once

#include "app/core/clipboard.hpp"
#include "app/core/input.hpp"
#include "app/import/import.hpp"
#include "app/import/pdfs.hpp"
#include "app/import/snip.hpp"
#include "app/import/watch.hpp"
#include "board/model.hpp"
#include "image/image.hpp"
#include "jobs/channel.hpp"
#include "util/result.hpp"
#include "web/fetch.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace app {

namespace links {

// What a link fetch sends back: its ticket, the paste's board and board point, the link and what
// it gave.
struct Fetch {
    std::uint64_t ticket = 0;
    std::uint64_t generation = 0;
    board::Vec2 point;
    std::string url;
    util::Result<web::Fetched> result;
};

// A link card's preview.
struct Preview {
    std::uint64_t generation = 0;
    std::uint64_t id = 0;
    web::Preview preview;
};

// A pasted link not yet answered: what its link card needs when the board is left before that.
struct Fetching {
    std::uint64_t generation = 0;
    board::Vec2 point;
    std::string url;
};

struct Links {
    jobs::Channel<Fetch> fetches;
    std::map<std::uint64_t, Fetching> pending_fetches;  // by ticket: started by paste, not yet answered
    std::uint64_t next_ticket = 1;
    jobs::Channel<Preview> previews;
    // (board generation, item id) of every card a preview was asked for; only grows.
    std::set<std::pair<std::uint64_t, std::uint64_t>> preview_requests;
};

}  // namespace links

namespace pasting {

// A paste as made: where, its given text (or the clipboard's once it came), on which board.
// `generation` is the board's the paste was made on: nothing that arrives after a switch lands
// on another board.
struct Pasted {
    Rect canvas;
    std::optional<std::string> text;
    board::Vec2 point;
    std::uint64_t generation = 0;
};

// A program holding the clipboard may never answer: a paste's question not answered by then is
// given up, and what it asked for taken as not there.
inline constexpr Millis give_up{1500};

// What a paste asks the clipboard for once it knows what it offers: the picture when it offers
// one, and its text, kept for a picture that turns out unusable, when the paste was given none.
struct PasteWith {
    bool picture = false;
    bool text = false;
};
PasteWith paste_with(const ClipboardOffer& offer, bool text_given);

// Shared by a paste and the clipboard's callbacks, on the main thread only: once the paste no
// longer waits, an answer that comes late adds nothing.
struct Token {
    bool over = false;
    bool picture_came = false;  // the picture crossed and is being made a PNG: no longer waited for
};

// A paste's questions to the clipboard, on their way: first what it offers, then the picture
// and the text together, each given up `give_up` after it was asked.
struct Asking {
    std::uint64_t id = 0;
    Instant since;  // when the questions waited for now were taken to be asked
    Pasted paste;
    std::shared_ptr<Token> token = std::make_shared<Token>();
    bool offered = false;  // the offer came (or was given up on)
    bool picture = false;  // the picture is asked for and not made ready yet
    bool text = false;     // the text is asked for and has not come
};

// Whether the paste still waits on the program holding the clipboard (not on our own pool).
bool waits_on_clipboard(const Asking& a);
// Gives up, at `now`, what each paste has waited for too long: an offer as an empty one, a
// picture as none, a text as none. The ids of the pastes it gave up on something of.
std::vector<std::uint64_t> give_up_late(std::vector<Asking>& asking, Instant now);
// How long until the next question is given up; none when nothing waits on the clipboard.
std::optional<Millis> next_give_up(const std::vector<Asking>& asking, Instant now);

// The clipboard's answer to paste `id`: what it offers, with what the paste asked for next; or
// its text.
struct Answer {
    std::uint64_t id = 0;
    std::optional<PasteWith> offered;  // an offer: what was asked for next
    std::optional<std::string> text;   // else a text
};

// A clipboard picture made ready on the job pool: its PNG bytes, or none when it turned out
// unusable and the paste goes on with the text.
struct Made {
    std::uint64_t id = 0;
    std::optional<std::vector<std::uint8_t>> png;
};

struct Pastes {
    jobs::Channel<Made> channel;    // made with the first picture asked for
    jobs::PerBoard pending;         // pastes asked for and not taken in yet
    jobs::Channel<Answer> answers;  // made with the first paste
    std::vector<Asking> asking;     // in the order asked
    std::uint64_t next_question = 1;
};

// The PNG bytes a clipboard picture is stored as: PNG bytes as they came, any other picture
// file decoded and written as a fast PNG, rows (at least width x height x 4 bytes) written as
// a fast PNG. None when nothing usable came.
std::optional<std::vector<std::uint8_t>> png_of(ClipboardPicture picture);

}  // namespace pasting

namespace grabbed {

// A frame file found in the inbox and read on the pool: its bytes when they are a picture, else
// why not (empty when the file itself could not be read).
struct Frame {
    std::filesystem::path path;
    std::optional<std::vector<std::uint8_t>> picture;
    std::string error;
};

// One look into the inbox, stamped with the board generation it was made for.
using Look = jobs::Stamped<std::vector<Frame>>;

struct Inbox {
    jobs::Channel<Look> looks;  // made with the first look
    bool looking = false;       // one look at a time
};

}  // namespace grabbed

namespace importing {

// What storing one picture entry came to.
struct Stored {
    enum class Outcome : std::uint8_t { Unread, NotPicture, Stored, Failed };
    Outcome outcome = Outcome::Unread;
    std::optional<std::filesystem::path> path;  // the file it came from
    std::string name;                           // Stored: its content name
    image::Size size;                           // Stored: from its header
    std::string error;                          // Unread and Failed: why
};

// Reads the entry when it is still unread, tells whether it is a picture whose header can be
// read and stores it in board_dir with store_picture. Runs on a worker; the caller flushes the
// folder before any board names what it stored.
Stored store_entry(const std::filesystem::path& board_dir, PictureEntry entry);

// A message of an import: the next entries in order, each stored and the folder flushed after
// them. An import sends as many as it takes; the last one says so.
struct Batch {
    std::uint64_t ticket = 0;
    std::vector<Stored> pictures;  // following on from the previous batch, in the order of the entries
    bool last = false;
};

// Run on the main thread after the import's pictures were placed, with how many the main
// placement added; not run when the import is dropped.
using Then = std::function<void(std::size_t added)>;

// Run on the main thread with what storing gave, once every picture is stored; not run when
// the board was left meanwhile.
using Done = std::function<void(std::vector<Stored> pictures)>;

// Run on the main thread with each batch as it is stored and flushed, in the order of the
// entries; not run once the board was left.
using Each = std::function<void(std::vector<Stored> pictures)>;

// Whether a long import says that pictures are being added. The watched folder's pictures
// and link previews come in unasked, so they say nothing while they are stored.
enum class Notice : std::uint8_t { WhenLong, None };

// An import whose pictures are being stored.
struct Pending {
    std::uint64_t generation = 0;
    Instant started;
    bool told = false;  // the toast saying pictures are being added was shown, or is never to be
    Done done;
    Each each;                     // when set, takes every batch; `done` then gets nothing
    std::vector<Stored> gathered;  // the batches so far, for `done`, when nothing takes them one by one
};

// An import still running after this long says so.
inline constexpr auto tell_after = Millis(500);

// Whether work begun at `started` that has not yet said it is running (`told`) says so now: once
// it has run tell_after, and only once. Until then the frame it is due in is asked for.
bool tell_now(bool& told, Instant started, Instant now, Effects& fx);

struct Importing {
    jobs::Channel<Batch> channel;  // made with the first import
    std::map<std::uint64_t, Pending> pending;  // until the last batch is taken in
    std::uint64_t next_ticket = 1;
    // While an import's `then` runs: the undo step its pictures went into last (0 when none).
    // Cards of the same action join it only when it is still on top; when the user took it back
    // while it landed, the rest of the action follows it to the redo side or stays out.
    std::uint64_t landed_step = 0;
};

}  // namespace importing

struct Imports {
    pdfs::Pdfs pdfs;
    snip::Snipping snipping;
    watch::Watching watch;
    // Grabbed video frames: once a grabber was started from this window, its inbox folder is
    // looked into for the rest of the window's life.
    bool grabber_started = false;
    Instant last_frame_poll;
    grabbed::Inbox frame_inbox;
    // The last canvas with an area: a minimised window has none, and what arrives then is
    // placed as the window will show it again.
    std::optional<Rect> last_canvas;

    // `now` when it has an area (and remembers it), else the last one that had, else the
    // size the window opens with.
    Rect placing_canvas(const Rect& now) {
        if (now.width() > 0.0f && now.height() > 0.0f) last_canvas = now;
        return last_canvas.value_or(Rect{0.0f, 0.0f, 1280.0f, 800.0f});
    }
    links::Links links;
    pasting::Pastes pastes;
    importing::Importing importing;
};

}  // namespace app
