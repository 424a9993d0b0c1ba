/*
 * Checks how a set of optional settings becomes bytes of a status edit, how those bytes read back
 * as DeviceSettings, and how the 0x66 hardware block is parsed. An update touches only the fields
 * that were set; apply writes them into the image of an edit made by edit_of and returns the first
 * refusal. Many settings sit at different bytes on the two models or exist on just one, so most
 * cases name the model they run on. One test sends an update through the client to a fake device.
 */
#include "ampwire/settings.hpp"

#include <gtest/gtest.h>

#include "ampwire/client.hpp"
#include "ampwire/limiter.hpp"
#include "fake_transport.hpp"
#include "results.hpp"
#include "status_edits.hpp"

using namespace ampwire;
using namespace ampwire::settings;
using ampwire::error::Error;
using ampwire::fake::edit_of;
using ampwire::fake::status_report;
using ampwire::fake::text;
using ampwire::model::AmpType;
using ampwire::model::Model;
using ampwire::packet::Report;
using ampwire::status::ProtectedItem;
using ampwire::status::StatusEdit;
using ampwire::status::StatusReport;

TEST(SettingsUpdate, SwitchingSlaveOffClearsTheLocks) {
  Report r = status_report();
  r.bytes[9] = 0x04;
  // 0xE1 is source 1 plus lock volume 0x20, ADC out 0x40 and lock source 0x80. Leaving slave mode
  // clears the two locks (0xA0) and keeps the rest: 0xE1 becomes 0x41 and 0x22 becomes 0x02.
  r.bytes[12] = 0xE1;  // XLR, lock volume, ADC out, lock source
  r.bytes[13] = 0x22;
  auto e = edit_of(Model::Zev3_213, r);
  SettingsUpdate u;
  u.slave = false;
  ASSERT_EQ(text(u.apply(e)), "ok");
  EXPECT_EQ(e.image[9] & 0x04, 0);
  EXPECT_EQ(e.image[12], 0x41);
  EXPECT_EQ(e.image[13], 0x02);
}

TEST(SettingsUpdate, LocksOnlyOnASlave) {
  SettingsUpdate u;
  u.lock_source[1] = true;
  // The lock is judged against the slave flag as this update leaves it, so switching to slave and
  // locking can go in one update. Index 1 is preset 2, whose byte is 13.
  u.slave = true;
  auto e = edit_of(Model::Zev3_213);
  ASSERT_EQ(text(u.apply(e)), "ok");
  EXPECT_EQ(e.image[13] & 0x80, 0x80);

  SettingsUpdate master;
  master.lock_source[1] = true;
  master.adc_digital_out[0] = true;
  auto f = edit_of(Model::Zev3_213);
  // apply is not atomic: after a refusal the image can hold part of the update, so an edit that
  // returned an error must not be written.
  EXPECT_EQ(text(master.apply(f)),
            "invalid argument: LockVolume / LockSource can only be set on a slave (SPEC §3.3.3)");
  EXPECT_EQ(f.image[12] & 0x40, 0x40);  // preset 1's byte went through before preset 2 failed
}

