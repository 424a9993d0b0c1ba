// A run on the thread "mesure": how it ends (done, stopped by the user, lost with the amplifier
// session, failed) and how the amplifier session is ended for each.
#include <gtest/gtest.h>

#include <thread>

#include "app/device/devices_rig.hpp"
#include "app/device/probe_rig.hpp"
#include "app/device/session.hpp"
#include "app/measure/assistant.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/demo_room.hpp"
#include "app/measure/run.hpp"
#include "fake_amps.hpp"
#include "test_support/waits.hpp"

namespace {

using namespace app::measurement;
using namespace std::chrono_literals;
using measure_test::FakeAmps;
using app::device::Session;
namespace session = measure::session;

session::Audio room() {
  auto config = measure::sim::SimConfig::speaker(7);
  return session::Audio{session::Audio::Simulated{std::move(config), false}};
}

// A short plan of the left side of the 2.1 system, heads only.
Planned short_plan(const FakeAmps& amps) {
  auto p = plan(amps, {}, std::vector<std::uint8_t>{HEAD}, std::vector<Side>{Side::Left}, std::nullopt);
  EXPECT_TRUE(p);
  p->plan.sweep_seconds = 0.3;
  return std::move(*p);
}

Outcome until_done(Run& run, Amps& amps) {
  const auto deadline = std::chrono::steady_clock::now() + test_support::HANG_BOUND;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto out = run.poll(amps)) return *out;
    std::this_thread::sleep_for(2ms);
  }
  ADD_FAILURE() << "the run did not end";
  return {};
}

TEST(Run, AFailedMuteStopsTheSessionAtOnce) {
  FakeAmps amps;  // its link has no worker: every mute fails
  measure_test::stereo(amps, true);
  auto p = short_plan(amps);
  auto run = Run::start(amps, std::move(p.plan), p.targets, room(), {});
  ASSERT_TRUE(run);
  const auto out = until_done(*run, amps);
  const auto* failed = std::get_if<Outcome::Failed>(&out.value);
  ASSERT_TRUE(failed) << out.debug();
  EXPECT_TRUE(failed->error.as<session::SessionError::Mutes>()) << out.debug();
  EXPECT_EQ(amps.emergencies, 1);
  EXPECT_EQ(amps.ended, 0);
}

TEST(Run, AProbeThatCannotBeWrittenStopsTheSessionAtOnce) {
  FakeAmps amps;  // its link has no worker: the probe's upload fails
  measure_test::stereo(amps, true);
  auto p = short_plan(amps);
  p.plan.unswitched.assign(p.plan.units.size(), true);
  amps.probes = {session::Probe{nullptr, nullptr, {1}, {2, 3}, 0, false, 1}};
  auto run = Run::start(amps, std::move(p.plan), p.targets, room(), {"L"});
  ASSERT_TRUE(run);
  const auto out = until_done(*run, amps);
  const auto* failed = std::get_if<Outcome::Failed>(&out.value);
  ASSERT_TRUE(failed) << out.debug();
  EXPECT_TRUE(failed->error.as<session::SessionError::Probe>()) << out.debug();
  EXPECT_TRUE(run->recorded.empty());
  EXPECT_EQ(amps.emergencies, 1);
  EXPECT_EQ(amps.ended, 0);
}

TEST(Run, AUserStopEndsStopped) {
  FakeAmps amps;
  measure_test::stereo(amps, true);
  Assistant assistant;
  auto p = short_plan(amps);
  auto run = Run::start(amps, std::move(p.plan), p.targets, room(), {});
  ASSERT_TRUE(run);
  AssistantRig{assistant}.run() = std::move(*run);
  assistant.stop(amps);
  EXPECT_EQ(amps.emergencies, 1);  // the stop itself cuts the sound
  EXPECT_TRUE(assistant.restore_pending());
  EXPECT_TRUE(assistant.run()->stop.raised());
  const auto out = until_done(*AssistantRig{assistant}.run(), amps);
  EXPECT_EQ(out, Outcome{Outcome::Stopped{}}) << out.debug();
  EXPECT_EQ(amps.emergencies, 1);  // never a second time from the poll
  EXPECT_EQ(amps.ended, 0);
}

// The manager ends the session under the run, and the run's mutes fail: in either order the
// run ends Lost, and the poll leaves the manager's session alone.
TEST(Run, ASessionEndedElsewhereEndsLostWhicheverFailsFirst) {
  for (const bool mutes_first : {false, true}) {
    SCOPED_TRACE(mutes_first ? "the mutes fail first" : "the session ends first");
    FakeAmps amps;
    measure_test::stereo(amps, true);
    amps.unanswered = !mutes_first;  // otherwise every mute fails at once
    auto p = short_plan(amps);
    auto run = Run::start(amps, std::move(p.plan), p.targets, room(), {});
    ASSERT_TRUE(run);
    if (mutes_first) {
      // The failed mute raises the run's stop; the session ends only afterwards.
      while (!run->stop.raised()) std::this_thread::sleep_for(1ms);
    }
    amps.state = Session::Idle;
    const auto out = until_done(*run, amps);
    EXPECT_EQ(out, Outcome{Outcome::Lost{}}) << out.debug();
    EXPECT_TRUE(run->lost);
    EXPECT_EQ(amps.emergencies, 0);
    EXPECT_EQ(amps.ended, 0);
  }
}

