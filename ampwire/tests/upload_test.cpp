// Whole-preset uploads over the memory-backed fake amplifier: order, progress, activation,
// refusals before anything is sent, the lock, and the IIR read-back.
#include <gtest/gtest.h>

#include "ampwire/client.hpp"
#include "fixture.hpp"
#include "iir_designs.hpp"

using namespace ampwire;
using namespace ampwire::client;
using ampwire::error::Error;
using ampwire::fake::FakeDevice;
using ampwire::fake::FakeTransport;
using ampwire::iir::Activation;
using ampwire::iir::ActivationOutcome;
using ampwire::model::Model;
using ampwire::packet::Report;
using ampwire::packet::Request;
using iir_designs::design;
using iir_designs::Shape;

namespace {

// Has exactly three channels because the ZEV3-213 refuses any other number. The third has an empty
// filter list, so an upload also covers a channel without filters.
iir::IirPreset three_channels() {
  iir::IirPreset p;
  p.channels = {{{design(Shape::LowPass, 300, 0.707)}, 0.0, 10, false},
                {{design(Shape::HighPass, 300, 0.707), design(Shape::Peak, 2000, 2.0, -3.0)}, -2.0, 0, true},
                {{}, 0.0, 25, false}};
  return p;
}

// The result of from_bands is dereferenced unchecked, so the band here must stay one that it
// accepts.
eq::InputEq an_eq() {
  const eq::EqBand band{eq::EqBandType::BoostCut, 250.0, 1.4, 2.5, true};
  return *eq::InputEq::from_bands(std::span(&band, 1));
}

// The device, the write log and the clock outlive each client made in a test, so state and request
// counts carry over from one upload to the next.
class Upload : public ampwire::fake::FakeTransportTest {
 protected:
  FakeDevice device;
  std::vector<std::string> progress;

  void SetUp() override { answer_with(device); }
  // Each call gives a new client that has not identified the amplifier. What another client learnt
  // through identify() is not known to it.
  Zev3<FakeTransport> client(Timing t = {}) { return Zev3<FakeTransport>(fake, Model::Zev3_213, t, clock); }
  // Turns each report into text such as "input EQ 1/2", so a test can compare the whole sequence
  // at once. The callback holds `this` and must not outlive the fixture.
  ProgressFn recorder() {
    return [this](const Progress& p) { progress.push_back(fmt::format("{} {}/{}", p.stage, p.done, p.total)); };
  }
};

TEST_F(Upload, AnEqualiserAloneIsReloadedOnlyWhileItsPresetPlays) {
  {
    auto zev3 = client();
    iir::PresetConfig config;
    config.eq = an_eq();
    const auto r = zev3.upload_preset(1, config, Activation::Reload, recorder());
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->activation, ActivationOutcome::Current);
    EXPECT_TRUE(r->eq.has_value());
    EXPECT_FALSE(r->iir.has_value());
    // The last three bytes are the sector address, low byte first: 00 20 02 is 0x22000, the sector
    // of preset 1.
    EXPECT_EQ(count({0x64, 0x04, 0x00, 0x20, 0x02}), 0u);  // no sector erase
    // This request is the equaliser reload. The second half of the test counts it again to prove
    // that none was sent.
    EXPECT_EQ(count({0x64, 0x03}), 1u);
    // The closing "done" counts as a step of its own, so one equaliser write gives a total of 2.
    EXPECT_EQ(progress, (std::vector<std::string>{"input EQ 1/2", "done 2/2"}));
  }
  // The amplifier moves to preset 2 between the upload's status read and the reload.
  const std::size_t before = count({0x64, 0x03});
  // Counts status reads only, because the increment comes last in the condition. The preset byte
  // changes before the device answers, so the second read already reports preset 2.
  int status_reads = 0;
  fake.set_responder([&](const Request& r) {
    if (r.code() == 0x05 && r.sub() == 0x01 && ++status_reads == 2) device.status.bytes[2] = 2;
    return device.answer(r);
  });
  auto zev3 = client();
  iir::PresetConfig config;
  config.eq = an_eq();
  const auto r = zev3.upload_preset(1, config, Activation::Reload);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->activation, ActivationOutcome::Untouched);
  // Compared with the count taken before, since the log still holds the reload from the first
  // half.
  EXPECT_EQ(count({0x64, 0x03}), before);
}

