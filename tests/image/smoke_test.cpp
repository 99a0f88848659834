/*
 * Checks that the codec header builds and links, through one fitted size.
 */
#include <gtest/gtest.h>
#include "image/codec.hpp"
TEST(Smoke, Builds) { EXPECT_EQ(image::fit_size(5000, 3000, 4096, 4096), (image::Size{4096, 2458})); }
