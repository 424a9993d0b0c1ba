#include "base/escaped.hpp"

#include <gtest/gtest.h>

#include "base/numbers.hpp"

namespace {

// One rule, two spellings: the log's plain form and the quoted form of debug texts and records.
TEST(Escaped, WhatTheLogNeverHoldsAsItIsIsEscapedInBothFormsAndTheRestStays) {
  const struct {
    std::string_view in;
    std::string_view plain;
    std::string_view quoted;
  } cases[] = {
      {"ZEV3-00042", "ZEV3-00042", "\"ZEV3-00042\""},
      // C0: a line feed must not start a forged line, ESC must not drive the terminal.
      {"A1\n[2026-01-01 00:00:00] [info] forged", "A1\\n[2026-01-01 00:00:00] [info] forged",
       "\"A1\\n[2026-01-01 00:00:00] [info] forged\""},
      {"A1\x1b[2J", "A1\\x1b[2J", "\"A1\\u{1b}[2J\""},
      {"tab\there\r", "tab\\there\\r", "\"tab\\there\\r\""},
      {std::string_view("nul\0end", 7), "nul\\x00end", "\"nul\\0end\""},
      {"del\x7f", "del\\x7f", "\"del\\u{7f}\""},
      // C1: U+009B is a terminal's CSI, U+0085 a line end to some readers; U+0080 and U+009F bound it.
      {"c1 \xc2\x9b" "2J", "c1 \\xc2\\x9b2J", "\"c1 \\u{9b}2J\""},
      {"\xc2\x80\xc2\x85\xc2\x9f", "\\xc2\\x80\\xc2\\x85\\xc2\\x9f", "\"\\u{80}\\u{85}\\u{9f}\""},
      // Bidirectional controls: an override shows the rest of the line backwards.
      {"Stue \xe2\x80\xae" "gnp.exe", "Stue \\xe2\\x80\\xaegnp.exe", "\"Stue \\u{202e}gnp.exe\""},
      {"\xe2\x80\xaa\xe2\x80\xac\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\x8f\xd8\x9c",
       "\\xe2\\x80\\xaa\\xe2\\x80\\xac\\xe2\\x81\\xa6\\xe2\\x81\\xa9\\xe2\\x80\\x8f\\xd8\\x9c",
       "\"\\u{202a}\\u{202c}\\u{2066}\\u{2069}\\u{200f}\\u{61c}\""},
      // A line separator breaks the line in an editor.
      {"a\xe2\x80\xa8" "b", "a\\xe2\\x80\\xa8b", "\"a\\u{2028}b\""},
      // Letters of every language the program speaks, a no-break space, a dash and a quote mark stay.
      {"Caf\xc3\xa9 \xc2\xa0\xe2\x80\x94 \xc3\xa6\xc3\xb8\xc3\xa5 \xc3\x86\xc3\x98\xc3\x85 Stra\xc3\x9f" "e \xe2\x80\x9c",
       "Caf\xc3\xa9 \xc2\xa0\xe2\x80\x94 \xc3\xa6\xc3\xb8\xc3\xa5 \xc3\x86\xc3\x98\xc3\x85 Stra\xc3\x9f" "e \xe2\x80\x9c",
       "\"Caf\xc3\xa9 \xc2\xa0\xe2\x80\x94 \xc3\xa6\xc3\xb8\xc3\xa5 \xc3\x86\xc3\x98\xc3\x85 Stra\xc3\x9f" "e "
       "\xe2\x80\x9c\""},
      // Not UTF-8: a lone 0x9B (CSI to an 8-bit terminal), an overlong form, a surrogate, a cut end.
      {"broken \x9b \xc0\x80 \xed\xa0\x80 \xc3", "broken \\x9b \\xc0\\x80 \\xed\\xa0\\x80 \\xc3",
       "\"broken \\u{fffd} \\u{fffd}\\u{fffd} \\u{fffd}\\u{fffd}\\u{fffd} \\u{fffd}\""},
      // An escape in the output always means one in the input.
      {"back\\slash \"q\"", "back\\\\slash \"q\"", "\"back\\\\slash \\\"q\\\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::escaped(c.in), c.plain) << c.in;
    EXPECT_EQ(base::debug(c.in), c.quoted) << c.in;
  }
}

}  // namespace
