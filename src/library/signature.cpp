// Signatures and the per-board cache "signatures.json".
//
//   the signature   grid of lightness on a 32 x 32 resample, weighted palette of six
//   the cache file  compact writer, strict reader
//   the board       bringing one board's cache up to date, one caller per board at a time
#include "library/library.hpp"

#include "board/document.hpp"
#include "board/store.hpp"
#include "filters/color.hpp"
#include "image/codec.hpp"
#include "jobs/pool.hpp"
#include "jobs/stop.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "util/files.hpp"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace library {

// ---- the signature ----------------------------------------------------------------------------

namespace {

constexpr std::uint32_t grid_resample = 32;  // pixels per side of the picture the grid averages
// A JPEG is decoded at the smallest DCT scale still covering this side: the palette samples at
// most 160 x 160 area averages and the grid 32 x 32, so nothing finer is ever looked at.
constexpr std::uint32_t decode_side = 160;

std::vector<std::uint8_t> lightness_grid(const image::Image& picture) {
    const image::Image small = image::resize(picture, grid_resample, grid_resample, image::Sampling::Triangle);
    std::array<float, grid_cells> sums{};
    if (small.empty()) return std::vector<std::uint8_t>(grid_cells, 0);
    constexpr std::uint32_t cell = grid_resample / grid_side;
    for (std::uint32_t y = 0; y < grid_resample; ++y)
        for (std::uint32_t x = 0; x < grid_resample; ++x) {
            const std::uint8_t* p = small.px(x, y);
            sums[(y / cell) * grid_side + x / cell] += filters::lightness(p[0], p[1], p[2]) * 0.0625f;
        }
    std::vector<std::uint8_t> values(grid_cells);
    for (std::size_t i = 0; i < grid_cells; ++i) values[i] = filters::to_byte(sums[i]);
    return values;
}

}  // namespace

Signature signature_of(const image::Image& picture) {
    return Signature{lightness_grid(picture), filters::weighted_palette(picture, palette_size)};
}

util::Result<Signature> signature(const fs::path& picture) {
    if (!image::format_from_name(picture.filename().string())) return util::error("unsupported image format");
    auto bytes = image::read_picture(picture);
    if (!bytes) return util::error(bytes.error());
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    auto decoded = image::decode_covering(data, decode_side);
    if (!decoded) return util::error(decoded.error());
    return signature_of(*decoded);
}

// ---- the cache file ---------------------------------------------------------------------------

std::string write_signatures(const SignatureMap& map) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, sig] : map) {
        if (!first) out += ',';
        first = false;
        json::append_quoted(out, key);
        out += ":{\"values\":[";
        for (std::size_t i = 0; i < sig.values.size(); ++i) {
            if (i) out += ',';
            out += std::to_string(sig.values[i]);
        }
        out += "],\"palette\":[";
        for (std::size_t i = 0; i < sig.palette.size(); ++i) {
            const auto& w = sig.palette[i];
            if (i) out += ',';
            out += "[[" + std::to_string(w.color[0]) + ',' + std::to_string(w.color[1]) + ',' +
                   std::to_string(w.color[2]) + "],";
            json::append_f32(out, w.share);
            out += ']';
        }
        out += "]}";
    }
    out += '}';
    return out;
}

namespace {

std::uint8_t read_byte(json::Reader& r) { return static_cast<std::uint8_t>(r.read_unsigned(255, "u8")); }

std::vector<std::uint8_t> read_values(json::Reader& r) {
    std::vector<std::uint8_t> values;
    r.begin_array();
    while (r.next_element()) values.push_back(read_byte(r));
    r.end_array();
    return values;
}

// [[r, g, b], share]
filters::Weighted read_pair(json::Reader& r) {
    filters::Weighted w;
    r.begin_array();
    if (!r.next_element()) r.fail_peek("invalid length 0, expected a colour and a share");
    r.begin_array();
    for (auto& c : w.color) {
        if (!r.next_element()) r.fail_peek("invalid length, expected three channels");
        c = read_byte(r);
    }
    r.expect_array_close();
    r.end_array();
    if (!r.next_element()) r.fail_peek("invalid length 1, expected a colour and a share");
    w.share = r.read_f32();
    r.expect_array_close();
    r.end_array();
    return w;
}

std::vector<filters::Weighted> read_palette(json::Reader& r) {
    std::vector<filters::Weighted> palette;
    r.begin_array();
    while (r.next_element()) palette.push_back(read_pair(r));
    r.end_array();
    return palette;
}

// An object {"values": [...], "palette": [...]} (other members ignored, none twice) or the
// pair [values, palette].
Signature read_signature(json::Reader& r) {
    Signature sig;
    if (r.peek() == '[') {
        r.begin_array();
        if (!r.next_element()) r.fail_peek("invalid length 0, expected values and palette");
        sig.values = read_values(r);
        if (!r.next_element()) r.fail_peek("invalid length 1, expected values and palette");
        sig.palette = read_palette(r);
        r.expect_array_close();
        r.end_array();
        return sig;
    }
    if (r.peek() != '{') r.invalid_type("a signature");
    r.begin_object();
    std::set<std::string> seen;
    std::string key;
    while (r.next_key(key)) {
        if (!seen.insert(key).second) r.fail_here("duplicate field `" + key + "`");
        if (key == "values")
            sig.values = read_values(r);
        else if (key == "palette")
            sig.palette = read_palette(r);
        else
            r.skip_value();
    }
    if (!seen.contains("values")) r.fail_here("missing field `values`");
    if (!seen.contains("palette")) r.fail_here("missing field `palette`");
    r.end_object();
    return sig;
}

}  // namespace

