// A run on the thread "mesure": how it ends (done, stopped by the user, lost with the amplifier
// session, failed) and how the amplifier session is ended for each.
#include <gtest/gtest.h>

#include <thread>

#include "app/measure/assistant.hpp"
#include "app/measure/assistant_rig.hpp"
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
