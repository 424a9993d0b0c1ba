/*
 * Checks hex text in both directions, ending with a round trip over bytes on either side of the
 * sign bit.
 */
#include "base/hex.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Hex, WritesTwoLowerCaseDigitsPerByte) {
  const std::uint8_t b[] = {0x05, 0x01, 0xAB, 0x00, 0xFF};
  EXPECT_EQ(base::to_hex(b), "0501ab00ff");
  EXPECT_EQ(base::to_hex({}), "");
}

TEST(Hex, ReadsEitherCaseAndRefusesAnythingElse) {
  EXPECT_EQ(base::from_hex("0501aBfF"), (std::vector<std::uint8_t>{0x05, 0x01, 0xAB, 0xFF}));
  EXPECT_EQ(base::from_hex(""), std::vector<std::uint8_t>{});
  // Odd lengths, spaces, a prefix and a sign are refused whole; no partly decoded bytes come back.
  for (std::string_view bad : {"0", "abc", "0g", " 05", "05 ", "0x05", "-1"}) {
    EXPECT_EQ(base::from_hex(bad), std::nullopt) << bad;
  }
  const std::uint8_t all[] = {0x00, 0x7F, 0x80, 0xFF};
  EXPECT_EQ(base::from_hex(base::to_hex(all)), (std::vector<std::uint8_t>(std::begin(all), std::end(all))));
}

}  // namespace
