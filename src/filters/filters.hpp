// filters: how a picture is shown — plain, grey, a study view, a tone adjustment over one of those,
// or a colour-vision simulation — and the colour services built on the same arithmetic (value
// greys, weighted palettes). Pure functions: no state, no I/O, no failure. Safe on any thread.
#pragma once

#include "board/model.hpp"
#include "image/image.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace filters {

// A simulated colour-vision deficiency. The order indexes the simulation matrices.
enum class Vision : std::uint8_t { Deuteranopia, Protanopia, Tritanopia };

inline constexpr std::string_view vision_names[] = {"Deuteranopia", "Protanopia", "Tritanopia"};
constexpr std::string_view name(Vision v) { return vision_names[static_cast<std::size_t>(v)]; }

// Rows give output R, G, B from linear (R, G, B); full-severity Machado-Oliveira-Fernandes.
using Matrix = std::array<std::array<float, 3>, 3>;
const Matrix& matrix(Vision v);

// One colour as a person with the deficiency sees it (exact, no tables).
board::Rgb see(Vision v, board::Rgb color);

struct Filter {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Gray {
        bool operator==(const Gray&) const = default;
    };
    struct Analysis {
        board::Analysis view = board::Analysis::None;
        bool operator==(const Analysis&) const = default;
    };
    struct Vision {
        filters::Vision deficiency = filters::Vision::Deuteranopia;
        bool operator==(const Vision&) const = default;
    };
    // What an adjustment is applied under: never another adjustment or a vision simulation.
    using Base = std::variant<None, Gray, Analysis>;
    struct Adjusted {
        Base base;
        std::int8_t brightness = 0;
        std::int8_t contrast = 0;
        std::int8_t saturation = 0;
        bool operator==(const Adjusted&) const = default;
    };

    std::variant<None, Gray, Analysis, Adjusted, Vision> value;

    static Filter none() { return {None{}}; }
    static Filter gray() { return {Gray{}}; }
    static Filter study(board::Analysis view) { return {Analysis{view}}; }
    static Filter vision(filters::Vision v) { return {Vision{v}}; }
    static Filter adjusted(Base base, board::Adjust a) {
        return {Adjusted{base, a.brightness, a.contrast, a.saturation}};
    }

    // The texture key of the picture `name` under this filter. The Adjust window finds the
    // textures of an adjusted picture as keys that start with the name and contain "#adj".
    std::string key(std::string_view name) const;

    bool operator==(const Filter&) const = default;
};

// The filter an item asks for by itself: adjustment over (study view, else grey, else plain);
// the study view wins over the black-and-white flag.
Filter item_filter(const board::Item& item);

// The picture under the filter, same width and height, alpha kept. Adjustments outside
// -100..100 are clamped.
image::Image apply(image::Image picture, const Filter& filter);

// ---- pieces of apply, exposed for reuse and tests ----

// A single-channel float map, rows top to bottom.
struct Map {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float> values;
};

// The three box widths of the approximate Gaussian blur of sigma, and the radius a width blurs with.
std::array<int, 3> box_widths(float sigma);
int box_radius(int width);

// Approximate Gaussian blur (three box passes, each horizontal then vertical, edges repeated).
// Bytes are rounded and clamped after every direction; maps stay float.
void blur(image::Image& picture, float sigma);
void blur(Map& map, float sigma);

// Whole-picture study views (the picture is changed in place).
void value_bands(image::Image& picture, std::uint32_t n);
void saturation_map(image::Image& picture);
image::Image detail_map(const image::Image& picture);
image::Image squint(const image::Image& picture);
void adjust(image::Image& picture, int brightness, int contrast, int saturation);
void simulate(image::Image& picture, Vision v);

// ---- colour services ----

// The grey of a colour by its lightness; with quantise and n > 1, one of n value tones.
board::Rgb value_gray(board::Rgb color, bool quantise, std::uint32_t n);

struct Weighted {
    board::Rgb color{};
    float share = 0.0f;  // of the counted (alpha > 16) pixels
    bool operator==(const Weighted&) const = default;
};

// Up to k dominant colours with their shares, largest share first.
std::vector<Weighted> weighted_palette(const image::Image& picture, std::size_t k);
// The colours of weighted_palette, in the same order.
std::vector<board::Rgb> palette(const image::Image& picture, std::size_t k);

}  // namespace filters
