/*
 * Exercises a complete emulated device through a Rig, which holds the emulator and the clock it
 * shares with the test. Requests go in with write, and reports come out with read once the
 * emulator's time reaches their due moment, so nearly every case is a matter of order: write, move
 * the clock, then read or look at the state. Fault rules, delayed EEPROM saves, the statistics
 * record and the bootloader are all checked along that path. power_cycle leaves the device
 * detached, and traffic resumes only after reconnect.
 */
#include <gtest/gtest.h>

#include "rig.hpp"

namespace ampwire::emulator {
namespace {

using namespace std::chrono_literals;
using testing::Rig;
using fault::Fault;
using fault::FaultKind;
using K = FaultKind::Kind;

// Second byte 0x01 asks for the settings; the longer 0x05 requests below carry 0x00 there and
// change them. Both are answered with code 0x05.
const auto STATUS = packet::Request::of({0x05, 0x01});

TEST(EmulatorCore, NewEmulatorIsQuietAndDetachedOneFails) {
  Rig rig;
  EXPECT_EQ(rig.e.queued_reports(), 0u);
  EXPECT_FALSE(rig.read(0ns));
  rig.e.power_cycle();
  auto w = rig.e.write(STATUS);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().display(), "transport error: emulated device is detached");
  EXPECT_FALSE(rig.e.read(1s));
  EXPECT_EQ(rig.e.received.size(), 0u);  // a refused write is not logged
  rig.e.reconnect();
  EXPECT_TRUE(rig.e.write(STATUS));
}

TEST(EmulatorCore, ZeroTimeoutReadTakesOnlyWhatIsDue) {
  auto c = config::EmulatorConfig::gen1();
  Rig rig(c);
  rig.e.faults.push_back(Fault{FaultKind::delay_by(2s), 0, 1, std::nullopt, std::nullopt});
  rig.write(STATUS);
  // Taken after the write, so the due time can be stated exactly. With this configuration the
  // fault's 2 s is the whole latency, and the 3 s read stops the clock at before + 2s instead of
  // using up its time-out.
  const Time before = rig.e.now();
  EXPECT_FALSE(rig.read(0ns));
  EXPECT_FALSE(rig.read(500ms));  // beyond the time-out: nothing, the clock stays
  EXPECT_EQ(rig.e.now(), before);
  const auto r = rig.read(3s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code(), 0x05);
  EXPECT_EQ(rig.e.now(), before + 2s);
}

TEST(EmulatorCore, RealTimeReplyFollowsTheSharedClock) {
  Rig rig;
  EXPECT_EQ(rig.reply_after(STATUS), 1000us);
  const auto t0 = rig.clock->now();
  EXPECT_FALSE(rig.read(40ms));  // waits by sleeping on the shared clock
  // Only a lower bound is checked, because the sleeping wait may overshoot the time-out.
  EXPECT_GE(rig.clock->now() - t0, 40ms);
}

TEST(EmulatorCore, DeferredStatusFollowsTheReply) {
  Rig rig;
  rig.write({0x08, 0x00});  // standby: the status report is held back behind the reply
  const auto reply = rig.read();
  const auto status = rig.read();
  ASSERT_TRUE(reply && status);
  EXPECT_EQ(reply->code(), 0x08);
  EXPECT_EQ(reply->bytes[1], 1);
  EXPECT_EQ(status->code(), 0x05);
  EXPECT_FALSE(rig.read(0ns));
}

TEST(EmulatorCore, SingleTransmitBufferLetsAStatusReplaceAPendingReply) {
  Rig rig;
  rig.write({0x03, 0x00, 'a'});  // its reply is due 13 ms later
  // The status takes the place of the reply that is still waiting. The 100 ms read afterwards goes
  // far beyond the 13 ms due time, which shows that the reply is lost and not merely late.
  rig.e.emit_unsolicited();
  const auto r = rig.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code(), 0x05);
  EXPECT_FALSE(rig.read(100ms));
}

