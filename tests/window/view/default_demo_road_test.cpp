// The demonstration exactly as the program starts it: its own units (two speakers and two
// subwoofers, the subwoofers in stereo), the default settings and volume, the edition's recorded
// room and the default sweeps, only not played in real time. A user places the units, measures
// one raw position, accepts the automatic equaliser and measures the result: the road reaches the
// "final" prompt, and the equaliser brings both speakers closer to the target.
#include <gtest/gtest.h>

#include <cstdio>
#include <ranges>
#include <string>

#include "app/measure/steps.hpp"
#include "road.hpp"

namespace {

using namespace std::chrono_literals;
using app::measurement::Side;
using app::measurement::Step;
using road_test::Road;

// The two gaps of a line of the "final" prompt: "Left speaker: 4.1 dB before, 2.3 dB after".
std::optional<std::pair<double, double>> gaps_of(const std::string& line) {
  const auto colon = line.find(": ");
  if (colon == std::string::npos) return std::nullopt;
  double before = 0, after = 0;
  if (std::sscanf(line.c_str() + colon + 2, "%lf dB before, %lf dB after", &before, &after) != 2) return std::nullopt;
  return std::pair{before, after};
}

// Two runs of five-second sweeps in the recorded room and a proposal: the costliest road of the
// tests, some minutes of CPU under the sanitizers.
TEST(DefaultDemonstrationRoad, FromThePlacementToTheFinalPromptCloserToTheTarget) {
  Road road;
  auto& app = *road.app;
  ASSERT_TRUE(road.until([&] { return app_test::settled(app, 4); }));
  const auto volume = road.statuses().begin()->second.master_volume_db;

  // Each unit's "Left" in turn until every unit has its place: a unit's twin takes the right.
  ASSERT_TRUE(road.place_every_unit(4));

  // One raw position, started from the raw card through the microphone window.
  ASSERT_TRUE(road.start_raw());
  ASSERT_TRUE(road.until([&] { return app.views().measured_prompt && road.can_click("Skip remaining positions"); }))
      << (app.assistant().outcome() ? app.assistant().outcome()->debug() : "no outcome");
  for (const auto& [side, error] : app.assistant().unusable())
    ADD_FAILURE() << app::measurement::debug_name(side) << ": " << error.text();
  EXPECT_EQ(road.positions(Side::Left), 1u);
  EXPECT_EQ(road.positions(Side::Right), 1u);
  road.press("Skip remaining positions");
  ASSERT_TRUE(road.until([&] { return !app.views().measured_prompt && road.idle(); }));

  // The target, when the system leaves it to the user.
  const auto steps = app.steps();
  if (std::ranges::find(steps, Step::Target) != steps.end()) {
    ASSERT_TRUE(road.until([&] { return road.shows("Harman"); }));
    road.click_still("Harman", "segment");
    road.pass();
  }

  // The automatic equaliser, accepted and written into the amplifiers.
  ASSERT_TRUE(road.until([&] { return road.can_click("Equalise automatically"); }));
  road.click_still("Equalise automatically", "button");
  ASSERT_TRUE(road.until([&] { return !app.assistant().auto_eq().drafts().empty() && road.can_click("Accept"); }))
      << (app.assistant().auto_eq().error() ? app.assistant().auto_eq().error()->en : "no proposal");
  road.click_still("Accept", "button");
  ASSERT_TRUE(road.until([&] { return app.assistant().auto_eq().drafts().empty() && road.idle(); }));
  EXPECT_TRUE(app.eq_applied());

  // The final measurement from the "accepted" prompt, to the "final" prompt.
  ASSERT_TRUE(road.until([&] { return road.shows("EQUALISER SENT") && road.can_click("Measure the result"); }));
  road.h.frames(3);
  road.click_last("Measure the result");
  ASSERT_TRUE(road.until([&] { return app.assistant().run() && app.assistant().is_final(); }));
  ASSERT_TRUE(road.until([&] { return app.views().final_prompt && road.shows("FINAL MEASUREMENT DONE"); }))
      << (app.assistant().outcome() ? app.assistant().outcome()->debug() : "no outcome");
  road.h.frames(3);
  const auto lines = road.gap_lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    const auto gaps = gaps_of(line);
    ASSERT_TRUE(gaps) << line;
    EXPECT_LT(gaps->second, gaps->first) << line;
  }
  // Nothing on the road touched the volume the demonstration started at.
  for (const auto& [path, status] : road.statuses()) EXPECT_EQ(status.master_volume_db, volume) << path;
}

}  // namespace