TEST_F(Upload, ASectorForAnInactivePresetIsGuardedThenSelected) {
  auto zev3 = client();
  iir::PresetConfig config;
  config.iir = three_channels();
  const auto r = zev3.upload_preset(2, config, Activation::Select, recorder());
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->activation, ActivationOutcome::Selected);
  EXPECT_EQ(device.status.bytes[2], 2);

  // Slots of preset 2's channels (0x444, 0x448, 0x44C) invalid before the erase, filled after.
  const auto erase = first({0x64, 0x04, 0x00, 0x30, 0x02});
  // 0x447 is slot 0x444 plus 3, the byte that holds 0x63 in a filled slot. Zeroing it before the
  // erase means an interrupted upload leaves no slot that vouches for a half-written sector.
  EXPECT_LT(first({0x64, 0x00, 0x47, 0x04, 0x00, 0x00}), erase);
  EXPECT_GT(first({0x64, 0x00, 0x44, 0x04, 0x00, 0x00}), erase);
  ASSERT_TRUE(r->iir.has_value());
  ASSERT_EQ(r->iir->crc_writes.size(), 3u);
  // A slot holds the CRC low byte first, then the 0x63 mark at offset 3. A CRC of 0x1234 would be
  // stored as 0x34, 0x12.
  for (const auto& w : r->iir->crc_writes) {
    EXPECT_EQ(device.eeprom[w.address], w.crc & 0xFF);
    EXPECT_EQ(device.eeprom[w.address + 1], w.crc >> 8);
    EXPECT_EQ(device.eeprom[w.address + 3], 0x63);
  }
  // Encoded with the client's own delay limits, so that the expected image is built under the same
  // conditions as the uploaded one. 0x23000 is the address in the erase request above.
  const auto image = *three_channels().encode(Model::Zev3_213, zev3.iir_delay_limits());
  EXPECT_TRUE(std::equal(image.image.begin(), image.image.end(), device.flash.begin() + 0x23000));
  const auto back = zev3.read_preset_iir(2);
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(back->image, image.image);
  EXPECT_FALSE(back->delay_block.has_value());  // older firmware: no delay block is read

  // Six sector steps and the closing "done" make seven reports.
  ASSERT_EQ(progress.size(), 7u);
  EXPECT_EQ(progress.front(), "preset sector 1/7");
  EXPECT_EQ(progress[5], "preset sector 6/7");
  EXPECT_EQ(progress.back(), "done 7/7");
}

TEST_F(Upload, FreshFiltersOfThePlayingPresetAreSwitchedOnAfterItsReload) {
  auto zev3 = client();
  iir::PresetConfig config;
  config.fir = fir::FirConfig::global(fir::FirFilter{{0.5, 0.25}, "room", true});
  config.eq = an_eq();
  config.eq_active = true;
  const auto r = zev3.upload_preset(1, config, Activation::Reload);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->activation, ActivationOutcome::Reloaded);
  EXPECT_TRUE(r->status_written);
  EXPECT_EQ(r->fir_status, (fir::FirState{0x88, status::FirApplication::from_code(0)}));

  // Keeps the status SETs together with their positions in the write log, so that they can be
  // ordered against the reload.
  std::vector<Request> sets;
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < fake.writes(); ++i) {
    const auto& w = fake.written()[i].request;
    if (w.code() == 0x05 && w.sub() == 0x00) {
      sets.push_back(w);
      at.push_back(i);
    }
  }
  ASSERT_EQ(sets.size(), 2u);
  // In byte 28, 0x80 stands for loaded and 0x08 for switched on, so 0x88 is both. Bit 0x10 of byte
  // 12 is the equaliser switch of preset 1.
  EXPECT_EQ(sets[0].bytes[28], 0x80);  // loaded, still off while the old filters play
  EXPECT_EQ(sets[0].bytes[12] & 0x10, 0);
  EXPECT_EQ(sets[1].bytes[28], 0x88);
  EXPECT_EQ(sets[1].bytes[12] & 0x10, 0x10);
  // The reload must fall between the two SETs. Switching on any earlier would apply to the filters
  // that are still playing.
  const auto reload = first({0x08, 0x02});
  EXPECT_GT(reload, at[0]);
  EXPECT_LT(reload, at[1]);
}