TEST(SettingsUpdate, RefusalsNameTheirSetting) {
  // Starts each case from a fresh update and a fresh edit, so the text returned belongs to the one
  // setting under test.
  auto one = [](Model m, auto&& set) {
    SettingsUpdate u;
    set(u);
    auto e = edit_of(m);
    return text(u.apply(e));
  };
  using status::ChannelSelect;
  // The accepted range is 1 to 240 minutes with both ends included.
  EXPECT_EQ(one(Model::Zev3_213, [](auto& u) { u.power_off_minutes = 0; }),
            Error::out_of_range("power-off time (min)", 0).display());
  EXPECT_EQ(one(Model::Zev3_213, [](auto& u) { u.power_off_minutes = 241; }),
            Error::out_of_range("power-off time (min)", 241).display());
  EXPECT_EQ(one(Model::Zev3_213, [](auto& u) { u.power_off_minutes = 1; }), "ok");
  EXPECT_EQ(one(Model::Zev3_213, [](auto& u) { u.power_off_minutes = 240; }), "ok");
  // PowerMode can hold bit patterns read from a unit that may not be written back through an
  // update.
  EXPECT_EQ(one(Model::Zev3_213, [](auto& u) { u.power_mode = status::PowerMode::from_bits(2); }),
            "invalid argument: power mode must be standby or low power");
  EXPECT_EQ(one(Model::Zev3_224, [](auto& u) { u.subin_absolute = true; }),
            "unsupported: SUBin absolute exists only on the ZEV3-213");
  // Even false is refused: that the field is set at all is what counts on a model without the
  // flag.
  EXPECT_EQ(one(Model::Zev3_224, [](auto& u) { u.rca_gain_jumper = false; }),
            "unsupported: the RCA gain jumper flag exists only on the ZEV3-213");
  EXPECT_EQ(one(Model::Zev3_213, [](auto& u) { u.btl34 = true; }),
            "unsupported: BTL 3+4 exists only on the ZEV3-224");
  EXPECT_EQ(one(Model::Zev3_224, [](auto& u) { u.channel_select = ChannelSelect::from_bits(1); }),
            "unsupported: channel select exists only on the ZEV3-213 (224: routing)");
  EXPECT_EQ(one(Model::Zev3_224, [](auto& u) { u.motion_feedback = true; }),
            "unsupported: motion feedback exists only on the ZEV3-213");
  // The code is cut to three bits before the range check, so 13 is reported as 5 (13 & 7).
  EXPECT_EQ(one(Model::Zev3_213, [](auto& u) { u.channel_select = ChannelSelect{ChannelSelect::Kind::Unknown, 13}; }),
            Error::out_of_range("channel select", 5).display());
  EXPECT_EQ(one(Model::Zev3_224, [](auto& u) { u.dac = status::DacConfig{}; }),
            "unsupported: the DAC byte exists only on the ZEV3-213");
  // Index 2 is preset 3; 30 dB lies above the 24 dB limit for offsets.
  EXPECT_EQ(one(Model::Zev3_213, [](auto& u) { u.volume_offsets_db[2] = 30.0; }),
            Error::out_of_range("volume offset (dB)", 30).display());
}

TEST(SettingsUpdate, BytesPerPlatform) {
  SettingsUpdate u;
  u.btl34 = true;
  u.power_mode = status::PowerMode::from_bits(1);
  u.standby_led = status::StandbyLed::Half;
  Report r = status_report();
  // The upper bits of byte 7 show how the models differ when the power mode is written: the
  // ZEV3-224 clears them (0xA4 to 0x01), the ZEV3-213 keeps them (0xA4 to 0xA5).
  r.bytes[7] = 0xA4;
  auto e = edit_of(Model::Zev3_224, r);
  ASSERT_EQ(text(u.apply(e)), "ok");
  EXPECT_EQ(e.image[7], 0x01);
  EXPECT_EQ(e.image[11] & 0x03, 2);
  Report back = status_report();
  // Copying starts at byte 2 because byte 1 of the image belongs to the SET header, while byte 1
  // of a status report is the forced input.
  std::copy(e.image.begin() + 2, e.image.end(), back.bytes.begin() + 2);
  const auto d = DeviceSettings::from_status(*StatusReport::parse(Model::Zev3_224, back));
  // The option word spans bytes 9 and 10 here: 0x20 is bit 5 of byte 9 and 0x100 is bit 0 of byte
  // 10.
  EXPECT_EQ(d.options.value & 0x120, 0x120);
  EXPECT_EQ(d.btl34, true);
  EXPECT_FALSE(d.subin_absolute);

  SettingsUpdate v;
  v.standby_led = status::StandbyLed::Quarter;
  v.power_mode = status::PowerMode::from_bits(1);
  // An Unknown kind is still written when its low three bits are in range: 10 & 7 is 2, which is
  // the value expected in byte 11.
  v.channel_select = status::ChannelSelect{status::ChannelSelect::Kind::Unknown, 10};
  v.soft_clip = true;
  auto f = edit_of(Model::Zev3_213, r);
  ASSERT_EQ(text(v.apply(f)), "ok");
  EXPECT_EQ(f.image[36] & 0x03, 3);
  // On the ZEV3-213 the standby LED is in byte 36, and writing it also raises flag 0x08 in byte
  // 23. On the ZEV3-224 it is in byte 11 and is written without that flag.
  EXPECT_EQ(f.image[23] & 0x08, 0x08);
  EXPECT_EQ(f.image[7], 0xA5);
  EXPECT_EQ(f.image[11] & 0x07, 2);
  EXPECT_EQ(f.image[9] & 0x10, 0x10);
  EXPECT_EQ(f.image[10], 0);  // the DAC byte is not the option word's high byte here
}

