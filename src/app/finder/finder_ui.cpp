// The Find more window: the mode row, then either the ranked results of the search as tiles
// (a click copies the picture onto the board beside the source) or the web-search rows.
// It draws through the Ui seam; a clicked result is copied after the window is drawn.
#include "app/core/app.hpp"

#include "app/canvas/organize.hpp"
#include "app/core/view.hpp"
#include "app/overlays/controls.hpp"
#include "boards/boards.hpp"
#include "i18n/i18n.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace app {

namespace {

constexpr float finder_width = 372.0f;
constexpr float finder_content = finder_width - 28.0f;  // within the panel's margins
// how often a spinner turns while something is on its way
constexpr Millis spinner_step{100};

// The score is a fraction: 0.874 becomes 87.4 and is shown as "87%", followed by the board's name.
std::string percent_caption(float score, const std::filesystem::path& board) {
    char number[32];
    std::snprintf(number, sizeof number, "%.0f", double(score) * 100.0);
    return std::string(number) + "% · " + boards::display_name(board);
}

}  // namespace

// The results grid; returns the picture clicked.
static std::optional<std::filesystem::path> finder_results(QuillmereApp& app, Ui& ui, const Finder& f, Effects& fx) {
    // Switching between the two result modes starts no new search: each match carries both scores,
    // and only the ranking and the captions change.
    const bool palette = f.mode == FindMode::SimilarPalette;
    const std::string ranked_by = i18n::tr(palette ? "colors" : "value structure");
    ui.label(i18n::trf("Images on your other boards ranked by {}. Click one to copy it here.", ranked_by),
             {.tone = Tone::SmallWeak, .wrap = true});
    if (std::holds_alternative<Finder::Pending>(f.status)) {
        // Asks for another frame so that the spinner keeps turning without any input from the
        // user.
        fx.repaint_in(spinner_step);
        ui.spinner();
        ui.same_line();
        ui.label(i18n::tr("Scanning your boards…"));
        return std::nullopt;
    }
    if (const auto* failed = std::get_if<Finder::Failed>(&f.status)) {
        ui.label(i18n::trf("Couldn't read this image: {}", failed->error), {.wrap = true});
        return std::nullopt;
    }
    // The other two states have returned above, so the variant holds the matches here.
    const auto& matches = std::get<Finder::Matches>(f.status);
    if (matches.empty()) {
        ui.label(i18n::tr("No images on your other boards yet. Make more boards with Ctrl+O and drop references in; "
                          "they'll show up here."),
                 {.wrap = true});
        return std::nullopt;
    }
    // These are pointers into `f.status`, ranked afresh each frame. Tiles are added in the same
    // order, so a tile's index is also its index in `shown`.
    const auto shown = finder::ranked(matches, f.mode);
    std::vector<Tile> tiles;
    tiles.reserve(shown.size());
    for (const auto* m : shown) {
        const auto picture = app.thumb(m->picture);
        const Texture* t = app.caches.thumbs.find(m->picture);
        // An 800 by 400 thumbnail gives 2.0. Without a texture, or with a zero side, the tile is
        // square, which also avoids dividing by zero.
        const float aspect = t && t->width && t->height ? float(t->width) / float(t->height) : 1.0f;
        tiles.push_back({.picture = picture,
                         .aspect = aspect,
                         .hover = i18n::trf("From {}\nClick to copy onto this board", boards::display_name(m->board)),
                         .caption = percent_caption(palette ? m->color : m->layout, m->board)});
    }
    // Thumbnails may still be on their way, so frames keep coming until each tile has its picture.
    if (std::any_of(tiles.begin(), tiles.end(), [](const Tile& t) { return !t.picture; })) fx.repaint_in(spinner_step);
    const auto picked = ui.tiles({.id = "find-results"}, tiles);
    if (!picked || *picked >= shown.size()) return std::nullopt;
    // The path is returned as a copy, so it does not depend on the matches it came from.
    return shown[*picked]->picture;
}

