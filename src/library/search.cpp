// The similar-picture search: which boards there are, how two signatures score, and the walk
// over the other boards' caches.
#include "library/library.hpp"

#include "board/store.hpp"
#include "boards/boards.hpp"
#include "filters/color.hpp"
#include "jobs/pool.hpp"
#include "jobs/stop.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

namespace library {

// ---- the boards -------------------------------------------------------------------------------

namespace {

// The folders under the boards root that hold a board.json (links followed), in listing order.
std::vector<fs::path> boards_under(const fs::path& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code file_ec;
        if (fs::is_regular_file(it->path() / "board.json", file_ec)) out.push_back(it->path());
    }
    return out;
}

fs::path identity(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::canonical(p, ec);
    return ec ? p : c;
}

}  // namespace

std::vector<fs::path> known_boards(const fs::path& open, const std::vector<fs::path>& recent, const fs::path& root) {
    std::vector<fs::path> all{open};
    all.insert(all.end(), recent.begin(), recent.end());
    for (auto& p : boards_under(root)) all.push_back(std::move(p));

    std::vector<fs::path> out;
    std::set<fs::path> seen;
    for (auto& p : all)
        if (seen.insert(identity(p)).second) out.push_back(std::move(p));
    return out;
}

std::vector<fs::path> known_boards(const fs::path& open) {
    return known_boards(open, boards::recent(), boards::boards_root());
}

// ---- the scores -------------------------------------------------------------------------------

float layout_score(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.empty() || b.empty() || a.size() != b.size()) return 0.0f;
    const std::size_t n = a.size();
    float straight = 0.0f, mirrored = 0.0f;
    for (std::size_t i = 0; i < n; ++i) straight += std::fabs(float(a[i]) - float(b[i]));
    // A grid of other than 8 x 8 (only a hand-edited cache has one) is read as rows of 8 where it
    // can be, else as one row.
    const std::size_t w = n % grid_side == 0 ? grid_side : n;
    for (std::size_t r = 0; r < n / w; ++r)
        for (std::size_t c = 0; c < w; ++c) mirrored += std::fabs(float(a[r * w + c]) - float(b[r * w + (w - 1 - c)]));
    const float d = std::min(straight, mirrored) / float(n);
    return std::clamp(1.0f - d / 40.0f, 0.0f, 1.0f);
}

namespace {

using Lab = std::array<float, 3>;

Lab to_lab(const board::Rgb& c) {
    const auto& lin = filters::decode_table();
    const float r = lin[c[0]], g = lin[c[1]], b = lin[c[2]];
    const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f;
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f;
    auto f = [](float t) { return t > 0.008856452f ? std::cbrt(t) : (903.2963f * t + 16.0f) / 116.0f; };
    return {116.0f * f(y) - 16.0f, 500.0f * (f(x) - f(y)), 200.0f * (f(y) - f(z))};
}

float distance(const Lab& a, const Lab& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Sum over `from` of share x distance to the nearest colour of `to`.
float nearest_sum(const std::vector<filters::Weighted>& from, const std::vector<Lab>& from_lab,
                  const std::vector<Lab>& to_lab) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < from.size(); ++i) {
        float best = std::numeric_limits<float>::max();
        for (const auto& t : to_lab) best = std::min(best, distance(from_lab[i], t));
        sum += from[i].share * best;
    }
    return sum;
}

}  // namespace

float color_score(const std::vector<filters::Weighted>& p, const std::vector<filters::Weighted>& q) {
    if (p.empty() || q.empty()) return 0.0f;
    std::vector<Lab> pl, ql;
    for (const auto& w : p) pl.push_back(to_lab(w.color));
    for (const auto& w : q) ql.push_back(to_lab(w.color));
    const float a = nearest_sum(p, pl, ql), b = nearest_sum(q, ql, pl);
    return std::clamp(1.0f - ((a + b) / 2.0f) / 60.0f, 0.0f, 1.0f);
}

// ---- the search -------------------------------------------------------------------------------

util::Result<Found> find_similar(const std::vector<fs::path>& boards, const std::string& key, jobs::Pool* pool,
                                 const jobs::Stop* stop) {
    if (boards.empty()) return util::error("no board");
    const auto stopped = [stop] { return stop && stop->requested(); };
    const fs::path& open = boards.front();
    const SignatureMap own = board_signatures(open, pool, stop);
    if (stopped()) return util::error("stopped");

    Found found;
    if (auto it = own.find(key); it != own.end()) {
        found.source = it->second;
    } else {
        const auto path = board::picture_path(open, key);
        if (!path) return util::error("not a picture name: " + key);
        auto computed = signature(*path);
        if (!computed) return util::error(computed.error());
        found.source = std::move(*computed);
    }

    // Every picture the open board's saved document lists: a content already here is never
    // offered again. A source added since the last save is not among them, so its copies on
    // other boards are listed.
    std::unordered_set<std::string> seen;
    for (const auto& [k, sig] : own) seen.insert(k);

    // The other boards' caches are read (and brought up to date) side by side; the matches are
    // still taken in board-list order, so a content on two boards is listed with the first.
    std::vector<SignatureMap> maps(boards.size());
    auto read_one = [&](std::size_t i) { maps[i + 1] = board_signatures(boards[i + 1], pool, stop); };
    if (pool)
        pool->run_all(boards.size() - 1, read_one);
    else
        for (std::size_t i = 0; i + 1 < boards.size(); ++i) read_one(i);
    if (stopped()) return util::error("stopped");  // some boards were cut short: no partial list

    for (std::size_t b = 1; b < boards.size(); ++b) {
        for (const auto& [k, sig] : maps[b]) {
            if (!seen.insert(k).second) continue;
            found.matches.push_back(Match{boards[b], boards[b] / "images" / k, layout_score(found.source.values, sig.values),
                                          color_score(found.source.palette, sig.palette)});
        }
    }
    return found;
}

util::Result<Found> find_similar(const fs::path& open, const std::string& key, jobs::Pool* pool,
                                 const jobs::Stop* stop) {
    return find_similar(known_boards(open), key, pool, stop);
}

}  // namespace library
