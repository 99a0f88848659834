// web fetches: what a pasted link gives (fetch_image) and what a link card shows (page_preview).
// Both block on the network and run on background job threads only.
#pragma once

#include "util/result.hpp"
#include "web/http.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <vector>

namespace web {

// What a pasted link gave: the bytes of a picture, or a page with its title.
struct Fetched {
    enum class Kind : std::uint8_t { Picture, Page } kind = Kind::Page;
    std::vector<std::uint8_t> picture;  // Picture: its bytes
    std::optional<std::string> title;   // Page: its title, when it has one

    static Fetched picture_of(std::vector<std::uint8_t> bytes) { return {Kind::Picture, std::move(bytes), {}}; }
    static Fetched page(std::optional<std::string> t) { return {Kind::Page, {}, std::move(t)}; }
};

// A link card's title and thumbnail (JPEG, at most 480 x 480); both none after any failure.
struct Preview {
    std::optional<std::string> title;
    std::optional<std::vector<std::uint8_t>> thumb;
};

// Where the video site answers: its oEmbed title document and its thumbnails. Tests point them
// at a server of their own.
struct VideoSites {
    std::string web;     // scheme and host of the site itself (oEmbed and watch links)
    std::string thumbs;  // scheme and host of the thumbnail server
};
VideoSites video_sites();

inline constexpr std::uint32_t thumb_side = 480;

// The link itself when it is a picture, else the picture its page names, else the page's title.
util::Result<Fetched> fetch_image(std::string_view url, const Client& client = agent());

// The video site's title and thumbnail for a video link, else the page's picture and title.
Preview page_preview(std::string_view url, const Client& client = agent(), const VideoSites& sites = video_sites());

// The picture fitted into 480 x 480 (enlarged when smaller) as a JPEG of quality 85.
std::optional<std::vector<std::uint8_t>> shrink(std::span<const std::uint8_t> bytes);

}  // namespace web
