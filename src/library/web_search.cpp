// Colour words of palettes and the links of the outside image searches. Pure functions.
#include "library/library.hpp"

#include "filters/color.hpp"
#include "util/utf8.hpp"
#include "web/hosts.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace library {

namespace {

// The word of a chromatic colour, none for a colour too dark or too grey to have a hue.
std::optional<std::string_view> hue_word(const board::Rgb& c) {
    const float r = float(c[0]) / 255.0f, g = float(c[1]) / 255.0f, b = float(c[2]) / 255.0f;
    const float v = std::max({r, g, b});
    const float d = v - std::min({r, g, b});
    // The brightness test comes first, so black with v = 0 never reaches the division. RGB (60,
    // 50, 48) has v = 0.235 and d = 0.047; the ratio 0.2 is under 0.25, so it counts as grey.
    if (!(v >= 0.2f && d / v >= 0.25f)) return std::nullopt;
    const float h = filters::hue(r, g, b);
    // This band wraps round zero, hence the "or"; the tests below rely on it having returned
    // already, since each checks just its upper bound.
    if (h < 15.0f || h >= 345.0f) return filters::lightness(c[0], c[1], c[2]) > 70.0f ? "pink" : "red";
    // Brown is a dark orange: RGB (140, 80, 30) has a hue near 27 and v = 0.55, so it gets
    // "brown".
    if (h < 40.0f) return v < 0.6f ? "brown" : "orange";
    if (h < 70.0f) return "yellow";
    if (h < 160.0f) return "green";
    if (h < 195.0f) return "teal";
    if (h < 255.0f) return "blue";
    if (h < 290.0f) return "purple";
    return "pink";
}

}  // namespace

// Sums the shares per hue word and falls back on lightness when no hue carries enough weight. The
// result views a string literal, so it may outlive the palette.
std::string_view color_name(const std::vector<filters::Weighted>& palette) {
    std::vector<std::pair<std::string_view, float>> totals;  // in order of first appearance
    for (const auto& w : palette) {
        const auto word = hue_word(w.color);
        if (!word) continue;
        auto it = std::find_if(totals.begin(), totals.end(), [&](const auto& t) { return t.first == *word; });
        if (it == totals.end())
            totals.emplace_back(*word, w.share);
        else
            it->second += w.share;
    }
    const std::pair<std::string_view, float>* best = nullptr;
    for (const auto& t : totals)
        if (!best || t.second >= best->second) best = &t;  // of equal totals the later word wins
    // The limit applies to the summed share: two reds of 0.03 each make 0.06 and give "red", while
    // one alone would not.
    if (best && best->second >= 0.05f) return best->first;
    if (palette.empty()) return "gray";
    // The first entry alone decides here, even if it had a hue word whose total was too small.
    const auto& c = palette.front().color;
    const float l = filters::lightness(c[0], c[1], c[2]);
    return l > 80.0f ? "white" : l < 25.0f ? "black" : "gray";
}

std::string encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Plain char may be signed; without the cast a byte above 127 could give a negative index
        // into hex.
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            // High half first, then low: the two UTF-8 bytes of "é" become "%C3%A9".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {

std::string joined(std::string_view subject, std::string_view word) {
    // Trimming drops the joining space when either part is empty. The outer std::string copies the
    // text while the temporary sum still exists.
    return std::string(util::trim(std::string(subject) + " " + std::string(word)));
}

// Unsplash takes a path segment with dashes where the spaces were.
std::string dashed(std::string_view text) {
    std::string e = encode(text), out;
    for (std::size_t i = 0; i < e.size(); ++i) {
        // A "%20" typed in the text has already become "%2520", so a match here is a real space.
        // Near the end compare looks at the shorter remainder and finds no match.
        if (e.compare(i, 3, "%20") == 0) {
            out += '-';
            i += 2;
        } else {
            out += e[i];
        }
    }
    return out;
}

std::string https(const char* host) { return std::string("https://") + host; }

}  // namespace

std::string search_url(std::uint8_t service, std::string_view raw_subject, const Tone& tone) {
    const std::string_view subject = util::trim(raw_subject);
    // Only the twelve words go into a link unencoded; anything else counts as any colour.
    const bool word = tone.kind == Tone::Kind::Word &&
                      std::find(std::begin(color_words), std::end(color_words), tone.word) != std::end(color_words);
    // A number that names no service ends in the default branch and gets a Google link.
    switch (Service(service)) {
    case Service::Unsplash: {
        // These three words join the search text instead of the colour parameter: "chair" with
        // "pink" gives "/s/photos/chair-pink".
        if (word && (tone.word == "pink" || tone.word == "gray" || tone.word == "brown"))
            return https(hosts::unsplash) + "/s/photos/" + dashed(joined(subject, tone.word));
        std::string url = https(hosts::unsplash) + "/s/photos/" + dashed(subject);
        // A tone has one kind, so at most one of these two lines adds a "?".
        if (tone.kind == Tone::Kind::BlackAndWhite) url += "?color=black_and_white";
        if (word) url += "?color=" + tone.word;
        return url;
    }
    case Service::Pinterest:
    case Service::ArtStation: {
        // Both sites get the tone as extra search words: "oak" in black and white becomes
        // "oak%20black%20and%20white".
        const std::string_view extra = word ? std::string_view(tone.word)
                                       : tone.kind == Tone::Kind::BlackAndWhite ? "black and white"
                                                                                : "";
        const std::string q = encode(joined(subject, extra));
        return Service(service) == Service::Pinterest ? https(hosts::pinterest) + "/search/pins/?q=" + q
                                                      : https(hosts::artstation) + "/search?query=" + q;
    }
    case Service::GoogleImages:
    default: {
        std::string url = https(hosts::google_images) + "/search?tbm=isch&q=" + encode(subject);
        if (tone.kind == Tone::Kind::BlackAndWhite) url += "&tbs=ic:gray";
        if (word) url += "&tbs=ic:specific,isc:" + tone.word;
        return url;
    }
    }
}

}  // namespace library