std::optional<SignatureMap> parse_signatures(std::string_view text) {
    try {
        json::Reader r(text);
        if (r.peek() != '{') r.invalid_type("a map");
        SignatureMap map;
        r.begin_object();
        std::string key;
        while (r.next_key(key)) map[key] = read_signature(r);  // a later member wins
        r.end_object();
        r.expect_end();
        return map;
    } catch (const json::ParseError&) {
        return std::nullopt;
    }
}

// ---- the board --------------------------------------------------------------------------------

namespace {

// The pictures of the board: only keys that name one file inside "images", so a hand-edited
// board.json cannot make the search read files elsewhere.
std::set<std::string> picture_keys(const fs::path& dir, const board::Board& b) {
    std::set<std::string> keys;
    for (const auto& item : b.items)
        if (item.kind.is<board::Kind::Image>() && board::picture_path(dir, item.file)) keys.insert(item.file);
    return keys;
}

// One mutex per board folder for the life of the process, so two searches never decode the same
// board's pictures at once or write its cache over each other.
std::mutex& board_lock(const fs::path& board_dir) {
    static std::mutex guard;
    static std::map<fs::path, std::unique_ptr<std::mutex>> locks;
    std::error_code ec;
    fs::path key = fs::canonical(board_dir, ec);
    if (ec) key = board_dir.lexically_normal();
    std::lock_guard lock(guard);
    auto& slot = locks[key];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

// The signatures of the pictures named, each slot empty where it failed or was not reached before
// a stop; on `pool`'s cores when given.
std::vector<std::optional<Signature>> compute_all(const fs::path& images, const std::vector<std::string>& keys,
                                                  jobs::Pool* pool, const jobs::Stop* stop) {
    std::vector<std::optional<Signature>> out(keys.size());
    auto one = [&](std::size_t i) {
        if (stop && stop->requested()) return;
        if (auto sig = signature(images / keys[i])) out[i] = std::move(*sig);
    };
    if (pool && keys.size() > 1)
        pool->run_all(keys.size(), one);
    else
        for (std::size_t i = 0; i < keys.size(); ++i) one(i);
    return out;
}

}  // namespace

SignatureMap board_signatures(const fs::path& board_dir, jobs::Pool* pool, const jobs::Stop* stop) {
    std::lock_guard turn(board_lock(board_dir));
    auto doc = util::read_file_within(board_dir / "board.json", board::max_document_bytes);
    if (!doc) return {};
    auto b = board::read_document(*doc);
    if (!b) return {};

    const fs::path cache_path = board_dir / "signatures.json";
    SignatureMap map;
    if (auto cached = util::read_file_within(cache_path, board::max_document_bytes))
        if (auto parsed = parse_signatures(*cached)) map = std::move(*parsed);

    const std::set<std::string> keys = picture_keys(board_dir, *b);
    bool changed = std::erase_if(map, [&](const auto& entry) { return !keys.contains(entry.first); }) > 0;

    std::vector<std::string> missing;
    for (const auto& key : keys)
        if (!map.contains(key)) missing.push_back(key);
    auto computed = compute_all(board_dir / "images", missing, pool, stop);
    for (std::size_t i = 0; i < missing.size(); ++i)
        if (computed[i]) {
            map.emplace(missing[i], std::move(*computed[i]));
            changed = true;
        }

    // Through a temporary file: a search reading the cache meanwhile sees the old or the new one.
    if (changed) (void)util::write_file_atomic(cache_path, write_signatures(map), util::unique_tmp_path(cache_path));
    return map;
}

}  // namespace library
