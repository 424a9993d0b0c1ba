// Input-equaliser writes over the memory-backed fake amplifier, and the first-generation path
// over the emulated first-generation unit.
#include <gtest/gtest.h>

#include <algorithm>

#include "ampwire/client.hpp"
#include "ampwire/codec.hpp"
#include "ampwire/emulator/emulator.hpp"
#include "fixture.hpp"

using namespace ampwire;
using namespace ampwire::client;
using ampwire::error::Error;
using ampwire::fake::CapturedLog;
using ampwire::fake::FakeDevice;
using ampwire::fake::FakeTransport;
using ampwire::model::Model;
using ampwire::packet::Report;
using ampwire::packet::Request;

namespace {

// With no argument the switch setting stays absent, so a write touches the blocks but not the
// on/off state. Tests of the switch pass true or false.
eq::InputEq boosted(std::optional<bool> active = std::nullopt) {
  const eq::EqBand bands[] = {{eq::EqBandType::BoostCut, 1000.0, 1.0, 3.0, true},
                              {eq::EqBandType::ShelfLo, 80.0, 0.7, -2.0, true}};
  auto e = *eq::InputEq::from_bands(bands);
  e.active = active;
  return e;
}

// Connects the client to a fake amplifier held in memory. Tests change the device's status,
// memories or hooks directly and then inspect what arrived there, or the list of requests the
// transport recorded. GoogleTest builds a new fixture for each test, so nothing carries over
// between them.
class EqWrite : public ampwire::fake::FakeTransportTest {
 protected:
  FakeDevice device;

  void SetUp() override { answer_with(device); }
  Zev3<FakeTransport> client(Timing t = {}) { return Zev3<FakeTransport>(fake, Model::Zev3_213, t, clock); }
};

TEST_F(EqWrite, AllPresetsGetTheBlockAndItsCrcSlotAndOnlyTheActiveOneReloads) {
  auto zev3 = client();
  const auto block = *boosted().to_block();
  const auto report = zev3.write_input_eq(eq::EqTarget::all(), boosted());
  ASSERT_TRUE(report) << report.error().display();

  EXPECT_EQ(report->presets, (std::vector<std::uint8_t>{1, 2, 3}));
  ASSERT_EQ(report->flash.size(), 3u);
  EXPECT_EQ(report->flash[0].pages_written, 1u);
  EXPECT_TRUE(report->reloaded);
  // Three presets are written but one reload is sent, since only the active preset is being
  // played.
  EXPECT_EQ(count({0x64, 0x03}), 1u);
  EXPECT_EQ(count({0x05, 0x00}), 0u);  // `active` absent: no switch touched

  const std::uint16_t crc = codec::crc16(std::span(block).first(180));
  for (std::uint8_t p = 1; p <= 3; ++p) {
    // Presets 1, 2 and 3 lie at 0x25000, 0x26000 and 0x27000. The OR works as an addition because
    // the shifted number uses bits that are clear in the base.
    const std::uint32_t at = 0x24000u | (std::uint32_t{p} << 12);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), device.flash.begin() + at)) << "preset " << int(p);
    // For preset 1 this is 960 + 64 + 52 = 1076, or 0x434. The four bytes are the CRC, low byte
    // first, then 0x00 and the mark 0x63.
    const std::size_t slot = 0x3C0 + 64 * p + 52;
    EXPECT_EQ(device.eeprom[slot], crc & 0xFF);
    EXPECT_EQ(device.eeprom[slot + 1], crc >> 8);
    EXPECT_EQ(device.eeprom[slot + 2], 0x00);
    EXPECT_EQ(device.eeprom[slot + 3], 0x63);
  }
  // Preset 1's slot is marked invalid before its sector is erased, filled after.
  const auto invalidated = first({0x64, 0x00, 0x37, 0x04, 0x00, 0x00});
  // Addresses travel low byte first, so 00 50 02 is 0x25000, preset 1's sector. Invalidation
  // writes to 0x437, the slot's mark byte, and the later fill starts at 0x434. A write that stops
  // in between therefore leaves a slot without its valid mark.
  const auto erased = first({0x64, 0x04, 0x00, 0x50, 0x02});
  const auto filled = first({0x64, 0x00, 0x34, 0x04, 0x00, 0x00});
  EXPECT_LT(invalidated, erased);
  EXPECT_LT(erased, filled);
}

TEST_F(EqWrite, OnePresetWithoutCrcSlotsLeavesTheSlotsAlone) {
  Timing t;
  t.write_crc_slots = false;
  auto zev3 = client(t);
  const auto report = zev3.write_input_eq(eq::EqTarget::preset(2), boosted());
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(report->flash.size(), 1u);
  EXPECT_EQ(count({0x64, 0x00, 0x00, 0x60, 0x02, 0x01}), 1u);  // one flash page at 0x26000
  // The range spans the slots of all three presets, the last of which ends at 0x4B7. The fake's
  // EEPROM starts as 0xFF, so any other value would reveal a write.
  for (std::size_t a = 0x3C0; a < 0x4C0; ++a) EXPECT_EQ(device.eeprom[a], 0xFF) << a;
}

