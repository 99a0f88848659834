// ImGui here keeps text as 16-bit characters: a character past U+FFFF (most emoji, some CJK)
// comes back from a text field as U+FFFD, and the field's byte count goes wrong with it, so a
// note only opened and closed again lost its emoji and gained NUL bytes. Text fields therefore get
// such characters as stand-ins from the Private Use Area, the same stand-in for a character as
// long as the program runs, and give the characters back on the way out.
#pragma once

#include <string>
#include <string_view>

namespace ui::stand_ins {

// The text a field shows: every character past U+FFFF, and every one already in the Private Use
// Area (so that it cannot be taken for a stand-in), replaced by its stand-in.
std::string to_field(std::string_view text);
// The text with every stand-in put back; anything else as it is.
std::string from_field(std::string_view text);

// Typed text takes another way: the toolkit drops typed characters of the Private Use Area
// before a field sees them. Such characters are handed to the toolkit as a mark it lets through
// (a noncharacter, never found in text), their stand-ins waiting in the order typed.
std::string typed_marks(std::string_view typed);
// The same for text a field is to take ahead of what was typed so far: its stand-ins wait first.
std::string typed_marks_ahead(std::string_view typed);
// A field's character filter: the next waiting stand-in for a mark; any other character as it is.
char32_t take_typed(char32_t c);
// Once a frame is done: marks no field took were dropped by the toolkit, and so are their stand-ins.
void forget_typed();

}  // namespace ui::stand_ins