TEST(SettingsUpdate, Items) {
  SettingsUpdate u;
  EXPECT_TRUE(u.items().empty());
  u.motion_feedback = true;
  u.slave = false;
  u.btl12 = true;
  u.adc_digital_out[2] = false;
  u.soft_clip = true;
  // Items come in a fixed order, not in the order the fields were set: motion feedback is set
  // first and listed last. Fields set to false count too, because they are still changes.
  EXPECT_EQ(u.items(), (std::vector<ProtectedItem>{ProtectedItem::DeviceSettings, ProtectedItem::SoftclipLim,
                                                   ProtectedItem::Btl, ProtectedItem::MasterSlave,
                                                   ProtectedItem::MotionFeedback}));
}

TEST(SettingsUpdate, AppliedThroughAStatusWrite) {
  base::VirtualClock clock;
  fake::FakeTransport t(clock);
  fake::FakeDevice device;
  t.set_responder([&](const packet::Request& r) { return device.answer(r); });
  client::Zev3<fake::FakeTransport> c(t, Model::Zev3_213, client::Timing{}, clock);
  SettingsUpdate u;
  u.startup_volume_db = std::optional<double>(-30.0);
  u.volume_offsets_db[0] = -2.5;
  // write_status hands apply an edit made from the status it has just read, and its result is the
  // status after the write. The values checked below have thus passed through the device.
  auto r = c.write_status([&](StatusEdit& e) { return u.apply(e); });
  ASSERT_TRUE(r) << r.error().debug();
  const auto d = DeviceSettings::from_status(*r);
  EXPECT_EQ(d.startup_volume_db, -30.0);
  EXPECT_DOUBLE_EQ(d.volume_offsets_db[0], -2.5);
}

TEST(HwConfig, ParsePerPlatform) {
  // Amplifier codes start at byte 7, one byte for each of the four channels, and code 200 is kept
  // as it is. Byte 11 packs two fields: 0x23 gives module type 3 in its low bits and the fan flag
  // above them.
  Report r224 = Report::of({0x66, 0x07, 0, 0, 0, 0, 0, 2, 3, 200, 4, 0x23, 33});
  r224.bytes[20] = 0x34;
  r224.bytes[21] = 0x12;
  r224.bytes[29] = 9;
  r224.bytes[53] = 80;
  auto c = limiter::HwConfig::parse(Model::Zev3_224, r224);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->amps, (std::vector<AmpType>{AmpType::from_byte(2), AmpType::from_byte(3), AmpType::from_byte(200),
                                           AmpType::from_byte(4)}));
  EXPECT_EQ(c->module_type, 3);
  EXPECT_TRUE(c->fan);
  EXPECT_EQ(c->device_type, 33);
  const auto& w = std::get<limiter::Limiter224Words>(c->limiter);
  // Words are little-endian: 0x34 in byte 20 and 0x12 in byte 21 give 0x1234.
  EXPECT_EQ(w.thresholds[0], 0x1234);
  EXPECT_EQ(w.decay[1], 9);
  EXPECT_EQ(w.impedance_x10[3], 80);
  // The field is left empty on the ZEV3-224, which differs from a known false.
  EXPECT_FALSE(c->third_channel);

  Report r213 = Report::of({0x66, 0x01});
  r213.bytes[10] = 0xE4;  // amp 4 in bits 0-4
  r213.bytes[13] = 0x01;
  r213.bytes[14] = 0x81;
  r213.bytes[16] = 0xFE;
  r213.bytes[17] = 0xFF;
  r213.bytes[44] = 0xFF;
  r213.bytes[45] = 0xFF;
  r213.bytes[46] = 0xFF;
  r213.bytes[47] = 0xFF;
  r213.bytes[61] = 25;
  auto d = limiter::HwConfig::parse(Model::Zev3_213, r213);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->amps, (std::vector<AmpType>{AmpType::from_byte(4)}));
  EXPECT_EQ(d->third_channel, true);
  EXPECT_TRUE(d->fan);
  EXPECT_EQ(d->stereo_dsp, true);
  // Bytes 16 and 17 hold 0xFFFE, read as a signed 16-bit value.
  EXPECT_EQ(d->peak_setpoint, -2);
  const auto& v = std::get<limiter::Limiter213Words>(d->limiter);
  // The release value takes four bytes, 44 to 47, and is signed as well, so all ones give -1.
  EXPECT_EQ(v.release[0], -1);
  EXPECT_EQ(v.power_div5[2], 25);

  // The type byte decides: a report of another type is refused with an error and not parsed into
  // made-up values.
  auto wrong = limiter::HwConfig::parse(Model::Zev3_213, Report::of({0x06}));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().display(), "unexpected reply: report type 0x06 is not a 0x66 block");
}