TEST_F(EqWrite, AnInactivePresetIsNotReloaded) {
  auto zev3 = client();
  const auto report = zev3.write_input_eq(eq::EqTarget::preset(3), boosted());
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_FALSE(report->reloaded);
  EXPECT_EQ(count({0x64, 0x03}), 0u);
}

// Writes with the switch off and then with it on against the same device. The second part relies
// on the first having left the three switches off; otherwise no set request would be sent for it
// to find.
TEST_F(EqWrite, TheSwitchGoesOffBeforeTheBlocksAndOnAfterTheReload) {
  device.status.bytes[12] |= 0x10;  // preset 1's equaliser on
  {
    auto zev3 = client();
    ASSERT_TRUE(zev3.write_input_eq(eq::EqTarget::all(), boosted(false)));
    const auto off = first({0x05, 0x00});
    // Confirms that a matching request was found before its index is used on the next line.
    ASSERT_LT(off, fake.writes());
    EXPECT_EQ(fake.written()[off].request.bytes[12] & 0x10, 0);
    EXPECT_LT(off, first({0x64, 0x04}));
    EXPECT_EQ(device.status.bytes[12] & 0x10, 0);
  }
  // Marks where the second write begins, so that the searches below skip the requests of the
  // first.
  const std::size_t before = fake.writes();
  auto zev3 = client();
  const auto report = zev3.write_input_eq(eq::EqTarget::all(), boosted(true));
  ASSERT_TRUE(report) << report.error().display();
  const auto on = first({0x05, 0x00}, before);
  ASSERT_LT(on, fake.writes());
  EXPECT_GT(on, first({0x64, 0x03}, before));
  // Status bytes 12 to 14 belong to presets 1 to 3, and bit 0x10 in each is the equaliser switch.
  for (std::size_t b = 12; b <= 14; ++b) EXPECT_EQ(device.status.bytes[b] & 0x10, 0x10) << b;
  EXPECT_TRUE(report->status.presets[2].eq_on());
}

TEST_F(EqWrite, SwitchesAlreadyAsAskedSendNoSet) {
  auto zev3 = client();
  const std::uint8_t presets[] = {1, 2, 3};
  const auto s = zev3.set_eq_active_many(presets, false);
  ASSERT_TRUE(s) << s.error().display();
  EXPECT_EQ(count({0x05, 0x00}), 0u);
  // The client still has to read the status once to learn that the switches already match.
  EXPECT_EQ(count({0x05, 0x01}), 1u);
}

TEST_F(EqWrite, RefusalsComeBeforeAnyWrite) {
  struct Case {
    const char* name;
    std::function<void(FakeDevice&)> prepare;
    eq::EqTarget target;
    eq::InputEq equaliser;
    std::string error;
  };
  eq::InputEq unstable;
  unstable.sections[0] = eq::EqBiquad{1.0, 0.0, 0.0, 1.5, -0.4};
  const Case cases[] = {
      {"preset 4", [](FakeDevice&) {}, eq::EqTarget::preset(4), boosted(), "preset out of range: 4"},
      {"unstable", [](FakeDevice&) {}, eq::EqTarget::all(), unstable, "invalid argument: unstable EQ biquad"},
      {"locked",
       [](FakeDevice& d) {
         // Bytes 24 and 25 form a mask with the low byte first: 0x07FF has bits 0 to 10 set and
         // bit 11 clear. The lock therefore stops the equaliser change alone.
         d.status.bytes[51] = 0x02;  // password set, not unlocked
         d.status.bytes[24] = 0xFF;
         d.status.bytes[25] = 0x07;  // everything but the equaliser (bit 11) may change
       },
       eq::EqTarget::all(), boosted(true), "locked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place, because the responder set up by the fixture keeps answering from this
    // same object.
    device = FakeDevice{};
    c.prepare(device);
    const std::size_t before = fake.writes();
    auto zev3 = client();
    const auto r = zev3.write_input_eq(c.target, c.equaliser);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().display().find(c.error), std::string::npos) << r.error().display();
    // Status reads (05 01) are allowed, since the lock can only be learnt from the amplifier. Any
    // other request would mean that the refusal came too late.
    for (std::size_t i = before; i < fake.writes(); ++i) {
      const auto code = fake.written()[i].request.code();
      EXPECT_TRUE(code == 0x05 && fake.written()[i].request.sub() == 0x01) << fake.written()[i].request.log_hex();
    }
  }
}

TEST_F(EqWrite, AFailedFlashWriteLeavesTheSlotInvalid) {
  // Replaces the data of each flash page with zeros as it is programmed. EEPROM writes pass
  // unchanged, so the slot can still be marked invalid.
  device.on_program = [](bool flash, std::uint32_t, std::vector<std::uint8_t>& data) {
    if (flash) std::fill(data.begin(), data.end(), 0x00);
  };
  auto zev3 = client();
  const auto r = zev3.write_eq_block(1, *boosted().to_block());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<Error::FlashWriteFailed>()) << r.error().display();
  EXPECT_EQ(device.eeprom[0x437], 0xFF);
  // The slot's CRC may be filled in only after the flash has been verified, so that request must
  // not appear at all.
  EXPECT_EQ(count({0x64, 0x00, 0x34, 0x04}), 0u);
}

