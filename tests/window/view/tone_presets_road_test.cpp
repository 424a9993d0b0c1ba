// Tone presets over the demonstration's monitors, whose band 9 gives 0, +2 and −2 dB in presets 1
// to 3, across starts on one data folder, each on fresh units that play preset 1: another preset
// is no change to the stored equaliser or its calibration time, the next start asks nothing, a
// record written while another preset played holds the same equaliser, and an equaliser put back
// plays, and is predicted, with the tone of the preset the units play.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "app/demo_road.hpp"
#include "app/systems/record.hpp"
#include "app/systems/systems.hpp"
#include "app/systems/systems_rig.hpp"
#include "test_support/files.hpp"
#include "window/view/graph_data.hpp"

namespace {

namespace fs = std::filesystem;
using app_test::DemoRoad;

constexpr std::uint8_t TONE_BAND = 9;

struct Start : DemoRoad {
  explicit Start(const fs::path& data) : DemoRoad(data) {}

  const app::systems::Record& record() const { return *app->systems().record(*app->systems().current()); }
  fs::path record_file(const fs::path& data) const {
    return data / "systemes" / *app->systems().current() / "systeme.json";
  }
  // What the unit of each place plays now: the block of its preset as read back.
  std::map<std::size_t, eqmodel::EqModel> played() const {
    std::map<std::size_t, eqmodel::EqModel> out;
    for (const auto& [key, unit] : app->devices().units()) {
      const auto slot = app->devices().slot_of(key);
      if (slot && unit.eq_block) out[*slot] = eqmodel::from_block(*unit.eq_block).model.snapped();
    }
    return out;
  }
  void measure() {
    app->start_raw();
    ASSERT_TRUE(measured());
  }
  // The prediction of every target measured: what it applies sounds as what the units play, over
  // the audible range.
  void expect_prediction_plays() {
    ASSERT_TRUE(app->assistant().raw());
    const auto& raw = *app->assistant().raw();
    const auto& system = *app->wanted().system();
    const auto plays = played();
    ASSERT_FALSE(raw.targets.empty());
    for (std::size_t t = 0; t < raw.targets.size(); ++t) {
      SCOPED_TRACE(t);
      const auto pair = app::measure_view::eqs_of_target(*app, t, true);
      ASSERT_TRUE(pair);
      ASSERT_TRUE(raw.targets[t].slot);
      const auto speaker = system.speaker_of(*raw.targets[t].slot);
      for (std::size_t g = 0; g < pair->now.size(); ++g) {
        std::optional<std::size_t> unit;
        for (const auto u : speaker) {
          if (system.eq_groups.empty() || system.slots[u].eq_group == g) unit = u;
        }
        ASSERT_TRUE(unit && plays.contains(*unit));
        for (double hz = 20.0; hz <= 20'000.0; hz *= 1.25) {
          EXPECT_NEAR(pair->now[g].magnitude_db(hz), plays.at(*unit).magnitude_db(hz), 0.01) << "group " << g << " at " << hz << " Hz";
        }
      }
    }
  }
  // Two seconds of passes, for the record to follow whatever the units came to hold.
  void follow() {
    using namespace std::chrono_literals;
    for (int i = 0; i < 100; ++i) {
      app->logic(vp);
      clock->advance(20ms);
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(settle());
  }
};

// The monitors' tone presets.
product::Tone tone_of(const app::App& app) {
  for (const auto& slot : app.wanted().system()->slots) {
    if (slot.product && slot.product->tone) return *slot.product->tone;
  }
  ADD_FAILURE() << "no monitor with tone presets";
  return {};
}

TEST(TonePresetsRoad, AnotherPresetIsNoChangeToTheRecordAndTheNextStartAsksNothing) {
  const test_support::TempFolder data("tone-road");
  std::vector<std::pair<std::string, eqmodel::EqModel>> eqs;
  std::optional<std::uint64_t> calibrated;
  std::string file;
  {
    Start first(data.path());
    ASSERT_TRUE(first.pass_until([&] { return !first.record().eqs.empty(); }));
    first.follow();
    eqs = first.record().eqs;
    calibrated = first.record().calibrated_unix;
    file = test_support::read_file(first.record_file(data.path()));
    const auto tone = tone_of(*first.app);

    first.app->select_preset(2);
    ASSERT_TRUE(first.pass_until([&] { return first.app->devices().preset() == 2u && app_test::settled(*first.app, 3); }));
    first.follow();
    bool heard = false;  // the units do play preset 2's tone
    for (const auto& [slot, eq] : first.played()) heard = heard || eq.bands[TONE_BAND - 1] == tone.band_in(2).snapped();
    EXPECT_TRUE(heard);
    EXPECT_EQ(first.record().eqs, eqs);
    EXPECT_EQ(first.record().calibrated_unix, calibrated);
    EXPECT_EQ(test_support::read_file(first.record_file(data.path())), file);
  }
  Start again(data.path());
  again.follow();
  EXPECT_EQ(again.app->devices().preset(), 1u);
  EXPECT_FALSE(again.app->systems().restore());
  EXPECT_EQ(again.record().eqs, eqs);
  EXPECT_EQ(again.record().calibrated_unix, calibrated);
  ASSERT_NO_FATAL_FAILURE(again.measure());
  ASSERT_NO_FATAL_FAILURE(again.expect_prediction_plays());

  // Once the user has chosen his equaliser, the units' reads no longer replace it; another preset
  // still plays, and is predicted with, its own tone.
  auto edited = again.app->wanted().eqs();
  for (auto& eq : edited) eq.bands[3].gain_db = -1.5;
  again.app->edit_eqs(edited);
  ASSERT_TRUE(again.settle());
  again.app->select_preset(2);
  ASSERT_TRUE(again.pass_until([&] { return again.app->devices().preset() == 2u && app_test::settled(*again.app, 3); }));
  again.follow();
  ASSERT_NO_FATAL_FAILURE(again.expect_prediction_plays());
}

// The record as a start before this one wrote it while the units played preset 2: every monitor's
// tone band holds that preset's tone.
TEST(TonePresetsRoad, ARecordWrittenWhileAnotherPresetPlayedHoldsTheSameEqualiser) {
  struct Case {
    const char* name;
    bool other_eq;  // the record also holds a cut the fresh units do not
  };
  for (const auto& c : {Case{"the same equaliser", false}, Case{"another equaliser", true}}) {
    SCOPED_TRACE(c.name);
    const test_support::TempFolder data("tone-record");
    std::string file;
    std::optional<std::uint64_t> calibrated;
    std::vector<std::string> monitors;
    {
      Start first(data.path());
      ASSERT_TRUE(first.pass_until([&] { return !first.record().eqs.empty(); }));
      first.follow();
      auto& store = app::AppRig{*first.app}.systems();
      const auto id = *store.current();
      const auto tone = tone_of(*first.app);
      auto* r = app::systems::SystemsRig{store}.record(id);
      const auto& slots = first.app->wanted().system()->slots;
      for (auto& [slot_id, eq] : r->eqs) {
        const auto slot = std::ranges::find_if(slots, [&](const auto& s) { return s.id == slot_id; });
        ASSERT_NE(slot, slots.end());
        if (!slot->product || !slot->product->tone) continue;
        monitors.push_back(slot_id);
        eq.bands[TONE_BAND - 1] = tone.band_in(2).snapped();
        if (c.other_eq) eq.bands[3].gain_db = -2.5;
      }
      ASSERT_FALSE(monitors.empty());
      ASSERT_FALSE(store.save(id));
      file = test_support::read_file(first.record_file(data.path()));
      calibrated = first.record().calibrated_unix;
    }
    Start again(data.path());
    again.follow();
    EXPECT_EQ(again.app->devices().preset(), 1u);
    if (!c.other_eq) {
      EXPECT_FALSE(again.app->systems().restore());
      EXPECT_EQ(test_support::read_file(again.record_file(data.path())), file);
      EXPECT_EQ(again.record().calibrated_unix, calibrated);
      continue;
    }
    ASSERT_TRUE(again.app->systems().restore());
    EXPECT_EQ(again.app->systems().restore()->slots, monitors);
    again.app->restore_system_eq();
    ASSERT_TRUE(again.settle());
    again.follow();
    const auto tone = tone_of(*again.app);
    const auto plays = again.played();
    for (const auto& [slot, eq] : plays) {
      const auto& product = again.app->wanted().system()->slots[slot].product;
      if (!product || !product->tone) continue;
      EXPECT_EQ(eq.bands[3].gain_db, -2.5) << slot;
      EXPECT_EQ(eq.bands[TONE_BAND - 1], tone.band_in(1).snapped()) << slot;
    }
    ASSERT_NO_FATAL_FAILURE(again.measure());
    ASSERT_NO_FATAL_FAILURE(again.expect_prediction_plays());
  }
}

}  // namespace
