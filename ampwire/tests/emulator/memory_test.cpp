/*
 * Checks the two storage parts of the emulator on their own, with times passed in as plain values.
 * The flash can only clear bits when programmed, works in pages and sectors, and is busy for a
 * given time after each operation. The EEPROM has no busy time in these cases but wraps addresses
 * at its size and page writes at its page. The helper counting supplies data in which a byte's
 * value tells its position, so a misplaced byte shows up.
 */
#include "ampwire/emulator/memory.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace ampwire::emulator::memory {
namespace {

using namespace std::chrono_literals;

// Values start again at 0 after 255, so position and value agree only for the first 256 bytes.
std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), std::uint8_t{0});
  return v;
}

TEST(Flash, PageProgramKeepsOnlyTheLastPageAndWrapsInsideIt) {
  Flash f;
  const auto data = counting(300);
  ASSERT_TRUE(f.page_program(0x21000, data, 0ms, 0ms));
  // Of 300 bytes the first 44 are discarded and the rest go in order from the page start, so
  // offset 0 holds byte 44. The EEPROM page write below behaves differently.
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(f.data[0x21000 + i], data[44 + i]) << i;

  Flash g;
  ASSERT_TRUE(g.page_program(0x210F8, counting(16), 0ms, 0ms));
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(g.data[0x210F8 + i], i);
    // Eight bytes fit between 0xF8 and the page end; the other eight continue at the start of the
    // same page, not in the next one.
    EXPECT_EQ(g.data[0x21000 + i], 8 + i);
  }
  EXPECT_EQ(g.data[0x21100], 0xFF);
}

TEST(Flash, ProgrammingOnlyClearsBits) {
  Flash f;
  f.data[0x100] = 0xF0;
  f.data[0x101] = 0x3C;
  const std::vector<std::uint8_t> bytes{0x0F, 0xFF};
  ASSERT_TRUE(f.page_program(0x100, bytes, 0ms, 0ms));
  // Programming ANDs the new byte with the old: 0xF0 & 0x0F is 0x00, and 0x3C & 0xFF leaves 0x3C.
  EXPECT_EQ(f.data[0x100], 0x00);
  EXPECT_EQ(f.data[0x101], 0x3C);
}

TEST(Flash, BusyAfterProgramRefusesAndReadsErased) {
  Flash f;
  const Time t = 5s;
  const std::vector<std::uint8_t> one{0x00};
  ASSERT_TRUE(f.page_program(0x10, one, t, 2ms));
  EXPECT_EQ(f.read(0x10, 4, t + 1ms), std::vector<std::uint8_t>(4, 0xFF));
  EXPECT_FALSE(f.page_program(0x11, one, t + 1ms, 2ms));
  EXPECT_EQ(f.data[0x11], 0xFF);
  EXPECT_EQ(f.busy_until, t + 2ms);  // a refused program does not prolong the busy time
  // The end of the busy time is exclusive: at exactly t + 2ms the part gives real data and accepts
  // the next program.
  EXPECT_EQ(f.read(0x10, 2, t + 2ms), (std::vector<std::uint8_t>{0x00, 0xFF}));
  EXPECT_TRUE(f.page_program(0x11, one, t + 2ms, 2ms));
}

TEST(Flash, SectorEraseAndWrappingRead) {
  Flash f;
  std::fill(f.data.begin(), f.data.end(), 0);
  // Any address inside a sector selects all of it: 0x21ABC is rounded down to 0x21000, and 4096
  // bytes are erased.
  ASSERT_TRUE(f.sector_erase(0x21ABC, 0ms, 120ms));
  EXPECT_EQ(f.data[0x20FFF], 0);
  EXPECT_EQ(f.data[0x21000], 0xFF);
  EXPECT_EQ(f.data[0x21FFF], 0xFF);
  EXPECT_EQ(f.data[0x22000], 0);
  EXPECT_FALSE(f.sector_erase(0x22000, 100ms, 120ms));
  EXPECT_EQ(f.data[0x22000], 0);

  Flash g;
  EXPECT_TRUE(g.sector_erase(0x40000, 0ms, 120ms));  // beyond the part: nothing, yet busy
  EXPECT_TRUE(g.busy(119ms));

  Flash h;
  for (std::size_t i = 0; i < 4; ++i) {
    h.data[0x3FFFC + i] = static_cast<std::uint8_t>(0xA0 + i);
    h.data[i] = static_cast<std::uint8_t>(0xB0 + i);
  }
  EXPECT_EQ(h.read(0x3FFFC, 8, 0ms), (std::vector<std::uint8_t>{0xA0, 0xA1, 0xA2, 0xA3, 0xB0, 0xB1, 0xB2, 0xB3}));
}

