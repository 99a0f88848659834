// Colour words, percent-encoding and the links of the four image searches.
#include "library/library.hpp"

#include <gtest/gtest.h>

namespace {

using library::Tone;
using W = filters::Weighted;

// Each row gives a palette and the one word expected for it. Shares are summed per word before the
// largest wins: in "shares add up per word" the two blues make 0.3 + 0.3 = 0.6 and beat red's
// 0.35, though red is the largest single entry.
TEST(ColorName, Table) {
    struct Case {
        const char* name;
        std::vector<W> palette;
        std::string_view word;
    };
    // Rows come in pairs around a boundary, so a changed threshold shows up here: light red gives
    // "pink" but dark red "red", and a red share of 0.04 loses to near-black. An empty palette
    // still yields a word, "gray".
    const Case cases[] = {
        {"strong blue", {{{0, 0, 255}, 0.6f}, {{250, 250, 250}, 0.4f}}, "blue"},
        {"light grey first", {{{250, 250, 250}, 1.0f}}, "white"},
        {"dark grey first", {{{20, 20, 20}, 0.7f}, {{128, 128, 128}, 0.3f}}, "black"},
        {"mid grey first", {{{128, 128, 128}, 1.0f}}, "gray"},
        {"chromatic share too small", {{{20, 20, 20}, 0.96f}, {{255, 0, 0}, 0.04f}}, "black"},
        {"light red is pink", {{{255, 180, 180}, 1.0f}}, "pink"},
        {"dark red", {{{150, 20, 20}, 1.0f}}, "red"},
        {"dark orange is brown", {{{140, 80, 30}, 1.0f}}, "brown"},
        {"bright orange", {{{240, 140, 40}, 1.0f}}, "orange"},
        {"yellow", {{{230, 220, 40}, 1.0f}}, "yellow"},
        {"green", {{{40, 200, 60}, 1.0f}}, "green"},
        {"teal", {{{30, 180, 170}, 1.0f}}, "teal"},
        {"purple", {{{140, 40, 220}, 1.0f}}, "purple"},
        {"magenta hue is pink", {{{220, 40, 180}, 1.0f}}, "pink"},
        {"too dark to be chromatic", {{{40, 0, 0}, 1.0f}}, "black"},
        {"shares add up per word", {{{0, 0, 255}, 0.3f}, {{255, 0, 0}, 0.35f}, {{0, 0, 200}, 0.3f}}, "blue"},
        {"equal totals: the later word", {{{255, 0, 0}, 0.5f}, {{0, 200, 0}, 0.5f}}, "green"},
        {"empty", {}, "gray"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's name
    // tells which one failed.
    for (const auto& c : cases) EXPECT_EQ(library::color_name(c.palette), c.word) << c.name;
}

TEST(Encode, Table) {
    // A space becomes %20, not the "+" of form encoding.
    EXPECT_EQ(library::encode("oak tree"), "oak%20tree");
    // One character of two UTF-8 bytes gives two escapes, with upper-case hex digits.
    EXPECT_EQ(library::encode("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(library::encode("a-b.c_d~e"), "a-b.c_d~e");
    // Left bare, these would end the value or start another parameter or a fragment.
    EXPECT_EQ(library::encode("a&b=c/d?#"), "a%26b%3Dc%2Fd%3F%23");
    EXPECT_EQ(library::encode(""), "");
}

TEST(SearchUrl, Table) {
    struct Case {
        // 0 to 3 pick the site; 7 stands for an unknown number, which falls back to the link of 0.
        std::uint8_t service;
        const char* subject;
        Tone tone;
        const char* url;
    };
    // Outer spaces are trimmed but inner ones kept, so "oak  dusk" has %20 twice. Service 1 joins
    // words with hyphens in the path and takes blue as a parameter, while gray, pink and brown
    // become path words; an empty subject leaves no stray hyphen.
    const Case cases[] = {
        {0, " oak ", Tone::black_and_white(), "https://www.google.com/search?tbm=isch&q=oak&tbs=ic:gray"},
        {0, "oak tree", Tone::any(), "https://www.google.com/search?tbm=isch&q=oak%20tree"},
        {0, "oak", Tone::color("teal"), "https://www.google.com/search?tbm=isch&q=oak&tbs=ic:specific,isc:teal"},
        {7, "oak", Tone::any(), "https://www.google.com/search?tbm=isch&q=oak"},
        {1, "oak tree", Tone::color("blue"), "https://unsplash.com/s/photos/oak-tree?color=blue"},
        {1, "oak tree", Tone::color("gray"), "https://unsplash.com/s/photos/oak-tree-gray"},
        {1, "oak", Tone::color("pink"), "https://unsplash.com/s/photos/oak-pink"},
        {1, "", Tone::color("brown"), "https://unsplash.com/s/photos/brown"},
        {1, "oak", Tone::black_and_white(), "https://unsplash.com/s/photos/oak?color=black_and_white"},
        {1, "oak", Tone::any(), "https://unsplash.com/s/photos/oak"},
        {2, "oak", Tone::any(), "https://www.pinterest.com/search/pins/?q=oak"},
        {2, "oak", Tone::black_and_white(), "https://www.pinterest.com/search/pins/?q=oak%20black%20and%20white"},
        {2, "", Tone::color("red"), "https://www.pinterest.com/search/pins/?q=red"},
        {3, "oak  dusk", Tone::color("green"), "https://www.artstation.com/search?query=oak%20%20dusk%20green"},
        {3, "oak", Tone::any(), "https://www.artstation.com/search?query=oak"},
        // only the twelve words go into a link; anything else counts as any colour
        {0, "oak", Tone::color("x&tbs=y"), "https://www.google.com/search?tbm=isch&q=oak"},
    };
    // The cast prints the service as a number, since a stream writes a std::uint8_t as a
    // character.
    for (const auto& c : cases)
        EXPECT_EQ(library::search_url(c.service, c.subject, c.tone), c.url) << int(c.service) << " " << c.subject;
}

}  // namespace
