#include "util/utf8.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, LowerCaseIsUnicodeAware) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"ÀRBOL Ñu", "àrbol ñu"},
        {"ΟΔΟΣ ΣΑΣ", "οδος σας"},  // final sigma at word ends only
        {"İstanbul", "i\xCC\x87stanbul"},
        {"ДОМ 𐐀", "дом 𐐨"},
        {"KELVIN \xE2\x84\xAA", "kelvin k"},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const Case& c : cases) EXPECT_EQ(util::to_lower(c.in), c.out) << c.in;
}

TEST(Utf8, WhiteSpaceSplitting) {
    auto pieces = util::split_whitespace("\u3000 a\u00a0bc\t\u2028d  ");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], "a");
    EXPECT_EQ(pieces[1], "bc");
    EXPECT_EQ(pieces[2], "d");
    EXPECT_TRUE(util::split_whitespace(" \n ").empty());
}

TEST(Utf8, TrimCutsWhiteSpaceAtWholeCodePoints) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"  plain\t\n", "plain"},
        {"\u3000\u00a0inner  space\u2028", "inner  space"},
        {" \u00a0\u3000 ", ""},
        {"", ""},
        // the last byte of à (C3 A0) and of Å (C3 85) is not a lone NBSP or NEL
        {"voil\u00e0", "voil\u00e0"},
        {"\u00c5 ", "\u00c5"},
        // an invalid byte counts as a character, not as space
        {" \xa0x\xa0 ", "\xa0x\xa0"},
    };
    for (const Case& c : cases) EXPECT_EQ(util::trim(c.in), c.out) << c.in;
}

TEST(Utf8, ValidityAndRepair) {
    EXPECT_TRUE(util::valid_utf8("plain é 🎨"));
    for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80"}) {
        EXPECT_FALSE(util::valid_utf8(bad)) << bad;
        EXPECT_TRUE(util::valid_utf8(util::lossy_utf8(bad)));
    }
    EXPECT_EQ(util::path_text(std::filesystem::path("/tmp/a\xffz")), "/tmp/a\xEF\xBF\xBDz");
}

// Plain text is skipped several bytes at a time: a sequence is judged wherever it falls.
TEST(Utf8, ValidityWhereverASequenceFallsInALongText) {
    struct Case {
        const char* piece;
        bool valid;
    };
    const Case cases[] = {{"\xc3\xa9", true}, {"\xf0\x9f\x8e\xa8", true}, {"\x80", false}, {"\xc3", false},
                          {"\xed\xa0\x80", false}, {"\xff", false}};
    for (const Case& c : cases)
        for (std::size_t at = 0; at <= 20; ++at) {
            std::string text(20, 'a');
            text.insert(at, c.piece);
            EXPECT_EQ(util::valid_utf8(text), c.valid) << c.piece << " at " << at;
        }
}

}  // namespace
