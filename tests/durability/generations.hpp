// The boards the crash tests write, one per generation number, computed the same way by the
// saving child and by the checking parent: the parent can tell exactly which document and which
// picture bytes a generation must have on disk.
#pragma once

#include "board/model.hpp"
#include "board/store.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace durability {

inline std::uint64_t splitmix(std::uint64_t& s) {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

inline constexpr int pictures_per_generation = 2;

// Picture k of generation g: 48 to 208 KiB, large enough that a kill often lands mid-write.
inline std::string picture_bytes(std::uint64_t g, int k) {
    std::uint64_t s = g * 1000003ull + static_cast<std::uint64_t>(k);
    const std::size_t size = (48u << 10) + splitmix(s) % (160u << 10);
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t v = splitmix(s);
        for (std::size_t j = 0; j < 8 && i + j < size; ++j) out[i + j] = static_cast<char>(v >> (8 * j));
    }
    return out;
}

inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline std::string picture_name(std::uint64_t g, int k) { return board::content_name(as_bytes(picture_bytes(g, k)), "png"); }

// The generations whose pictures board g shows: g itself and the two before it.
inline std::vector<std::uint64_t> shown_generations(std::uint64_t g) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t h = g >= 2 ? g - 2 : 0; h <= g; ++h)
        if (h >= 1) out.push_back(h);
    return out;
}

inline const std::string_view generation_prefix = "generation ";

// Board g: its pictures, a note naming the generation, and a varying number of further cards
// so the document's length changes from one save to the next.
inline board::Board board_of(std::uint64_t g) {
    board::Board b;
    std::uint64_t id = 1;
    for (std::uint64_t h : shown_generations(g))
        for (int k = 0; k < pictures_per_generation; ++k)
            b.items.push_back(board::Item{.id = id++, .file = picture_name(h, k),
                                          .pos = {static_cast<float>(h) * 300.0f, static_cast<float>(k) * 200.0f},
                                          .size = {280.0f, 180.0f}});
    b.items.push_back(board::Item{.id = id++, .pos = {-400.0f, 0.0f}, .size = {200.0f, 100.0f},
                                  .kind = board::Kind::Note{std::string(generation_prefix) + std::to_string(g), 2}});
    for (std::uint64_t extra = 0; extra < g % 23; ++extra)
        b.items.push_back(board::Item{.id = id++, .pos = {0.0f, -100.0f * static_cast<float>(extra)}, .size = {50.0f, 50.0f},
                                      .tags = {"filler", std::string(g % 200, 'x')}});
    b.view = {{static_cast<float>(g), -static_cast<float>(g)}, 1.0f + static_cast<float>(g % 7) / 4.0f};
    b.next_id = id;
    return b;
}

// The generation a board says it is, from its note; none for any other board.
inline std::optional<std::uint64_t> generation_of(const board::Board& b) {
    for (const board::Item& item : b.items)
        if (const auto* note = item.kind.get<board::Kind::Note>(); note && note->text.starts_with(generation_prefix)) {
            std::uint64_t g = 0;
            for (char c : std::string_view(note->text).substr(generation_prefix.size())) {
                if (c < '0' || c > '9') return std::nullopt;
                g = g * 10 + static_cast<std::uint64_t>(c - '0');
            }
            return g;
        }
    return std::nullopt;
}

}  // namespace durability
