# Run as a script: turns the file IN into a C++ source OUT defining embedded::SYMBOL.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the initialiser into lines so the compiler's diagnostics stay readable.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.new
"// Generated from ${IN}; do not edit.
#include <cstddef>
#include <cstdint>
#include <span>

namespace embedded {
namespace {
alignas(16) const std::uint8_t data[${size} + 1] = {
${bytes}
0x00};
}  // namespace
extern const std::span<const std::uint8_t> ${SYMBOL};
const std::span<const std::uint8_t> ${SYMBOL}{data, ${size}};
}  // namespace embedded
")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
