#include "base/escaped.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Escaped, ControlCharactersAndBrokenBytesBecomeEscapesAndTheRestStays) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"ZEV3-00042", "ZEV3-00042"},
      {"A1\n[2026-01-01 00:00:00] [info] forged", "A1\\n[2026-01-01 00:00:00] [info] forged"},
      {"A1\x1b[2J", "A1\\x1b[2J"},
      {"tab\there\r", "tab\\there\\r"},
      {"back\\slash", "back\\\\slash"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b", "c1 \\xc2\\x9b"},
      {"caf\xc3\xa9 \xc2\xa0\xe2\x80\x94", "caf\xc3\xa9 \xc2\xa0\xe2\x80\x94"},
      {"broken \xff\xc3", "broken \\xff\\xc3"},
      {std::string_view("nul\0end", 7), "nul\\x00end"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::escaped(c.in), c.out) << c.in;
}

}  // namespace
