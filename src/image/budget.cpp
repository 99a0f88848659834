#include "image/budget.hpp"

#include <algorithm>

#include "image/codec.hpp"

namespace image {

Budget::Lease& Budget::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = other.budget_;
        amount_ = other.amount_;
        other.budget_ = nullptr;
    }
    return *this;
}

void Budget::Lease::release() {
    if (!budget_) return;
    budget_->give_back(amount_);
    budget_ = nullptr;
}

Budget::Lease Budget::acquire(std::uint64_t amount) {
    if (amount == 0) return {};
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    changed_.wait(lock, [&] {
        if (ticket != serving_) return false;
        return held_ == 0 || (amount <= capacity_ && held_ + amount <= capacity_);
    });
    held_ += amount;
    ++serving_;
    lock.unlock();
    changed_.notify_all();  // the next in line may fit as well
    return Lease(this, amount);
}

void Budget::give_back(std::uint64_t amount) {
    {
        std::lock_guard lock(mutex_);
        held_ -= amount;
    }
    changed_.notify_all();
}

std::uint64_t Budget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::size_t Budget::waiting() const {
    std::lock_guard lock(mutex_);
    return std::size_t(next_ticket_ - serving_);
}

Budget& decode_budget() {
    static Budget budget(kDecodeBudget);
    return budget;
}

Budget::Lease reserve_decode(std::span<const std::uint8_t> bytes) {
    auto size = probe(bytes);
    if (!size) return {};
    return decode_budget().acquire(std::uint64_t(size->width) * size->height * 4);
}

namespace {

// Byte 28 of a PNG file is the interlace method of its header.
bool interlaced_png(std::span<const std::uint8_t> bytes) { return bytes.size() > 28 && bytes[28] != 0; }

}  // namespace

Budget::Lease reserve_texture_decode(std::span<const std::uint8_t> bytes, std::uint32_t max_side) {
    auto size = probe(bytes);
    if (!size) return {};
    const std::uint64_t w = size->width, h = size->height;
    const auto format = detect(bytes);
    const bool rows = format == Format::Jpeg || (format == Format::Png && !interlaced_png(bytes));
    if (!rows || std::max(w, h) <= max_side) return decode_budget().acquire(w * h * 4);
    // The result, its sampling copy and the ring of source rows (taps of one output row plus 512;
    // JPEG turned by EXIF may have its sides swapped, so the longer one is taken as the row).
    const Size target = fit_size(size->width, size->height, max_side, max_side);
    const std::uint64_t taps = (std::max(w, h) + max_side - 1) / max_side + 1;
    const std::uint64_t ring = std::max(w, h) * 4 * std::min(std::max(w, h), taps + 512);
    const std::uint64_t sample = std::uint64_t(kSampleSide) * kSampleSide * 4;
    const std::uint64_t held = std::uint64_t(target.width) * target.height * 4 + sample + ring;
    return decode_budget().acquire(std::min(held, w * h * 4));
}

Budget::Lease reserve_covering_decode(std::span<const std::uint8_t> bytes, std::uint32_t side) {
    auto size = probe(bytes);
    if (!size) return {};
    std::uint64_t w = size->width, h = size->height;
    if (side != 0 && detect(bytes) == Format::Jpeg && std::max(w, h) > side) {
        // libjpeg rounds each scaled side up; the fit is square, so EXIF turns change nothing here
        const Size fit = fit_size(size->width, size->height, side, side);
        for (std::uint64_t denom : {8u, 4u, 2u}) {
            const std::uint64_t sw = (w + denom - 1) / denom, sh = (h + denom - 1) / denom;
            if (sw >= fit.width && sh >= fit.height) {
                w = sw, h = sh;
                break;
            }
        }
    }
    return decode_budget().acquire(w * h * 4);
}

}  // namespace image
