/*
 * Replaces global operator new and delete with malloc and free, adding one to a per-thread count
 * on each call to new.
 */
#include "i18n/alloc_count.hpp"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t count = 0;
}

std::size_t& testing_i18n::allocations() { return count; }

void* operator new(std::size_t size) {
  ++count;
  // malloc(0) may return null, which would look like a failure here.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
