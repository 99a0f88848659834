/*
 * Replaces the global operator new and delete so that, between arm() and disarm(), the size of the
 * largest single request is kept in an atomic. The array and nothrow forms of new end up in the
 * plain one, which alone records and allocates.
 */
#include "alloc_probe.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> armed{false};
std::atomic<std::size_t> largest{0};
}  // namespace

namespace alloc_probe {

void arm() {
    largest = 0;
    armed = true;
}

std::size_t disarm() {
    armed = false;
    return largest.load();
}

}  // namespace alloc_probe

void* operator new(std::size_t n) {
    if (armed.load(std::memory_order_relaxed)) {
        std::size_t seen = largest.load(std::memory_order_relaxed);
        // A failed exchange reloads seen, so the loop ends once n is stored or another thread has
        // stored something at least as large.
        while (n > seen && !largest.compare_exchange_weak(seen, n)) {
        }
    }
    // A zero-size new must still return a non-null pointer, which malloc(0) need not give.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
