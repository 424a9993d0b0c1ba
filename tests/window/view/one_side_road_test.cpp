// Expert mode's "one speaker at a time", set as the connection card sets it, with both speakers
// ticked as they are at every start: the refusal asks for one side, so the raw card stays the
// step to do and its radios stay in use; "Measure" waits, saying why, until a side is picked, and
// each run then keeps the side picked. A choice made in an open card keeps that card open and
// what is under the pointer where it was, in a window too small for every card.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/app_rig.hpp"
#include "app/demo_road.hpp"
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

// The choice `label` clicked in its card, the pointer resting there: the step to do it brings
// neither folds that card nor moves the choice, and `next` stays where it stood, usable.
void choice_stays(Road& road, std::string_view label, std::string_view kind, std::string_view next,
                  std::string_view next_kind) {
  auto& guide = road.app->views().guide;
  ASSERT_TRUE(guide.folded) << "every card fits: nothing folds";
  const auto open = guide.open;
  ASSERT_TRUE(road.until([&] { return usable(road, label, kind); }, 30s)) << label;
  const auto step_before = road.app->next_step();
  const auto* next_before = road.h.find(next, next_kind);
  ASSERT_TRUE(next_before) << next;
  const auto next_at = next_before->rect.Min;
  road.click_still(label, kind);
  const auto before = road.h.item(label, kind).rect;
  // Past the guide's steadying of a new step to do.
  for (int i = 0; i < 40; ++i) road.pass();
  EXPECT_NE(road.app->next_step(), step_before) << "the choice brought no other step to do";
  EXPECT_EQ(guide.open, open);
  const auto* after = road.h.find(label, kind);
  ASSERT_TRUE(after) << label << " folded away";
  EXPECT_EQ(after->rect.Min.x, before.Min.x);
  EXPECT_EQ(after->rect.Min.y, before.Min.y);
  EXPECT_TRUE(usable(road, next, next_kind)) << next;
  // Nor does what the user aims at next move from where the pointer found it.
  EXPECT_EQ(road.h.item(next, next_kind).rect.Min.y, next_at.y) << next;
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
  app_test::choose_sync(app, app::measurement::Sync::LoopbackOneSide, {0, 0});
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

// At 1100 × 680 the guide opens one card at a time. Picking a speaker in the raw card, or a
// synchronisation in the connection card, answers the refusal that made that card the step to do:
// the step to do moves on, and the card stays open under the pointer for its next click.
TEST(OneSideRoad, AChoiceInAnOpenCardKeepsItOpenWithTheLayoutStill) {
  Road road({{"monitor", "monitor", "sub"}}, {1100.0f, 680.0f});
  auto& app = *road.app;
  road.quick();
  ASSERT_TRUE(road.place_left());
  app_test::choose_sync(app, app::measurement::Sync::LoopbackOneSide, {0, 0});
  measure_side(road, "Left speaker", {true, false}, "Output 1 cabled to the amplifier of the left speaker.");
  measure_side(road, "Right speaker", {false, true}, "Output 1 cabled to the amplifier of the right speaker.");

  // Both ticked, as at a start: the raw card is the step to do, and the guide opens it.
  app.choose_sides({true, true});
  ASSERT_TRUE(road.until([&] { return app.views().guide.open == Step::Raw && road.shows(CHOOSE); }, 30s));
  ASSERT_NO_FATAL_FAILURE(choice_stays(road, "Left speaker", "radio", "Measure", "button"));
  EXPECT_EQ(app.assistant().sides(), (std::array{true, false}));
  // The last run measured the right speaker: its outcome says nothing of the left one, and comes
  // back with the right one picked again.
  EXPECT_FALSE(road.shows("Measurement done."));
  road.click_still("Right speaker", "radio");
  road.pass();
  EXPECT_TRUE(road.shows("Measurement done."));
  road.click_still("Left speaker", "radio");
  road.pass();
  EXPECT_FALSE(road.shows("Measurement done."));

  // The speakers on the loopback's own output: the connection card is the step to do; choosing
  // the acoustic synchronisation there answers it.
  auto settings = app.settings();
  settings.measure.channels = {2, 2};
  app.change_settings(settings);
  road.h.move_to({1.0f, 1.0f});
  ASSERT_TRUE(road.until([&] { return app.views().guide.open == Step::Connection; }, 30s));
  ASSERT_NO_FATAL_FAILURE(
      choice_stays(road, "I have no cable (acoustic synchronisation)", "radio", "Electrical loopback", "radio"));
  EXPECT_EQ(app.settings().measure.sync, app::measurement::Sync::Acoustic);
}

}  // namespace
