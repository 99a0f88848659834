// The shown line breaks of a note's field: put where the painter wraps, taken out of what the
// field gives back, and edits next to them mean what they mean in the text. A monospace wrap
// stands in for the toolkit's here; the field tests use the real one.
#include "ui/soft_wrap.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using ui::soft_wrap::Edit;
using ui::soft_wrap::Layout;
using ui::soft_wrap::wrap;

// Lines of at most `width` characters, broken at the last blank before the first character
// that does not fit, or at that character when the line has no blank; a line break starts over.
ui::soft_wrap::LineEnd mono(std::size_t width) {
    return [width](std::string_view rest) -> std::size_t {
        std::size_t column = 0;
        std::optional<std::size_t> word_end;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const char c = rest[i];
            if (c == '\n') {
                column = 0;
                word_end.reset();
                continue;
            }
            if (c == ' ' && i > 0 && rest[i - 1] != ' ' && rest[i - 1] != '\n') word_end = i;
            if (++column > width && c != ' ') return word_end.value_or(i);
        }
        return rest.size();
    };
}

TEST(SoftWrap, BreaksWhereThePainterWraps) {
    const struct {
        const char* name;
        const char* text;
        std::size_t width;
        const char* shown;
        std::size_t put_in;  // breaks that stand for no blank
    } cases[] = {
        {"fits", "oak bark", 20, "oak bark", 0},
        {"at a blank", "oak bark moss", 8, "oak bark\nmoss", 0},
        {"several blanks stay on the line", "oak   bark", 4, "oak  \nbark", 0},
        {"a long word is cut", "abcdefghij", 4, "abcd\nefgh\nij", 2},
        {"own line breaks stay", "oak\nbark moss", 4, "oak\nbark\nmoss", 0},
        // the stand-in counts bytes: a line end inside a letter still keeps the letter whole
        {"a letter is never split", "\xC3\xA1\xC3\xA1", 1, "\xC3\xA1\n\xC3\xA1", 1},
        {"empty", "", 4, "", 0},
    };
    for (const auto& c : cases) {
        const Layout l = wrap(c.text, mono(c.width));
        EXPECT_EQ(l.shown, c.shown) << c.name;
        std::size_t put_in = 0;
        for (const auto& b : l.breaks) {
            EXPECT_EQ(l.shown[b.at], '\n') << c.name;
            put_in += b.blank == 0;
        }
        EXPECT_EQ(put_in, c.put_in) << c.name;
        EXPECT_EQ(ui::soft_wrap::text_of(l), c.text) << c.name;
    }
    // a wrap right before blanks and a line break of the text: that break ends the line
    const Layout l = wrap("oak \nbark", [](std::string_view rest) { return rest.size() > 5 ? 3 : rest.size(); });
    EXPECT_EQ(l.shown, "oak \nbark");
    EXPECT_TRUE(l.breaks.empty());
}

TEST(SoftWrap, PositionsCrossBetweenShownAndText) {
    const Layout l = wrap("abcdefgh ij", mono(4));  // "abcd\nefgh\nij": a break put in, then a blank's
    ASSERT_EQ(l.shown, "abcd\nefgh\nij");
    EXPECT_EQ(ui::soft_wrap::to_text(l, 4), 4u);   // end of the first line
    EXPECT_EQ(ui::soft_wrap::to_text(l, 5), 4u);   // start of the second: the same place
    EXPECT_EQ(ui::soft_wrap::to_text(l, 9), 8u);   // before the blank's break
    EXPECT_EQ(ui::soft_wrap::to_text(l, 10), 9u);  // after it
    EXPECT_EQ(ui::soft_wrap::to_shown(l, 4), 5u);  // a line cut short continues on the next line
    EXPECT_EQ(ui::soft_wrap::to_shown(l, 3), 3u);
    EXPECT_EQ(ui::soft_wrap::to_shown(l, 9), 10u);
    EXPECT_EQ(ui::soft_wrap::to_shown(l, 11), 12u);
}

// Edits as the field makes them: its shown text after the key, with the caret where the key
// left it; what the text becomes, and where the caret is in it.
TEST(SoftWrap, EditsMeanWhatTheyMeanInTheText) {
    const struct {
        const char* name;
        const char* text;
        const char* edited;
        std::size_t caret;
        bool forward;
        const char* result;
        std::size_t result_caret;
    } cases[] = {
        // "oak bark" shows as "oak\nbark" (width 4)
        {"typed at the end", "oak bark", "oak\nbarks", 9, false, "oak barks", 9},
        {"typed before the break", "oak bark", "oaks\nbark", 4, false, "oaks bark", 4},
        {"Backspace after a blank's break takes the blank", "oak bark", "oakbark", 3, false, "oakbark", 3},
        {"Delete before a blank's break takes the blank", "oak bark", "oakbark", 3, true, "oakbark", 3},
        {"Enter before a blank's break", "oak bark", "oak\n\nbark", 4, false, "oak\n bark", 4},
        {"Enter after a blank's break", "oak bark", "oak\n\nbark", 5, false, "oak \nbark", 5},
        {"a selection across the break", "oak bark", "oaark", 2, false, "oaark", 2},
        // "abcdefgh" shows as "abcd\nefgh": the break stands for nothing
        {"Backspace after a break put in takes the letter before", "abcdefgh", "abcdefgh", 4, false, "abcefgh", 3},
        {"Delete before a break put in takes the letter after", "abcdefgh", "abcdefgh", 4, true, "abcdfgh", 4},
        {"typed on a cut line", "abcdefgh", "abcd\nexfgh", 7, false, "abcdexfgh", 6},
        {"pasted lines are the text's own", "oak bark", "oak\nb\nx\nark", 8, false, "oak b\nx\nark", 8},
    };
    for (const auto& c : cases) {
        const Layout before = wrap(c.text, mono(4));
        const Edit e(before, c.edited, c.caret, c.forward);
        EXPECT_EQ(e.text(), c.result) << c.name;
        EXPECT_EQ(e.position(c.caret), c.result_caret) << c.name;
    }
}

TEST(SoftWrap, AnEditThatTakesABreakSaysSo) {
    const Layout before = wrap("oak bark", mono(4));
    EXPECT_FALSE(Edit(before, "oak\nbarks", 9, false).removed_breaks());
    EXPECT_TRUE(Edit(before, "oakbark", 3, false).removed_breaks());
    EXPECT_FALSE(Edit(before, before.shown, 0, false).removed_breaks());
    EXPECT_EQ(Edit(before, before.shown, 0, false).text(), "oak bark");
}

}  // namespace
