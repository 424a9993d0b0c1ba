// "Restore EQ" over the demonstration units after a restart on units that start anew: the record's
// equalisers and levels go back to the units as one step of the undo history, which one undo takes
// back whole and one redo makes again; the record follows what the units hold each time, and an
// acceptance kept from the earlier run says it is applied only while they hold its equaliser.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/demo_road.hpp"
#include "app/kept/kept.hpp"
#include "app/kept/recordings.hpp"
#include "app/proposal_rig.hpp"
#include "app/systems/systems.hpp"
#include "test_support/files.hpp"

namespace restore_undo {

using app::device::Offsets;
using proposal_test::BAND;

// What the emulated units hold: the band's gain in the played preset of each, and the offsets.
struct Held {
  std::vector<double> gains;
  Offsets offsets;
};

Held held(const app::App& a) {
  Held h;
  for (const auto& unit : *a.devices().emulators()) h.gains.push_back(proposal_test::stored(unit).bands[BAND].gain_db);
  h.offsets = a.devices().preset_offsets();
  return h;
}

void expect_gains(const Held& h, double gain_db) {
  ASSERT_EQ(h.gains.size(), 3u);
  for (const double g : h.gains) EXPECT_NEAR(g, gain_db, 0.05);
}

const app::systems::Record& record_of(const app::App& a) {
  const auto& systems = a.systems();
  const auto* r = systems.current() ? systems.record(*systems.current()) : nullptr;
  EXPECT_TRUE(r);
  static const app::systems::Record none;
  return r ? *r : none;
}

double recorded_gain(const app::systems::Record& r) {
  EXPECT_FALSE(r.eqs.empty());
  return r.eqs.empty() ? 0.0 : r.eqs.front().second.bands[BAND].gain_db;
}

TEST(RestoreOverDemoUnits, OneUndoTakesTheWholeRestoreBackAndOneRedoMakesItAgain) {
  struct Case {
    const char* name;
    double gain_db;  // of the record's equalisers; 0: what fresh units hold
    Offsets levels;
    bool accepted;  // kept with an acceptance, rather than the subwoofers' offset the record followed
  };
  const Case cases[] = {
      {"the levels of an acceptance", -4.5, {{0.0, -1.5}, {6.0, 6.0}}, true},
      {"the subwoofers' offset", -4.5, {{std::nullopt, std::nullopt}, {6.0, 6.0}}, false},
      {"the subwoofers' offset alone, the units holding the equalisers", 0.0, {{std::nullopt, std::nullopt}, {6.0, 6.0}},
       false},
  };
  const Offsets fresh{{0.0, 0.0}, {0.0, 0.0}};

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempFolder data;
    std::optional<app::systems::AcceptedLevels> levels;
    if (c.accepted) levels = app::systems::AcceptedLevels{c.levels, 6.0, std::pair{0.0, -1.5}, std::nullopt};
    {
      app_test::DemoRoad first(data.path());
      auto& a = *first.app;
      auto eqs = a.wanted().eqs();
      for (auto& eq : eqs) eq.bands[BAND].gain_db = c.gain_db;
      a.edit_eqs(eqs);
      app::AppRig{a}.devices().set_volume_offsets(c.levels);
      ASSERT_TRUE(first.settle());
      if (levels) {
        app::AppRig{a}.systems().record_acceptance(a.devices(), a.wanted(), levels);
        // The measurements the acceptance was computed from, kept with its mark.
        const auto folder = *app::kept::dir(data.path(), *a.kept_key(), false);
        ASSERT_TRUE(app::kept::save(kept_test::results_of({{app::measurement::Side::Left, "A"}}, 1), folder));
        ASSERT_TRUE(app::kept::write_accepted(folder, std::chrono::system_clock::now()));
      }
      ASSERT_TRUE(first.pass_until([&] {
        const auto& r = record_of(a);
        return !r.eqs.empty() && r.eqs.front().second.bands[BAND].gain_db == c.gain_db && r.sub_offset_db == 6.0;
      }));
      EXPECT_EQ(record_of(a).levels, levels);
    }

    app_test::DemoRoad again(data.path());
    auto& a = *again.app;
    ASSERT_TRUE(again.pass_until([&] { return a.systems().restore().has_value(); }));
    ASSERT_EQ(a.assistant().accepted_loaded(), c.accepted);
    // The kept acceptance says it is applied only while the units hold its equaliser.
    const auto& auto_eq = a.assistant().auto_eq();
    EXPECT_FALSE(auto_eq.applied());
    expect_gains(held(a), 0.0);
    EXPECT_EQ(held(a).offsets, fresh);
    const auto calibrated = record_of(a).calibrated_unix;

    // What the units and the record hold once the restore is written, and again after its redo.
    const auto expect_restored = [&] {
      ASSERT_TRUE(again.settle());
      const auto h = held(a);
      expect_gains(h, c.gain_db);
      EXPECT_EQ(h.offsets.subs_db, c.levels.subs_db);
      if (c.accepted) {
        EXPECT_EQ(h.offsets.monitors_db, c.levels.monitors_db);
      }
      ASSERT_TRUE(again.pass_until([&] { return record_of(a).sub_offset_db == 6.0; }));
      EXPECT_EQ(recorded_gain(record_of(a)), c.gain_db);
      EXPECT_EQ(record_of(a).levels, levels) << "the acceptance's levels, with the step that wrote them";
      EXPECT_FALSE(a.systems().restore()) << "the notice was answered: neither undo nor redo asks again";
      EXPECT_EQ(auto_eq.applied(), c.accepted);
    };

    a.restore_system_eq();
    expect_restored();
    EXPECT_EQ(record_of(a).calibrated_unix, calibrated);
    ASSERT_TRUE(a.can_undo());

    a.undo();
    ASSERT_TRUE(again.settle());
    expect_gains(held(a), 0.0);
    EXPECT_EQ(held(a).offsets, fresh) << "the levels go back with the equalisers";
    EXPECT_FALSE(a.can_undo());
    ASSERT_TRUE(again.pass_until([&] { return record_of(a).sub_offset_db == 0.0; }));
    EXPECT_EQ(recorded_gain(record_of(a)), 0.0);
    EXPECT_FALSE(record_of(a).levels);
    EXPECT_FALSE(a.systems().restore());
    EXPECT_FALSE(auto_eq.applied());

    ASSERT_TRUE(a.can_redo());
    a.redo();
    expect_restored();
  }
}

}  // namespace restore_undo
