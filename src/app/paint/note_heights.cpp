#include "app/paint/note_heights.hpp"

#include "app/paint/board_paint.hpp"

#include <algorithm>
#include <functional>
#include <string_view>

namespace app {

static std::size_t text_hash(const std::string& text) { return std::hash<std::string_view>{}(text); }

bool NoteHeights::settled(std::uint64_t generation, const TextMeasurer& measurer, bool editing,
                          const std::vector<board::Item>& items) const {
    if (!settled_ || editing) return false;
    const Settled& s = *settled_;
    return s.generation == generation && s.changes == changes_ && s.items == items.data() &&
           s.count == items.size() && s.font == note_font(measurer);
}

NoteHeights::Pass NoteHeights::pass(std::uint64_t generation, TextMeasurer& measurer,
                                    std::optional<std::uint64_t> edited, const std::vector<board::Item>& items) {
    if (generation != generation_) {
        slots_.clear();
        generation_ = generation;
    }
    return Pass(*this, measurer, edited, items);
}

NoteHeights::Pass::Pass(NoteHeights& cache, TextMeasurer& measurer, std::optional<std::uint64_t> edited,
                        const std::vector<board::Item>& items)
    : cache_(cache), measurer_(measurer), font_(note_font(measurer)), edited_(edited), items_(items) {
    cache_.settled_.reset();
    // the slots past the items stay until the end of the pass: their notes may have moved up
    if (cache_.slots_.size() < items.size()) cache_.slots_.resize(items.size());
}

// What the pass leaves is settled when every note was measured and none is being edited. The
// changes the layout made itself (mark_dirty) are counted in.
NoteHeights::Pass::~Pass() {
    cache_.slots_.resize(items_.size());
    if (!left_ && !edited_)
        cache_.settled_ = Settled{cache_.generation_, items_.data(), items_.size(), font_, cache_.changes_};
}

// Slots stay by index while the order stays. The first slot that holds another item keeps the
// last pass's slots aside by id: those before it are this pass's already, for items whose ids
// come no more.
void NoteHeights::Pass::keep_aside() {
    if (reordered_) return;
    reordered_ = true;
    for (const Slot& s : cache_.slots_)
        if (s.measured) moved_.emplace(s.id, s);
}

const NoteHeights::Slot* NoteHeights::Pass::last(std::size_t index, std::uint64_t id) {
    const Slot& here = cache_.slots_[index];
    if (!reordered_ && here.measured && here.id == id) return &here;
    keep_aside();
    const auto it = moved_.find(id);
    return it == moved_.end() ? nullptr : &it->second;
}

void NoteHeights::Pass::other(std::size_t index) {
    Slot& slot = cache_.slots_[index];
    if (!slot.measured) return;
    keep_aside();
    slot = Slot{};
}

bool NoteHeights::Pass::unchanged(const Slot& s, std::uint64_t id, const std::string& text, float width) const {
    if (s.font != font_ || s.width != width || s.length != text.size()) return false;
    if (s.data == text.data() && id != edited_) return true;
    return s.hash == text_hash(text);
}

std::optional<float> NoteHeights::Pass::known(std::size_t index, std::uint64_t id, const std::string& text,
                                              float width) {
    const Slot* last_seen = last(index, id);
    if (!last_seen || !unchanged(*last_seen, id, text, width)) return std::nullopt;
    Slot& slot = cache_.slots_[index];
    if (last_seen != &slot) slot = *last_seen;
    slot.data = text.data();
    return slot.height;
}

std::optional<float> NoteHeights::Pass::measure(std::size_t index, std::uint64_t id, const std::string& text,
                                                float width, bool on_screen) {
    Slot& slot = cache_.slots_[index];
    if (budget_ == 0 && !on_screen) {
        left_ = true;
        slot = Slot{.id = id};  // measured by a later frame
        return std::nullopt;
    }
    budget_ -= std::min(budget_, std::max<std::size_t>(text.size(), 1));
    slot = Slot{.id = id,
                .measured = true,
                .data = text.data(),
                .length = text.size(),
                .hash = text_hash(text),
                .width = width,
                .font = font_,
                .height = note_height(measurer_, text, width)};
    return slot.height;
}

}  // namespace app
