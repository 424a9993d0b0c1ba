// Expert mode's loopback synchronisations in the demonstration: the room hands back on the
// loopback input what it plays, so that a raw and a final measurement are timed by it as over a
// cable, and keep each side they measure; one speaker at a time keeps each side's last final, in
// memory, on disk and at the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/kept/kept.hpp"
#include "demo_road.hpp"
#include "test_support/files.hpp"

namespace {

using app::measurement::Results;
using app::measurement::Side;
using app::measurement::Sync;

struct LoopbackSync {
  std::string name;
  Sync sync;
  // As the connection card sets them on the demonstration's interface (eight outputs, two
  // inputs): the cable from output 3 to input 2.
  std::array<std::uint64_t, 2> channels;
  // The sides of each run, one run for both sides or one per side, re-cabled in between.
  std::vector<std::array<bool, 2>> runs;
};

const std::vector<LoopbackSync>& loopback_syncs() {
  static const std::vector<LoopbackSync> list{
      {"electrical loopback", Sync::Loopback, {0, 1}, {{true, true}}},
      {"one speaker at a time", Sync::LoopbackOneSide, {0, 0}, {{true, false}, {false, true}}},
  };
  return list;
}

std::vector<Side> run_sides(const std::array<bool, 2>& run) {
  std::vector<Side> out;
  if (run[0]) out.push_back(Side::Left);
  if (run[1]) out.push_back(Side::Right);
  return out;
}

// Every recording of `results` usable and timed by the loopback, and a side for each of `sides`.
void expect_timed_by_loopback(const Results& results, std::span<const Side> sides, const std::string& what) {
  std::vector<Side> kept;
  for (const auto& r : results.recordings) {
    ASSERT_TRUE(r) << what;
    EXPECT_TRUE(r->analysis) << what << ": " << (r->analysis ? "" : r->analysis.error().text());
    EXPECT_FALSE(r->curves.empty()) << what;
    EXPECT_FALSE(r->take.loopback.empty()) << what << ": the take carries no loopback";
    if (const auto side = results.side_of(*r)) kept.push_back(*side);
  }
  for (const auto side : sides) {
    EXPECT_NE(std::find(kept.begin(), kept.end(), side), kept.end())
        << what << ": no " << (side == Side::Left ? "left" : "right") << " side kept";
  }
}

std::string why_not(const app::measurement::Assistant& assistant) {
  std::string out;
  for (const auto& [side, error] : assistant.unusable()) out += error.text() + "; ";
  if (assistant.refusal()) out += assistant.refusal()->en;
  return out;
}

// A raw or final run on the sides of `run`, started as the card's "Measure" starts it once the
// last run's prompt is closed; the results it leaves, none when it left none.
const Results* measure_sides(app_test::DemoRoad& road, const std::array<bool, 2>& run, bool final_run) {
  auto& app = *road.app;
  app.choose_sides(run);
  (final_run ? app.views().final_prompt : app.views().measured_prompt) = false;
  if (!(final_run ? app.request_final() : app.start_raw()) || !road.measured()) return nullptr;
  const auto& assistant = app.assistant();
  EXPECT_TRUE(assistant.unusable().empty()) << why_not(assistant);
  const auto& results = final_run ? assistant.final() : assistant.raw();
  return results ? &*results : nullptr;
}

TEST(DemoLoopbackRoad, EachLoopbackSynchronisationKeepsEverySideItMeasures) {
  for (const auto& c : loopback_syncs()) {
    SCOPED_TRACE(c.name);
    app_test::DemoRoad road;
    auto& app = *road.app;
    app_test::choose_sync(app, c.sync, c.channels);

    std::vector<Side> measured;
    for (const auto& run : c.runs) {
      const auto* raw = measure_sides(road, run, false);
      ASSERT_TRUE(raw) << why_not(app.assistant());
      for (const auto side : run_sides(run)) measured.push_back(side);
      ASSERT_NO_FATAL_FAILURE(expect_timed_by_loopback(*raw, measured, "raw"));
      EXPECT_EQ(raw->recordings.size(), measured.size());
    }

    // The final measurement keeps what each of its runs measured: the one-side synchronisation
    // measures one side a run, as the raw measurement did.
    for (const auto& run : c.runs) {
      const auto* final_results = measure_sides(road, run, true);
      ASSERT_TRUE(final_results) << why_not(app.assistant());
      ASSERT_NO_FATAL_FAILURE(expect_timed_by_loopback(*final_results, run_sides(run), "final"));
    }
  }
}

// The recordings of each side, left [0] and right [1].
std::array<std::vector<app::measurement::Recording>, 2> by_side(const Results& results) {
  std::array<std::vector<app::measurement::Recording>, 2> out;
  for (const auto& r : results.recordings) {
    if (const auto side = results.side_of(*r)) out[static_cast<std::size_t>(*side)].push_back(r);
  }
  return out;
}

// The sides of the targets of the final measurement kept on disk, one per recording.
std::array<std::size_t, 2> kept_final_sides(const std::filesystem::path& data, const std::string& key) {
  std::array<std::size_t, 2> count{};
  const auto folder = app::kept::dir(data, key, true);
  EXPECT_TRUE(folder);
  if (!folder) return count;
  const auto kept = app::kept::kept_from_text(test_support::read_file(*folder / app::kept::RECORD));
  EXPECT_TRUE(kept) << (kept ? "" : kept.error());
  if (!kept) return count;
  for (const auto& record : kept->measured) {
    EXPECT_LT(record.target, kept->targets.size());
    if (record.target < kept->targets.size()) ++count[static_cast<std::size_t>(kept->targets[record.target].side)];
  }
  return count;
}

// One speaker at a time measures the final one side a run: each run replaces that side's final and
// leaves the other side's as it was, in the final results, in the kept "finale" and at a start.
TEST(DemoLoopbackRoad, OneSpeakerAtATimeKeepsEachSidesLastFinal) {
  struct Case {
    std::string name;
    std::vector<std::array<bool, 2>> finals;
    std::array<std::size_t, 2> kept;  // the final positions of each side at the end
  };
  const Case cases[] = {
      {"left, then right", {{true, false}, {false, true}}, {1, 1}},
      {"right, then left", {{false, true}, {true, false}}, {1, 1}},
      {"left twice", {{true, false}, {true, false}}, {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempFolder data;
    std::string key;
    std::array<std::vector<app::measurement::Recording>, 2> last;
    {
      app_test::DemoRoad road(data.path());
      auto& app = *road.app;
      ASSERT_TRUE(app.amps().system_key());
      key = *app.amps().system_key();
      app_test::choose_sync(app, Sync::LoopbackOneSide, {0, 0});
      for (const auto& run : {std::array{true, false}, std::array{false, true}}) {
        ASSERT_TRUE(measure_sides(road, run, false)) << why_not(app.assistant());
      }
      for (const auto& run : c.finals) {
        const auto before = app.assistant().final() ? by_side(*app.assistant().final()) : last;
        const auto* final_results = measure_sides(road, run, true);
        ASSERT_TRUE(final_results) << why_not(app.assistant());
        last = by_side(*final_results);
        for (const std::size_t s : {0u, 1u}) {
          if (run[s]) {
            EXPECT_EQ(last[s].size(), 1u) << "side " << s << ": the run measured it once";
          } else {
            // The side this run did not measure keeps its final as it was measured.
            ASSERT_EQ(last[s].size(), before[s].size()) << "side " << s;
            for (std::size_t i = 0; i < last[s].size(); ++i) {
              EXPECT_EQ(last[s][i]->take, before[s][i]->take) << "side " << s;
              EXPECT_EQ(last[s][i]->curves, before[s][i]->curves) << "side " << s;
            }
          }
        }
        EXPECT_EQ(kept_final_sides(data.path(), key), (std::array{last[0].size(), last[1].size()}));
      }
      EXPECT_EQ((std::array{last[0].size(), last[1].size()}), c.kept);
      // The final prompt gives the gap to the target of each side with a final.
      const auto& final_results = *app.assistant().final();
      for (const auto side : {Side::Left, Side::Right}) {
        EXPECT_EQ(final_results.target_gap_db(side, app.eq_target(), 20.0, 500.0).has_value(),
                  c.kept[static_cast<std::size_t>(side)] > 0);
      }
    }
    app_test::DemoRoad again(data.path());
    const auto& final_results = again.app->assistant().final();
    ASSERT_TRUE(final_results);
    const auto read = by_side(*final_results);
    EXPECT_EQ((std::array{read[0].size(), read[1].size()}), c.kept);
  }
}

// The one refusal that the raw card's choice of a side answers leaves the raw measurement the
// step to do, with nothing to change on the connection; a refusal of the cabling still sends the
// user there.
TEST(DemoLoopbackRoad, OnlyARefusalTheSideChoiceAnswersKeepsTheRawStepToDo) {
  using app::measurement::Step;
  struct Case {
    std::string name;
    Sync sync;
    std::array<std::uint64_t, 2> channels;
    std::array<bool, 2> sides;
    std::optional<std::string> refusal;
    bool setup_refused;
    std::optional<Step> step;
  };
  const std::string choose = "One speaker at a time: choose the left or the right one, then re-cable for the other.";
  const std::string carries = "Output 3 carries the loopback: connect the speakers to other outputs (step 1).";
  const std::string nothing = "No speaker to measure: tick a connected speaker.";
  const Case cases[] = {
      {"both ticked", Sync::LoopbackOneSide, {0, 0}, {true, true}, choose, false, Step::Raw},
      {"the left picked", Sync::LoopbackOneSide, {0, 0}, {true, false}, std::nullopt, false, Step::Raw},
      {"none picked", Sync::LoopbackOneSide, {0, 0}, {false, false}, nothing, false, Step::Raw},
      {"none ticked, acoustic", Sync::Acoustic, {0, 1}, {false, false}, nothing, false, Step::Raw},
      {"both ticked on the loopback's output", Sync::LoopbackOneSide, {2, 2}, {true, true}, carries, true,
       Step::Connection},
      {"the left picked on the loopback's output", Sync::LoopbackOneSide, {2, 2}, {true, false}, carries, true,
       Step::Connection},
  };
  app_test::DemoRoad road;
  auto& app = *road.app;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app_test::choose_sync(app, c.sync, c.channels);
    app.choose_sides(c.sides);
    const auto& assistant = app.assistant();
    const auto refusal = assistant.measure_refusal(app.settings().measure, app.amps(), true);
    EXPECT_EQ(refusal ? std::optional(refusal->en) : std::nullopt, c.refusal);
    EXPECT_EQ(assistant.setup_refusal(app.settings().measure, app.amps(), true).has_value(), c.setup_refused);
    EXPECT_EQ(app.next_step(), c.step);
  }
}

}  // namespace
