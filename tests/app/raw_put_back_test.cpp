// What a raw measurement sets aside goes back into the units and presets it was taken from, also
// when it was asked for while something was still on its way to or from the units: a preset
// chosen, a preset read again, an equaliser edit or a subwoofer write waiting for its debounce,
// a volume write going. What the units hold after the run is read from the emulated amplifiers
// themselves, and compared with what they hold when the same change lands without a run.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ampwire/storage.hpp"
#include "app/app.hpp"
#include "app/device/session.hpp"
#include "demo_road.hpp"
#include "products/models/directories.hpp"
#include "test_support/files.hpp"

namespace {

using app_test::DemoRoad;

// A base configuration whose three presets play a subwoofer on output 1 and a two-way head on
// outputs 2 and 3: the subwoofer's values can then be written.
std::string base_project() {
  std::string body;
  for (const int preset : {1, 2, 3}) {
    body += hfd_test::preset(
        preset, models_test::chain_of(1, {hfd_test::lp(100), hfd_test::lp(100)}, 320) +
                    models_test::chain_of(2, {hfd_test::hp(100), hfd_test::hp(100), hfd_test::lp(2200)}, 64) +
                    models_test::chain_of(3, {hfd_test::hp(2200), hfd_test::hp(2200)}, 100));
  }
  return hfd_test::project_with(body, models_test::device(6));
}

// One unit as it holds itself, preset by preset.
struct UnitHeld {
  std::array<bool, 3> eq_on{};
  std::array<std::vector<std::uint8_t>, 3> eq_block;
  // The outputs' mutes and the global mute, as the unit reports them.
  std::uint8_t mutes = 0;
  std::int16_t volume = 0;
  std::uint8_t preset = 0;
  friend bool operator==(const UnitHeld&, const UnitHeld&) = default;
};

struct Held {
  std::vector<UnitHeld> units;
  // The subwoofer adjustments the user wants, and those each unit holds in the preset it plays.
  app::device::Values wanted;
  std::map<std::string, std::optional<model::Adjustments>> subs;
  bool every_preset = false;
};

Held held(const DemoRoad& road) {
  Held h;
  const auto& devices = road.app->devices();
  for (const auto& unit : *devices.emulators()) {
    const auto emulator = unit.lock();
    UnitHeld& u = h.units.emplace_back();
    for (std::uint8_t p = 1; p <= 3; ++p) {
      u.eq_on[p - 1u] = (emulator->settings()[11u + p] & 0x10) != 0;
      u.eq_block[p - 1u] = emulator->flash.read(*ampwire::storage::input_eq_block(p), 180, emulator->now());
    }
    u.mutes = emulator->settings()[6];
    u.volume = emulator->output_volume();
    u.preset = emulator->dsp.active_preset;
  }
  h.wanted = road.app->wanted().values();
  for (const auto& [key, unit] : devices.units()) h.subs[key] = unit.holds;
  h.every_preset = !road.app->settings().per_preset;
  return h;
}

void expect_same(const Held& after, const Held& expected, const std::string& situation) {
  ASSERT_EQ(after.units.size(), expected.units.size()) << situation;
  for (std::size_t i = 0; i < after.units.size(); ++i) {
    const auto& a = after.units[i];
    const auto& e = expected.units[i];
    EXPECT_EQ(a.eq_on, e.eq_on) << situation << ": unit " << i << "'s equaliser switches";
    for (std::size_t p = 0; p < 3; ++p)
      EXPECT_EQ(a.eq_block[p], e.eq_block[p]) << situation << ": unit " << i << "'s equaliser in preset " << p + 1;
    EXPECT_EQ(a.mutes, e.mutes) << situation << ": unit " << i << "'s mutes";
    EXPECT_EQ(a.volume, e.volume) << situation << ": unit " << i << "'s volume";
    EXPECT_EQ(a.preset, e.preset) << situation << ": unit " << i << "'s preset";
  }
  EXPECT_TRUE(after.wanted == expected.wanted) << situation << ": the wanted values";
  EXPECT_EQ(after.subs, expected.subs) << situation << ": the subwoofer values the units hold";
  EXPECT_EQ(after.every_preset, expected.every_preset) << situation << ": whether a change goes to every preset";
}

// A change the user makes, and the one that takes it back.
struct Situation {
  std::string name;
  std::function<void(DemoRoad&)> make;
  std::function<void(DemoRoad&)> undo;
  // Once made, how far it has gone when the run is asked for.
  std::function<bool(const DemoRoad&)> asked_when = [](const DemoRoad&) { return true; };
  // In expert mode: only there may a run be asked for while units are read, which refuses one
  // otherwise until their settings are in.
  bool expert = false;
};

double volume(const DemoRoad& r) { return r.app->devices().volume_reference()->status.master_volume_db; }

std::vector<eqmodel::EqModel> raised(std::vector<eqmodel::EqModel> eqs, double db) {
  for (auto& eq : eqs) eq.bands[4].gain_db += db;
  return eqs;
}

const std::vector<Situation>& situations() {
  static const std::vector<Situation> list{
      {"a preset's write queued", [](DemoRoad& r) { r.app->select_preset(2); },
       [](DemoRoad& r) { r.app->select_preset(1); },
       [](const DemoRoad& r) {
         return r.app->devices().queue().pending(app::device::Job{app::device::Job::Kind::Preset, 0});
       }},
      {"a preset read again", [](DemoRoad& r) { r.app->select_preset(2); },
       [](DemoRoad& r) { r.app->select_preset(1); },
       [](const DemoRoad& r) {
         return !r.app->devices().queue().pending(app::device::Job{app::device::Job::Kind::Preset, 0}) &&
                r.app->devices().reading_again();
       },
       true},
      {"an equaliser edit waiting for its debounce",
       [](DemoRoad& r) { r.app->edit_eqs(raised(r.app->wanted().eqs(), 2.0)); },
       [](DemoRoad& r) { r.app->edit_eqs(raised(r.app->wanted().eqs(), -2.0)); },
       [](const DemoRoad& r) { return r.app->devices().debounced().eq_at().has_value(); }},
      {"a subwoofer write waiting",
       [](DemoRoad& r) { r.app->set_sub_delay(r.app->wanted().adjustments().sub_delay_samples - 20); },
       [](DemoRoad& r) { r.app->set_sub_delay(r.app->wanted().adjustments().sub_delay_samples + 20); },
       [](const DemoRoad& r) { return r.app->devices().debounced().sub_at().has_value(); }},
      {"a volume write going", [](DemoRoad& r) { r.app->set_volume(volume(r) - 6.0); },
       [](DemoRoad& r) { r.app->set_volume(volume(r) + 6.0); },
       [](const DemoRoad& r) {
         return r.app->devices().queue().pending(app::device::Job{app::device::Job::Kind::Volume, 0});
       }},
  };
  return list;
}

// What the application still waits for, said when a wait runs out.
std::string waiting_for(const DemoRoad& road) {
  const auto& app = *road.app;
  const auto& d = app.devices();
  std::ostringstream out;
  out << "queue idle " << d.queue().idle() << ", sub write armed " << d.debounced().sub_at().has_value()
      << ", equaliser write armed " << d.debounced().eq_at().has_value() << ", reading " << d.reading() << ", asked "
      << app.assistant().request().has_value() << ", running " << app.assistant().run().has_value() << ", set aside "
      << app.before_raw().has_value() << ", refusal "
      << (app.assistant().refusal() ? app.assistant().refusal()->en : "none");
  for (const auto& p : d.queue().waiting()) out << "; waits " << p.job.name() << " for " << p.key;
  return out.str();
}

// Passes until `done`, in at most 30 s: a run of this rig takes a few.
template <class Done>
::testing::AssertionResult within(DemoRoad& road, Done done) {
  if (app_test::pass_until(*road.app, road.vp, *road.clock, done, std::chrono::seconds(30)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << waiting_for(road);
}

TEST(RawPutBack, WhatARunSetsAsideGoesBackWhereItWasTakenWhateverWasOnItsWay) {
  for (const auto& situation : situations()) {
    SCOPED_TRACE(situation.name);
    DemoRoad road;
    auto& app = *road.app;
    const auto settled = [&] { return app_test::settled(app, 3); };
    app::AppRig{app}.settings().expert = situation.expert;
    const test_support::TempFolder folder("raw-put-back");
    test_support::write_file(folder.path() / "base.xml", base_project());
    app.set_base(folder.path() / "base.xml");
    ASSERT_TRUE(app.base()) << (app.base_note() ? app.base_note()->en : "");
    // The user's own settings: an equaliser and a subwoofer delay of theirs, the equaliser
    // switched on in each preset in turn (a unit whose presets are modes of its own keeps playing
    // its first).
    app.edit_eqs(raised(app.wanted().eqs(), 3.0));
    app.set_sub_delay(app.wanted().adjustments().sub_delay_samples + 80);
    ASSERT_TRUE(within(road, settled));
    for (const std::uint8_t preset : {2, 3, 1}) {
      app.select_preset(preset);
      ASSERT_TRUE(within(road, settled));
      app.set_eq_on(true);
      ASSERT_TRUE(within(road, settled));
    }

    // What the change leaves when it lands without a run, given the time a run takes: a unit
    // moves its volume to a new one by steps.
    situation.make(road);
    const auto made = road.clock->now();
    ASSERT_TRUE(within(road, [&] { return road.clock->now() - made > std::chrono::seconds(5) && settled(); }));
    const Held expected = held(road);
    for (const auto& unit : expected.units) ASSERT_TRUE(unit.eq_on[0]);
    situation.undo(road);
    ASSERT_TRUE(within(road, settled));

    // The same change, and a raw measurement asked for while it is on its way: measured, and
    // what it set aside put back.
    situation.make(road);
    ASSERT_TRUE(within(road, [&] { return situation.asked_when(road); }));
    ASSERT_TRUE(app.start_raw());
    ASSERT_TRUE(within(road, [&] { return app.assistant().run().has_value() || app.assistant().refusal(); }));
    ASSERT_TRUE(within(
        road, [&] { return !app.assistant().run() && !app.assistant().request() && !app.before_raw() && settled(); }));
    ASSERT_TRUE(app.assistant().raw()) << (app.assistant().refusal() ? app.assistant().refusal()->en : "");
    expect_same(held(road), expected, situation.name);
  }
}

// A sound cut that stands while a run's values wait to go back: "Restore the sound" waits for
// nothing but a close, and once the sound is back the values go back too, as if no run had been.
TEST(RawPutBack, ASoundCutWhileARunsValuesWaitIsRestoredAndTheValuesGoBackAfterIt) {
  using app::App;
  DemoRoad road;
  auto& app = *road.app;
  const auto settled = [&] { return app_test::settled(app, 3); };
  app.edit_eqs(raised(app.wanted().eqs(), 3.0));
  ASSERT_TRUE(within(road, settled));
  const Held before = held(road);

  // The run's values set aside, and the amplifiers stopped before the run began.
  ASSERT_TRUE(app.start_raw());
  ASSERT_TRUE(within(road, [&] { return app.before_raw().has_value(); }));
  app::AppRig{app}.assistant().drop_request();
  app::AppRig{app}.devices().emergency_stop();
  ASSERT_TRUE(within(road, [&] { return app.devices().sessions().state() == app::device::Session::SoundCut; }));
  const auto states = app.gate().states();
  ASSERT_TRUE(states.has(app::gate::State::PuttingBack));
  ASSERT_TRUE(states.has(app::gate::State::SoundCut));
  // The run no longer has the units: the card the way out is drawn on is in use, each of its
  // writes waiting for the sound; the way out waits for nothing.
  EXPECT_FALSE(app.waits(App::Work::Listening)) << app.waits(App::Work::Listening)->en;
  ASSERT_TRUE(app.waits(App::Work::Volume));
  EXPECT_EQ(app.waits(App::Work::Volume)->en, "Sound cut: restore the sound first.");
  EXPECT_FALSE(app.waits(App::Work::RestoreSound)) << app.waits(App::Work::RestoreSound)->en;
  ASSERT_TRUE(app.before_raw()) << "put back over a sound cut";

  app.restore_sound();
  ASSERT_TRUE(within(road, [&] { return !app.before_raw() && settled(); }));
  EXPECT_EQ(app.devices().sessions().state(), app::device::Session::Idle);
  expect_same(held(road), before, "after the sound is restored");
}

}  // namespace
