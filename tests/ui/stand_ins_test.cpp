// Stand-ins for the characters a 16-bit text field cannot hold: every text goes in and comes back
// the same, and what goes in holds nothing past U+FFFF.
#include "ui/stand_ins.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

bool all_in_first_plane(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0xF0) return false;  // the lead byte of a 4-byte sequence
    return true;
}

}  // namespace

TEST(StandIns, EveryTextComesBackAsItWas) {
    const std::string cases[] = {
        "",
        "plain ASCII",
        "caf\xC3\xA9 \xE2\x80\x94 \xE6\xBC\xA2\xE5\xAD\x97",                      // é, em dash, CJK of the first plane
        "\xF0\x9F\x8E\xA8\xF0\x9F\x98\x80\xF0\x9F\x8E\xA8",                      // 🎨😀🎨
        "\xF0\xA0\x80\x8B rare CJK",                                             // U+2000B
        "\xEE\x80\x80 and \xEF\xA3\xBF",                                         // U+E000 and U+F8FF as written
        "broken \xFF\xF0\x9F bytes \xC3",                                        // not UTF-8: kept byte for byte
    };
    for (const auto& text : cases) {
        const std::string shown = ui::stand_ins::to_field(text);
        EXPECT_TRUE(all_in_first_plane(shown) || text.find("\xFF\xF0\x9F") != std::string::npos) << text;
        EXPECT_EQ(ui::stand_ins::from_field(shown), text);
    }
    // one character, one stand-in, whichever text it is in
    EXPECT_EQ(ui::stand_ins::to_field("\xF0\x9F\x8E\xA8"), ui::stand_ins::to_field("x\xF0\x9F\x8E\xA8").substr(1));
    EXPECT_EQ(ui::stand_ins::from_field("typed, no stand-ins"), "typed, no stand-ins");
}
