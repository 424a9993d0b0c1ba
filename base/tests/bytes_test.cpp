/*
 * Checks little-endian fields in byte buffers: reading and writing at an offset, appending, and a
 * reader that moves through the bytes. Out-of-range access must give an empty or false result and
 * leave the buffer alone.
 */
#include "base/bytes.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(Bytes, LittleEndianFieldsRoundTrip) {
  std::array<std::uint8_t, 8> b{};
  ASSERT_TRUE(base::le::write<std::uint16_t>(b, 0, 0x1234));
  // -2 is 0xFFFFFFFE, so offset 2 holds FE and offsets 3 to 5 hold FF.
  ASSERT_TRUE(base::le::write<std::int32_t>(b, 2, -2));
  EXPECT_EQ(b[0], 0x34);
  EXPECT_EQ(b[1], 0x12);
  EXPECT_EQ(b[2], 0xFE);
  EXPECT_EQ(b[5], 0xFF);
  EXPECT_EQ(base::le::read<std::uint16_t>(b, 0), 0x1234);
  EXPECT_EQ(base::le::read<std::int32_t>(b, 2), -2);
  std::vector<std::uint8_t> grown;
  base::le::append<std::uint32_t>(grown, 0xA1B2C3D4);
  EXPECT_EQ(grown, (std::vector<std::uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(Bytes, FieldsPastTheEndAreRefused) {
  std::array<std::uint8_t, 4> b{1, 2, 3, 4};
  EXPECT_FALSE(base::le::read<std::uint32_t>(b, 1).has_value());
  EXPECT_FALSE(base::le::read<std::uint8_t>(b, 4).has_value());
  // Offset plus size would wrap round to 1 here and pass a bounds check made by simple addition.
  EXPECT_FALSE(base::le::read<std::uint16_t>(b, SIZE_MAX).has_value());
  EXPECT_FALSE(base::le::write<std::uint16_t>(b, 3, 7));
  EXPECT_EQ(b[3], 4);
}

TEST(Bytes, ReaderFailsOnceAndStaysFailed) {
  const std::array<std::uint8_t, 5> b{0x01, 0x02, 0x03, 0x04, 0x05};
  base::le::Reader r(b);
  EXPECT_EQ(r.get<std::uint16_t>(), 0x0201);
  EXPECT_EQ(r.take(2).size(), 2u);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.get<std::uint16_t>(), 0);  // one byte left
  EXPECT_FALSE(r.ok());
  // One byte was left unread, but a failed reader reports nothing remaining.
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_TRUE(r.take(1).empty());
}

}  // namespace
