/*
 * Runs the client's preset selection, reload and load waiting against a simulated unit on a
 * virtual clock, so waits of many seconds cost no real time. Each request goes through
 * LoadingDevice, which applies it to a FakeDevice and lays a busy bit over the status until
 * busy_until is reached. A test sets the load time, the slave flag or a fault first, then makes
 * one client call and judges it by the requests counted, the virtual time spent, the log and the
 * error returned.
 */
#include <gtest/gtest.h>

#include "ampwire/client.hpp"
#include "base/bytes.hpp"
#include "fixture.hpp"

using namespace ampwire;
using namespace ampwire::client;
using namespace std::chrono_literals;
using ampwire::error::Error;
using ampwire::fake::CapturedLog;
using ampwire::fake::FakeDevice;
using ampwire::fake::FakeTransport;
using ampwire::model::Model;
using ampwire::packet::Report;
using ampwire::packet::Request;

namespace {

// A ZEV3-213 whose preset loads take time: busy (bit 0 of status byte 60) until `busy_until`.
struct LoadingDevice {
  explicit LoadingDevice(base::VirtualClock& c) : clock(c) {}

  base::VirtualClock& clock;
  FakeDevice dev;
  base::Clock::TimePoint busy_until{};
  Duration load_time = 0ms;  // of a load started by a preset change or an 08 02
  bool ignore_sets = false;
  std::uint8_t reload_status = 1;
  std::vector<std::int16_t> set_volumes;  // of every SET that changed the volume

  bool busy() const { return clock.now() < busy_until; }
  // Sets the busy bit on a copy, so the stored status stays idle and the bit vanishes by itself
  // once the clock reaches busy_until.
  Report current() const {
    Report r = dev.status;
    if (busy()) r.bytes[60] |= 0x01;
    return r;
  }
  std::vector<Report> answer(const Request& r) {
    if (r.code() == 0x05 && r.sub() == 0x00) {
      // Compared before dev.answer applies the SET, because afterwards both sides would be equal.
      // The volume is recorded even when ignore_sets then drops the request.
      if (r.bytes[3] != dev.status.bytes[3] || r.bytes[4] != dev.status.bytes[4]) {
        set_volumes.push_back(base::le::load<std::int16_t>(std::span<const std::uint8_t>(r.bytes).subspan<3, 2>()));
      }
      if (ignore_sets) return {current()};
      // Also taken before the SET is applied. Only a changed preset starts a load; a SET that
      // changes just the volume leaves busy_until alone, so a nudge cannot prolong the load it is
      // meant to finish.
      const bool new_preset = r.bytes[2] != dev.status.bytes[2];
      dev.answer(r);
      if (new_preset) busy_until = clock.now() + load_time;
      return {current()};
    }
    if (r.code() == 0x08 && r.sub() == 0x02) {
      busy_until = clock.now() + load_time;
      return {Report::of({0x08, reload_status})};
    }
    // FakeDevice knows nothing of the busy bit, so status reports among its replies are replaced
    // by current().
    auto out = dev.answer(r);
    for (auto& report : out) {
      if (report.code() == 0x05) report = current();
    }
    return out;
  }
};

class Presets : public ampwire::fake::FakeTransportTest {
 protected:
  LoadingDevice device{clock};
  Zev3<FakeTransport> client{fake, Model::Zev3_213, Timing{}, clock};

  void SetUp() override { answer_with(device); }
  // Makes the unit a slave at the given master volume.
  void slave_at(std::int16_t centi_db) {
    // Bit 2 of byte 9 marks a slave. The volume in bytes 3 and 4 is little-endian hundredths of a
    // dB, so -9600 is -96 dB.
    device.dev.status.bytes[9] |= 0x04;
    base::le::store<std::int16_t>(std::span<std::uint8_t>(device.dev.status.bytes).subspan<3, 2>(), centi_db);
  }
};

TEST_F(Presets, SelectingTheActivePresetSendsNothingAndDoesNotWait) {
  const auto t0 = clock.now();
  auto r = client.select_preset(1);
  ASSERT_TRUE(r) << r.error().debug();
  // The single write is the status read that finds preset 1 already active. Preset 4 is refused
  // before any request, so the count stays at 1.
  EXPECT_EQ(fake.writes(), 1u);
  EXPECT_LT(clock.now() - t0, 10ms);
  EXPECT_EQ(client.select_preset(4).error().display(), Error::out_of_range("preset", 4).display());
  EXPECT_EQ(fake.writes(), 1u);
}

TEST_F(Presets, ALoadEndsAtTheFirstPollThatIsNoLongerBusy) {
  // 230 ms outlasts the first poll but not the second, which is what makes the status read count
  // below exact.
  device.load_time = 230ms;
  auto r = client.select_preset(2);
  ASSERT_TRUE(r) << r.error().debug();
  EXPECT_EQ(r->preset, 2);
  // Byte 60 is the second byte of the status word, so its busy bit 0 appears as 0x100.
  EXPECT_EQ(r->status_word & 0x100, 0u);
  // The comparison read, the status write's own read, then two polls: busy, done.
  EXPECT_EQ(count({0x05, 0x01}), 4u);
  EXPECT_EQ(count({0x05, 0x00}), 1u);
}

TEST_F(Presets, ALoadThatNeverShowsItselfEndsAfterTheGrace) {
  const auto t0 = clock.now();
  // load_time is still 0, so no poll sees the unit busy. The client cannot tell a finished load
  // from one not yet begun and waits out the grace period first.
  auto r = client.select_preset(3);
  ASSERT_TRUE(r) << r.error().debug();
  const auto waited = clock.now() - t0;
  EXPECT_GE(waited, 1200ms);
  EXPECT_LT(waited, 1270ms);
}

TEST_F(Presets, ALoadThatStaysBusyTimesOut) {
  device.load_time = 60s;
  const auto t0 = clock.now();
  auto r = client.select_preset(2);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "preset load did not complete within 10s");
  // The 10 s limit does not cover the whole call, so the elapsed time comes out 200 to 300 ms
  // longer.
  EXPECT_GE(clock.now() - t0, 10200ms);
  EXPECT_LT(clock.now() - t0, 10300ms);
}

