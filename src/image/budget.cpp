#include "image/budget.hpp"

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

}  // namespace image
