/*
 * Pins down the memory contents a new device starts with, byte by byte and address by address.
 * factory_eeprom and factory_flash build the images from a configuration, and the cases compare
 * both models and the first generation, whose layouts differ. write_factory_settings is also run
 * alone on an erased EEPROM, to show which bytes belong to the settings block. Bytes that read
 * 0xFF are mostly places nothing wrote, so they mark the edges of each region.
 */
#include "ampwire/emulator/firmware.hpp"

#include <gtest/gtest.h>

#include "ampwire/eq.hpp"

namespace ampwire::emulator::firmware {
namespace {

using config::EmulatorConfig;
using Bytes = std::vector<std::uint8_t>;

TEST(FactoryEeprom, Zev3_213) {
  const auto e = factory_eeprom(EmulatorConfig::realtime_for(model::Model::Zev3_213));
  ASSERT_EQ(e.data.size(), 4096u);
  EXPECT_EQ(e.read(0x680, 20), (Bytes{0x46, 0x41, 0x33, 0x32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 82, 0}));
  EXPECT_EQ(e.read(0x694, 8), (Bytes{0x05, 0x68, 0x0C, 0xE1, 0x10, 0x5A, 0xE6, 0x40}));
  EXPECT_EQ(e.read(0x1B, 3), (Bytes{0x22, 0x06, 0x10}));
  // The field is zero-filled to its full 32 bytes, so the expected value needs the padding too.
  // The next field starts directly after it at 0x120.
  Bytes serial(32, 0);
  std::string_view s = "H99UTHDTEST";
  std::copy(s.begin(), s.end(), serial.begin());
  EXPECT_EQ(e.read(0x100, 32), serial);
  EXPECT_EQ(e.get(0x120), 'O');
  // Volumes are stored low byte first: 0x80 0xDA at 0x00 is -9600, and 0x60 0xF0 at 0x13 is -4000,
  // the volume the device starts with. The 0xFF at 0x07 is a gap inside the block that the
  // settings writer leaves alone.
  EXPECT_EQ(e.read(0x00, 0x15), (Bytes{0x80, 0xDA, 15, 1, 0, 0x19, 0, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0x60, 0xF0}));
  EXPECT_EQ(e.read(0x90, 4), (Bytes{0xCD, 0xCC, 0x0C, 0x00}));
  EXPECT_EQ(e.read(0xA8, 4), (Bytes{0x72, 0xF9, 0xFF, 0x00}));
  EXPECT_EQ(e.read(0xB4, 6), (Bytes{40, 40, 40, 20, 20, 20}));
  EXPECT_EQ(e.read(0xBA, 5), (Bytes{0xFF, 0xFF, 0, 0xF6, 1}));
  // These ten bytes cover the two four-byte statistics counters and the two-byte preset load count
  // at 0xC8, all zero before the first start.
  EXPECT_EQ(e.read(0xC0, 10), Bytes(10, 0));
  EXPECT_EQ(e.read(0xF8, 3), (Bytes{0, 16, 0}));
  // The image holds 1 here; a power-on changes it to 2.
  EXPECT_EQ(e.get(0xFF), 1);
  EXPECT_EQ(e.read(0x20, 48), Bytes(48, 0));  // no password, empty project name
  EXPECT_EQ(e.get(0x400), 0xFF);               // CRC slots not stored
}

TEST(FactoryEeprom, Zev3_224) {
  const auto e = factory_eeprom(EmulatorConfig::realtime_for(model::Model::Zev3_224));
  ASSERT_EQ(e.data.size(), 4096u);
  EXPECT_EQ(e.read(0x680, 4), (Bytes{0x44, 0x53, 0x50, 0x33}));
  EXPECT_EQ(e.read(0x690, 4), (Bytes{1, 0, 21, 0}));
  EXPECT_EQ(e.get(0x1B), 0xFF);
  EXPECT_EQ(e.get(0x08), 0xFF);
  EXPECT_EQ(e.get(0x1C), 0x02);
  EXPECT_EQ(e.get(0x1D), 0x20);
  EXPECT_EQ(e.read(0xAC, 4), (Bytes{2, 2, 2, 2}));
  EXPECT_EQ(e.read(0x98, 12), (Bytes{12, 12, 12, 12, 50, 0, 50, 0, 50, 0, 50, 0}));
  EXPECT_EQ(e.read(0xBD, 2), (Bytes{0xF6, 1}));
  EXPECT_EQ(e.read(0xD0, 6), (Bytes{0x00, 0x01, 0x00, 0x01, 0x80, 0x00}));
  EXPECT_EQ(e.read(0xEC, 3), (Bytes{0x00, 0x01, 0xFF}));
  EXPECT_EQ(e.get(0x120 + 3), '_');  // "OEM_ZEV3_224"
}

TEST(FactoryEeprom, FirstGeneration) {
  const auto e = factory_eeprom(EmulatorConfig::gen1());
  ASSERT_EQ(e.data.size(), 65536u);
  EXPECT_EQ(e.read(0x680, 4), (Bytes{0x46, 0x41, 0x33, 0x32}));
  EXPECT_EQ(e.read(0x190, 4), (Bytes{0x01, 0x00, 0x33, 0x00}));
  const auto block = eq::InputEq::hfd_default().to_block();
  ASSERT_TRUE(block);
  // The same 256-byte default block is stored three times, back to back from 0xB00, and the byte
  // after the last copy stays erased.
  const Bytes expected(block->begin(), block->end());
  EXPECT_EQ(e.read(0xB00, 256), expected);
  EXPECT_EQ(e.read(0xC00, 256), expected);
  EXPECT_EQ(e.read(0xD00, 256), expected);
  EXPECT_EQ(e.get(0xE00), 0xFF);
}

TEST(FactoryEeprom, IdentityAndInputModeByte) {
  auto c = EmulatorConfig::realtime_for(model::Model::Zev3_213);
  // Longer than the 32-byte field, so 31 characters are kept and the last byte, 0x11F, must be the
  // terminator.
  c.identity.serial = std::string(40, 'S');
  struct Case {
    std::uint8_t high, level, alt, expected;
  };
  // The byte is not a plain sum of three flags. With level and alt both 0, high makes no
  // difference (0x10 either way), but with alt set it adds 4: 0x12 becomes 0x16.
  for (const Case k : {Case{0, 0, 0, 0x10}, Case{1, 0, 0, 0x10}, Case{0, 1, 1, 0x11}, Case{0, 0, 1, 0x12},
                       Case{1, 1, 0, 0x15}, Case{1, 0, 1, 0x16}}) {
    c.module_code_high = k.high;
    c.level_offset_mode = k.level;
    c.default_input_alt = k.alt;
    const auto e = factory_eeprom(c);
    EXPECT_EQ(e.get(0x1D), k.expected) << int(k.high) << int(k.level) << int(k.alt);
    EXPECT_EQ(e.get(0x11E), 'S');
    EXPECT_EQ(e.get(0x11F), 0);
  }
}

TEST(FactorySettings, WritesOnlyItsBlock) {
  memory::Eeprom e;
  // This byte and the one at 0x30 act as markers: the first lies in the gap within the block, the
  // second in the name field beyond it.
  e.set(0x07, 0x5A);
  e.set(0x30, 'N');
  write_factory_settings(e, model::Model::Zev3_213);
  EXPECT_EQ(e.get(0x07), 0x5A);
  EXPECT_EQ(e.get(0x30), 'N');
  EXPECT_EQ(e.get(0x03), 1);
  memory::Eeprom f;
  write_factory_settings(f, model::Model::Zev3_224);
  EXPECT_EQ(f.get(0x08), 0xFF);
  // The complete factory image has 0xF6 here, so that byte comes from another step, while the 1 at
  // 0xBE is part of the settings block.
  EXPECT_EQ(f.get(0xBD), 0xFF);
  EXPECT_EQ(f.get(0xBE), 1);
}

TEST(FactoryFlash, FillerAndPassThroughPresets) {
  memory::Flash f;
  factory_flash(EmulatorConfig::realtime_for(model::Model::Zev3_224), f);
  // The filler runs from 0x3000 up to and including 0xF31F; the erased bytes on either side fix
  // both limits.
  EXPECT_EQ(f.data[0x2FFF], 0xFF);
  EXPECT_EQ(f.data[0x3000], 0x30);
  EXPECT_EQ(f.data[0x3001], 0x2E);
  EXPECT_EQ(f.data[0xF31F], 0x32);
  EXPECT_EQ(f.data[0xF320], 0xFF);
  const auto unity = memory::unity_record();
  for (std::uint32_t sector : {0x22000u, 0x23000u, 0x24000u}) {
    // Each preset sector opens with a four-byte zero header and is then erased up to 0x200. Four
    // channel records follow at steps of 0x200, so 0xA00 is the first byte past the last slot.
    EXPECT_EQ(f.read(sector, 8, {}), (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(f.data[sector + 0x1FF], 0xFF);
    for (std::uint32_t ch = 1; ch <= 4; ++ch)
      EXPECT_TRUE(std::equal(unity.begin(), unity.end(), f.data.begin() + sector + 0x200 * ch));
    EXPECT_EQ(f.data[sector + 0xA00], 0xFF);
  }
  for (std::uint32_t block : {0x25000u, 0x26000u, 0x27000u}) {
    // Bytes 8 to 11 are 0x01000000 stored low byte first, the third word of a pass-through biquad.
    // At 20 bytes each, the 180-byte block has room for nine.
    EXPECT_EQ(f.read(block, 12, {}), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(f.data[block + 179], 0);
    EXPECT_EQ(f.data[block + 180], 0xFF);
  }

  memory::Flash g;
  factory_flash(EmulatorConfig::realtime_for(model::Model::Zev3_213), g);
  // This model has no header: its records start at the sector base, and the third, at 0x22400, is
  // the last one before erased space.
  EXPECT_TRUE(std::equal(unity.begin(), unity.end(), g.data.begin() + 0x22000));
  EXPECT_TRUE(std::equal(unity.begin(), unity.end(), g.data.begin() + 0x22400));
  EXPECT_EQ(g.data[0x22600], 0xFF);
}

}  // namespace
}  // namespace ampwire::emulator::firmware
