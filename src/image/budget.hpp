// image::Budget: how many bytes of decoded pixels may be in flight at once. Every decode of a
// whole picture asks for its size first and waits until it fits beside the others, so a batch
// of huge pictures decodes a few at a time instead of all at once. A picture larger than the
// whole budget still decodes, alone. Waiters are served in the order they asked, so a large
// picture is never starved by a stream of small ones.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>

namespace image {

// 2 GiB of decoded pixels for all decodes together.
inline constexpr std::uint64_t kDecodeBudget = std::uint64_t(2) << 30;

class Budget {
public:
    explicit Budget(std::uint64_t capacity) : capacity_(capacity) {}
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;

    // Held bytes, given back when it goes.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept : budget_(other.budget_), amount_(other.amount_) { other.budget_ = nullptr; }
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { release(); }
        void release();
        std::uint64_t amount() const { return budget_ ? amount_ : 0; }

    private:
        friend class Budget;
        Lease(Budget* b, std::uint64_t amount) : budget_(b), amount_(amount) {}
        Budget* budget_ = nullptr;
        std::uint64_t amount_ = 0;
    };

    // Waits until `amount` fits beside what is held (or, above the capacity, until nothing is
    // held) and every earlier waiter has gone ahead. Zero never waits.
    Lease acquire(std::uint64_t amount);

    std::uint64_t capacity() const { return capacity_; }
    std::uint64_t held() const;
    std::size_t waiting() const;

private:
    void give_back(std::uint64_t amount);

    const std::uint64_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t held_ = 0;
    std::uint64_t next_ticket_ = 0;  // handed to each waiter in turn
    std::uint64_t serving_ = 0;      // the ticket whose turn it is
};

// The one budget of the process, kDecodeBudget bytes.
Budget& decode_budget();

// Reserves the decoded size (width x height x 4 bytes, read from the header) of the picture in
// `bytes` from decode_budget(). Nothing is reserved when the header cannot be read: such a
// decode fails before it allocates.
Budget::Lease reserve_decode(std::span<const std::uint8_t> bytes);
// The same for decode_texture at max_side, which holds much less than the whole picture of a file
// it reduces while decoding (a JPEG, a PNG that is not interlaced): its result and a band of rows.
Budget::Lease reserve_texture_decode(std::span<const std::uint8_t> bytes, std::uint32_t max_side);
// The same for decode_covering at side: a JPEG's picture at the DCT scale it decodes at.
Budget::Lease reserve_covering_decode(std::span<const std::uint8_t> bytes, std::uint32_t side);

}  // namespace image
