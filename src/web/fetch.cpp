/*
 * Turns a URL into a picture, or into a page's title and the picture it names. The body's
 * signature is tested before anything else, so a picture is recognised whatever content type came
 * with it. fetch_image hands on the bytes as downloaded and reports a failed download as an error;
 * page_preview shrinks pictures and answers failure with an empty Preview. Video links skip the
 * page and ask the video site's oEmbed and thumbnail addresses.
 */
#include "web/fetch.hpp"

#include "image/codec.hpp"
#include "image/signature.hpp"
#include "json/reader.hpp"
#include "web/hosts.hpp"
#include "web/web.hpp"

namespace web {

namespace {

bool is_html(const Response& r) {
    return r.content_type.find("html") != std::string::npos || looks_like_html(r.body);
}

// A page named it: its own reach applies, and a page on a public address reaches no private one.
Client for_named_link(Client client, const Response& page) {
    // Reach is only ever narrowed here: a wider client keeps its reach just when the page itself
    // came from a private peer.
    if (client.reach == Reach::Public || !page.private_peer) client.reach = Reach::Public;
    return client;
}

// The picture a page names, downloaded; none when there is none or it fails.
std::optional<std::vector<std::uint8_t>> named_picture(const Client& client, std::string_view url,
                                                       const Response& page, std::string_view text) {
    auto link = page_image(text);
    if (!link) return std::nullopt;
    // The link may be relative, so it is resolved against the page's URL before the download.
    auto got = get(for_named_link(client, page), resolve(url, *link), picture_cap);
    if (!got || !image::has_picture_signature(got->body)) return std::nullopt;
    return std::move(got->body);
}

// The "title" member of an oEmbed answer when it is a string.
std::optional<std::string> oembed_title(std::span<const std::uint8_t> body) {
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    try {
        json::Reader r(text);
        if (r.peek() != '{') return std::nullopt;
        std::optional<std::string> title;
        r.begin_object();
        std::string key;
        while (r.next_key(key)) {
            // A title of another type goes to skip_value, because the reader must consume each
            // value before the next key.
            if (key == "title" && r.peek() == '"')
                title = r.read_string();
            else
                r.skip_value();
        }
        r.end_object();
        r.expect_end();
        return title;
    } catch (const json::ParseError&) {
        // A title already read is dropped too when the rest fails to parse.
        return std::nullopt;
    }
}

Preview video_preview(const Client& client, const VideoSites& sites, const std::string& id) {
    Preview p;
    const std::string watch = sites.web + "/watch?v=" + id;
    if (auto doc = get(client, sites.web + "/oembed?format=json&url=" + watch, text_cap)) p.title = oembed_title(doc->body);
    // The second name is tried when the first cannot be downloaded or shrunk; title and thumbnail
    // are fetched separately, so either may be missing alone.
    for (const char* name : {"maxresdefault", "hqdefault"}) {
        auto got = get(client, sites.thumbs + "/vi/" + id + "/" + name + ".jpg", picture_cap);
        p.thumb = got ? shrink(got->body) : std::nullopt;
        if (p.thumb) break;
    }
    return p;
}

}  // namespace

VideoSites video_sites() {
    return {std::string("https://") + hosts::youtube_web, std::string("https://") + hosts::youtube_thumbs};
}

util::Result<Fetched> fetch_image(std::string_view url, const Client& client) {
    auto got = get(client, url, picture_cap);
    if (!got) return util::error(got.error());
    if (image::has_picture_signature(got->body)) return Fetched::picture_of(std::move(got->body));
    if (!is_html(*got)) return Fetched::page(std::nullopt);
    const std::string text = page_text(got->body);
    auto title = html_title(text);
    // A named picture that fails is no error: the page's title is returned instead.
    if (auto picture = named_picture(client, url, *got, text)) return Fetched::picture_of(std::move(*picture));
    return Fetched::page(std::move(title));
}

Preview page_preview(std::string_view url, const Client& client, const VideoSites& sites) {
    if (auto id = youtube_id(url)) return video_preview(client, sites, *id);
    // Uses the picture limit because the URL may turn out to be a picture, which only the body
    // shows.
    auto got = get(client, url, picture_cap);
    if (!got) return {};
    if (image::has_picture_signature(got->body)) return Preview{std::nullopt, shrink(got->body)};
    if (!is_html(*got)) return {};
    const std::string text = page_text(got->body);
    Preview p;
    if (auto picture = named_picture(client, url, *got, text)) p.thumb = shrink(*picture);
    p.title = html_title(text);
    return p;
}

// Decodes, fits into a square of thumb_side and encodes as JPEG; none if a step fails.
std::optional<std::vector<std::uint8_t>> shrink(std::span<const std::uint8_t> bytes) {
    auto decoded = image::decode(bytes);
    if (!decoded) return std::nullopt;
    const image::Image small = image::resize_fit(*decoded, thumb_side, thumb_side, image::Sampling::Box);
    if (small.empty()) return std::nullopt;
    auto jpeg = image::encode_jpeg(small, 85);
    if (!jpeg) return std::nullopt;
    return std::move(*jpeg);
}

}  // namespace web
