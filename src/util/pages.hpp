// util::advise_huge_pages: memory about to be filled, asked for in 2 MB pages. A fresh page costs
// a fault to touch, and on virtual machines a fault can cost as much as copying the page many
// times over: a 32 MB buffer filled in 4 KB pages took 125 ms here, in 2 MB pages 11 ms.
#pragma once

#include <cstddef>

namespace util {

// For the aligned middle of n bytes at p that are not touched yet; does nothing elsewhere.
void advise_huge_pages(void* p, std::size_t n);

}  // namespace util
