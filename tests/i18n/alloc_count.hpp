// Allocations made by the calling thread through operator new, counted by the test program's
// replacement of the global operators (alloc_count.cpp).
#pragma once

#include <cstddef>

namespace testing_i18n {
std::size_t& allocations();
}
