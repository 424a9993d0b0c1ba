// Every way of starting a run against every reason to refuse it, over the demonstration units of
// a 2.1 system muted as a whole: a refused run asks for nothing, and nothing reaches an emulated
// unit (no mute lifted, no equaliser switched off, no subwoofer value made neutral), whichever
// window it was asked from and however late it comes. The side choice waits while a run is asked
// for or going.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ampwire/emulator/firmware.hpp"
#include "ampwire/storage.hpp"
#include "app/app.hpp"
#include "app/kept/recordings.hpp"
#include "app/systems/systems_rig.hpp"
#include "base/channel.hpp"
#include "demo_road.hpp"
#include "global_mutes.hpp"

// Named: the files of this folder are compiled together, and their helpers share names.
namespace run_check {

using app::measurement::Asked;
using app::measurement::AssistantRig;
using app::measurement::Side;
using app::measurement::Sync;

// What an emulated unit holds: its settings (mutes, preset, equaliser switches), what its DSP
// plays (volume, channel gains and delays, equaliser) and the equalisers kept for its presets.
struct UnitHeld {
  std::array<std::uint8_t, 64> settings{};
  ampwire::emulator::firmware::DspState dsp;
  std::int16_t volume = 0;
  std::array<std::vector<std::uint8_t>, 3> eqs;
  friend bool operator==(const UnitHeld&, const UnitHeld&) = default;
};

std::vector<UnitHeld> held(const app::App& app) {
  std::vector<UnitHeld> out;
  for (const auto& unit : *app.devices().emulators()) {
    const auto emulator = unit.lock();
    UnitHeld& u = out.emplace_back();
    u.settings = emulator->settings();
    u.dsp = emulator->dsp;
    u.volume = emulator->output_volume();
    for (std::uint8_t p = 1; p <= 3; ++p)
      u.eqs[p - 1u] = emulator->flash.read(*ampwire::storage::input_eq_block(p), 180, emulator->now());
  }
  return out;
}

// The same once it no longer changes over half a second of passes: what a unit applies a few
// ticks after it answered (a mute landing) is not written by what comes next.
std::vector<UnitHeld> held_still(app_test::DemoRoad& road) {
  auto last = held(*road.app);
  for (int still = 0, i = 0; still < 25 && i < 2000; ++i) {
    road.app->logic(road.vp);
    road.clock->advance(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto now = held(*road.app);
    still = now == last ? still + 1 : 0;
    last = std::move(now);
  }
  return last;
}

// A way of starting a run, as the application's action its window calls, from a pass drawn before
// the refusal came; whether that action said it asked for a run.
struct Way {
  std::string name;
  // The raw results there are when it is taken: none for the microphone window, whose first
  // position it is.
  std::size_t positions;
  Asked asked;
  std::function<bool(app::App&)> take;
};

const std::vector<Way>& ways() {
  static const std::vector<Way> list{
      {"the raw card's Measure", 1, Asked::Question,
       [](app::App& a) {
         a.measure_raw();
         return a.assistant().request().has_value() || a.views().dialog.has_value();
       }},
      {"the microphone window's Measure", 0, Asked::Question, [](app::App& a) { return a.measure_from_guide(); }},
      {"the kept window's Start over", 1, Asked::StartOver, [](app::App& a) { return a.answer_kept(true); }},
      {"the kept window's Add to them", 1, Asked::Raw, [](app::App& a) { return a.answer_kept(false); }},
      {"Measure next position", 1, Asked::Raw, [](app::App& a) { return a.start_raw(); }},
      // The "Equaliser sent" prompt and the final card ask for it through the same action.
      {"Measure the result", 1, Asked::Final, [](app::App& a) { return a.request_final(); }},
  };
  return list;
}

// A reason to refuse a run, brought and taken away again on the same road, and the ways it
// refuses (every one when none are named).
struct Refusal {
  std::string name;
  std::string reason;
  std::function<void(app_test::DemoRoad&)> bring, take_away;
  std::vector<std::string> only = {};
  // The raw positions there are on each side, when it needs more than the way's.
  std::optional<std::size_t> positions = std::nullopt;
};

TEST(RunCheck, EveryWayToStartARunChecksEveryRefusalBeforeItTouchesAUnit) {
  app_test::DemoRoad road;
  auto& app = *road.app;
  app::AppRig rig{app};
  app_test::mute_all(app);
  ASSERT_TRUE(road.pass_until(
      [&] { return app_test::global_mutes(app) == std::vector<bool>(3, true) && app_test::settled(app, 3); }));

  // Kept measurements that never come in.
  std::optional<base::Sender<app::measurement::Loaded>> loading;
  const Refusal refusals[] = {
      {"the kept measurements still read", "Reading the kept measurements…",
       [&](app_test::DemoRoad&) {
         auto [tx, rx] = base::channel<app::measurement::Loaded>();
         loading.emplace(std::move(tx));
         AssistantRig{rig.assistant()}.loader() = std::move(rx);
       },
       [&](app_test::DemoRoad&) {
         AssistantRig{rig.assistant()}.loader().reset();
         loading.reset();
       }},
      {"the restore notice",
       "First answer the notice about the stored equaliser: \"Restore EQ\" or \"Continue\".",
       [&](app_test::DemoRoad&) {
         app::systems::SystemsRig{rig.systems()}.restore() = app::systems::Restore{"0123456789ab", {}, false, 0.0};
       },
       [&](app_test::DemoRoad&) { app::systems::SystemsRig{rig.systems()}.restore().reset(); },
       {"Measure the result"}},
      {"no speaker ticked", "No speaker to measure: tick a connected speaker.",
       [](app_test::DemoRoad& r) {
         r.app->choose_sides({false, false});
       },
       [](app_test::DemoRoad& r) {
         r.app->choose_sides({true, true});
       }},
      {"one speaker at a time with both ticked",
       "One speaker at a time: choose the left or the right one, then re-cable for the other.",
       [](app_test::DemoRoad& r) {
         app_test::choose_sync(*r.app, Sync::LoopbackOneSide, {0, 0});
       },
       [](app_test::DemoRoad& r) {
         app_test::choose_sync(*r.app, Sync::Acoustic, {0, 1}, false);
       }},
      // The set-up's own refusal: the cabling is to change on the connection card.
      {"a speaker on the loopback's output",
       "Output 3 carries the loopback: connect the speakers to other outputs (step 1).",
       [](app_test::DemoRoad& r) {
         app_test::choose_sync(*r.app, Sync::Loopback, {2, 1});
       },
       [](app_test::DemoRoad& r) {
         app_test::choose_sync(*r.app, Sync::Acoustic, {0, 1}, false);
       }},
      {"every position measured",
       "Left speaker and right speaker: 5 measurements each already; delete one on each side to add another.",
       [](app_test::DemoRoad&) {},
       [](app_test::DemoRoad&) {},
       {"the kept window's Add to them", "Measure next position"},
       app::measurement::Assistant::MAX_POSITIONS},
  };

  const auto give_raw = [&](std::size_t positions) {
    auto& raw = AssistantRig{rig.assistant()}.raw();
    raw.reset();
    if (positions > 0) raw = kept_test::results_of({{Side::Left, "A"}, {Side::Right, "B"}}, positions);
  };

  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    for (const auto& way : ways()) {
      if (!refusal.only.empty() && std::ranges::find(refusal.only, way.name) == refusal.only.end()) continue;
      SCOPED_TRACE(way.name);
      give_raw(refusal.positions.value_or(way.positions));
      refusal.bring(road);
      app.logic(road.vp);
      const auto why = app.run_refusal(way.asked);
      ASSERT_TRUE(why);
      EXPECT_EQ(why->en, refusal.reason);
      const auto before = held_still(road);

      EXPECT_FALSE(way.take(app));
      // The writes it would have made go out within a few passes.
      for (int i = 0; i < 40; ++i) {
        app.logic(road.vp);
        road.clock->advance(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_FALSE(app.assistant().request());
      EXPECT_FALSE(app.assistant().run());
      EXPECT_FALSE(app.before_raw());
      EXPECT_FALSE(app.views().dialog) << "a window asks about a run that would be refused";
      EXPECT_TRUE(held(app) == before) << "a unit was written";
      EXPECT_EQ(app_test::global_mutes(app), std::vector<bool>(3, true));
      refusal.take_away(road);
    }
  }

  // The same road with nothing to refuse: the run is asked for and the mutes go, as they would
  // have for every refusal above had it been found only at the run's start.
  give_raw(1);
  app.logic(road.vp);
  ASSERT_FALSE(app.run_refusal(Asked::Raw)) << app.run_refusal(Asked::Raw)->en;
  ASSERT_TRUE(app.start_raw());
  ASSERT_TRUE(road.pass_until([&] { return app.assistant().run().has_value(); }))
      << (app.assistant().refusal() ? app.assistant().refusal()->en : "");
  EXPECT_EQ(app_test::global_mutes(app), std::vector<bool>(3, false));
  app.stop_measurement();
  EXPECT_TRUE(road.measured());
}

// The speakers ticked are those the run was checked for, from its request to its end: a choice
// made meanwhile (from a card drawn before) is not taken, and is once the run is over.
TEST(RunCheck, TheSideChoiceWaitsWhileARunIsAskedForOrGoing) {
  app_test::DemoRoad road;
  auto& app = *road.app;
  AssistantRig{app::AppRig{app}.assistant()}.raw() = kept_test::results_of({{Side::Left, "A"}, {Side::Right, "B"}}, 1);
  const std::array<bool, 2> both{true, true};

  ASSERT_TRUE(app.start_raw());
  ASSERT_TRUE(app.assistant().request());
  app.choose_sides({true, false});
  EXPECT_EQ(app.assistant().sides(), both) << "while asked";
  ASSERT_TRUE(road.pass_until([&] { return app.assistant().run().has_value(); }))
      << (app.assistant().refusal() ? app.assistant().refusal()->en : "");
  app.choose_sides({false, true});
  EXPECT_EQ(app.assistant().sides(), both) << "while running";
  app.stop_measurement();
  ASSERT_TRUE(road.measured());

  app.choose_sides({true, false});
  EXPECT_EQ(app.assistant().sides(), (std::array{true, false}));
}

}  // namespace run_check
