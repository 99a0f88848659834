// Colour services: the value grey of one colour and the dominant colours of a picture
// (k-means on at most 160 x 160 samples, seeded farthest-first from the mean colour).
#include "filters/color.hpp"
#include "filters/filters.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace filters {

namespace {

constexpr std::uint32_t sample_side = 160;
constexpr std::uint8_t min_alpha = 16;  // pixels at or below this are not counted
constexpr int max_passes = 20;

using Point = std::array<float, 3>;

float dist2(const Point& a, const Point& b) {
    const float dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
}

// Collects the counted pixels as points in 0..255 per channel; the result is empty when no pixel
// has enough alpha. The resampled picture is declared outside the branch because sample may point
// to it until the end.
std::vector<Point> opaque_points(const image::Image& picture) {
    image::Image resampled;
    const image::Image* sample = &picture;
    if (std::max(picture.width, picture.height) > sample_side) {
        // Both sides become 160 whatever the aspect ratio: a 400 x 100 picture turns square. That
        // does no harm here, as the clustering looks at colours and never at positions.
        resampled = image::resize(picture, sample_side, sample_side, image::Sampling::Box);
        sample = &resampled;
    }
    std::vector<Point> points;
    points.reserve(std::size_t(sample->width) * sample->height);
    for (std::size_t i = 0; i + 3 < sample->pixels.size(); i += 4) {
        const std::uint8_t* p = sample->pixels.data() + i;
        if (p[3] > min_alpha) points.push_back({float(p[0]), float(p[1]), float(p[2])});
    }
    return points;
}

// Needs at least one point, as the mean divides by their number, and returns at least the mean
// even for k = 0; weighted_palette rules out both cases first. The result can hold fewer than k
// centres.
std::vector<Point> seed(const std::vector<Point>& points, std::size_t k) {
    Point mean{0, 0, 0};
    for (const Point& p : points)
        for (int c = 0; c < 3; ++c) mean[c] += p[c];
    for (int c = 0; c < 3; ++c) mean[c] /= static_cast<float>(points.size());

    std::vector<Point> centres{mean};
    std::vector<float> d(points.size());
    // d holds each point's squared distance to its nearest centre so far, so a new centre needs
    // only one comparison per point instead of a pass over all centres.
    for (std::size_t i = 0; i < points.size(); ++i) d[i] = dist2(points[i], mean);
    while (centres.size() < k) {
        std::size_t far = 0;
        for (std::size_t i = 1; i < d.size(); ++i)
            if (d[i] >= d[far]) far = i;  // the last of equal distances wins
        // Here even the farthest point lies less than one channel level from a centre, and another
        // seed would only split near-identical colours.
        if (d[far] < 1.0f) break;         // fewer distinct colours than asked for
        const Point next = points[far];
        centres.push_back(next);
        for (std::size_t i = 0; i < points.size(); ++i) d[i] = std::min(d[i], dist2(points[i], next));
    }
    return centres;
}

}  // namespace

board::Rgb value_gray(board::Rgb color, bool quantise, std::uint32_t n) {
    float l = lightness(color[0], color[1], color[2]);
    // With n = 1 there is no spacing between tones and n - 1 would be a zero divisor, so the plain
    // lightness is kept.
    if (quantise && n > 1) {
        const float nf = static_cast<float>(n);
        const float product = std::floor(nf * (l / 100.0f));
        // The limits are applied before the cast because converting a negative or too large float
        // to an integer is undefined. Lightness 100 with n = 5 gives a product of 5, which the cap
        // moves into the top band, 4.
        const std::uint32_t band = product > 0.0f ? std::min(static_cast<std::uint32_t>(std::min(product, nf)), n - 1) : 0;
        // Tones run evenly from lightness 8 to 95. For n = 5, a lightness of 50 falls in band 2
        // and becomes 2 * 87 / 4 + 8 = 51.5.
        l = static_cast<float>(band) * 87.0f / static_cast<float>(n - 1) + 8.0f;
    }
    const std::uint8_t g = gray_byte(l);
    return {g, g, g};
}

std::vector<Weighted> weighted_palette(const image::Image& picture, std::size_t k) {
    if (k == 0) return {};
    const std::vector<Point> points = opaque_points(picture);
    if (points.empty()) return {};

    std::vector<Point> centres = seed(points, k);
    // Declared outside the loop because the order and the shares below use the counts of the last
    // pass.
    std::vector<std::size_t> counts(centres.size(), 0);
    for (int pass = 0; pass < max_passes; ++pass) {
        std::fill(counts.begin(), counts.end(), 0);
        std::vector<Point> sums(centres.size(), Point{0, 0, 0});
        for (const Point& p : points) {
            std::size_t best = 0;
            float best_d = dist2(p, centres[0]);
            for (std::size_t c = 1; c < centres.size(); ++c) {
                const float dc = dist2(p, centres[c]);
                if (dc < best_d) {  // ties keep the centre found earlier
                    best_d = dc;
                    best = c;
                }
            }
            ++counts[best];
            for (int ch = 0; ch < 3; ++ch) sums[best][ch] += p[ch];
        }
        float largest_move = 0.0f;
        for (std::size_t c = 0; c < centres.size(); ++c) {
            // A centre without points stays where it is, avoiding 0 / 0, and may still win points
            // in a later pass.
            if (counts[c] == 0) continue;
            Point moved;
            for (int ch = 0; ch < 3; ++ch) moved[ch] = sums[c][ch] / static_cast<float>(counts[c]);
            largest_move = std::max(largest_move, dist2(moved, centres[c]));
            centres[c] = moved;
        }
        // The distance is squared, so 0.25 means that no centre moved by half a channel level or
        // more. The pass limit ends the loop if that never happens.
        if (largest_move < 0.25f) break;
    }

    std::vector<std::size_t> order;
    // Centres that ended without points are left out, so the palette can be shorter than the list
    // of seeds.
    for (std::size_t c = 0; c < centres.size(); ++c)
        if (counts[c] > 0) order.push_back(c);
    // The stable sort leaves colours with equal counts in seeding order, so the same picture gives
    // the same palette order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return counts[a] > counts[b]; });

    std::vector<Weighted> out;
    out.reserve(order.size());
    // Shares are relative to the counted samples, not to the whole picture: 6400 of 25600 points
    // give 0.25, and transparent areas do not lower it.
    const float total = static_cast<float>(points.size());
    for (std::size_t c : order) {
        const Point& p = centres[c];
        out.push_back({{to_byte(p[0]), to_byte(p[1]), to_byte(p[2])}, static_cast<float>(counts[c]) / total});
    }
    return out;
}

std::vector<board::Rgb> palette(const image::Image& picture, std::size_t k) {
    std::vector<board::Rgb> out;
    for (const Weighted& w : weighted_palette(picture, k)) out.push_back(w.color);
    return out;
}

}  // namespace filters
