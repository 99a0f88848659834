// Every outside host the program names, in one place. The project has no site of its own yet:
// its own hosts sit under the reserved ".invalid" domain, so nothing is ever sent to a stranger.
#pragma once

namespace hosts {

// Where every version can be downloaded; the update manifest lives there too.
inline constexpr const char* download_site = "download.quillmere.invalid";
// The host the update check asks (named in the Boards window's hover text).
inline constexpr const char* update_server = "download.quillmere.invalid";
// The project's new-issue form, without its query.
inline constexpr const char* issue_form = "https://issues.quillmere.invalid/quillmere/issues/new";

// The public sites of the outside image searches the Find more window links to.
inline constexpr const char* google_images = "www.google.com";
inline constexpr const char* unsplash = "unsplash.com";
inline constexpr const char* pinterest = "www.pinterest.com";
inline constexpr const char* artstation = "www.artstation.com";
// YouTube: the site itself (its oEmbed title documents and watch links) and its thumbnail server.
inline constexpr const char* youtube_web = "www.youtube.com";
inline constexpr const char* youtube_thumbs = "i.ytimg.com";

}  // namespace hosts
