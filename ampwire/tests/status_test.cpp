/*
 * Checks how the 64 bytes of a status report become a StatusReport on each model, and how two
 * reports are compared into a set of change bits. Builder places values at byte positions, and the
 * two long tests give nearly every field its own value, so a field read from the wrong place shows
 * up. The models share many positions but use others differently; common() holds the shared ones
 * and each test adds its own. The change tests walk the positions one by one against tables
 * written out here.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ampwire/status.hpp"

using namespace ampwire::status;
using ampwire::codec::Temperature;
using ampwire::model::Model;
using ampwire::packet::Report;

namespace {

// A status report built by hand from the status layout tables.
struct Builder {
  // Bytes that are not set stay zero, so a test needs to name only the bytes it is about.
  Report r = Report::of({0x05});
  Builder& u8(std::size_t i, std::uint8_t v) {
    r.bytes[i] = v;
    return *this;
  }
  // Writes the low byte at i and the high byte at i + 1, the order used for 16-bit values in the
  // report.
  Builder& u16(std::size_t i, std::uint16_t v) {
    r.bytes[i] = static_cast<std::uint8_t>(v);
    r.bytes[i + 1] = static_cast<std::uint8_t>(v >> 8);
    return *this;
  }
  // The cast keeps the two's complement bits: -2050 is stored as 0xF7FE.
  Builder& i16(std::size_t i, std::int16_t v) { return u16(i, static_cast<std::uint16_t>(v)); }
};

// Bytes both platforms share.
Builder common() {
  // Several values have bits set that the parser must ignore or split off, such as the high nibble
  // of byte 1: 0xF2 must still read as source 2.
  Builder b;
  b.u8(1, 0xF2)          // forced input AnalogRca; bits 4-7 not read
      .u8(2, 2)          // preset 2
      .i16(3, -2050)     // master -20.5 dB
      .u8(7, 0xA5)       // power mode LowPower (bits 0-1 = 01), upper bits 0xA4
      .u8(8, 30)         // power-off minutes
      .u8(12, 0x11)      // preset 1: AnalogXlr, EQ on
      .u8(13, 0xE4)      // preset 2: Spdif, lock volume, ADC out, lock source
      .u8(14, 0x0B)      // preset 3: code 11
      .i16(15, 150)      // offsets 1.5, -3, 0
      .i16(17, -300)
      .i16(19, 0)
      .i16(21, -4000)    // startup -40 dB
      .u8(23, 0x99)      // not read
      .u16(24, 0x0803)   // protection mask
      .u8(26, 7)         // bus index
      .u8(27, 0x0E)      // detection on 2, off 3
      .u8(28, 0x11)      // FIR flags
      .u8(29, 0xF0)
      .u8(30, 0x0F)
      .u8(50, 4)         // actual input Spdif
      .u8(51, 0x0D)      // signal detected, unlocked, signal lost
      .i16(52, -2100);   // actual -21 dB
  return b;
}

}  // namespace

TEST(StatusParse, Zev3_213FieldByField) {
  // Starts from the shared bytes and adds those with a meaning of their own on the ZEV3-213.
  Builder b = common();
  b.u8(6, 0x85)         // channels 1 and 3 muted, global
      .u8(9, 0x34)      // options low byte
      .u8(10, 0xE9)     // DAC: filter 1 ShortDelaySlow, quality 2, FIR mode 7
      .u8(11, 0x0C)     // channel select MixerOff(4), motion feedback
      .u8(31, 0x05)     // FIR application: presets 1 and 3 Channel
      .u8(32, 0xFF)     // not read
      .u8(35, 0xA3)     // display max 10, dim 3
      .u8(36, 0xF6)     // standby LED Half, advanced option 0xF6
      .u16(44, 960)     // 96000 Hz
      .u16(46, 1234)    // input level
      .u16(48, 4321)    // output level
      .u8(54, 0x80)     // fan (not a temperature here)
      .u8(55, 41)
      .u8(56, 0xF6)     // -10 °C
      .u8(57, 0x03)
      .u8(58, 0x01)
      .u8(59, 0x12)
      .u8(60, 0x34)
      .i16(61, -1234)   // SUB input -12.34 dB
      .u8(63, 0x56);
  const auto s = StatusReport::parse(Model::Zev3_213, b.r);
  ASSERT_TRUE(s) << s.error().display();
  EXPECT_EQ(s->model, Model::Zev3_213);
  EXPECT_EQ(s->forced_input, Source::AnalogRca);
  EXPECT_EQ(s->preset, 2);
  EXPECT_DOUBLE_EQ(s->master_volume_db, -20.5);
  // 0x85 has bits 0, 2 and 7 set. The low bits are the channels, three on this model, and bit 7 is
  // the global mute.
  EXPECT_EQ(s->mute.channels, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(s->mute.global);
  EXPECT_EQ(s->power_mode, PowerMode::from_bits(1));
  EXPECT_EQ(s->power_mode.kind, PowerMode::Kind::LowPower);
  // Byte 7 is split in two: the low two bits are the mode, and the rest is kept unshifted, so 0xA5
  // leaves 0xA4.
  EXPECT_EQ(s->power_mode_upper_bits, 0xA4);
  EXPECT_EQ(s->power_off_minutes, 30);
  // Byte 10 is read twice on this model: as the DAC settings and as the high byte of the option
  // word.
  EXPECT_EQ(s->options.value, 0xE934);
  ASSERT_TRUE(s->dac);
  EXPECT_EQ(s->dac->filter.kind, DacFilter::Kind::ShortDelaySlow);
  // Bits 3 and 4 hold the quality less one. 0xE9 is 111 01 001 in binary, so FIR mode 7, quality 1
  // + 1 and filter 1.
  EXPECT_EQ(s->dac->sound_quality, 2);
  EXPECT_EQ(s->dac->fir_mode, 7);
  ASSERT_TRUE(s->channel_select);
  // 0x0C splits into 4 in the low three bits and motion feedback in bit 3.
  EXPECT_EQ(s->channel_select->kind, ChannelSelect::Kind::MixerOff);
  EXPECT_EQ(s->motion_feedback, true);
  EXPECT_EQ(s->presets[0].source(), Source::AnalogXlr);
  EXPECT_TRUE(s->presets[0].eq_on());
  EXPECT_FALSE(s->presets[0].lock_source());
  EXPECT_EQ(s->presets[1].source(), Source::Spdif);
  EXPECT_FALSE(s->presets[1].eq_on());
  EXPECT_TRUE(s->presets[1].lock_volume());
  EXPECT_TRUE(s->presets[1].adc_digital_out());
  EXPECT_TRUE(s->presets[1].lock_source());
  EXPECT_EQ(s->presets[2].source(), Source::unknown(11));
  EXPECT_DOUBLE_EQ(s->volume_offsets_db[0], 1.5);
  EXPECT_DOUBLE_EQ(s->volume_offsets_db[1], -3.0);
  EXPECT_DOUBLE_EQ(s->volume_offsets_db[2], 0.0);
  EXPECT_EQ(s->startup_volume_db, -40.0);
  // 0x0803 has bits 0, 1 and 11 set; an item is allowed when its own bit is set, which Preset's is
  // not.
  EXPECT_EQ(s->protection_mask.value, 0x0803);
  EXPECT_TRUE(s->protection_mask.allows(ProtectedItem::InputSource));
  EXPECT_TRUE(s->protection_mask.allows(ProtectedItem::Equalizer));
  EXPECT_FALSE(s->protection_mask.allows(ProtectedItem::Preset));
  EXPECT_EQ(s->bus_index, 7);
  EXPECT_EQ(s->detection_levels, (DetectionLevels{2, 3}));
  EXPECT_EQ(s->fir_flags[0].value, 0x11);
  EXPECT_EQ(s->fir_flags[1].value, 0xF0);
  EXPECT_EQ(s->fir_flags[2].value, 0x0F);
  // One bit for each preset in byte 31: 0x05 has bits 0 and 2 set, which are presets 1 and 3.
  EXPECT_EQ(s->fir_application[0].kind, FirApplication::Kind::Channel);
  EXPECT_EQ(s->fir_application[1].kind, FirApplication::Kind::Global);
  EXPECT_EQ(s->fir_application[2].kind, FirApplication::Kind::Channel);
  EXPECT_EQ(s->display, (DisplayBrightness{10, 3}));
  EXPECT_EQ(s->standby_led, StandbyLed::Half);
  EXPECT_EQ(s->advanced_option, 0xF6);
  // The rate is stored in units of 100 Hz, so 960 is 96000 Hz.
  EXPECT_EQ(s->sample_rate_hz, 96000u);
  EXPECT_EQ(s->levels.inputs, (std::vector<std::uint16_t>{1234}));
  EXPECT_EQ(s->levels.outputs, (std::vector<std::uint16_t>{4321}));
  EXPECT_EQ(s->actual_input, Source::Spdif);
  // 0x0D has bits 0, 2 and 3 set, one for each of the three flags expected true here; password_set
  // must stay false.
  EXPECT_TRUE(s->signal_detected);
  EXPECT_FALSE(s->password_set);
  EXPECT_TRUE(s->unlocked);
  EXPECT_TRUE(s->signal_lost);
  EXPECT_DOUBLE_EQ(s->actual_volume_db, -21.0);
  EXPECT_EQ(s->fan, 0x80);
  // Temperatures are signed bytes: 0xF6 is -10. This model has two sensors, in bytes 55 and 56.
  EXPECT_EQ(s->temperatures, (std::vector<Temperature>{Temperature::of_celsius(41), Temperature::of_celsius(-10)}));
  EXPECT_TRUE(s->health.sensor_failure);
  EXPECT_TRUE(s->health.over_temperature);
  EXPECT_TRUE(s->health.temperature_warning);
  EXPECT_EQ(s->health.raw, (std::array<std::uint8_t, 2>{0x03, 0x01}));
  // The word is put together from bytes 59, 60 and 63, low byte first. Bytes 61 and 62 between
  // them hold the SUB input level and must not leak in.
  EXPECT_EQ(s->status_word, 0x563412u);
  // Signal bits exist only on the ZEV3-224. An empty optional keeps that apart from a value of 0.
  EXPECT_EQ(s->signal_bits, std::nullopt);
  EXPECT_EQ(s->subin_level_db, -12.34);
  EXPECT_EQ(s->raw, b.r);
}

TEST(StatusParse, Zev3_224FieldByField) {
  // The shared bytes are the same as in the ZEV3-213 test. What differs below shows which
  // positions change their meaning with the model.
  Builder b = common();
  b.u8(5, 0xF1)         // display max 15, dim 1
      .u8(6, 0x0A)      // channels 2 and 4 muted, not global
      .u8(9, 0x34)
      .u8(10, 0x12)     // options 0x1234 (no DAC on this platform)
      .u8(11, 0x13)     // standby LED Quarter, advanced option 0x13
      .u8(31, 0)
      .u8(32, 1)
      .u8(33, 7)        // FIR application Global, Channel, Unknown(7)
      .u8(34, 0xCD)     // signal bits low
      .u16(35, 480)     // 48000 Hz
      .u16(37, 11)
      .u16(39, 22)
      .u16(41, 33)
      .u16(43, 44)
      .u16(45, 55)
      .u16(47, 66)
      .u8(49, 3)        // fan
      .u8(54, 0x80)     // Absent
      .u8(55, 0x87)     // Overflow
      .u8(56, 0x88)     // Underflow
      .u8(57, 0xE2)     // -30 °C
      .u8(58, 0x02)
      .u8(59, 0x00)
      .u16(60, 0xBEEF)
      .u8(62, 0xAB)     // signal bits high
      .u8(63, 0x77);    // not read
  const auto s = StatusReport::parse(Model::Zev3_224, b.r);
  ASSERT_TRUE(s) << s.error().display();
  EXPECT_EQ(s->model, Model::Zev3_224);
  EXPECT_EQ(s->forced_input, Source::AnalogRca);
  EXPECT_EQ(s->display, (DisplayBrightness{15, 1}));
  // 0x0A has bits 1 and 3 set, for channels 2 and 4. The list has four entries on this model.
  EXPECT_EQ(s->mute.channels, (std::vector<bool>{false, true, false, true}));
  EXPECT_FALSE(s->mute.global);
  EXPECT_EQ(s->options.value, 0x1234);
  // Byte 10 is nothing but the high option byte here, so the fields for the DAC, the channel
  // select and motion feedback stay empty even though the bytes behind them are not zero.
  EXPECT_EQ(s->dac, std::nullopt);
  EXPECT_EQ(s->channel_select, std::nullopt);
  EXPECT_EQ(s->motion_feedback, std::nullopt);
  EXPECT_EQ(s->standby_led, StandbyLed::Quarter);
  EXPECT_EQ(s->advanced_option, 0x13);
  EXPECT_EQ(s->fir_application[0], FirApplication::from_code(0));
  EXPECT_EQ(s->fir_application[1].kind, FirApplication::Kind::Channel);
  EXPECT_EQ(s->fir_application[2].kind, FirApplication::Kind::Unknown);
  // A code with no name is kept with its number, so it is not lost or taken for a known setting.
  EXPECT_EQ(s->fir_application[2].code, 7);
  // The two halves lie apart: byte 34 is the low one (0xCD) and byte 62 the high one (0xAB).
  EXPECT_EQ(s->signal_bits, 0xABCD);
  EXPECT_EQ(s->sample_rate_hz, 48000u);
  // Six words follow each other from byte 37, two inputs and then four outputs.
  EXPECT_EQ(s->levels.inputs, (std::vector<std::uint16_t>{11, 22}));
  EXPECT_EQ(s->levels.outputs, (std::vector<std::uint16_t>{33, 44, 55, 66}));
  EXPECT_EQ(s->fan, 3);
  // 0x80, 0x87 and 0x88 mark sensor states and must not be read as signed numbers, which would
  // give -128, -121 and -120 °C. 0xE2 is an ordinary -30.
  EXPECT_EQ(s->temperatures, (std::vector<Temperature>{Temperature::absent(), Temperature::overflow(),
                                                       Temperature::underflow(), Temperature::of_celsius(-30)}));
  EXPECT_FALSE(s->health.sensor_failure);
  EXPECT_TRUE(s->health.over_temperature);
  EXPECT_FALSE(s->health.temperature_warning);
  // The two health bytes are 58 and 59 here, one place later than on the ZEV3-213, because four
  // temperatures come before them.
  EXPECT_EQ(s->health.raw, (std::array<std::uint8_t, 2>{0x02, 0x00}));
  // The word is only two bytes wide on this model; byte 63, set to 0x77, must not appear in it.
  EXPECT_EQ(s->status_word, 0xBEEFu);
  EXPECT_EQ(s->subin_level_db, std::nullopt);
  EXPECT_EQ(s->actual_input, Source::Spdif);
  EXPECT_DOUBLE_EQ(s->actual_volume_db, -21.0);
  EXPECT_EQ(s->protection_mask.value, 0x0803);
  EXPECT_EQ(s->startup_volume_db, -40.0);
}

TEST(StatusParse, EdgeCases) {
  // byte 54 = 0x80: a temperature on a ZEV3-224, the fan on a ZEV3-213
  const auto r = Builder().u8(54, 0x80).r;
  EXPECT_EQ(StatusReport::parse(Model::Zev3_224, r)->temperatures[0], Temperature::absent());
  const auto s213 = StatusReport::parse(Model::Zev3_213, r);
  EXPECT_EQ(s213->fan, 0x80);
  // Zero bytes are a real 0 °C, not a missing sensor.
  EXPECT_EQ(s213->temperatures, (std::vector<Temperature>{Temperature::of_celsius(0), Temperature::of_celsius(0)}));

  // 0xD8F0 is -10000, or -100 dB. From there down the value means that no startup volume is set,
  // while -9999 is still read as -99.99 dB.
  EXPECT_EQ(StatusReport::parse(Model::Zev3_213, Builder().u16(21, 0xD8F0).r)->startup_volume_db, std::nullopt);
  EXPECT_EQ(StatusReport::parse(Model::Zev3_213, Builder().i16(21, -32768).r)->startup_volume_db, std::nullopt);
  EXPECT_EQ(StatusReport::parse(Model::Zev3_224, Builder().i16(21, -9999).r)->startup_volume_db, -99.99);

  const auto unknown = StatusReport::parse(Model::Zev3_213, Builder().u8(1, 0x0B).u8(50, 0x0B).r);
  EXPECT_EQ(unknown->forced_input, Source::unknown(11));
  EXPECT_EQ(unknown->actual_input, Source::unknown(11));
  // The actual input uses its whole byte, so 0xFF gives code 255. The forced input in byte 1 uses
  // only the low nibble.
  EXPECT_EQ(StatusReport::parse(Model::Zev3_213, Builder().u8(50, 0xFF).r)->actual_input, Source::unknown(255));

  // 0x1A is 000 11 010 in binary: FIR mode 0, quality 3 + 1 and filter 2. The same byte is the
  // high half of the option word, hence 0x1A00.
  const auto dac = StatusReport::parse(Model::Zev3_213, Builder().u8(9, 0x00).u8(10, 0x1A).r);
  EXPECT_EQ(dac->options.value, 0x1A00);
  EXPECT_EQ(dac->dac->filter.kind, DacFilter::Kind::Sharp);
  EXPECT_EQ(dac->dac->sound_quality, 4);
  EXPECT_EQ(dac->dac->fir_mode, 0);
  // Filter codes without a name, like the channel select and power mode values below, are reported
  // with their number and do not make the parse fail.
  EXPECT_EQ(StatusReport::parse(Model::Zev3_213, Builder().u8(10, 0x07).r)->dac->filter.debug(), "Unknown(7)");
  EXPECT_EQ(StatusReport::parse(Model::Zev3_213, Builder().u8(11, 0x05).r)->channel_select->debug(), "Unknown(5)");
  EXPECT_EQ(StatusReport::parse(Model::Zev3_213, Builder().u8(7, 0x03).r)->power_mode.debug(), "Other(3)");

  EXPECT_EQ(StatusReport::parse(Model::Zev3_213, Report::of({0x06})).error().display(),
            "unexpected reply: report type 0x06 is not a status report");
  // A default report is refused through its type byte of 0x00 and so cannot pass for a status with
  // every value at zero.
  EXPECT_EQ(StatusReport::parse(Model::Zev3_224, Report{}).error().display(),
            "unexpected reply: report type 0x00 is not a status report");
  EXPECT_TRUE(StatusReport::parse(Model::Zev3_224, Report{}).error().is<ampwire::error::Error::Protocol>());
}

TEST(StatusParse, AnyBytesParse) {
  Report r;
  // Only byte 0 can make a parse fail. The fills put out-of-range codes into every field and
  // expect each one to have a fallback, so an unusual unit can still be read.
  for (int fill : {0x00, 0x55, 0xAA, 0xFF}) {
    for (auto& b : r.bytes) b = static_cast<std::uint8_t>(fill);
    r.bytes[0] = 0x05;
    EXPECT_TRUE(StatusReport::parse(Model::Zev3_213, r));
    EXPECT_TRUE(StatusReport::parse(Model::Zev3_224, r));
  }
}

TEST(FirFlags, Channels) {
  const FirFlags all{0xFF};
  // Channels are counted from 1. 0 and 5 must give false even with all bits set, because a plain
  // shift would read a neighbouring channel's bit or the other nibble.
  EXPECT_FALSE(all.channel_loaded(0));
  EXPECT_FALSE(all.channel_enabled(0));
  EXPECT_FALSE(all.channel_enabled(5));
  EXPECT_FALSE(all.channel_loaded(5));
  // The low nibble holds the enabled bits and the high nibble the loaded bits, channel 1 lowest.
  // 0x21 is bit 0 for channel 1 enabled and bit 5 for channel 2 loaded.
  const FirFlags f{0x21};  // channel 1 enabled, channel 2 loaded
  EXPECT_TRUE(f.channel_enabled(1));
  EXPECT_FALSE(f.channel_enabled(2));
  EXPECT_FALSE(f.channel_loaded(1));
  EXPECT_TRUE(f.channel_loaded(2));
  for (unsigned c = 1; c <= 4; ++c) {
    EXPECT_TRUE(all.channel_enabled(c));
    EXPECT_TRUE(all.channel_loaded(c));
  }
}

namespace {
struct Span {
  // Byte positions that all raise the same change bit.
  std::vector<int> positions;
  int bit;
};

// The change-set tables, restated here independently of the implementation.
std::map<int, int> positions(Model m) {
  // Every position is a byte of the report. Those in none of the lists, such as 0 and 23, must not
  // count as a change.
  const std::vector<Span> shared = {{{1}, 0},  {{2}, 1},  {{3, 4}, 2}, {{6}, 3}, {{7}, 4},
                                    {{8}, 5},  {{12, 13, 14}, 9}, {{15, 16, 17, 18, 19, 20}, 10},
                                    {{21, 22}, 11}, {{24, 25}, 12}, {{26}, 13}, {{27}, 14},
                                    {{28, 29, 30}, 15}, {{50}, 21}, {{51}, 22}, {{52, 53}, 23}};
  // Has no bit 28, since this model has no signal bits. Bytes 9 and 10 get a bit each because byte
  // 10 is the DAC byte here.
  const std::vector<Span> zev213 = {{{9}, 6},   {{10}, 7},  {{11}, 8}, {{31}, 16}, {{35}, 17},
                                    {{36}, 18}, {{44, 45}, 19}, {{46, 47, 48, 49}, 20}, {{54}, 24},
                                    {{55, 56}, 25}, {{57, 58}, 26}, {{59, 60, 63}, 27}, {{61, 62}, 29}};
  // Has no bits 7, 8 or 29: the DAC, the channel select byte and the SUB level do not exist here.
  // Bytes 9 and 10 share bit 6 as one option word.
  const std::vector<Span> zev224 = {{{9, 10}, 6}, {{31, 32, 33}, 16}, {{5}, 17}, {{11}, 18}, {{35, 36}, 19},
                                    {{37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48}, 20}, {{49}, 24},
                                    {{54, 55, 56, 57}, 25}, {{58, 59}, 26}, {{60, 61}, 27}, {{34, 62}, 28}};
  std::map<int, int> out;
  for (const auto* list : {&shared, m == Model::Zev3_213 ? &zev213 : &zev224})
    for (const auto& s : *list)
      for (int p : s.positions) out[p] = s.bit;
  return out;
}
}  // namespace

TEST(ChangeSet, EachPositionSetsItsBitOnly) {
  for (Model m : {Model::Zev3_213, Model::Zev3_224}) {
    const auto table = positions(m);
    std::set<int> bits_seen;
    for (int pos = 0; pos < 64; ++pos) {
      // Both reports are zero after the type byte, so the value 1 always makes exactly one byte
      // differ. At position 0 it changes the type byte itself, which must be ignored.
      Report a = Report::of({0x05}), b = a;
      b.bytes[static_cast<std::size_t>(pos)] = 0x01;  // bit 0: never the masked bit 6
      const auto changes = ChangeSet::between(m, a.bytes, b.bytes);
      const auto it = table.find(pos);
      if (it == table.end()) {
        EXPECT_TRUE(changes.empty()) << ampwire::model::debug(m) << " byte " << pos;
      } else {
        // The whole set is compared and not just tested for the bit, so a byte that raises a
        // second bit fails too.
        EXPECT_EQ(changes.bits, 1u << it->second) << ampwire::model::debug(m) << " byte " << pos;
        bits_seen.insert(it->second);
      }
    }
    // The 16 shared bits plus 13 for the ZEV3-213 or 11 for the ZEV3-224. This catches a bit that
    // no position raised.
    EXPECT_EQ(bits_seen.size(), m == Model::Zev3_213 ? 29u : 27u);
  }
}

TEST(ChangeSet, MasksAndSpecialBytes) {
  Report a = Report::of({0x05}), b = a;
  // Bit 6 of byte 60 is dropped on the ZEV3-213 alone, because the unit flips it by itself and
  // each report would look like a change. On the ZEV3-224 the same bit counts.
  b.bytes[60] = 0x40;
  EXPECT_TRUE(ChangeSet::between(Model::Zev3_213, a.bytes, b.bytes).empty());
  EXPECT_TRUE(ChangeSet::between(Model::Zev3_224, a.bytes, b.bytes).has(ChangeSet::StatusWord));
  // The mask removes one bit and not the byte: bit 0 changes along with bit 6 and must still be
  // seen.
  b.bytes[60] = 0x41;
  EXPECT_TRUE(ChangeSet::between(Model::Zev3_213, a.bytes, b.bytes).has(ChangeSet::StatusWord));
  // The steady bytes drop only the flag a ZEV3-213 inverts on its own.
  auto steady = b.bytes;
  steady[60] = 0x01;
  EXPECT_EQ(steady_bytes(Model::Zev3_213, b.bytes), steady);
  EXPECT_EQ(steady_bytes(Model::Zev3_224, b.bytes), b.bytes);

  Report c = a;
  // Byte 63 belongs to the status word on the ZEV3-213 but has no meaning on the ZEV3-224, so no
  // change is reported here.
  c.bytes[63] = 0xFF;
  EXPECT_TRUE(ChangeSet::between(Model::Zev3_224, a.bytes, c.bytes).empty());
  c.bytes[0] = 0x06;  // byte 0 is never compared
  EXPECT_TRUE(ChangeSet::between(Model::Zev3_224, a.bytes, c.bytes).empty());

  // Three unrelated bytes change at once and give the union of their bits with nothing added.
  Report d = a;
  d.bytes[2] = 3;
  d.bytes[50] = 4;
  d.bytes[55] = 30;
  const auto changes = ChangeSet::between(Model::Zev3_213, a.bytes, d.bytes);
  EXPECT_EQ(changes.bits, (1u << ChangeSet::Preset) | (1u << ChangeSet::ActualInput) | (1u << ChangeSet::Temperatures));
  // 30 bits, 0 to 29, more than either model can raise by itself.
  EXPECT_EQ(ChangeSet::all().bits, 0x3FFFFFFFu);
}

TEST(ChangeSet, ChangesFromUsesTheNewReportsModel) {
  const auto before = StatusReport::parse(Model::Zev3_224, Builder().r);
  // The two bytes are chosen to tell the models apart: byte 5 is the display only on the ZEV3-224,
  // and byte 63 counts only on the ZEV3-213. Getting the Display bit alone shows which table was
  // used.
  const auto after = StatusReport::parse(Model::Zev3_224, Builder().u8(5, 0x11).u8(63, 9).r);
  EXPECT_EQ(after->changes_from(*before).bits, 1u << ChangeSet::Display);
  EXPECT_TRUE(before->changes_from(*before).empty());
}
