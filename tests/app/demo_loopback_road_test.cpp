// Expert mode's loopback synchronisations in the demonstration: the room hands back on the
// loopback input what it plays, so that a raw and a final measurement are timed by it as over a
// cable, and keep each side they measure.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "demo_road.hpp"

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

// Expert mode with `sync` over the demonstration interface's loopback cable (output 3 to input 2),
// the speakers on `channels`, as the connection card sets it.
void choose_sync(app::App& app, Sync sync, const std::array<std::uint64_t, 2>& channels) {
  auto settings = app.settings();
  settings.expert = true;
  settings.measure.sync = sync;
  settings.measure.loopback = {2, 1};
  settings.measure.channels = channels;
  app.change_settings(settings);
  // What the connection card asks of the interface whenever it is drawn.
  app.check_capabilities(app.settings().measure, true);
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
    choose_sync(app, c.sync, c.channels);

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
    choose_sync(app, c.sync, c.channels);
    app.choose_sides(c.sides);
    const auto& assistant = app.assistant();
    const auto refusal = assistant.measure_refusal(app.settings().measure, app.amps(), true);
    EXPECT_EQ(refusal ? std::optional(refusal->en) : std::nullopt, c.refusal);
    EXPECT_EQ(assistant.setup_refusal(app.settings().measure, app.amps(), true).has_value(), c.setup_refused);
    EXPECT_EQ(app.next_step(), c.step);
  }
}

}  // namespace
