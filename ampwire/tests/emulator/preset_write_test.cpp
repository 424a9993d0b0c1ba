// Whole-preset writes of the real client into the emulated amplifier, on one virtual clock: what
// is written reads back identical from the amplifier's memories, and the amplifier plays it
// again after its power was pulled.
#include <gtest/gtest.h>

#include "ampwire/client.hpp"
#include "ampwire/codec.hpp"
#include "ampwire/emulator/emulator.hpp"

namespace ampwire::emulator {
namespace {

struct Bench {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  SharedEmulator shared;
  client::Zev3<SharedEmulator> zev3;

  explicit Bench(model::Model m)
      : shared(Emulator::with_config(config::EmulatorConfig::realtime_for(m), clock)),
        zev3(shared, m, client::Timing{}, *clock) {}

  // Pulls the power once the amplifier has saved its settings, and plugs it in again.
  void power_cycle() {
    auto e = shared.lock();
    e->flush_saves();
    e->power_cycle();
    e->reconnect();
    e->settle();
  }
};

eq::InputEq some_eq() {
  const eq::EqBand bands[] = {{eq::EqBandType::BoostCut, 120.0, 2.0, -4.5, true},
                              {eq::EqBandType::ShelfHi, 6000.0, 0.7, 1.5, true}};
  auto e = *eq::InputEq::from_bands(bands);
  e.active = true;
  return e;
}

TEST(PresetWriteOnEmulator, AnInputEqualiserForAllPresetsSurvivesAPowerCycle) {
  for (auto m : {model::Model::Zev3_213, model::Model::Zev3_224}) {
    SCOPED_TRACE(model::display(m));
    Bench b(m);
    ASSERT_TRUE(b.zev3.identify());
    const auto block = *some_eq().to_block();
    const auto report = b.zev3.write_input_eq(eq::EqTarget::all(), some_eq());
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_TRUE(report->reloaded);

    for (std::uint8_t p = 1; p <= 3; ++p) {
      const auto back =
          b.zev3.storage_read_chunks(storage::Memory::Flash, *storage::input_eq_block(p), 256, storage::FLASH_SIZE);
      ASSERT_TRUE(back) << back.error().display();
      EXPECT_EQ(*back, std::vector(block.begin(), block.end())) << "preset " << int(p);
      const auto slot = b.zev3.storage_read_chunks(storage::Memory::Eeprom,
                                                   *storage::crc_slot_addr(p, storage::CrcSlot::input_eq()), 4,
                                                   storage::EEPROM_SIZE);
      ASSERT_TRUE(slot);
      const auto crc = codec::crc16(std::span(block).first(180));  // the coefficient words only
      EXPECT_EQ(*slot, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                                                  0x00, 0x63}));
    }

    b.power_cycle();
    const auto words = eq::EqBlock::parse(block)->words;
    auto e = b.shared.lock();
    for (std::size_t q = 0; q < eq::BANDS; ++q) EXPECT_EQ(e->dsp.input_eq[q], words[q]) << "band " << q;
    EXPECT_TRUE(e->dsp.input_flag);  // the switch was saved on
  }
}

}  // namespace
}  // namespace ampwire::emulator
