/*
 * Sends raw command bytes to the emulated amplifier and checks replies, EEPROM, flash and DSP
 * state byte by byte. `write` hands over a request and `read` takes the next reply, while
 * `reply_after` does both, returns the delay and leaves the reply in `rig.last`. Time is virtual:
 * tests advance the clock and then call `read(0ns)` so that work now due is carried out.
 * Multi-byte values in these commands are sent low byte first.
 */
#include <gtest/gtest.h>

#include "ampwire/status.hpp"
#include "rig.hpp"

namespace ampwire::emulator {
namespace {

using namespace std::chrono_literals;
using testing::Rig;
using Bytes = std::vector<std::uint8_t>;

// A state SET that keeps the factory settings, with the given positions changed.
packet::Request factory_set(model::Model m, std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
  // The volume sits at positions 3 and 4: 0xF060 as a signed 16-bit number is -4000, or -40.00 dB.
  // Positions 21 and 22 repeat the same value.
  auto r = packet::Request::of({0x05, 0x00, 1, 0x60, 0xF0, 0, 0, 0, 15, 0x19, 0, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0x60, 0xF0});
  if (m == model::Model::Zev3_224) r.bytes[11] = 1;
  // Applied last, so a caller's change also wins over the adjustment for the model above.
  for (auto [pos, v] : changes) r.bytes[pos] = v;
  return r;
}

TEST(Status, Zev3_224Image) {
  Rig rig(model::Model::Zev3_224);
  rig.e.eeprom.set(0xAD, 9);  // sensor 2 of kind 9 has no temperature
  // The changed EEPROM byte takes effect on a restart, and a power cycle leaves the emulator
  // detached until it is reconnected.
  rig.e.power_cycle();
  rig.e.reconnect();
  rig.write({0x05, 0x01});
  // Copies the bytes, since the report returned by read is a temporary.
  const auto s = rig.read()->bytes;
  EXPECT_EQ(s[0], 0x05);
  EXPECT_EQ(s[1], 1);
  EXPECT_EQ(s[2], 1);
  EXPECT_EQ(s[23], 0);
  EXPECT_EQ(s[63], 0);
  // Position 55 belongs to the sensor changed above: 0x80 stands where the others report 38.
  EXPECT_EQ((Bytes{s[54], s[55], s[56], s[57]}), (Bytes{38, 0x80, 38, 38}));
  EXPECT_EQ((Bytes{s[37], s[38], s[41], s[42]}), (Bytes{0x9A, 0x01, 0xCD, 0x00}));
  EXPECT_EQ(s[50], 1);
  EXPECT_EQ(s[51], 1);  // signal on input 1, no password, locked
  EXPECT_EQ(s[52] | (s[53] << 8), 0xF060);
  EXPECT_EQ(s[60], 0x02);  // on
  EXPECT_EQ(s[61], 0);
  EXPECT_EQ(s[62], 1);

  // Runs the same bytes through the client's parser, so emulator and client are held to one
  // layout.
  const auto parsed = status::StatusReport::parse(model::Model::Zev3_224, packet::Report{s});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->preset, 1);
  EXPECT_DOUBLE_EQ(parsed->master_volume_db, -40.0);
  EXPECT_DOUBLE_EQ(parsed->actual_volume_db, -40.0);
  EXPECT_EQ(parsed->presets[0].source(), status::Source::AnalogXlr);
}

// The layout differs from the ZEV3-224: the bytes 9A 01 CD 00 stand together at 46 to 49 instead
// of at 37, 38, 41 and 42, and the "on" bit is in position 59 instead of 60.
TEST(Status, Zev3_213Image) {
  Rig rig;
  rig.write({0x05, 0x01});
  const auto s = rig.read()->bytes;
  for (std::size_t pos : {5, 23, 32, 33, 34, 37, 38, 39, 40, 41, 42, 43}) EXPECT_EQ(s[pos], 0) << pos;
  EXPECT_EQ(s[55], 41);
  EXPECT_EQ(s[56], 39);
  EXPECT_EQ(s[11], 2);
  EXPECT_EQ((Bytes{s[35], s[36]}), (Bytes{0xF6, 1}));
  EXPECT_EQ((Bytes{s[46], s[47], s[48], s[49]}), (Bytes{0x9A, 0x01, 0xCD, 0x00}));
  EXPECT_EQ(s[59], 0x22);  // on, signal
  // The input configuration 3, 4, 6 or 7 reads the first sensor twice.
  rig.e.eeprom.set(0x1B, 0x23);
  rig.e.power_cycle();
  rig.e.reconnect();
  // Position 56 read 39 before; now it repeats the 41 of position 55.
  EXPECT_EQ(rig.e.status_image()[56], 41);
}

// A reply takes 1 ms plus 6 ms for each item written to EEPROM: two items give 1 + 2 × 6 = 13 ms.
// The second request leaves position 23 at 0, and no EEPROM time is added.
TEST(StateSet, ReplyDelayCountsTheEepromItems) {
  Rig rig(model::Model::Zev3_224);
  EXPECT_EQ(rig.reply_after(factory_set(model::Model::Zev3_224, {{23, 0x03}, {24, 7}, {26, 9}})), 13000us);
  EXPECT_EQ(rig.e.eeprom.get(0xBA), 7);
  EXPECT_EQ(rig.e.eeprom.get(0xFA), 9);
  EXPECT_EQ(rig.last.bytes[24], 7);
  EXPECT_EQ(rig.reply_after(factory_set(model::Model::Zev3_224, {})), 1000us);
}

TEST(StateSet, VolumeAppliesAfterTheApplyDelayOrAtOnce) {
  Rig rig;
  // 0xFC18 is -1000 as a signed 16-bit number. The reply and the status image show it at once,
  // while the output stays at -4000 until the delay has passed.
  rig.write(factory_set(model::Model::Zev3_213, {{3, 0x18}, {4, 0xFC}}));  // -10.00 dB
  ASSERT_TRUE(rig.read());
  EXPECT_EQ(rig.e.output_volume(), -4000);
  EXPECT_EQ(rig.e.status_image()[3], 0x18);  // the status already shows the setting
  rig.clock->advance(128ms);
  rig.read(0ns);
  EXPECT_EQ(rig.e.output_volume(), -4000);
  // Together with the 128 ms above this makes 130 ms, so the two checks enclose the moment of the
  // change within 2 ms.
  rig.clock->advance(2ms);
  rig.read(0ns);
  EXPECT_EQ(rig.e.output_volume(), -1000);
  EXPECT_EQ(rig.e.dsp.volume, -1000);

  // 0x1D is the default 0x19 with bit 0x04 added, and here the new volume is in force even before
  // the reply is read. 0x03E8 is 1000, or +10.00 dB.
  rig.write(factory_set(model::Model::Zev3_213, {{3, 0xE8}, {4, 0x03}, {9, 0x1D}}));  // +10 dB at once
  EXPECT_EQ(rig.e.output_volume(), 1000);
  ASSERT_TRUE(rig.read());

  // Saved 2.5 s after the last change only.
  rig.clock->advance(2400ms);
  // This change comes 2400 ms after the previous one and starts the save delay again. At 2600 ms
  // after the earlier change the EEPROM still holds its old value; only 200 + 2300 = 2500 ms after
  // this one is it written.
  rig.write(factory_set(model::Model::Zev3_213, {{3, 0x00}, {4, 0x00}, {9, 0x1D}}));
  rig.clock->advance(200ms);
  rig.read(0ns);
  EXPECT_EQ(rig.e.eeprom.u16(0x00), 0xDA80);
  rig.clock->advance(2300ms);
  rig.read(0ns);
  EXPECT_EQ(rig.e.eeprom.u16(0x00), 0x0000);
  EXPECT_EQ(rig.e.eeprom.u16(0x05), 0x001D);
}

TEST(ProjectName, WrittenAndReadBack) {
  Rig rig;
  auto name = packet::project_name_write("Tolve");
  ASSERT_TRUE(name);
  // The delay equals that of two EEPROM items, 1 + 2 × 6 ms. Reading the name back further down
  // takes only the basic 1 ms.
  EXPECT_EQ(rig.reply_after(*name), 13000us);
  // The whole 32-byte field is compared, so the bytes after the name must be zero.
  Bytes expected(32, 0);
  std::string_view t = "Tolve";
  std::copy(t.begin(), t.end(), expected.begin());
  EXPECT_EQ(rig.e.eeprom.read(0x30, 32), expected);
  EXPECT_EQ(rig.reply_after(packet::Request::of({0x03, 0x01})), 1000us);
  EXPECT_EQ(packet::parse_project_name(rig.last), "Tolve");
}

// Position 2 selects the action: 0x00 sets the password, 0x02 unlocks and 0x04 clears. The
// answer's second byte is 1 for success and 0 for refusal.
TEST(Protection, PasswordUnlockAndClear) {
  Rig rig;
  rig.write({0x04, 0x00, 0x00, 's', 'e', 'c'});
  EXPECT_EQ(rig.read(), packet::Report::of({0x04, 0x01}));
  // The mask keeps two bits: 0x02 is set with the password, and 0x04 is still clear while locked.
  EXPECT_EQ(rig.e.status_image()[51] & 0x06, 0x02);  // password set, locked
  rig.write({0x04, 0x00, 0x02, 's', 'e', 'x'});
  EXPECT_EQ(rig.read(), packet::Report::of({0x04, 0x00}));
  auto unlock = packet::unlock("sec");
  ASSERT_TRUE(unlock);
  rig.write(*unlock);
  EXPECT_EQ(rig.read(), packet::Report::of({0x04, 0x01}));
  EXPECT_TRUE(rig.e.unlocked());
  rig.write({0x06, 0x01});  // identification withdraws the unlock
  ASSERT_TRUE(rig.read());
  EXPECT_FALSE(rig.e.unlocked());
  rig.write({0x04, 0x00, 0x04, 1, 0});  // wrong clear code
  EXPECT_EQ(rig.read(), packet::Report::of({0x04, 0x00}));
  rig.write({0x04, 0x00, 0x04, 0, 0});
  EXPECT_EQ(rig.read(), packet::Report::of({0x04, 0x01}));
  // A zero in this EEPROM byte shows that the password is gone, beyond what the reply claims.
  EXPECT_EQ(rig.e.eeprom.get(0x20), 0);
}

// A session has three steps: 64 00 opens it at an address, 64 01 delivers a length and data, and
// 64 02 commits. The address bytes 23 01 mean 0x0123. Only the commit costs EEPROM time, 1 + 6 ms
// for the three bytes.
TEST(StorageSession, EepromSessionAndTheReadTrap) {
  Rig rig;
  EXPECT_EQ(rig.reply_after(packet::Request::of({0x64, 0x00, 0x23, 0x01, 0x00, 0x00})), 1000us);
  EXPECT_EQ(rig.last, packet::Report::of({0x64, 0x00, 0x23, 0x01}));
  EXPECT_EQ(rig.reply_after(packet::Request::of({0x64, 0x01, 3, 0xA1, 0xA2, 0xA3})), 1000us);
  EXPECT_EQ(rig.last, packet::Report::of({0x64, 0x00, 0x23, 0x01}));
  EXPECT_EQ(rig.reply_after(packet::Request::of({0x64, 0x02, 0x00})), 7000us);
  EXPECT_EQ(rig.e.eeprom.read(0x123, 3), (Bytes{0xA1, 0xA2, 0xA3}));

  rig.write({0x64, 0x00, 0x40, 0x01, 0x00, 0x00});
  rig.write({0x64, 0x01, 2, 0xB1, 0xB2});
  rig.write({0x65, 2, 0x00, 0x00, 0x00, 0x01});  // a flash read turns the session into a flash one
  rig.write({0x64, 0x02, 0x00});
  // Four requests were sent without reading, so this collects replies until none comes within 10
  // ms.
  while (rig.read(10ms)) {}
  EXPECT_EQ(rig.e.eeprom.read(0x140, 2), (Bytes{'E', 'n'}));  // unchanged
}

TEST(StorageSession, FlashEraseProgramAndBusy) {
  Rig rig(model::Model::Zev3_224);
  // The address is 0x021800. A ZEV3-224 erases sectors of 4096 bytes, so it has to be a multiple
  // of 0x1000; 0x041000 below is aligned but lies past the end.
  rig.write({0x64, 0x04, 0x00, 0x18, 0x02, 0x01});
  EXPECT_EQ(rig.read()->bytes[1], 2);  // misaligned
  rig.write({0x64, 0x04, 0x00, 0x10, 0x04, 0x01});
  EXPECT_EQ(rig.read()->bytes[1], 1);  // beyond the flash
  rig.write({0x64, 0x04, 0x00, 0x10, 0x02, 0x00});
  EXPECT_EQ(rig.read()->bytes[1], 3);  // not a flash erase
  rig.write({0x64, 0x04, 0x00, 0x10, 0x02, 0x01});
  EXPECT_EQ(rig.read()->bytes[1], 0);
  // The time passed in is one second ahead, when the erase has finished. The 0x65 read that
  // follows arrives during the erase and gets 0xFF bytes.
  EXPECT_EQ(rig.e.flash.read(0x21000, 4096, rig.e.now() + 1s), Bytes(4096, 0xFF));
  rig.write({0x65, 4, 0x00, 0x00, 0x02, 0x01});
  EXPECT_EQ(rig.read(), packet::Report::of({0x65, 4, 0xFF, 0xFF, 0xFF, 0xFF}));  // busy
  rig.write({0x64, 0x00, 0x00, 0x10, 0x02, 0x01});
  EXPECT_EQ(rig.read(), packet::Report::of({0x64, 0x00, 0x02, 0x02}));
  rig.write({0x64, 0x01, 2, 0x12, 0x34});
  // Committed while the erase is still running, so nothing is programmed, as the check after 150
  // ms shows.
  rig.write({0x64, 0x02, 0x00});
  while (rig.read(0ns)) {}
  rig.clock->advance(150ms);
  rig.read(0ns);
  EXPECT_EQ(rig.e.flash.read(0x21000, 2, rig.e.now()), (Bytes{0xFF, 0xFF}));  // the busy flash refused
  // The data is not sent again: the session kept it through the refused commit, and committing
  // again writes 12 34.
  rig.write({0x64, 0x02, 0x00});
  ASSERT_TRUE(rig.read());
  rig.clock->advance(5ms);
  rig.read(0ns);
  EXPECT_EQ(rig.e.flash.read(0x21000, 3, rig.e.now()), (Bytes{0x12, 0x34, 0xFF}));
  // A ZEV3-213 erase is refused only for an odd low byte.
  Rig r213;
  // The very request that the ZEV3-224 answered with 2 for misalignment.
  r213.write({0x64, 0x04, 0x00, 0x18, 0x02, 0x01});
  EXPECT_EQ(r213.read()->bytes[1], 0);
}

TEST(StorageSession, StorageFaults) {
  Rig rig(model::Model::Zev3_224);
  using fault::Fault;
  using FaultKind = fault::FaultKind::Kind;
  // Each fault is limited to one use and hits a different kind of operation, so the three do not
  // disturb each other. The list is empty at the end because each was used up.
  rig.e.faults = {Fault{FaultKind::SkipErase, 0, 1, {}, {}}, Fault{FaultKind::FlipFlashBit, 0, 1, {}, {}},
                  Fault{FaultKind::LoseEepromWrite, 0, 1, {}, {}}};
  // A non-erased byte is planted in the sector; without it a skipped erase would look the same as
  // a real one.
  rig.e.flash.data[0x22000] = 0x00;
  rig.write({0x64, 0x04, 0x00, 0x20, 0x02, 0x01});
  EXPECT_EQ(rig.read()->bytes[1], 0);
  EXPECT_EQ(rig.e.flash.data[0x22000], 0x00);  // the erase was skipped, success reported
  rig.write({0x64, 0x00, 0x00, 0x10, 0x03, 0x01});
  rig.write({0x64, 0x01, 1, 0x81});
  rig.write({0x64, 0x02, 0x00});
  // 0x81 was sent and 0x80 is stored: the fault turned over the lowest bit.
  EXPECT_EQ(rig.e.flash.data[0x31000], 0x80);
  rig.write({0x64, 0x00, 0x00, 0x02, 0x00, 0x00});
  rig.write({0x64, 0x01, 1, 0x42});
  rig.write({0x64, 0x02, 0x00});
  // 0x42 was sent, but the cell still reads 0xFF, so the write was lost.
  EXPECT_EQ(rig.e.eeprom.get(0x200), 0xFF);
  EXPECT_TRUE(rig.e.faults.empty());
}

TEST(Service, RebootCountersAndReplays) {
  Rig rig;
  rig.write({0x08, 0x80, 0x00});
  const auto stats = rig.read()->bytes;
  EXPECT_EQ(stats[1], 0x80);
  EXPECT_EQ(stats[10], 1);  // one load so far
  EXPECT_EQ(stats[15], 2);
  // 06 FA wraps another command; the answer carries the wrapped command's code 0x08 and the same
  // counter as the direct request.
  rig.write({0x06, 0xFA, 0x08, 0x00});
  auto replay = rig.read()->bytes;
  EXPECT_EQ(replay[0], 0x08);
  EXPECT_EQ(replay[10], 1);
  // A last byte of 1 clears the counters. The reply marks this with 0x81 and already shows the
  // cleared value.
  rig.write({0x08, 0x80, 0x01});
  const auto reset = rig.read()->bytes;
  EXPECT_EQ(reset[1], 0x81);
  EXPECT_EQ(reset[10], 0);

  rig.e.eeprom.set(0x165, 0x5C);
  rig.write({0x06, 0xFA, 0x65, 0x01});
  replay = rig.read()->bytes;
  // In a replayed 0x65 the second byte is FA, and the data starting at EEPROM address 0x165
  // follows from the third.
  EXPECT_EQ((Bytes{replay[0], replay[1], replay[2]}), (Bytes{0x65, 0xFA, 0x5C}));
  EXPECT_EQ(replay[3], rig.e.eeprom.get(0x166));

  rig.write({0x6A, 0x01, 0x00, 1, 0x10, 0x00});
  EXPECT_EQ(rig.read(), packet::Report{});  // firmware 5.5 has no global delays

  rig.write({0x08, 0xFF});
  EXPECT_EQ(rig.read()->bytes[1], 1);
  EXPECT_EQ(rig.e.status_image()[59] & 1, 1);  // reboot pending
  // The reboot waits 1500 ms: a request is still accepted at 1499 ms, and one millisecond later
  // the device is detached. It has restarted the application, not the bootloader.
  rig.clock->advance(1499ms);
  EXPECT_TRUE(rig.e.write(packet::Request::of({0x05, 0x01})));
  rig.clock->advance(1ms);
  rig.read(0ns);
  EXPECT_FALSE(rig.e.attached);
  EXPECT_FALSE(rig.e.bootloader());
}

// Switching noise on lowers the volume to -55.00 dB and sets the four channel mutes; switching it
// off restores -40.00 dB.
TEST(Service, NoiseHardMuteAndTransfer) {
  auto c = config::EmulatorConfig::realtime_for(model::Model::Zev3_224);
  c.flash_transfer = 1;
  Rig rig(c);
  rig.write({0x08, 0x1E, 0x01});
  EXPECT_EQ(rig.read()->bytes[1], 1);
  EXPECT_EQ(rig.e.dsp.volume, -5500);
  EXPECT_EQ(rig.e.dsp.channel_mutes, (std::vector<std::uint8_t>{1, 1, 1, 1}));
  rig.write({0x08, 0x1E, 0x00});
  EXPECT_EQ(rig.read()->bytes[1], 1);
  EXPECT_EQ(rig.e.dsp.volume, -4000);
  rig.write({0x08, 0x32, 0x07});
  EXPECT_EQ(rig.read()->bytes[1], 10);

  const Bytes data{1, 2, 3};
  // Computes a CRC-16 with polynomial 0x1021, highest bit first, starting from 0x1D0F. It is
  // worked out here rather than taken from the emulator, so an error there cannot confirm itself.
  std::uint16_t crc = 0x1D0F;
  for (std::uint8_t b : data) {
    crc ^= static_cast<std::uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  rig.write({0x08, 0x28, 0xDB, 0x05});  // 1499 bytes: too long
  EXPECT_EQ(rig.read()->bytes[1], 2);
  // Announces the transfer: length 3, the checksum and its start value 0x1D0F, each low byte
  // first. Once accepted, the mute override holds until the closing 2B FF.
  rig.write({0x08, 0x28, 3, 0, static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8), 0x0F, 0x1D});
  EXPECT_EQ(rig.read()->bytes[1], 1);
  EXPECT_TRUE(rig.e.dsp.mute_override);
  rig.write({0x08, 0x29, 3, 0, 1, 2, 3});
  EXPECT_EQ(rig.read()->bytes[1], 1);
  rig.write({0x08, 0x2B, 0x01});
  EXPECT_EQ(rig.read()->bytes[1], 1);
  // The flash holds the six announced bytes followed by the three data bytes, nine in all.
  EXPECT_EQ(rig.e.flash.read(0x2000, 9, rig.e.now()), (Bytes{3, 0, static_cast<std::uint8_t>(crc),
                                                              static_cast<std::uint8_t>(crc >> 8), 0x0F, 0x1D, 1, 2, 3}));
  rig.write({0x08, 0x2B, 0xFF});
  EXPECT_EQ(rig.read()->bytes[1], 1);
  EXPECT_FALSE(rig.e.dsp.mute_override);
}

TEST(Configuration, Zev3_224WriteIsLimitedAndSaved) {
  Rig rig(model::Model::Zev3_224);
  rig.write({0x66, 0x00});
  const auto before = rig.read()->bytes;
  EXPECT_EQ((Bytes{before[7], before[11], before[12]}), (Bytes{2, 2, 0x20}));
  EXPECT_EQ(before[28], 12);
  // Turns the configuration just read into a write by changing byte 1, so all settings not touched
  // below keep their values.
  auto w = packet::Request::from_bytes(before);
  w.bytes[1] = 0x01;
  w.bytes[28] = 30;   // limited to 23
  w.bytes[32] = 0;    // 0 becomes 1
  w.bytes[33] = 0;
  w.bytes[7] = 3;     // one EEPROM byte changed
  // Only the item at 0xAC is written before the reply, hence 1 + 6 ms. The limited value 23
  // reaches the EEPROM later, so it is checked after flush_saves.
  EXPECT_EQ(rig.reply_after(w), 7000us);
  EXPECT_EQ(rig.last.bytes[28], 23);
  EXPECT_EQ(rig.last.bytes[32], 1);
  EXPECT_EQ(rig.e.eeprom.get(0xAC), 3);
  rig.e.flush_saves();
  EXPECT_EQ(rig.e.eeprom.get(0x98), 23);
}

// Reads the same 06 01 reply from three kinds of unit. Byte 1 tells the models apart, 0x10 for the
// ZEV3-213 and 0x20 for the ZEV3-224. Bytes 50 and 51 form 4500 on the ZEV3-213, while byte 50 is
// 0 on the first-generation unit.
TEST(Identification, InfoReplies) {
  Rig r213;
  r213.write({0x06, 0x01});
  const auto a = r213.read()->bytes;
  EXPECT_EQ((Bytes{a[0], a[1], a[2], a[3], a[4], a[5]}), (Bytes{6, 0x10, 5, 5, 0, 3}));
  EXPECT_EQ((Bytes{a[6], a[7], a[8], a[9], a[11], a[12], a[13], a[14]}), (Bytes{0x0F, 0x0F, 0x0F, 0x20, 0x20, 3, 2, 0x81}));
  EXPECT_EQ((Bytes{a[15], a[16], a[17], a[18]}), (Bytes{5, 0, 82, 0}));
  EXPECT_EQ(a[50] | (a[51] << 8), 4500);

  Rig r224(model::Model::Zev3_224);
  r224.write({0x06, 0x01});
  const auto b = r224.read()->bytes;
  EXPECT_EQ((Bytes{b[0], b[1], b[2], b[3], b[8], b[14]}), (Bytes{6, 0x20, 1, 1, 0x4A, 2}));
  EXPECT_EQ((Bytes{b[15], b[16], b[17], b[18]}), (Bytes{1, 0, 21, 0}));

  Rig g(config::EmulatorConfig::gen1());
  g.write({0x06, 0x01});
  const auto c = g.read()->bytes;
  EXPECT_EQ((Bytes{c[2], c[3], c[14], c[15], c[16], c[17], c[50]}), (Bytes{1, 50, 1, 1, 0, 0x33, 0}));
}

}  // namespace
}  // namespace ampwire::emulator
