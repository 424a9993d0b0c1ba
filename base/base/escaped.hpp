// Text from outside the program (a unit's serial, a product or model name, a file name, a reply,
// a name the user gave) as it may stand inside a log line. Such text is written there once
// escaped, so that a line feed in it can never start a forged line of its own, an escape sequence
// never drives the terminal the log is read in, and a bidirectional control never makes a line
// read other than it is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.hpp"

namespace base {

// Whether a character never stands in the log as it is: the C0 controls, DEL and the C1 controls
// (U+009B starts a command in some terminals, U+0085 ends a line in some readers), the line and
// paragraph separators (an editor breaks the line there), and the bidirectional marks,
// embeddings, overrides and isolates (U+202E shows the rest of the line backwards).
constexpr bool needs_escape(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// One step of the walk that both escaping forms take through outside text.
struct EscapePiece {
  // One UTF-8 sequence, or the bytes of one sequence that is not valid UTF-8.
  std::string_view bytes;
  // The character, when `bytes` is valid UTF-8.
  std::optional<char32_t> character;
  // Whether the piece may be written as it is: valid, and not a character of `needs_escape`.
  bool kept = true;
};

// Calls `each(piece)` for every piece of `text` in order: the one rule of what outside text may
// put into the log as it is. `escaped` and `debug(std::string_view)` differ only in how they
// write a piece that is not kept.
template <class Each>
void for_each_piece(std::string_view text, Each&& each) {
  for (std::size_t i = 0; i < text.size();) {
    const auto step = utf8_step(text, i);
    EscapePiece piece{text.substr(i, step.length), std::nullopt, false};
    if (step.valid) {
      const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[i + k])); };
      char32_t c = step.length == 1   ? byte(0)
                   : step.length == 2 ? byte(0) & 0x1F
                   : step.length == 3 ? byte(0) & 0x0F
                                      : byte(0) & 0x07;
      for (std::size_t k = 1; k < step.length; ++k) c = (c << 6) | (byte(k) & 0x3F);
      piece.character = c;
      piece.kept = !needs_escape(c);
    }
    each(piece);
    i += step.length;
  }
}

// The text with every piece that is not kept written as an escape: "\n", "\r", "\t", else
// "\xHH" per byte (so "\xc2\x9b" for U+009B and "\xe2\x80\xae" for U+202E); a backslash is
// doubled so that an escape in the output always means one in the input. Everything else is kept
// as it is, accented letters included.
std::string escaped(std::string_view outside);

}  // namespace base
