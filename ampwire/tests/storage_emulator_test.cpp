// Storage sessions and preset reloads of the real client against the emulated amplifier, both on
// one virtual clock.
#include <gtest/gtest.h>

#include <numeric>

#include "ampwire/client.hpp"
#include "ampwire/emulator/emulator.hpp"

namespace ampwire {
namespace {

// Builds the emulator and the client for one model around a shared virtual clock. Members
// initialise in declaration order, so clock has to stay first: the constructor hands it to shared
// and dereferences it for zev3, which in turn is built from shared.
struct OnEmulator {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  emulator::SharedEmulator shared;
  client::Zev3<emulator::SharedEmulator> zev3;

  explicit OnEmulator(model::Model m)
      : shared(emulator::Emulator::with_config(emulator::config::EmulatorConfig::realtime_for(m), clock)),
        zev3(shared, m, client::Timing{}, *clock) {}
};

TEST(StorageOnEmulator, FlashAndEepromWritesReadBackAndAReloadFinishes) {
  for (auto m : {model::Model::Zev3_213, model::Model::Zev3_224}) {
    OnEmulator e(m);
    ASSERT_TRUE(e.zev3.identify());

    std::vector<std::uint8_t> block(256);
    // Counting from 3 wraps at 256, so the block holds every byte value once and ends in 2. It
    // fills exactly one 256-byte page, hence the single page expected below.
    std::iota(block.begin(), block.end(), std::uint8_t{3});
    const auto at = *storage::input_eq_block(2);
    const auto written = e.zev3.flash_write(at, block, {});
    ASSERT_TRUE(written) << written.error().display();
    EXPECT_EQ(written->pages_written, 1u);
    EXPECT_EQ(written->page_rewrites, 0u);
    EXPECT_EQ(e.zev3.storage_read_chunks(storage::Memory::Flash, at, 256, storage::FLASH_SIZE), block);

    const auto slot = *storage::crc_slot_addr(2, storage::CrcSlot::input_eq());
    const auto bytes = storage::crc_slot_bytes(0x1234);
    const auto crc = e.zev3.eeprom_write(slot, bytes);
    ASSERT_TRUE(crc) << crc.error().display();
    const auto back = e.zev3.storage_read_chunks(storage::Memory::Eeprom, slot, 4, storage::EEPROM_SIZE);
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back->begin(), back->end()));

    const auto reloaded = e.zev3.reload_active_preset();
    ASSERT_TRUE(reloaded) << reloaded.error().display();
    // Bit 0x100 of the status must be clear by the time the reload returns; the other bits are
    // left open.
    EXPECT_EQ(reloaded->status_word & 0x100, 0u);
  }
}

}  // namespace
}  // namespace ampwire
