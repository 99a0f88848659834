// Word wrap for a several-line text field. The toolkit's field breaks lines only at line breaks,
// so the field is handed the text with a line break put in wherever the painter wraps it: the
// typed text then lies exactly over the painted text, and the field grows with its lines. Those
// breaks are only shown: they are taken out of what the field gives back, and caret positions
// are carried between the shown text and the real one.
//
// Where the painter wraps: after a line ends where the toolkit's word-wrap function says, the
// blanks that follow are not drawn, nor one line break right after them. Such blanks are kept in
// the shown text at the end of the line, the last of them becoming the break; a line that ends
// without blanks (a long word cut, a break after punctuation) gets a break put in.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::soft_wrap {

// Given the text from the start of a line, how many bytes that line holds before the wrap point:
// the toolkit's own word-wrap function, with the font, size and width the painter uses.
using LineEnd = std::function<std::size_t(std::string_view rest)>;

// A line break that is only shown.
struct Break {
    std::size_t at = 0;  // its byte in the shown text
    char blank = 0;      // the blank of the text it stands for; 0 for a break put in
};

struct Layout {
    std::string shown;          // the text with the breaks
    std::vector<Break> breaks;  // in order
};

// The text laid out as the painter wraps it.
Layout wrap(std::string_view text, const LineEnd& line_end);
// The text a layout shows, without its breaks.
std::string text_of(const Layout& layout);
// A byte position in the shown text as one in the text; both sides of a break put in are the
// same place in the text.
std::size_t to_text(const Layout& layout, std::size_t shown);
// A byte position in the text as one in the shown text; at a break put in, after it (where the
// next line starts).
std::size_t to_shown(const Layout& layout, std::size_t text);

// What the field's text became in an edit, in terms of the text: `edited` is the field's shown
// text after the edit, `before` the layout it was edited from, `caret` the caret after the edit
// (what follows it was not changed). Removing only a break that was put in removes the
// character before it, or after it when the edit was `forward` (the Delete key), as it would in
// the text.
class Edit {
public:
    Edit(const Layout& before, std::string_view edited, std::size_t caret, bool forward);

    const std::string& text() const { return text_; }
    // A byte position in the edited shown text as one in the new text.
    std::size_t position(std::size_t edited) const;
    // Whether the edit took away a break (the toolkit's undo would put it back as a real one).
    bool removed_breaks() const { return removed_breaks_; }

private:
    std::string text_;
    std::vector<std::size_t> put_in_;  // edited positions of the breaks put in that are still there
    std::size_t cut_at_ = 0, cut_length_ = 0;  // a character removed with a break, in the new text's terms
    bool removed_breaks_ = false;
};

}  // namespace ui::soft_wrap
