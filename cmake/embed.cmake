# Writes the bytes of IN as the array NS::NAME in the C++ file OUT (see quillmere_embed).
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "#include <cstddef>\n#include <cstdint>\nnamespace ${NS} {\nextern const std::uint8_t ${NAME}[] = {\n${bytes}\n};\nextern const std::size_t ${NAME}_size = sizeof(${NAME});\n}\n")