TEST_F(Presets, ABusySlaveIsNudgedBy0p01DbAndPutBack) {
  CapturedLog log;
  // -96 dB is the lowest volume a SET accepts, so the nudge has to go up by 0.01 dB and not down.
  slave_at(-9600);
  // 8 s outlasts both nudges and still ends inside the 10 s limit, so the call succeeds.
  device.load_time = 8s;
  auto r = client.select_preset(2);
  ASSERT_TRUE(r) << r.error().debug();
  // At 5 s and 7.5 s after the start of polling: -95.99 dB, then back to -96 dB.
  EXPECT_EQ(device.set_volumes, (std::vector<std::int16_t>{-9599, -9600, -9599, -9600}));
  EXPECT_EQ(log.count("slave load still busy: re-applying the volume to finish it (FW-44) volume_db=-96"), 2u)
      << log.text();
  EXPECT_DOUBLE_EQ(r->master_volume_db, -96.0);
}

TEST_F(Presets, ANudgeThatIsNotAppliedOnlyWarnsButALostUnitEndsTheWait) {
  {
    CapturedLog log;
    slave_at(-2000);
    device.dev.status.bytes[2] = 2;
    device.busy_until = clock.now() + 60s;
    // The unit answers each SET with its old state, so the nudge fails as not applied. That is
    // only logged, and the wait runs on to its own timeout.
    device.ignore_sets = true;
    auto r = client.wait_for_load();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is<Error::LoadTimeout>()) << r.error().debug();
    EXPECT_GE(log.count("could not re-apply the volume of the slave: state write not applied"), 1u) << log.text();
  }
  base::VirtualClock vc;
  FakeTransport f(vc);
  LoadingDevice d(vc);
  d.dev.status.bytes[9] |= 0x04;
  d.busy_until = vc.now() + 60s;
  // The first SET, which is the nudge, turns the transport to failing. The result must then be
  // Disconnected and not LoadTimeout, since no later poll could succeed.
  f.set_responder([&](const Request& r) {
    if (r.code() == 0x05 && r.sub() == 0x00) f.fail_writes();
    return d.answer(r);
  });
  Zev3<FakeTransport> cl(f, Model::Zev3_213, Timing{}, vc);
  auto r = cl.wait_for_load();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<Error::Disconnected>()) << r.error().debug();
}

TEST_F(Presets, AReloadWaitsForTheLoadEvenWithAnOddStatusByte) {
  CapturedLog log;
  device.load_time = 400ms;
  // A status of 0 is logged but is not an error. That the device is idle at the end shows the
  // client still waited out the 400 ms load.
  device.reload_status = 0;
  auto r = client.reload_active_preset();
  ASSERT_TRUE(r) << r.error().debug();
  EXPECT_EQ(log.count("08 02 status is not 1 status=0"), 1u) << log.text();
  EXPECT_FALSE(device.busy());
}

TEST(PresetReload, ALostReplyIsToleratedOnlyWhenAStatusShowsTheReloadRunning) {
  for (bool status_seen : {true, false}) {
    base::VirtualClock clock;
    FakeTransport fake(clock);
    Zev3<FakeTransport> client(fake, Model::Zev3_213, Timing{}, clock);
    Report busy = fake::status_report();
    busy.bytes[60] = 0x01;
    // No reply is scripted for the 08 02. In the first pass a busy status arrives instead and
    // proves the reload is running; in the second nothing arrives, the request is sent once more
    // and the call ends in Timeout.
    fake.expect({0x08, 0x02});
    FakeDevice idle;
    if (status_seen) {
      fake.push(busy, 100ms);
      // Answers the polls after the pushed busy report with an idle status, which ends the wait.
      fake.set_responder([&idle](const Request& r) { return idle.answer(r); });
    } else {
      fake.expect({0x08, 0x02});
    }
    auto r = client.reload_active_preset();
    EXPECT_EQ(bool(r), status_seen) << (r ? "" : r.error().debug());
    if (!status_seen) {
      EXPECT_TRUE(r.error().is<Error::Timeout>());
    }
    for (const auto& p : fake.problems()) ADD_FAILURE() << p;
  }
}

}  // namespace