// The run arms the probes of the units it is given among the plan's units, by their index in
// the plan, after the journals are checked; a refusal ends the session and is the start's.
TEST(Run, TheProbesAreArmedForThePlansUnitsAndARefusalEndsTheSession) {
  FakeAmps amps;
  measure_test::stereo(amps, true);
  auto p = short_plan(amps);
  p.plan.units = {"R", "S", "L"};
  p.plan.unswitched.assign(3, true);
  auto run = Run::start(amps, p.plan, p.targets, room(), {"L", "elsewhere", "S"});
  ASSERT_TRUE(run);
  EXPECT_EQ(amps.armed, (std::vector<std::pair<std::size_t, std::string>>{{1, "S"}, {2, "L"}}));
  run->halt();
  (void)until_done(*run, amps);
  amps.state = Session::Idle;

  // The plans of this edition name no probe: the call stays on the road, with nothing to arm.
  auto none = Run::start(amps, p.plan, p.targets, room(), {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(amps.armed.empty());
  none->halt();
  (void)until_done(*none, amps);
  amps.state = Session::Idle;

  const auto ended = amps.ended;
  amps.refuse_probes = i18n::Message{"Sonde impossible\u00a0: unit unknown", "No probe: unit unknown",
                                     "Keine Sonde: unit unknown", "Måleprogrammet kan ikke brukes: unit unknown"};
  auto refused = Run::start(amps, p.plan, p.targets, room(), {"L"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().en, "No probe: unit unknown");
  EXPECT_EQ(amps.ended, ended + 1);
  EXPECT_EQ(amps.state, Session::Idle);
}

// Two demonstration monitors holding a real base, placed left and right: the left one plays a
// probe while its side is measured in the simulated room, and is itself again afterwards.
TEST(Run, AProbeIsInstalledCheckedAndPlayedOverTheEmulatedUnits) {
  probe_test::Site site("monitor_fa253.xml", "tolve,tolve");
  auto devices = site.manager();
  ASSERT_TRUE(site.pump_until(devices, [&] { return probe_test::Site::settled(devices, 2); }));
  const auto keys = devices.product_units();
  ASSERT_EQ(keys.size(), 2u);
  devices.place(keys.front(), speaker_system::Side::Left, site.base, site.wanted);
  devices.set_system_key("systeme-0123456789ab", site.base, site.wanted);
  // A new system drops the base in use: the administrator's file is loaded again, as the
  // application does, and the units read against it.
  site.base = probe_test::fixture_base("monitor_fa253.xml");
  devices.reread_except(site.base, std::nullopt);
  ASSERT_TRUE(site.pump_until(devices, [&] { return probe_test::Site::settled(devices, 2); }));
  DevicesAmps amps(devices, &site.base);

  auto p = plan(amps, {}, std::vector<std::uint8_t>{HEAD}, std::vector<Side>{Side::Left}, std::nullopt);
  ASSERT_TRUE(p) << p.error().en;
  p->plan.sweep_seconds = 0.3;
  const auto left = std::ranges::find(p->plan.units, keys.front());
  ASSERT_NE(left, p->plan.units.end());
  const auto index = static_cast<std::size_t>(left - p->plan.units.begin());
  const auto own = site.playing(0);
  const auto audio = session::Audio{session::Audio::Simulated{demo_room(1, p->targets, amps, amps.system(), {}), false}};
  auto run = Run::start(amps, std::move(p->plan), p->targets, audio, {keys.front()});
  ASSERT_TRUE(run) << run.error().en;

  std::optional<Outcome> out;
  bool probe_played = false;
  ASSERT_TRUE(site.pump_until(devices, [&] {
    probe_played = probe_played || site.playing(0) != own;
    out = run->poll(amps);
    return out.has_value();
  }));
  ASSERT_EQ(*out, Outcome{Outcome::Done{}}) << out->debug();
  EXPECT_TRUE(probe_played);
  ASSERT_EQ(run->probe_checks.size(), 1u);
  EXPECT_EQ(run->probe_checks.front().unit, index);
  // The base has no FIR: none is on, and the sub's probe keeps its high-pass sections.
  EXPECT_EQ(run->probe_checks.front().fir_flags, 0);
  EXPECT_TRUE(run->probe_checks.front().sub_fir_off);
  EXPECT_EQ(run->level_checks.size(), 1u);
  EXPECT_EQ(run->recorded.size(), 1u);

  // The session ended with the run: the unit plays its own program again, its journal gone.
  ASSERT_TRUE(site.pump_until(devices, [&] {
    return devices.sessions().state() == Session::Idle && probe_test::Site::settled(devices, 2);
  }));
  EXPECT_EQ(site.playing(0), own);
  EXPECT_FALSE(devices.units().at(keys.front()).warning);
  app::device::DevicesRig{devices}.link().shutdown(4s);
}

TEST(Run, DroppingARunStopsIt) {
  FakeAmps amps;
  measure_test::stereo(amps, true);
  auto p = short_plan(amps);
  p.plan.unswitched.assign(p.plan.units.size(), true);
  p.plan.sweep_seconds = 30;  // far longer than the test waits
  auto started = Run::start(amps, std::move(p.plan), p.targets, room(), {});
  ASSERT_TRUE(started);
  std::optional<app::measurement::Run> run(std::move(*started));
  const auto stop = run->stop;
  const auto began = std::chrono::steady_clock::now();
  run.reset();
  EXPECT_TRUE(stop.raised());
  EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
}

}  // namespace
