# Turns a data file into a C++ source holding its exact bytes as a constant.
# Expects INPUT, OUTPUT and NAME to be set by the including CMakeLists.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
string(REGEX REPLACE "((('\\\\x[0-9a-f][0-9a-f]',)){16})" "\\1\n" body "${body}")
file(WRITE "${OUTPUT}" "// Generated from ${file}; do not edit.\n#include <cstddef>\n\nnamespace haoduan::embedded {\nextern const char ${NAME}[];\nextern const std::size_t ${NAME}Size;\nconst char ${NAME}[] = {\n${body}0};\nconst std::size_t ${NAME}Size = ${size};\n}  // namespace haoduan::embedded\n")
