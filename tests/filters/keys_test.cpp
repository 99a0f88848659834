/*
 * Checks two mappings that meet in the Filter type: from a filter to the key that names its
 * filtered picture, and from an item's display settings to the filter that shows it. Both tests
 * walk a table of cases, and the second compares filters by value, using the key only to label a
 * failure. Together they fix which settings share a key and which get one of their own.
 */
#include "filters/filters.hpp"

#include <gtest/gtest.h>

namespace {

using board::Analysis;
using filters::Filter;
using filters::Vision;

TEST(TextureKey, NamesThePictureUnderEachFilter) {
    struct Case {
        Filter filter;
        const char* key;
    };
    // The base suffix comes before the adjustment, whose numbers stand in the order brightness,
    // contrast, saturation. An explicit zero adjustment still adds its suffix, and numbers beyond
    // 100 are written as given, although applying the filter clamps them.
    const Case cases[] = {
        {Filter::none(), "abc.png"},
        {Filter::gray(), "abc.png#gray"},
        {Filter::study(Analysis::None), "abc.png#None"},
        {Filter::study(Analysis::Values3), "abc.png#Values3"},
        {Filter::study(Analysis::Values5), "abc.png#Values5"},
        {Filter::study(Analysis::Saturation), "abc.png#Saturation"},
        {Filter::study(Analysis::Detail), "abc.png#Detail"},
        {Filter::study(Analysis::Squint), "abc.png#Squint"},
        {Filter::vision(Vision::Deuteranopia), "abc.png#Deuteranopia"},
        {Filter::vision(Vision::Protanopia), "abc.png#Protanopia"},
        {Filter::vision(Vision::Tritanopia), "abc.png#Tritanopia"},
        {Filter::adjusted(Filter::None{}, {-20, 15, 0}), "abc.png#adj-20,15,0"},
        {Filter::adjusted(Filter::Gray{}, {-20, 15, 0}), "abc.png#gray#adj-20,15,0"},
        {Filter::adjusted(Filter::Analysis{Analysis::Values3}, {-20, 15, 0}), "abc.png#Values3#adj-20,15,0"},
        {Filter::adjusted(Filter::None{}, {0, 0, 0}), "abc.png#adj0,0,0"},
        {Filter::adjusted(Filter::None{}, {100, -100, 7}), "abc.png#adj100,-100,7"},
        {Filter::adjusted(Filter::None{}, {-128, 127, 0}), "abc.png#adj-128,127,0"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.filter.key("abc.png"), c.key);
}

TEST(ItemFilter, StudyViewWinsOverGreyAndAdjustmentWrapsEither) {
    struct Case {
        Analysis analysis;
        bool grayscale;
        board::Adjust adjust;
        Filter expected;
    };
    const board::Adjust zero{};
    const board::Adjust some{10, 0, -5};
    // A study view hides the grey flag, and grey counts only when the analysis is None. An
    // all-zero adjustment yields the bare base filter, while a single non-zero field, as in {0, 0,
    // 1}, is enough to wrap it.
    const Case cases[] = {
        {Analysis::None, false, zero, Filter::none()},
        {Analysis::None, true, zero, Filter::gray()},
        {Analysis::Detail, false, zero, Filter::study(Analysis::Detail)},
        {Analysis::Values5, true, zero, Filter::study(Analysis::Values5)},
        {Analysis::None, false, some, Filter::adjusted(Filter::None{}, some)},
        {Analysis::None, true, some, Filter::adjusted(Filter::Gray{}, some)},
        {Analysis::Squint, true, some, Filter::adjusted(Filter::Analysis{Analysis::Squint}, some)},
        {Analysis::None, false, {0, 0, 1}, Filter::adjusted(Filter::None{}, {0, 0, 1})},
    };
    for (const Case& c : cases) {
        board::Item item;
        item.analysis = c.analysis;
        item.grayscale = c.grayscale;
        item.adjust = c.adjust;
        EXPECT_EQ(filters::item_filter(item), c.expected) << c.expected.key("x");
    }
}

}  // namespace
