// library: similar pictures across the user's boards. A signature is a picture's fingerprint (an
// 8 x 8 grid of lightness and a weighted palette of up to six colours); every board keeps its
// pictures' signatures in "signatures.json" beside board.json, brought up to date by each search.
// Also the colour word of a palette and the links of the outside image-search sites.
//
// Everything here runs on a search's worker thread (or is a pure function) and touches no
// application state; it reads board folders straight from disk.
//
//   signature.cpp   signatures, the cache file and its board-wide update
//   search.cpp      the board list, the scores and the search
//   web_search.cpp  colour words, percent-encoding and the search links
#pragma once

#include "filters/filters.hpp"
#include "image/image.hpp"
#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace jobs {
class Pool;
class Stop;
}

namespace library {

namespace fs = std::filesystem;

// ---- Signatures and their cache -------------------------------------------------------------------

inline constexpr std::size_t grid_side = 8;
inline constexpr std::size_t grid_cells = grid_side * grid_side;
inline constexpr std::size_t palette_size = 6;

struct Signature {
    std::vector<std::uint8_t> values;         // mean L* per cell, row by row; 64 when computed
    std::vector<filters::Weighted> palette;   // largest share first, at most six
    bool operator==(const Signature&) const = default;
};

// Picture key (its file name in the board's "images" folder) -> signature.
using SignatureMap = std::unordered_map<std::string, Signature>;

// The signature of a decoded picture.
Signature signature_of(const image::Image& picture);
// The signature of a picture file, the format named by its extension; the codec's text on failure.
util::Result<Signature> signature(const fs::path& picture);

// The cache file's text: compact, "values" before "palette", shares in their shortest form.
std::string write_signatures(const SignatureMap& map);
// The cache file read back; none for anything the format does not allow.
std::optional<SignatureMap> parse_signatures(std::string_view text);

// The signatures of the board's pictures as far as they can be computed, after bringing the
// board's "signatures.json" up to date (missing ones computed on `pool` when given, rewritten
// through a temporary file when anything changed). Never fails: a board that cannot be read
// gives an empty map. Calls for the same board folder in this process take turns. Once `stop` is
// requested no further picture is read: the map (and the cache) hold what was computed by then.
SignatureMap board_signatures(const fs::path& board_dir, jobs::Pool* pool = nullptr, const jobs::Stop* stop = nullptr);

// ---- The search ---------------------------------------------------------------------------------

struct Match {
    fs::path board;    // the other board's folder as the board list spells it
    fs::path picture;  // board / "images" / key
    float layout = 0.0f;
    float color = 0.0f;
    bool operator==(const Match&) const = default;
};

struct Found {
    Signature source;
    std::vector<Match> matches;  // in the order found; ranking is the window's business
};

// Board folders to search: `open` first, then `recent`, then the folders under `root` holding a
// board.json; one path per board (canonical paths compared), the first spelling kept.
std::vector<fs::path> known_boards(const fs::path& open, const std::vector<fs::path>& recent, const fs::path& root);
// The same with the recent list and the boards root of this user.
std::vector<fs::path> known_boards(const fs::path& open);

// 1 for equal grids (or a grid and its left-right mirror), 0 from an average difference of 40 L*.
float layout_score(const std::vector<std::uint8_t>& source, const std::vector<std::uint8_t>& candidate);
// 1 for equal palettes, 0 from a share-weighted nearest-colour distance of 60 in L*a*b*.
float color_score(const std::vector<filters::Weighted>& source, const std::vector<filters::Weighted>& candidate);

// The pictures of the other boards against the picture `key` of the open board, every picture
// content listed once and never the source's own. `boards` is known_boards(open) in the running
// program; the open board must come first. A `stop` requested meanwhile ends it between
// pictures, with the error "stopped".
util::Result<Found> find_similar(const std::vector<fs::path>& boards, const std::string& key, jobs::Pool* pool = nullptr,
                                 const jobs::Stop* stop = nullptr);
util::Result<Found> find_similar(const fs::path& open, const std::string& key, jobs::Pool* pool = nullptr,
                                 const jobs::Stop* stop = nullptr);

// ---- Colour words and web search links ----------------------------------------------------------

// The twelve colour words, never translated: they go into links as they are.
inline constexpr std::string_view color_words[] = {"red",  "orange", "yellow", "green", "teal",  "blue",
                                                   "purple", "pink", "brown",  "black", "white", "gray"};

// The colour choice of a web image search.
struct Tone {
    enum class Kind : std::uint8_t { Any, BlackAndWhite, Word };
    Kind kind = Kind::Any;
    std::string word;  // one of color_words for Kind::Word

    static Tone any() { return {}; }
    static Tone black_and_white() { return {Kind::BlackAndWhite, {}}; }
    static Tone color(std::string_view w) { return {Kind::Word, std::string(w)}; }
    bool operator==(const Tone&) const = default;
};

// The outside image-search services; any other number counts as Google Images.
enum class Service : std::uint8_t { GoogleImages, Unsplash, Pinterest, ArtStation };

// One colour word for a weighted palette: its dominant hue, else the lightness of its first colour.
std::string_view color_name(const std::vector<filters::Weighted>& palette);
// Percent-encoding: ASCII letters, digits and "-._~" stay, every other byte becomes %XX.
std::string encode(std::string_view text);
// The link that opens an image search for `subject` (trimmed) in the given tone.
std::string search_url(std::uint8_t service, std::string_view subject, const Tone& tone);

}  // namespace library
