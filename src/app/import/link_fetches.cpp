// Links from the web: the background fetch of a pasted link and its result step, and the link
// cards' previews with theirs. Jobs that wait on a server run on background threads with copies,
// never on the picture pool, so a server that never answers holds up nothing; only storing a
// preview's thumbnail, local work, goes to the pool. Results of an older board generation are
// dropped.
#include "app/core/app.hpp"
#include "app/core/view.hpp"

#include "i18n/i18n.hpp"

#include <iostream>

namespace app {

void QuillmereApp::fetch_link(std::string url, std::uint64_t generation, board::Vec2 point) {
    const std::uint64_t ticket = imports.links.next_ticket++;
    imports.links.pending_fetches[ticket] = {generation, point, url};
    background.start([send = imports.links.fetches.sender, fetch = services.web.fetch, url = std::move(url), ticket,
                      generation, point]() mutable {
        util::Result<web::Fetched> got =
            fetch ? fetch(url) : util::Result<web::Fetched>(util::error("couldn't reach that site (offline?)"));
        send.send(links::Fetch{ticket, generation, point, std::move(url), std::move(got)});
    });
}

// The board is being left: the links pasted on it that are still being fetched become link cards
// with their addresses where the pictures would have gone, and their answers are dropped.
void QuillmereApp::keep_fetched_links() {
    auto& pending = imports.links.pending_fetches;
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->second.generation != session.generation) {
            ++it;
            continue;
        }
        const board::Vec2 corner{};
        add_link_card(std::move(it->second.url), std::nullopt, corner,
                      view::to_screen(session.board.view, corner, it->second.point));
        it = pending.erase(it);
    }
}

void QuillmereApp::take_link_fetches(const Input& in, Effects& fx) {
    auto& l = imports.links;
    if (!l.pending_fetches.empty()) fx.repaint_in(Millis(100));
    const board::Vec2 corner{in.canvas.x0, in.canvas.y0};
    l.fetches.receiver.drain([&](links::Fetch m) {
        // one kept as a link card when its board was left is answered no more
        if (!l.pending_fetches.erase(m.ticket) || m.generation != session.generation) return;
        const board::Vec2 at = view::to_screen(session.board.view, corner, m.point);
        if (!m.result) {
            std::cerr << "quillmere: " << m.url << ": " << m.result.error() << '\n';
            toast(i18n::trf("Couldn't get that picture: {}", m.result.error()));
            return;
        }
        web::Fetched& got = *m.result;
        if (got.kind == web::Fetched::Kind::Picture) {
            std::vector<PictureEntry> entries;
            entries.push_back({std::move(got.picture), std::nullopt});
            import_all(in.canvas, std::move(entries), at);
        } else {
            add_link_card(std::move(m.url), std::move(got.title), corner, at);
        }
    });
}

void QuillmereApp::request_previews() {
    const auto& preview = services.web.preview;
    // a thumbnail could not be stored in another window's board: asked once this window has it
    if (!preview || session.store.open_elsewhere()) return;
    auto& l = imports.links;
    for (const auto& item : session.board.items) {
        const auto* link = item.kind.get<board::Kind::Link>();
        if (!link || !item.file.empty()) continue;
        if (!l.preview_requests.insert({session.generation, item.id}).second) continue;
        background.start([send = l.previews.sender, preview, url = link->url, id = item.id, gen = session.generation] {
            send.send(links::Preview{gen, id, preview(url)});
        });
    }
}

// A thumbnail is stored on the job pool first; title and thumbnail then fill the card together.
void QuillmereApp::take_link_previews() {
    imports.links.previews.receiver.drain([&](links::Preview m) {
        if (m.generation != session.generation) return;
        if (!m.preview.thumb) {
            fill_link_card(m.id, std::move(m.preview.title), std::nullopt);
            return;
        }
        std::vector<PictureEntry> thumb;
        thumb.push_back({std::move(*m.preview.thumb), std::nullopt});
        store_all(
            std::move(thumb),
            [this, id = m.id, title = std::move(m.preview.title)](std::vector<importing::Stored> stored) mutable {
                std::optional<std::string> name;
                // a failed store is no thumbnail
                if (stored.front().outcome == importing::Stored::Outcome::Stored) name = std::move(stored.front().name);
                fill_link_card(id, std::move(title), std::move(name));
            },
            importing::Notice::None);
    });
}

void QuillmereApp::fill_link_card(std::uint64_t id, std::optional<std::string> title, std::optional<std::string> file) {
    board::Item* item = board::find_item(session.board.items, id);
    auto* link = item ? item->kind.get<board::Kind::Link>() : nullptr;
    if (!link) return;
    bool changed = false;
    if (title && !title->empty() && link->title.empty()) {
        link->title = std::move(*title);
        changed = true;
    }
    if (file && item->file.empty()) {
        item->file = std::move(*file);
        changed = true;
    }
    // outside the undo history: a preview only fills what was empty
    if (changed) mark_dirty();
}

}  // namespace app
