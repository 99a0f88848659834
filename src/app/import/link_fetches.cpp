// Links from the web: the background fetch of a pasted link and its result step, and the link
// cards' previews with theirs. Jobs run on background threads with copies, never on the picture
// pool, so a server that never answers holds up nothing; results of an older board generation
// are dropped.
#include "app/core/app.hpp"
#include "app/core/view.hpp"

#include "i18n/i18n.hpp"

#include <iostream>

namespace app {

void QuillmereApp::fetch_link(std::string url, std::uint64_t generation, board::Vec2 point) {
    background.start([send = imports.links.fetches.sender, fetch = services.web.fetch, url = std::move(url), generation,
                point]() mutable {
        util::Result<web::Fetched> got =
            fetch ? fetch(url) : util::Result<web::Fetched>(util::error("couldn't reach that site (offline?)"));
        send.send(links::Fetch{generation, point, std::move(url), std::move(got)});
    });
}

void QuillmereApp::take_link_fetches(const Input& in, Effects& fx) {
    auto& l = imports.links;
    if (l.pending_fetches > 0) fx.repaint_in(Millis(100));
    const board::Vec2 corner{in.canvas.x0, in.canvas.y0};
    l.fetches.receiver.drain([&](links::Fetch m) {
        if (l.pending_fetches > 0) --l.pending_fetches;
        if (m.generation != session.generation) return;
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
    if (!preview) return;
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

void QuillmereApp::take_link_previews() {
    imports.links.previews.receiver.drain([&](links::Preview m) {
        if (m.generation != session.generation) return;
        std::optional<std::string> name;
        if (m.preview.thumb) {
            if (auto stored = session.store.import(*m.preview.thumb, "jpg")) name = std::move(*stored);
        }
        for (auto& item : session.board.items) {
            if (item.id != m.id) continue;
            auto* link = item.kind.get<board::Kind::Link>();
            if (!link) return;
            bool changed = false;
            if (m.preview.title && !m.preview.title->empty() && link->title.empty()) {
                link->title = std::move(*m.preview.title);
                changed = true;
            }
            if (name && item.file.empty()) {
                item.file = std::move(*name);
                changed = true;
            }
            // outside the undo history: a preview only fills what was empty
            if (changed) mark_dirty();
            return;
        }
    });
}

}  // namespace app
