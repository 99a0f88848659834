// The largest single allocation made through operator new while armed (the test program replaces
// the global operator new). Pixel buffers are vectors, so a picture held whole shows here;
// libpng's and libjpeg's own small buffers come from malloc and do not.
#pragma once

#include <cstddef>

namespace alloc_probe {

void arm();
std::size_t disarm();  // the largest allocation since arm()

}  // namespace alloc_probe