TEST_F(EqWrite, AReloadRefusedByTheAmplifierIsOnlyAWarning) {
  // Only the reload request gets a reply with a status other than zero; the rest still go to the
  // fake device.
  fake.set_responder([this](const Request& r) -> std::vector<Report> {
    if (r.code() == 0x64 && r.sub() == 0x03) return {Report::of({0x64, 0x02})};
    return device.answer(r);
  });
  CapturedLog log;
  auto zev3 = client();
  const std::uint8_t presets[] = {1};
  const auto r = zev3.eq_reload_if_active(presets);
  ASSERT_TRUE(r) << r.error().display();
  // The first member stays true even though the amplifier refused: the call succeeds and the
  // refusal appears only in the log.
  EXPECT_TRUE(r->first);
  EXPECT_EQ(log.count("64 03 status is not 0"), 1u);
}

// ---- first generation -----------------------------------------------------------------------

struct Gen1 {
  // Members are initialised in the order they are declared, and the emulator needs the clock while
  // the client needs both. Reordering these lines would hand out objects that do not exist yet.
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  emulator::SharedEmulator shared{emulator::Emulator::with_config(emulator::config::EmulatorConfig::gen1(), clock)};
  Zev3<emulator::SharedEmulator> zev3{shared, Model::Zev3_213, Timing{}, *clock};
};

TEST(EqWriteGen1, BlocksGoToEepromAndAreReadBack) {
  Gen1 g;
  ASSERT_TRUE(g.zev3.identify());
  ASSERT_TRUE(g.zev3.first_generation());
  const auto block = *boosted().to_block();
  const auto report = g.zev3.write_input_eq(eq::EqTarget::all(), boosted());
  ASSERT_TRUE(report) << report.error().display();
  // This generation keeps the blocks in EEPROM, so there are no flash results to report.
  EXPECT_TRUE(report->flash.empty());
  EXPECT_TRUE(report->reloaded);
  auto e = g.shared.lock();
  // Presets 1 to 3 each take 256 bytes, one after another from 0xB00.
  for (std::uint16_t at : {0xB00, 0xC00, 0xD00}) EXPECT_EQ(e->eeprom.read(at, 256), std::vector(block.begin(), block.end()));
  // The reload made the amplifier play the new words.
  const auto words = eq::EqBlock::parse(block)->words;
  for (std::size_t q = 0; q < eq::BANDS; ++q) {
    for (std::size_t w = 0; w < 5; ++w) EXPECT_EQ(e->dsp.input_eq[q][w], words[q][w]) << q << "," << w;
  }
}

TEST(EqWriteGen1, AWriteTheAmplifierLostIsCaughtByTheReadBack) {
  Gen1 g;
  ASSERT_TRUE(g.zev3.identify());
  // The unit loses the first matching write without reporting an error, so only reading the block
  // back can reveal it. The lock lasts for this statement and is free again before the client
  // writes.
  g.shared.lock()->faults.push_back({emulator::fault::FaultKind::Kind::LoseEepromWrite, 0, 1, 0x64, 0x02});
  const auto report = g.zev3.write_input_eq(eq::EqTarget::preset(1), boosted());
  ASSERT_FALSE(report);
  ASSERT_TRUE(report.error().is<Error::VerifyFailed>()) << report.error().display();
  // Masking off the low byte accepts any address from 0xB00 to 0xBFF, so the test does not depend
  // on which byte is found to differ first.
  EXPECT_EQ(report.error().get_if<Error::VerifyFailed>()->addr & 0xFF00, 0xB00u);
  EXPECT_NE(report.error().display().find("read back, 0x"), std::string::npos);
}

// The block is written in two halves. The fault lets four append requests through and drops the
// fifth, so the first half is already new when the write fails. The client must then put the old
// first half back, which works because the fault strikes only once.
TEST(EqWriteGen1, ABlockIsNeverLeftHalfWritten) {
  Gen1 g;
  ASSERT_TRUE(g.zev3.identify());
  // Copied before the fault is armed and the write begins, as the reference for the restored
  // contents.
  const auto old = g.shared.lock()->eeprom.read(0xB00, 256);
  // The first append of the second half is lost: the write fails between the halves.
  g.shared.lock()->faults.push_back({emulator::fault::FaultKind::Kind::DropRequest, 4, 1, 0x64, 0x01});
  CapturedLog log;
  ASSERT_FALSE(g.zev3.write_input_eq(eq::EqTarget::preset(1), boosted()));
  EXPECT_EQ(g.shared.lock()->eeprom.read(0xB00, 256), old);
  EXPECT_EQ(log.count("old first half of preset 1's equaliser was written back"), 1u);
}

}  // namespace