TEST_F(Upload, KeepLeavesThePlayingPresetAlone) {
  auto zev3 = client();
  iir::PresetConfig config;
  config.iir = three_channels();
  const auto r = zev3.upload_preset(1, config, Activation::Keep);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->activation, ActivationOutcome::ReloadPending);
  EXPECT_EQ(count({0x08, 0x02}), 0u);

  // The same configuration through a new client: only the activation differs, so the single reload
  // in the log comes from this call.
  const auto reload = client().upload_preset(1, config, Activation::Reload);
  ASSERT_TRUE(reload) << reload.error().display();
  EXPECT_EQ(reload->activation, ActivationOutcome::Reloaded);
  EXPECT_EQ(count({0x08, 0x02}), 1u);
}

TEST_F(Upload, ProgressRunsOverTheWholeUpload) {
  auto zev3 = client();
  iir::PresetConfig config;
  config.iir = three_channels();
  config.eq = an_eq();
  ASSERT_TRUE(zev3.upload_preset(3, config, Activation::Keep, recorder()));
  // The total is fixed from the first report: six sector steps, one for the equaliser and one for
  // "done" make 8.
  EXPECT_EQ(progress, (std::vector<std::string>{"preset sector 1/8", "preset sector 2/8", "preset sector 3/8",
                                                "preset sector 4/8", "preset sector 5/8", "preset sector 6/8",
                                                "input EQ 7/8", "done 8/8"}));
}

TEST_F(Upload, WithoutCrcSlotsOnlyTheSectorIsWritten) {
  Timing t;
  t.write_crc_slots = false;
  auto zev3 = client(t);
  iir::PresetConfig config;
  config.iir = three_channels();
  const auto r = zev3.upload_preset(1, config, Activation::Keep);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(r->iir->crc_writes.empty());
  // Byte 5 of a memory write is 1 for the sector and 0 for the EEPROM slots, so a slot write that
  // slipped through would fail here.
  for (const auto& w : fake.written()) {
    if (w.request.code() == 0x64 && w.request.sub() == 0x00) {
      EXPECT_EQ(w.request.bytes[5], 1) << w.request.log_hex();
    }
  }
}

TEST_F(Upload, AnInvalidPartRefusesTheWholeUploadBeforeAnyExchange) {
  struct Case {
    const char* name;
    std::uint8_t preset;
    iir::PresetConfig config;
    std::string error;
  };
  std::vector<Case> cases;
  // Starts from a complete configuration and lets `change` spoil one part, so the expected error
  // can only come from that part. The first case changes nothing and fails on its preset number
  // alone.
  auto add = [&](const char* name, std::uint8_t preset, auto change, std::string error) {
    iir::PresetConfig c;
    c.iir = three_channels();
    c.eq = an_eq();
    c.project_name = "Tessaval-2.1";
    change(c);
    cases.push_back({name, preset, std::move(c), std::move(error)});
  };
  add("preset", 4, [](auto&) {}, "preset out of range: 4");
  add("two channels", 1, [](auto& c) { c.iir->channels.pop_back(); }, "needs exactly 3 IIR channels (2 given)");
  // 1501 taps is one more than the limit of 1500.
  add("FIR too long", 1,
      [](auto& c) { c.fir = fir::FirConfig::channels({fir::FirFilter{std::vector<double>(1501, 0.0), {}, true}}); },
      "channel 1 FIR: 1501 taps, the ZEV3-213 streams at most 1500");
  add("source", 1, [](auto& c) { c.source = status::Source::InternalI2s; }, "is not selectable on the ZEV3-213");
  add("offset", 1, [](auto& c) { c.volume_offset_db = 25.0; }, "volume offset (dB) out of range: 25");
  add("name", 1, [](auto& c) { c.project_name = "with space"; }, "contains the unsupported byte 0x20");
  // With 1.5 and -0.4 as feedback terms, one pole lies outside the unit circle under either sign
  // convention, at about 1.15 or -1.73.
  add("equaliser", 1, [](auto& c) { c.eq->sections[0] = eq::EqBiquad{1, 0, 0, 1.5, -0.4}; }, "unstable EQ biquad");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto zev3 = client();
    const auto r = zev3.upload_preset(c.preset, c.config, Activation::Select);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().display().find(c.error), std::string::npos) << r.error().display();
  }
  // The log is shared by all the clients above, so one check covers every case. Status reads are
  // logged too, so not even one of those was sent.
  EXPECT_EQ(fake.writes(), 0u);
}