TEST(Eeprom, AddressesWrapAtThePartSize) {
  Eeprom e;
  EXPECT_EQ(e.data.size(), 4096u);
  e.set(0x1005, 0x42);
  EXPECT_EQ(e.data[0x005], 0x42);
  e.set(0xFFF, 0x34);
  e.set(0x000, 0x12);
  // The low byte comes from the last address and the high byte from address 0, since each byte's
  // address wraps separately.
  EXPECT_EQ(e.u16(0x0FFF), 0x1234);
  e.set_u16(0x0FFF, 0xBEEF);
  EXPECT_EQ(e.data[0xFFF], 0xEF);
  EXPECT_EQ(e.data[0x000], 0xBE);
  EXPECT_EQ(e.read(0x0FFF, 2), (std::vector<std::uint8_t>{0xEF, 0xBE}));
}

TEST(Eeprom, PageWriteWrapsInsideThePage) {
  const std::vector<std::uint8_t> four{1, 2, 3, 4};
  Eeprom small;
  small.page_write(0x03E, four);
  EXPECT_EQ(small.data[0x03E], 1);
  EXPECT_EQ(small.data[0x03F], 2);
  // Pages here are 32 bytes, so after 0x03F the write goes back to 0x020. The wide part has a
  // larger page and carries on across 0x040.
  EXPECT_EQ(small.data[0x020], 3);
  EXPECT_EQ(small.data[0x021], 4);
  EXPECT_EQ(small.data[0x040], 0xFF);

  Eeprom wide(true);
  EXPECT_EQ(wide.data.size(), 65536u);
  wide.page_write(0x03E, four);
  EXPECT_EQ(wide.read(0x03E, 4), four);

  // More than a page: the later bytes win.
  Eeprom e;
  e.page_write(0x40, counting(40));
  // Byte 32 wraps to the page start and overwrites byte 0. The 40 bytes replace offsets 0 to 7
  // this way, while offset 8 keeps byte 8.
  EXPECT_EQ(e.data[0x40], 32);
  EXPECT_EQ(e.data[0x47], 39);
  EXPECT_EQ(e.data[0x48], 8);
}

TEST(Eeprom, TextFieldsAreCutAndZeroTerminated) {
  Eeprom e;
  e.put_str(0x100, std::string(40, 'x'), 32);
  for (std::size_t i = 0; i < 31; ++i) ASSERT_EQ(e.data[0x100 + i], 'x');
  EXPECT_EQ(e.data[0x11F], 0);
  EXPECT_EQ(e.data[0x120], 0xFF);
  e.put_str(0x100, "", 32);
  EXPECT_EQ(e.read(0x100, 32), std::vector<std::uint8_t>(32, 0));
  // A field of length 0 has no room even for the terminator, so nothing is written.
  e.put_str(0x200, "abc", 0);
  EXPECT_EQ(e.data[0x200], 0xFF);
}

TEST(UnityRecord, PassesEverythingThrough) {
  const auto r = unity_record();
  std::size_t ones = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (r[i] == 0) continue;
    ++ones;
    EXPECT_EQ(r[i], 0x01);
    EXPECT_EQ((i - 15) % 20, 0u) << i;  // the high byte of b0 = 0x01000000 at 12 + 20 i
  }
  // Fifteen biquads with one nonzero byte each; the count rules out any other coefficient being
  // set.
  EXPECT_EQ(ones, 15u);
}

}  // namespace
}  // namespace ampwire::emulator::memory
