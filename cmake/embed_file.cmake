# cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P embed_file.cmake
# Writes a header holding the input file's exact bytes as `inline constexpr unsigned char SYMBOL[]`
# and its size as `SYMBOL_size`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp" "#pragma once\n// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n"
  "inline constexpr unsigned char ${SYMBOL}[] = {${bytes}};\n"
  "inline constexpr std::size_t ${SYMBOL}_size = ${size};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