TEST(EmulatorCore, FaultRulesSkipFireAndExpire) {
  Rig rig;
  // The rule lets two requests with code 0x05 pass, fires once and is then removed. The two status
  // reads in the loop use up the skips, so the SET that follows is the request it hits.
  rig.e.faults.push_back(Fault{K::DropReply, 2, 1, 0x05, std::nullopt});
  for (int i = 0; i < 2; ++i) {
    rig.write(STATUS);
    ASSERT_TRUE(rig.read()) << i;
  }
  rig.write({0x05, 0x00, 2, 0x60, 0xF0, 0, 0, 0, 15, 0x19});  // handled, reply dropped
  EXPECT_FALSE(rig.read(100ms));
  EXPECT_TRUE(rig.e.faults.empty());
  rig.write(STATUS);
  EXPECT_TRUE(rig.read());
  // Settings are indexed like the bytes of the SET request, so index 2 holds the third byte sent,
  // here preset 2.
  EXPECT_EQ(rig.e.settings()[2], 2);  // the dropped SET was carried out

  rig.e.faults.push_back(Fault{K::DropRequest, 0, 1, std::nullopt, std::nullopt});
  rig.write({0x06, 0x01});
  EXPECT_FALSE(rig.read(100ms));
  // A dropped request still reaches the log, unlike one refused because the device is detached.
  EXPECT_EQ(rig.e.received.back(), packet::Request::of({0x06, 0x01}));
}

TEST(EmulatorCore, ReplyFaultKinds) {
  struct Case {
    FaultKind kind;
    std::vector<std::uint8_t> codes;  // what the client reads
  };
  for (const auto& c : {Case{K::DuplicateReply, {0x06, 0x06}}, Case{K::StatusInsteadOfReply, {0x05}},
                        Case{K::GarbledReply, {0x0B}}, Case{K::DropReply, {}}}) {
    Rig rig;
    // The last two fields match the first and second request bytes, so only 0x06 0x01 triggers the
    // rule. The loop below collects reports until 50 ms pass without one, which also catches a
    // surplus reply.
    rig.e.faults.push_back(Fault{c.kind, 0, fault::ALWAYS, 0x06, 0x01});
    rig.write({0x06, 0x01});
    std::vector<std::uint8_t> codes;
    while (auto r = rig.read(50ms)) codes.push_back(r->code());
    EXPECT_EQ(codes, c.codes) << int(c.kind.kind);
    EXPECT_EQ(rig.e.faults.size(), 1u);  // an "always" rule stays
  }
}

TEST(EmulatorCore, UnsavedSettingsAreLostOnPowerCycle) {
  for (bool flush : {false, true}) {
    Rig rig;
    rig.write({0x05, 0x00, 1, 0x18, 0xFC, 0, 0, 0, 15, 0x19, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0x60, 0xF0});
    ASSERT_TRUE(rig.read());
    rig.clock->advance(1s);  // less than the save delay
    if (flush) rig.e.flush_saves();
    rig.e.power_cycle();
    rig.e.reconnect();
    // The volume travels low byte first: 0x18 0xFC is 0xFC18, or -1000. Without the flush the
    // factory value 0xDA80, or -9600, is still stored.
    EXPECT_EQ(rig.e.eeprom.u16(0x00), flush ? 0xFC18 : 0xDA80) << flush;
  }
  Rig rig;
  rig.write({0x05, 0x00, 1, 0x18, 0xFC, 0, 0, 0, 15, 0x19, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0x60, 0xF0});
  ASSERT_TRUE(rig.read());
  // Nothing has run the emulator since the reply, so the save is overdue but not yet done. With
  // the 1 s case above, this brackets the save delay between 1 s and about 2.6 s.
  rig.clock->advance(2600ms);
  rig.e.reconnect();  // catches up: the save fell due before
  EXPECT_EQ(rig.e.eeprom.u16(0x00), 0xFC18);
}

TEST(EmulatorCore, TicksAndTheStatisticsRecord) {
  Rig rig(config::EmulatorConfig::gen1());
  rig.e.advance_to(999ms);
  EXPECT_EQ(rig.e.ticks(), 0u);
  rig.e.advance_to(1s);
  EXPECT_EQ(rig.e.ticks(), 1u);
  rig.e.advance_to(8191s);
  EXPECT_EQ(rig.e.eeprom.read(0xC0, 4), std::vector<std::uint8_t>(4, 0));
  rig.e.advance_to(8192s);
  // The record appears only at tick 8192, which is 0x2000, as two four-byte counters stored low
  // byte first.
  EXPECT_EQ(rig.e.eeprom.read(0xC0, 8), (std::vector<std::uint8_t>{0x00, 0x20, 0, 0, 0x00, 0x20, 0, 0}));
  rig.e.advance_to(8192s + 16383s);
  EXPECT_EQ(rig.e.eeprom.get(0xC1), 0x20);
  rig.e.advance_to(8192s + 16384s);
  // The second update comes 16384 s after the first, twice the first interval: 8192 + 16384 =
  // 24576 = 0x6000, stored as 00 60. One second earlier the old 0x20 is still there.
  EXPECT_EQ(rig.e.eeprom.read(0xC0, 2), (std::vector<std::uint8_t>{0x00, 0x60}));
}