static void finder_web(Ui& ui, Finder& f, Effects& fx) {
    ui.label(i18n::tr("Opens an image search in your browser."), {.tone = Tone::SmallWeak});
    ui.line_field({.id = "web-subject", .width = 340.0f, .hint = i18n::tr("Subject, e.g. oak tree at dusk")}, f.subject);

    const auto choices = finder::tone_choices(f.color_word);
    // Taken before the drop-down runs, so the list and its heading agree within the frame; a pick
    // made now shows in them from the next frame.
    const library::Tone shown = finder::shown_tone(f);
    auto text = [&](const library::Tone& t) {
        return finder::tone_text(t, f.color_word, i18n::tr("Any color"), i18n::tr("Black & white"),
                                 i18n::tr("{} (from this image)"));
    };
    std::vector<std::string> entries;
    std::optional<std::size_t> selected;
    // `selected` stays empty when the shown tone is not among the choices.
    for (std::size_t i = 0; i < choices.size(); ++i) {
        entries.push_back(text(choices[i]));
        if (choices[i] == shown) selected = i;
    }
    ui.label(i18n::tr("Color"), {.in_row = true});
    ui.same_line();
    if (const auto picked = ui.drop_down("web-tone", text(shown), entries, selected); picked && *picked < choices.size())
        finder::pick_tone(f, choices[*picked]);

    ui.space(4.0f);
    // A name's position here is the service number handed to `search_url`, so the order must match
    // that function's numbering.
    static constexpr std::string_view services[] = {"Google Images", "Unsplash", "Pinterest", "ArtStation"};
    const bool enabled = finder::can_search(f.subject);
    // the row wraps within the window's own width rather than widening it
    for (std::size_t i = 0; i < std::size(services); ++i) {
        // Called before each button but the first, with the same text and options as the button,
        // so that the room it needs can be judged before it is drawn.
        if (i > 0) ui.wrap_row(services[i], {.enabled = enabled}, finder_content);
        // The tone is asked for again here, so a colour picked earlier in this frame is already
        // used. The address is only queued in the effects.
        if (ui.button(services[i], {.enabled = enabled}))
            fx.open_urls.push_back(library::search_url(std::uint8_t(i), f.subject, finder::shown_tone(f)));
    }
    if (!enabled) ui.label(i18n::tr("Type a subject to search."), {.tone = Tone::SmallWeak});
}

// The copy of a clicked picture, beside the source. The file is read with the storing, on the
// job pool, and placed as import_all places it.
static void copy_found(QuillmereApp& app, const Rect& canvas, const std::filesystem::path& path, std::uint64_t source) {
    // Stays empty when the source was deleted while the window was open; the copy then lands at
    // the canvas centre.
    std::optional<Rect> at;
    for (const auto& i : app.session.board.items)
        if (i.id == source) at = organize::screen_rect(i, app.session.board.view, {canvas.x0, canvas.y0});
    // The offset beside the source is measured on the screen and then converted to board
    // coordinates with the view as it is at the click.
    const board::Vec2 point =
        view::to_board(app.session.board.view, {canvas.x0, canvas.y0}, finder::copy_point(at, canvas));
    std::vector<PictureEntry> entries(1);
    entries[0].path = path;
    entries[0].unread = true;
    // The callback runs once the picture is stored, perhaps after this function has returned, so
    // it holds its own copies of the canvas, point and path. One entry goes in, and `front()`
    // relies on its one result coming back.
    app.store_all(std::move(entries), [&app, canvas, point, path](std::vector<importing::Stored> pictures) {
        if (pictures.front().outcome == importing::Stored::Outcome::Unread) {
            app.toast(i18n::trf("Can't read {}", util::path_text(path)));
            return;
        }
        place_imported(app, canvas, point, std::move(pictures));
    });
}

void QuillmereApp::finder_window(const Input& in, Ui& ui, Effects& fx) {
    if (!windows.finder) return;
    // The state is moved out for the frame and put back at the end only if the window stays open,
    // so closing means simply not returning it. Until then `windows.finder` is empty, and code
    // called from here must be given `f`. The reset is needed because a moved-from optional still
    // counts as holding a value.
    Finder f = std::move(*windows.finder);
    windows.finder.reset();
    // Escape and the panel's own close control both clear this flag. The window is still drawn for
    // this last frame.
    bool open = !escape_for(EscapeTo::Finder);
    std::optional<std::filesystem::path> clicked;

    // The pivot {1, 0} puts the panel's top right corner at this point: a canvas with x1 1200 and
    // y0 40 gives (1188, 52).
    const board::Vec2 corner{in.canvas.x1 - 12.0f, in.canvas.y0 + 12.0f};
    ui.begin_panel({.id = "quillmere-find-more",
                    .title = i18n::tr("Find more"),
                    .centre = corner,
                    .min_width = finder_content,
                    .pivot = {1.0f, 0.0f},
                    .open = &open});
    static constexpr std::pair<FindMode, std::string_view> modes[] = {
        {FindMode::SimilarValues, "Similar values"},
        {FindMode::SimilarPalette, "Similar palette"},
        {FindMode::SearchWeb, "Search the web"}};
    // A newly clicked mode takes effect in this same frame, as the body below is chosen after the
    // row.
    for (std::size_t i = 0; i < std::size(modes); ++i) {
        if (i > 0) ui.same_line();
        if (ui.selectable(i18n::tr(modes[i].second), f.mode == modes[i].first)) f.mode = modes[i].first;
    }
    ui.separator();
    if (f.mode == FindMode::SearchWeb)
        finder_web(ui, f, fx);
    else
        clicked = finder_results(*this, ui, f, fx);
    ui.end_panel();

    // Needs `f.picture`, so it comes before `f` is moved back. A click still copies when the
    // window closes in the same frame.
    if (clicked) copy_found(*this, in.canvas, *clicked, f.picture);
    if (open) windows.finder = std::move(f);
}

}  // namespace app
