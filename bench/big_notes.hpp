// A board of long notes, as boards kept for years of written studies hold them: the document is
// mostly text, hundreds of megabytes at 200,000 notes.
#pragma once

#include "board/model.hpp"

#include <string>
#include <utility>

// n notes of about a kilobyte each, 400 to a row.
inline board::Board big_notes(std::size_t n) {
    board::Board b;
    const std::string words = "gesture study, weight on the back foot, light from the upper left; ";
    for (std::size_t i = 0; i < n; ++i) {
        board::Item it;
        it.id = b.next_id++;
        std::string text = "note " + std::to_string(i) + ": ";
        while (text.size() < 900) text += words;
        it.kind = board::Kind::Note{std::move(text), 0};
        it.pos = {float(i % 400) * 270.0f, float(i / 400) * 60.0f};
        it.size = {260.0f, 47.4f};
        b.items.push_back(std::move(it));
    }
    return b;
}
