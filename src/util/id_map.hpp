// A map from 64-bit ids to values in one flat array (open addressing, linear probing): what a
// pass over every card reads or writes per card per frame, where a node per entry would cost a
// cache miss and a division each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace util {

template <class V>
class IdMap {
public:
    V* find(std::uint64_t id) {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = home(id);; i = (i + 1) & mask()) {
            Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.id == id) return &s.value;
        }
    }
    const V* find(std::uint64_t id) const { return const_cast<IdMap*>(this)->find(id); }

    // The value of `id`, value-initialised when it was not there.
    V& operator[](std::uint64_t id) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        std::size_t i = home(id);
        for (; slots_[i].used; i = (i + 1) & mask())
            if (slots_[i].id == id) return slots_[i].value;
        ++size_;
        slots_[i] = Slot{id, V{}, true};
        return slots_[i].value;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Keeps the array: a cache that clears its index on every eviction refills it in place.
    void clear() {
        for (Slot& s : slots_) s = Slot{};
        size_ = 0;
    }

private:
    struct Slot {
        std::uint64_t id = 0;
        V value{};
        bool used = false;
    };

    std::size_t mask() const { return slots_.size() - 1; }
    // Ids handed out one after another take neighbouring slots, so a pass over the cards in
    // board order walks the array in order; the high bits are folded in so ids far apart in the
    // same low bits do not pile up.
    std::size_t home(std::uint64_t id) const {
        id ^= id >> 32;
        id ^= id >> 16;
        return std::size_t(id) & mask();
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        const std::size_t n = old.empty() ? 16 : old.size() * 2;
        slots_.assign(n, Slot{});
        size_ = 0;
        for (Slot& s : old)
            if (s.used) (*this)[s.id] = std::move(s.value);
    }

    std::vector<Slot> slots_;  // a power of two long, at most half full
    std::size_t size_ = 0;
};

}  // namespace util
