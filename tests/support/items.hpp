// Board items for tests: one maker per kind of card, each with an id and nothing else set beyond
// what that kind needs, and named setters for what a test cares about:
//     support::picture(3).file("a.png").at({0, 200}).size({80, 60})
// A builder turns into a board::Item wherever one is expected.
#pragma once

#include "board/model.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace support {

class ItemBuilder {
public:
    ItemBuilder(std::uint64_t id, board::Kind kind) {
        item_.id = id;
        item_.kind = std::move(kind);
    }

    ItemBuilder& at(board::Vec2 pos) { return set(item_.pos, pos); }
    ItemBuilder& size(board::Vec2 size) { return set(item_.size, size); }
    ItemBuilder& file(std::string file) { return set(item_.file, std::move(file)); }
    ItemBuilder& tags(std::vector<std::string> tags) { return set(item_.tags, std::move(tags)); }
    ItemBuilder& caption(std::string caption) { return set(item_.caption, std::move(caption)); }
    ItemBuilder& crop(board::Rect4 crop) { return set(item_.crop, crop); }
    ItemBuilder& rotation(std::uint8_t quarter_turns) { return set(item_.rotation, quarter_turns); }
    ItemBuilder& flip_x(bool flip = true) { return set(item_.flip_x, flip); }
    ItemBuilder& adjust(board::Adjust adjust) { return set(item_.adjust, adjust); }
    ItemBuilder& marks(std::vector<board::Mark> marks) { return set(item_.marks, std::move(marks)); }

    const board::Item& item() const { return item_; }
    operator board::Item() const { return item_; }

private:
    template <class T, class V>
    ItemBuilder& set(T& field, V&& value) {
        field = std::forward<V>(value);
        return *this;
    }
    board::Item item_;
};

// Any kind, as the test spells it.
inline ItemBuilder card(std::uint64_t id, board::Kind kind) { return {id, std::move(kind)}; }
// A picture card; its file is set apart, as most tests name or store the file themselves.
inline ItemBuilder picture(std::uint64_t id = 0) { return {id, board::Kind::Image{}}; }
// A note the size of a new one-line note.
inline ItemBuilder note(std::uint64_t id, std::string text, std::uint8_t color = 0) {
    return ItemBuilder(id, board::Kind::Note{std::move(text), color}).size({260.0f, 47.4f});
}
inline ItemBuilder frame(std::uint64_t id, std::string title) { return {id, board::Kind::Frame{std::move(title)}}; }
inline ItemBuilder palette(std::uint64_t id, std::vector<board::Rgb> colors) {
    return {id, board::Kind::Palette{std::move(colors)}};
}
inline ItemBuilder drawing(std::uint64_t id, board::Mark mark) { return {id, board::Kind::Drawing{std::move(mark)}}; }
inline ItemBuilder link(std::uint64_t id, std::string url, std::string title = {}) {
    return {id, board::Kind::Link{std::move(url), std::move(title)}};
}
inline ItemBuilder placeholder(std::uint64_t id, std::string label) {
    return {id, board::Kind::Placeholder{std::move(label)}};
}

}  // namespace support
