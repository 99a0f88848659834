// web: what the program reads out of links and pages, as pure text functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace web {

// ---- Page reading (page.cpp): a few things read out of a web page without an HTML parser.
// Any '<' starts a tag; comments and scripts are not recognised. Nothing fails: a missing piece
// is none.

// The value of attribute `name` (given in lower case) in one tag's text, case kept.
std::optional<std::string> attr(std::string_view tag, std::string_view name);
// White space trimmed, then the few entities that appear in links and titles decoded.
std::string unescape(std::string_view text);
// The page's og:title (or a meta title named so), else its <title>; one line, 120 characters.
std::optional<std::string> html_title(std::string_view page);
// The picture the page names for sharing, as written in the page (not yet absolute).
std::optional<std::string> page_image(std::string_view page);
// `link` made absolute against the page's URL; no dot segments are removed.
std::string resolve(std::string_view page, std::string_view link);

// ---- Recognising links (recognise.cpp).

// Pasted text that is a web link: "http://" or "https://" (any case) and no white space inside.
// The trimmed text, case kept.
std::optional<std::string> link(std::string_view text);
// A typed address: a web link as it is, or a host with a dot (and its path) behind "https://".
std::optional<std::string> normalize_link(std::string_view text);
// "<html" or "<!doctype html" within the first 1,024 bytes, ignoring ASCII case.
bool looks_like_html(std::span<const std::uint8_t> bytes);
// The page text of a body: the first 4 MiB, invalid UTF-8 replaced.
std::string page_text(std::span<const std::uint8_t> body);

// The host shown on a link card: the part after "://" up to the first '#', '/' or '?',
// without leading "www." (repeated prefixes too). May be empty.
std::string domain(std::string_view url);

// The 11-character video id of a YouTube link (watch, short, music, no-cookie, /v/, /live/,
// /embed/ and /shorts/ forms; the scheme may be missing), or none.
std::optional<std::string> youtube_id(std::string_view url);

}  // namespace web
