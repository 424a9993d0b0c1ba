// "Restore EQ" over the demonstration units after a restart on units that start anew: the record's
// equalisers and levels go back to the units as one step of the undo history, which one undo takes
// back whole with the notice's answer and one redo makes again; the record keeps what it remembers
// throughout, a close right after the undo included, and an acceptance kept from the earlier run
// says it is applied only while the units hold its equaliser.
#include <gtest/gtest.h>

#include <filesystem>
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

// The id of the one system the data folder holds.
std::string first_record_id(const std::filesystem::path& data) {
  for (const auto& folder : std::filesystem::directory_iterator(data / "systemes")) {
    if (std::filesystem::exists(folder.path() / "systeme.json")) return folder.path().filename().string();
  }
  ADD_FAILURE() << "no system under " << data;
  return {};
}

TEST(RestoreOverDemoUnits, OneUndoTakesTheWholeRestoreBackAndOneRedoMakesItAgain) {
  struct Case {
    const char* name;
    double gain_db;  // of the record's equalisers; 0: what fresh units hold
    Offsets levels;
    bool accepted;  // kept with an acceptance, rather than the subwoofers' offset the record followed
    bool answer_by_edit;  // the notice asked again is answered by an edit, else by "Continue"
  };
  const Case cases[] = {
      {"the levels of an acceptance", -4.5, {{0.0, -1.5}, {6.0, 6.0}}, true, false},
      {"the subwoofers' offset", -4.5, {{std::nullopt, std::nullopt}, {6.0, 6.0}}, false, true},
      {"the subwoofers' offset alone, the units holding the equalisers", 0.0, {{std::nullopt, std::nullopt}, {6.0, 6.0}},
       false, false},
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

    const auto record_file = [&] {
      return test_support::read_file(data.path() / "systemes" / first_record_id(data.path()) / "systeme.json");
    };
    const auto remembered = record_file();

    // What the units and the record hold once the restore is written, and again after its redo.
    const auto expect_restored = [&](app_test::DemoRoad& road, const app::systems::Record& kept) {
      auto& a = *road.app;
      ASSERT_TRUE(road.settle());
      const auto h = held(a);
      expect_gains(h, c.gain_db);
      EXPECT_EQ(h.offsets.subs_db, c.levels.subs_db);
      if (c.accepted) {
        EXPECT_EQ(h.offsets.monitors_db, c.levels.monitors_db);
      }
      ASSERT_TRUE(road.pass_until([n = 0]() mutable { return ++n >= 100; }));  // two seconds on
      EXPECT_EQ(record_of(a), kept) << "the record already held all of it";
      EXPECT_EQ(recorded_gain(record_of(a)), c.gain_db);
      EXPECT_EQ(record_of(a).levels, levels);
      EXPECT_FALSE(a.systems().restore()) << "the notice is answered";
      EXPECT_EQ(a.eq_applied(), c.accepted);
    };
    // The undo: the units hold what they held before, the record what it remembered, and the
    // notice asks again.
    const auto expect_undone = [&](app_test::DemoRoad& road, const app::systems::Record& kept) {
      auto& a = *road.app;
      ASSERT_TRUE(road.settle());
      expect_gains(held(a), 0.0);
      EXPECT_EQ(held(a).offsets, fresh) << "the levels go back with the equalisers";
      EXPECT_FALSE(a.can_undo());
      ASSERT_TRUE(road.pass_until([n = 0]() mutable { return ++n >= 100; }));  // two seconds on
      EXPECT_EQ(record_of(a), kept) << "an undo is no answer: the record keeps what it remembered";
      EXPECT_EQ(record_file(), remembered);
      EXPECT_TRUE(a.systems().restore()) << "the notice asks again";
      EXPECT_FALSE(a.eq_applied());
    };

    // Each start over the data folder: the units start anew, the notice asks and the record holds
    // what the first run left (`kept`); then "Restore EQ".
    const auto start_and_restore = [&](app_test::DemoRoad& road, app::systems::Record& kept) {
      auto& a = *road.app;
      ASSERT_TRUE(road.pass_until([&] { return a.systems().restore().has_value(); }));
      ASSERT_EQ(a.assistant().accepted_loaded(), c.accepted);
      EXPECT_FALSE(a.eq_applied()) << "applied only while the units hold its equaliser";
      expect_gains(held(a), 0.0);
      EXPECT_EQ(held(a).offsets, fresh);
      EXPECT_EQ(record_file(), remembered);
      kept = record_of(a);
      a.restore_system_eq();
      ASSERT_NO_FATAL_FAILURE(expect_restored(road, kept));
    };

    {
      SCOPED_TRACE("a close right after the undo");
      app_test::DemoRoad again(data.path());
      auto& a = *again.app;
      app::systems::Record kept;
      ASSERT_NO_FATAL_FAILURE(start_and_restore(again, kept));
      ASSERT_TRUE(a.can_undo());
      a.undo();
      EXPECT_TRUE(a.systems().restore()) << "asked again at once";
      EXPECT_EQ(record_of(a), kept);
      again.vp.next.close_requested = true;
      ASSERT_TRUE(again.pass_until([&] { return again.vp.closed > 0; }));
      expect_gains(held(a), 0.0);
      EXPECT_EQ(held(a).offsets, fresh) << "the close waited for the undo's writes";
      EXPECT_EQ(record_of(a), kept);
    }
    EXPECT_EQ(record_file(), remembered) << "the close kept the remembered equaliser";

    SCOPED_TRACE("the next start: a restore, its undo and its redo");
    app_test::DemoRoad later(data.path());
    auto& a = *later.app;
    app::systems::Record kept;
    ASSERT_NO_FATAL_FAILURE(start_and_restore(later, kept));
    a.undo();
    ASSERT_NO_FATAL_FAILURE(expect_undone(later, kept));
    ASSERT_TRUE(a.can_redo());
    a.redo();
    ASSERT_NO_FATAL_FAILURE(expect_restored(later, kept));
    EXPECT_EQ(record_file(), remembered) << "neither undo nor redo moved the record";

    // Asked again by the undo, the notice goes as at the start: "Continue" keeps the units'
    // equaliser, an edit the user's own; the record follows them from there.
    a.undo();
    ASSERT_NO_FATAL_FAILURE(expect_undone(later, kept));
    double gain_db = 0.0;
    if (c.answer_by_edit) {
      gain_db = -2.0;
      auto eqs = a.wanted().eqs();
      for (auto& eq : eqs) eq.bands[BAND].gain_db = gain_db;
      a.edit_eqs(eqs);
    } else {
      a.keep_units_eq();
    }
    ASSERT_TRUE(later.pass_until([&] {
      const auto& r = record_of(a);
      return recorded_gain(r) == gain_db && !r.levels && r.sub_offset_db == 0.0;
    }));
    EXPECT_FALSE(a.systems().restore());
    if (c.answer_by_edit) {
      EXPECT_FALSE(a.can_redo()) << "an edit is a step of its own";
    }
  }
}

}  // namespace restore_undo
