# Writes the bytes of IN as the array platform::icon_png in the C++ file OUT.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "#include <cstddef>\n#include <cstdint>\nnamespace platform {\nextern const std::uint8_t icon_png[] = {\n${bytes}\n};\nextern const std::size_t icon_png_size = sizeof(icon_png);\n}\n")
