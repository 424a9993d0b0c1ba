// Expert mode's "one speaker at a time", set as the connection card sets it, with both speakers
// ticked as they are at every start: the refusal asks for one side, so the raw card stays the
// step to do and its radios stay in use; "Measure" waits, saying why, until a side is picked, and
// each run then keeps the side picked.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/app_rig.hpp"
#include "app/measure/steps.hpp"
#include "road.hpp"

namespace {

using namespace std::chrono_literals;
using app::measurement::Side;
using app::measurement::Step;
using road_test::Road;

constexpr std::string_view CHOOSE = "One speaker at a time: choose the left or the right one, then re-cable for the other.";

bool usable(const Road& road, std::string_view label, std::string_view kind) {
  const auto* item = road.h.find(label, kind);
  return item && item->enabled;
}

// Until the item can be clicked, its card `header` opened once when the guide folded it away.
bool usable_in(Road& road, std::string_view label, std::string_view kind, std::string_view header) {
  bool opened = false;
  const bool found = road.until([&] {
    if (usable(road, label, kind)) return true;
    if (!opened && !road.shows(label) && road.h.find(header, "header")) {
      road.h.click(header, "header");
      opened = true;
    }
    return false;
  }, 60s);
  if (!found) {
    std::string drawn;
    for (const auto& item : road.h.items()) drawn += fmt::format("\n  {} ({}{})", item.label, item.kind, item.enabled ? "" : ", off");
    ADD_FAILURE() << label << " not usable; drawn:" << drawn;
  }
  return found;
}

std::string unusable(const Road& road) {
  std::string out;
  for (const auto& [side, error] : road.app->assistant().unusable()) out += error.text() + "; ";
  if (road.app->assistant().refusal()) out += road.app->assistant().refusal()->en;
  return out;
}

// A run of the side `label` picked on the raw card, from its "Measure" to the prompt passed by.
void measure_side(Road& road, std::string_view label, const std::array<bool, 2>& sides, std::string_view output_hint) {
  auto& app = *road.app;
  ASSERT_TRUE(usable_in(road, label, "radio", "Raw measurement")) << label;
  road.click_still(label, "radio");
  ASSERT_TRUE(road.until([&] { return road.can_click("Measure"); })) << label;
  EXPECT_EQ(app.assistant().sides(), sides);
  EXPECT_FALSE(road.shows(CHOOSE));
  // The cable named is the one side's the radio shows.
  EXPECT_TRUE(road.shows(output_hint)) << output_hint;
  ASSERT_TRUE(road.click_measure());
  if (road.dialog_is<app::dialog::MicGuide>()) {
    road.h.frames(3);
    road.click_last("Measure");
  }
  ASSERT_TRUE(road.until([&] { return app.assistant().run().has_value(); }, 30s)) << unusable(road);
  ASSERT_TRUE(road.until([&] { return !app.assistant().run() && app.views().measured_prompt && road.idle(); }, 120s))
      << unusable(road);
  EXPECT_TRUE(app.assistant().unusable().empty()) << unusable(road);
  app.views().measured_prompt = false;
  ASSERT_TRUE(road.until([&] { return road.idle(); }, 60s));
}

TEST(OneSideRoad, BothSpeakersTickedLeaveTheRawCardsSideChoiceInUse) {
  Road road({{"monitor", "monitor", "sub"}});
  auto& app = *road.app;
  road.quick();
  ASSERT_TRUE(road.place_left());
  app::AppRig{app}.settings().expert = true;
  ASSERT_EQ(app.assistant().sides(), (std::array{true, true}));

  // The connection card's choice, as it sets it on the demonstration's interface (eight outputs,
  // two inputs), both speakers still ticked.
  auto settings = app.settings();
  settings.measure.sync = app::measurement::Sync::LoopbackOneSide;
  settings.measure.loopback = {2, 1};
  settings.measure.channels = {0, 0};
  app.change_settings(settings);
  app.check_capabilities(app.settings().measure, true);
  ASSERT_TRUE(road.until([&] { return road.shows(CHOOSE) && road.shows("Measure"); }, 60s));
  road.h.frames(3);
  EXPECT_EQ(app.next_step(), Step::Raw);
  EXPECT_FALSE(road.can_click("Measure"));
  // No radio shows a side picked while both are ticked: the hint names no cable yet.
  EXPECT_FALSE(road.shows("Output 1 cabled to the amplifier of the left speaker."));

  measure_side(road, "Left speaker", {true, false}, "Output 1 cabled to the amplifier of the left speaker.");
  EXPECT_EQ(road.positions(Side::Left), 1u);
  EXPECT_EQ(road.positions(Side::Right), 0u);

  measure_side(road, "Right speaker", {false, true}, "Output 1 cabled to the amplifier of the right speaker.");
  EXPECT_EQ(road.positions(Side::Left), 1u);
  EXPECT_EQ(road.positions(Side::Right), 1u);
}

}  // namespace