TEST_F(Upload, FirIsRefusedForAModuleWithoutFirOnlyWhenItsIdentityIsKnown) {
  iir::PresetConfig config;
  config.fir = fir::FirConfig::global(fir::FirFilter{{1.0}, "x", true});
  device.info.bytes[14] = 0x01;  // a third channel, no FIR
  auto zev3 = client();
  const auto id = zev3.identify();
  ASSERT_TRUE(id) << id.error().display();
  ASSERT_FALSE(id->info.fir_capable);
  // Taken after identify(), whose own requests are in the log already.
  const auto writes = fake.writes();
  const auto r = zev3.upload_preset(1, config, Activation::Keep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "unsupported: this device has no FIR");
  EXPECT_EQ(fake.writes(), writes);

  // The device still reports no FIR, but this client never asked, so the upload goes ahead and
  // ends with the filter loaded and on (0x88).
  const auto unknown = client().upload_preset(1, config, Activation::Keep);
  ASSERT_TRUE(unknown) << unknown.error().display();
  ASSERT_EQ(unknown->fir.size(), 1u);
  EXPECT_EQ(unknown->fir_status, (fir::FirState{0x88, status::FirApplication::from_code(0)}));
}

TEST_F(Upload, ALockedAmplifierRefusesBeforeWriting) {
  device.status.bytes[51] = 0x02;
  device.status.bytes[24] = 0xFF;
  // A set bit allows a change, and 0xFF without 0x08 is 0xF7. The preset sector stays allowed, yet
  // it must not be written when another part of the same upload is refused.
  device.status.bytes[25] = 0xFF & ~0x08;  // the equaliser alone is protected
  auto zev3 = client();
  iir::PresetConfig config;
  config.iir = three_channels();
  config.eq = an_eq();
  const auto r = zev3.upload_preset(1, config, Activation::Reload);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "device is locked: Equalizer is not allowed");
  EXPECT_EQ(fake.writes(), 1u);  // the status read
}

TEST_F(Upload, DelayLimitsFollowTheFirmware) {
  // Before identify() the limits come from the model and carry no global delay. Afterwards the
  // same client uses those of the reported firmware.
  EXPECT_EQ(client().iir_delay_limits(), (iir::DelayLimits{3000, 3000, false}));
  EXPECT_EQ(Zev3<FakeTransport>(fake, Model::Zev3_224, Timing{}, clock).iir_delay_limits(),
            (iir::DelayLimits{1000, 7000, false}));
  auto zev3 = client();
  ASSERT_TRUE(zev3.identify());  // firmware 5.83, protocol 5.8: the global delay exists
  EXPECT_EQ(zev3.iir_delay_limits(), (iir::DelayLimits{1000, 14000, true}));

  // Newer firmware reads the delay block, and a block with a foreign tag is none.
  std::fill(device.eeprom.begin() + 0x3D0, device.eeprom.begin() + 0x3DC, 0x11);
  const auto back = zev3.read_preset_iir(1);
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_FALSE(back->delay_block.has_value());
  // Asks for 12 bytes at 0x3D0, the range filled with 0x11 above. The block is therefore read once
  // and then rejected for its tag, not skipped.
  EXPECT_EQ(count({0x65, 12, 0xD0, 0x03, 0x00, 0x00}), 1u);
}

}  // namespace
