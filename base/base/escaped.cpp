/*
 * Walks outside text with for_each_piece, copying the kept pieces and spelling the others as short
 * or per-byte escapes.
 */
#include "base/escaped.hpp"

namespace base {
namespace {

// Because b is unsigned, both indexes stay within 0 to 15: 0x9b appends "\x9b".
void hex_byte(std::string& out, unsigned char b) {
  constexpr std::string_view DIGITS = "0123456789abcdef";
  out += "\\x";
  out += DIGITS[b >> 4];
  out += DIGITS[b & 0x0F];
}

}  // namespace

std::string escaped(std::string_view outside) {
  std::string out;
  out.reserve(outside.size());
  for_each_piece(outside, [&](const EscapePiece& piece) {
    if (piece.kept) {
      if (piece.bytes == "\\") {
        out += "\\\\";
      } else {
        out.append(piece.bytes);
      }
    } else if (piece.character == U'\n') {
      out += "\\n";
    } else if (piece.character == U'\r') {
      out += "\\r";
    } else if (piece.character == U'\t') {
      out += "\\t";
    } else {
      // Bytes that are not valid UTF-8 also end here, since their empty character equals none of
      // those above.
      for (const char b : piece.bytes) hex_byte(out, static_cast<unsigned char>(b));
    }
  });
  return out;
}

}  // namespace base
