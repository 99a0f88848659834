// Reuse of big pixel buffers between pictures decoded one after another.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "image/image.hpp"
#include "util/pages.hpp"

namespace image {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBig = std::size_t(4) << 20;      // smaller buffers come cheaply from malloc
constexpr std::size_t kKeptBytes = std::size_t(192) << 20;  // four 48 MB textures
constexpr auto kKeep = std::chrono::seconds(1);

struct Kept {
    std::vector<std::uint8_t> bytes;
    Clock::time_point since;
};

struct Shelf {
    std::mutex mutex;
    std::vector<Kept> kept;  // oldest first
    std::size_t bytes = 0;

    // Takes out what is past its time (and, with `room`, the oldest until `room` more fits);
    // the caller frees it outside the lock.
    std::vector<Kept> expired(Clock::time_point now, std::size_t room = 0) {
        std::vector<Kept> out;
        auto keep_from = kept.begin();
        std::size_t left = bytes;
        while (keep_from != kept.end() && (now - keep_from->since > kKeep || left + room > kKeptBytes)) {
            left -= keep_from->bytes.capacity();
            ++keep_from;
        }
        out.assign(std::make_move_iterator(kept.begin()), std::make_move_iterator(keep_from));
        kept.erase(kept.begin(), keep_from);
        bytes = left;
        return out;
    }
};

Shelf& shelf() {
    static Shelf s;
    return s;
}

}  // namespace


Image make_unfilled(std::uint32_t w, std::uint32_t h) {
    const std::size_t n = std::size_t(w) * h * 4;
    Image img;
    img.width = w;
    img.height = h;
    if (n >= kBig) {
        std::vector<Kept> old;
        {
            Shelf& s = shelf();
            std::lock_guard lock(s.mutex);
            old = s.expired(Clock::now());
            // the smallest kept buffer that holds the picture, if it wastes no more than half of itself
            auto best = s.kept.end();
            for (auto it = s.kept.begin(); it != s.kept.end(); ++it) {
                const std::size_t cap = it->bytes.capacity();
                if (cap >= n && cap / 2 <= n && (best == s.kept.end() || cap < best->bytes.capacity())) best = it;
            }
            if (best != s.kept.end()) {
                s.bytes -= best->bytes.capacity();
                img.pixels = std::move(best->bytes);
                s.kept.erase(best);
            }
        }
        if (img.pixels.capacity() < n) {
            img.pixels.reserve(n);
            util::advise_huge_pages(img.pixels.data(), n);
        }
    }
    img.pixels.resize(n);  // within the capacity of a kept buffer, only a grown part is cleared
    return img;
}

void recycle(Image&& img) {
    std::vector<std::uint8_t> bytes = std::move(img.pixels);
    img = Image{};
    const std::size_t cap = bytes.capacity();
    if (cap < kBig || cap > kKeptBytes) return;
    std::vector<Kept> old;
    Shelf& s = shelf();
    std::lock_guard lock(s.mutex);
    const auto now = Clock::now();
    old = s.expired(now, cap);
    s.kept.push_back({std::move(bytes), now});
    s.bytes += cap;
}  // `old` is freed after the lock is gone (declared before it)

void trim_recycled() {
    std::vector<Kept> old;
    Shelf& s = shelf();
    std::lock_guard lock(s.mutex);
    old = s.expired(Clock::now());
}

}  // namespace image
