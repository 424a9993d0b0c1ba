/*
 * Follows the device from power-on through preset loading to the saving of settings, looking at
 * both the signal-processing state and the EEPROM. A start reads the stored settings, repairs them
 * if necessary and loads a preset from flash. Later loads take time on the shared clock, and
 * advancing that clock does nothing by itself: a read or another call has to let the emulator
 * catch up. Changed settings are marked dirty and reach the EEPROM only when saved.
 */
#include <gtest/gtest.h>

#include "rig.hpp"

namespace ampwire::emulator {
namespace {

using namespace std::chrono_literals;
using testing::Rig;
using Bytes = std::vector<std::uint8_t>;

TEST(PowerOn, NewZev3_213PlaysFromTheFactorySettings) {
  Rig rig;
  const auto& e = rig.e;
  EXPECT_TRUE(e.dsp.on);
  EXPECT_EQ(e.dsp.active_preset, 1);
  EXPECT_EQ(e.dsp.active_input, 1);
  // The device starts at the start-up volume, 0xF060 or -4000, and not at the stored -9600.
  EXPECT_EQ(static_cast<std::int16_t>(e.settings()[3] | (e.settings()[4] << 8)), -4000);
  EXPECT_EQ(e.output_volume(), -4000);
  EXPECT_FALSE(e.dsp.override_default);
  EXPECT_FALSE(e.dsp.mute_override);
  EXPECT_EQ(e.eeprom.read(0x18, 2), (Bytes{5, 5}));
  EXPECT_EQ(e.eeprom.get(0x1D), 0x10);
  EXPECT_EQ(e.eeprom.get(0xFF), 2);
  // Low byte first, the count of preset loads: the start itself performed one.
  EXPECT_EQ(e.eeprom.read(0xC8, 2), (Bytes{1, 0}));
  EXPECT_EQ(e.serial(), "H99UTHDTEST");
  EXPECT_EQ(e.dsp.channels[2].biquads[0], (firmware::Biquad{0, 0, 0x01000000, 0, 0}));
  EXPECT_EQ(e.dsp.input_eq[8], (firmware::Biquad{0, 0, 0x01000000, 0, 0}));
}

TEST(PowerOn, Zev3_224LoadsItsPresetWithTheHeaderDelay) {
  Rig rig(model::Model::Zev3_224);
  EXPECT_TRUE(rig.e.dsp.on);
  EXPECT_EQ(rig.e.dsp.global_delay, 0u);
  EXPECT_EQ(rig.e.hw_id(4), 0x20);
  EXPECT_EQ(rig.e.eeprom.read(0x18, 2), (Bytes{1, 1}));
  EXPECT_FALSE(rig.e.dsp.override_default);
}

TEST(PowerOn, UnusableSettingsAreRepairedFromTheFactoryBlock) {
  // Either bad value alone is enough to trigger the repair, which rewrites the whole settings
  // block but leaves the name and the serial untouched.
  for (auto [address, value] : {std::pair<std::uint16_t, std::uint8_t>{0x03, 0}, {0x10, 8}}) {
    Rig rig;
    rig.e.eeprom.set(0x00, 0x11);  // a stored volume the repair replaces
    rig.e.eeprom.set(address, value);
    rig.e.eeprom.put_str(0x30, "Name", 32);
    // The start-up work happens inside this call, so the EEPROM can be checked without a
    // reconnect.
    rig.e.power_cycle();
    EXPECT_EQ(rig.e.eeprom.get(0x00), 0x80) << address;
    EXPECT_EQ(rig.e.eeprom.get(0x03), 1);
    EXPECT_EQ(rig.e.eeprom.get(0x10), 1);
    EXPECT_EQ(rig.e.eeprom.get(0x30), 'N');
    EXPECT_EQ(rig.e.serial(), "H99UTHDTEST");
  }
}

TEST(PowerOn, SerialField) {
  Rig rig;
  rig.e.eeprom.write(0x100, Bytes(32, 0xFF));
  rig.e.power_cycle();
  // With no terminator in the field, the serial is all 32 bytes; a zero in the first byte makes it
  // empty.
  EXPECT_EQ(rig.e.serial(), std::string(32, '\xFF'));
  rig.e.eeprom.set(0x100, 0);
  rig.e.power_cycle();
  EXPECT_EQ(rig.e.serial(), "");
}

TEST(PresetLoad, NormalAndFreshReloadTiming) {
  Rig rig;
  rig.write({0x08, 0x02});
  EXPECT_EQ(rig.read()->bytes[1], 1);
  EXPECT_EQ(rig.e.load_state(), LoadState::Loading);
  rig.clock->advance(348ms);
  // A zero time-out read is used only to bring the emulator up to the clock. The load is then just
  // short of its 350 ms, and the sound stays on throughout, unlike in a fresh load.
  rig.read(0ns);
  EXPECT_EQ(rig.e.load_state(), LoadState::Loading);
  EXPECT_TRUE(rig.e.dsp.on);
  rig.clock->advance(2ms);
  rig.read(0ns);
  EXPECT_EQ(rig.e.load_state(), LoadState::Idle);
  const auto loads = rig.e.load_count();

  // Power off, power on (fresh), then a reload 1 s later: fresh again, 2.85 s after it.
  rig.write({0x08, 0x00});
  while (rig.read(0ns)) {}
  rig.write({0x08, 0x01});
  EXPECT_EQ(rig.read()->bytes[1], 1);
  EXPECT_FALSE(rig.e.dsp.on);
  rig.clock->advance(1s);
  rig.write({0x08, 0x02});
  // The first load was due 2.85 s after power-on, a moment that passes during this advance. The
  // reload began 1 s later, so the device must stay silent until about 3.85 s.
  rig.clock->advance(2849ms);
  rig.read(0ns);
  EXPECT_EQ(rig.e.load_state(), LoadState::LoadingFresh);
  EXPECT_FALSE(rig.e.dsp.on);
  rig.clock->advance(2ms);
  rig.read(0ns);
  EXPECT_EQ(rig.e.load_state(), LoadState::Idle);
  EXPECT_TRUE(rig.e.dsp.on);
  EXPECT_EQ(rig.e.load_count(), loads + 1);  // the first, stale completion did nothing
  EXPECT_EQ(rig.e.eeprom.u16(0xC8), loads + 1);
}

TEST(PresetLoad, Zev3_224FirModeTwoIsFreshAndKeepsTheLoadedMode) {
  Rig rig(model::Model::Zev3_224);
  // Presets 2 with FIR mode byte 2 (position 32), then switch to preset 2 with apply at once.
  rig.write({0x05, 0x00, 2, 0x60, 0xF0, 0, 0, 0, 15, 0x1D, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0x60, 0xF0,
             0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0});
  while (rig.read(0ns)) {}
  EXPECT_EQ(rig.e.load_state(), LoadState::LoadingFresh);
  rig.e.settle();
  EXPECT_EQ(rig.e.dsp.active_preset, 2);
  // The requested mode 2 leads to the slow, fresh load but does not become the loaded mode, which
  // is still 0 when the load ends.
  EXPECT_EQ(rig.e.dsp.loaded_fir_mode, 0);
  EXPECT_TRUE(rig.e.dsp.on);
}

TEST(PresetLoad, Zev3_224LoadWhileTheFlashIsBusyLoadsSilent) {
  // The load reads the flash at 350 ms. An erase at 200 ms is over by 320 ms and does no harm,
  // while one at 300 ms keeps the part busy until 420 ms, so the load finds no usable data.
  for (auto erase_at : {200ms, 300ms}) {
    Rig rig(model::Model::Zev3_224);
    rig.write({0x08, 0x02});  // completes 350 ms after the write
    ASSERT_EQ(rig.read()->code(), 0x08);
    rig.clock->advance(erase_at - 1ms);
    rig.write({0x64, 0x04, 0x00, 0x00, 0x01, 0x01});  // an unrelated sector: busy for 120 ms
    EXPECT_EQ(rig.read()->bytes[1], 0);
    rig.e.settle();
    const bool silent = erase_at == 300ms;
    EXPECT_EQ(rig.e.dsp.override_default, silent);
    EXPECT_EQ(rig.e.dsp.mute_override, silent);
    EXPECT_EQ(rig.e.dsp.preset_value, 0);
    // A silent load leaves every coefficient at zero, unlike the pass-through preset; bit 0x04 of
    // status byte 61 reports it to the client.
    EXPECT_EQ(rig.e.dsp.channels[0].biquads[0] == firmware::Biquad{}, silent);
    EXPECT_EQ(rig.e.status_image()[61] & 0x04, silent ? 0x04 : 0);
  }
}

TEST(SettingsSave, WritesOnlyTheDirtySettings) {
  Rig rig;
  auto& e = rig.e;
  const auto before = e.eeprom.data;
  // The 0xAA filling shows which bytes the save touches. The two bits marked below cover the
  // volume at 0x00 and the six bytes from 0x0A; everything else must keep the filling.
  for (std::uint16_t a = 0; a < 0x20; ++a) e.eeprom.set(a, 0xAA);
  e.mark_dirty(0x41);
  e.flush_saves();
  EXPECT_EQ(e.eeprom.read(0x00, 2), (Bytes{e.settings()[3], e.settings()[4]}));
  EXPECT_NE(e.settings()[3], before[0]);  // the start-up volume in RAM, not the stored one
  EXPECT_EQ(e.eeprom.read(0x0A, 6), Bytes(6, 0));
  EXPECT_EQ(e.eeprom.get(0x02), 0xAA);
  EXPECT_EQ(e.eeprom.get(0x10), 0xAA);
  EXPECT_EQ(e.dirty(), 0u);
  const auto now = e.eeprom.data;
  e.flush_saves();
  EXPECT_EQ(e.eeprom.data, now);
}

TEST(SettingsSave, MutesAreNeverStored) {
  Rig rig;
  rig.write({0x05, 0x00, 1, 0x60, 0xF0, 0, 0x05, 0, 15, 0x19, 0, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0x60, 0xF0});
  ASSERT_TRUE(rig.read());
  // The mask 0x05 mutes channels 0 and 2 at once but marks nothing dirty, so the flush has nothing
  // to write and the mutes are gone after the next start.
  EXPECT_EQ(rig.e.dirty(), 0u);
  EXPECT_EQ(rig.e.dsp.channel_mutes, (std::vector<std::uint8_t>{1, 0, 1}));
  rig.e.flush_saves();
  rig.e.power_cycle();
  EXPECT_EQ(rig.e.settings()[6] & 0x07, 0);
  // A mask that is already in the EEPROM is still applied at start: 0x02 mutes channel 1 alone.
  rig.e.eeprom.set(0x04, 0x02);
  rig.e.power_cycle();
  EXPECT_EQ(rig.e.dsp.channel_mutes, (std::vector<std::uint8_t>{0, 1, 0}));
}

}  // namespace
}  // namespace ampwire::emulator