TEST(EmulatorCore, BootloaderRoundTrip) {
  Rig rig;
  rig.write({0x40});
  EXPECT_FALSE(rig.read(100ms));
  EXPECT_EQ(rig.e.eeprom.get(0xFF), 0);
  rig.clock->advance(1500ms);
  EXPECT_TRUE(rig.e.read(0ns));  // the read that catches up finds the device still there
  EXPECT_FALSE(rig.e.attached);
  // The emulator's own read returns an error when detached, while an empty success means only that
  // no report was due. The read above succeeds and performs the detach; this one is the first to
  // be refused.
  EXPECT_FALSE(rig.e.read(0ns));
  EXPECT_TRUE(rig.e.bootloader());
  rig.e.reconnect();
  const auto d = rig.e.descriptor();
  EXPECT_EQ(d.serial, "0303B:H99UTHDTEST");
  EXPECT_EQ(d.product, "FusionAmp bootloader");
  EXPECT_EQ(d.mode, transport::DeviceMode::Bootloader);
  // Classification sees only the two strings, so the changed serial prefix and product name must
  // be enough to recognise the mode.
  EXPECT_EQ(transport::DeviceDescriptor::classify_mode(d.serial, d.product), transport::DeviceMode::Bootloader);

  rig.write({0x05, 0x01});  // not a bootloader command: ignored
  EXPECT_FALSE(rig.read(50ms));
  rig.write({0x06, 0x01});
  EXPECT_EQ(rig.read(), packet::Report::of({0x06, 0x63, 0x63, 0x00, 0x01}));

  // A bank record, a data record, then an end-of-file record after a data record.
  rig.write({0x40, 0, 0, 0x01, 0x00, 0x00, 0x81, 0x02, 0x7C, 0x02, 0x00, 0x10, 0x00, 0xAA, 0xBB, 0x99});
  EXPECT_EQ(rig.read(), packet::Report::of({0x40, 0}));
  // The image is keyed by bank and address. The first record selects bank 2 and the second puts
  // two bytes at 0x0010, so 0xAA and 0xBB land at 0x10 and 0x11 of that bank.
  EXPECT_EQ(rig.e.bootloader_image().at({2, 0x10}), 0xAA);
  EXPECT_EQ(rig.e.bootloader_image().at({2, 0x11}), 0xBB);
  rig.write({0x40, 0, 0, 0x00, 0x00, 0x00, 0x01, 0xFF});
  EXPECT_EQ(rig.read(), packet::Report::of({0x40, 1}));

  rig.write({0x43});
  EXPECT_EQ(rig.read(), packet::Report::of({0x43, 0x01}));
  // Leaving the bootloader needs no reconnect, unlike entering it. The byte at 0xFF returns to 2,
  // the value a normal start leaves there.
  EXPECT_TRUE(rig.e.attached);
  EXPECT_FALSE(rig.e.bootloader());
  EXPECT_EQ(rig.e.eeprom.get(0xFF), 2);
  EXPECT_EQ(rig.e.descriptor().serial, "0303A:H99UTHDTEST");
}

TEST(EmulatorCore, Descriptors) {
  Rig r213;
  Rig r224(model::Model::Zev3_224);
  const auto a = r213.e.descriptor();
  const auto b = r224.e.descriptor();
  EXPECT_EQ(a.path, "emulator:ZEV3-213");
  EXPECT_EQ(b.path, "emulator:ZEV3-224");
  EXPECT_EQ(b.serial, "0701A:H99UTHDTEST");
  EXPECT_EQ(b.product, "ZEV3-224");
  EXPECT_EQ(b.manufacturer, "Hypex Electronics BV");
  EXPECT_EQ(b.model, model::Model::Zev3_224);
  EXPECT_EQ(a.mode, transport::DeviceMode::Application);
}

TEST(SharedEmulator, ReadsInSlicesOnTheSharedClock) {
  auto clock = std::make_shared<base::VirtualClock>();
  SharedEmulator shared(Emulator::with_config(config::EmulatorConfig::realtime_for(model::Model::Zev3_224), clock));
  // The copy refers to the same emulator: a request written through it is answered through the
  // original and appears once in the shared log.
  SharedEmulator other = shared;
  ASSERT_TRUE(other.write(STATUS));
  const auto r = shared.read(100ms);
  // The outer result reports transport success and the inner one whether a report came, so a
  // time-out is a success holding nothing.
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->code(), 0x05);
  const auto t0 = clock->now();
  const auto none = shared.read(30ms);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_GE(clock->now() - t0, 30ms);
  EXPECT_EQ(shared.lock()->received.size(), 1u);
}

}  // namespace
}  // namespace ampwire::emulator
