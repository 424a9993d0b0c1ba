// Text from outside the program (a unit's serial, a product or model name, a file name, a reply)
// as it may stand inside a log line. Such text is written there once escaped, so that a line
// feed in it can never start a forged line of its own and an escape sequence never drives the
// terminal the log is read in.
#pragma once

#include <string>
#include <string_view>

namespace base {

// The text with every control character (C0, DEL, and the C1 range U+0080..U+009F) and every byte
// that is not part of valid UTF-8 written as an escape: "\n", "\r", "\t", else "\xHH" per byte;
// a backslash is doubled so that an escape in the output always means one in the input.
// Everything else is kept as it is, accented letters included.
std::string escaped(std::string_view outside);

}  // namespace base
