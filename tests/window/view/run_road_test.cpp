// What the user does while a measurement runs, over the demonstration as the program starts it:
// a run the level check refuses keeps its card, with the refusal, open and in view at every
// window size, however the panel was scrolled while it ran, until the user moves on; and what would write to the amplifiers waits for the end
// of the run, saying why, rather than be refused and then put over by the values the run set
// aside.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "app/app_rig.hpp"
#include "app/device/devices_rig.hpp"
#include "app/device/session.hpp"
#include "app/systems/systems_rig.hpp"
#include "road.hpp"

namespace {

using namespace std::chrono_literals;
using app::measurement::Step;
using road_test::Road;

constexpr std::string_view CLIPS = "The microphone clips";
constexpr std::string_view NOTICE = "Previously stored EQ settings removed or changed.";

const view_test::Item* starting(const Road& road, std::string_view start) {
  const auto& items = road.h.items();
  const auto it = std::ranges::find_if(items, [&](const view_test::Item& i) { return i.label.starts_with(start); });
  return it == items.end() ? nullptr : &*it;
}

// Drawn, and inside the part of its panel the user sees.
bool in_view(const view_test::Item* item) {
  return item && item->rect.Min.y >= item->clip.Min.y && item->rect.Max.y <= item->clip.Max.y;
}

// One raw position measured at the units' own volume, and the prompt passed by.
// The proposal computed from the measured position, accepted: the step to do is the final
// card's, and the prompt that offers to measure the result is up.
bool accept_proposal(Road& road) {
  auto& app = *road.app;
  const auto steps = app.steps();
  if (std::ranges::find(steps, Step::Target) != steps.end()) {
    if (!road.until([&] { return road.shows("Harman"); })) return false;
    road.click_still("Harman", "segment");
  }
  if (!road.until([&] { return road.can_click("Equalise automatically"); })) return false;
  road.click_still("Equalise automatically", "button");
  if (!road.until([&] { return !app.assistant().auto_eq().drafts().empty() && road.can_click("Accept"); })) return false;
  road.click_still("Accept", "button");
  return road.until([&] { return app.views().accepted_prompt && road.idle(); }, 60s);
}

// The tools panel's scroll area.
const ImGuiWindow* tools_panel(const Road& road) {
  for (const ImGuiWindow* w : road.h.context()->Windows) {
    if (std::string_view(w->Name).find("/tools_") != std::string_view::npos) return w;
  }
  return nullptr;
}

// A run the level check refuses, and the way the user turns the wheel while it runs: away from
// its card, down from the raw card near the panel's top, up from the final card at its end.
struct Refused {
  Step card;
  float notch;
  ImVec2 display;
  // The program's own text size in the full window, where the panel then runs past its foot; the
  // blocks' own in the small one, where the road's clicks reach every row of the placement card.
  float body_px;
};

TEST(RunRoad, ARefusedRunKeepsItsCardOpenAndInViewUntilTheUserMovesOn) {
  for (const Refused row : {Refused{Step::Raw, -1.0f, {1800.0f, 1050.0f}, 17.0f},
                            Refused{Step::Raw, -1.0f, {1100.0f, 680.0f}, 12.5f},
                            Refused{Step::Final, 1.0f, {1800.0f, 1050.0f}, 17.0f},
                            Refused{Step::Final, 1.0f, {1100.0f, 680.0f}, 12.5f}}) {
    SCOPED_TRACE(fmt::format("{} card at {}", row.card == Step::Raw ? "raw" : "final", row.display.x));
    Road road(std::nullopt, row.display, std::nullopt, row.body_px);
    auto& app = *road.app;
    ASSERT_TRUE(road.measure_one_position());
    const auto kept = app.assistant().raw()->recordings.size();
    if (row.card == Step::Final) {
      ASSERT_TRUE(accept_proposal(road));
    }
    // Kept measurements: the step to do lies beyond the raw card.
    ASSERT_NE(app.next_step(), Step::Raw);

    // At full volume the level check hears the microphone clip.
    app.set_volume(0.0);
    ASSERT_TRUE(road.until([&] { return road.idle(); }, 30s));
    if (row.card == Step::Raw) {
      ASSERT_TRUE(road.click_measure());
    } else {
      road.h.frames(3);
      road.click_last("Measure the result");
    }
    // The wheel turns over the panel as long as the run lasts; the last notch, turned before the
    // refusal showed, reaches the panel on the pass after the one that asked the card into view.
    const ImGuiWindow* tools = tools_panel(road);
    ASSERT_TRUE(tools);
    road.h.move_to(tools->InnerRect.GetCenter());
    ASSERT_TRUE(road.until([&] { return app.assistant().run().has_value(); }, 30s));
    const float from = tools->Scroll.y;
    ASSERT_TRUE(road.until([&] {
      road.h.wheel(row.notch);
      return !app.assistant().run();
    }, 120s));
    road.pass();
    ASSERT_GT((from - tools->Scroll.y) * row.notch, 0.0f) << "the wheel left the panel where it was";
    ASSERT_TRUE(road.until([&] { return app.assistant().outcome() && road.idle(); }, 120s));
    ASSERT_TRUE(std::holds_alternative<app::measurement::Outcome::Failed>(app.assistant().outcome()->value))
        << app.assistant().outcome()->debug();
    // Long after the step to do has gone back and any fold of the step list has settled.
    for (int i = 0; i < 80; ++i) {
      road.pass();
      ASSERT_TRUE(in_view(starting(road, CLIPS))) << "pass " << i;
    }
    EXPECT_NE(app.next_step(), Step::Raw);
    EXPECT_EQ(app.assistant().raw()->recordings.size(), kept);

    // The user moves on: a step chosen in the step bar brings its own card into view.
    app.views().scroll_to = app::measurement::ScrollRequest::to(Step::Connection);
    for (int i = 0; i < 40; ++i) road.pass();
    EXPECT_FALSE(app.views().guide.held);
  }
}

TEST(RunRoad, WhatWritesToTheAmplifiersWaitsForTheEndOfARun) {
  Road road(std::nullopt, {1800.0f, 1050.0f});
  auto& app = *road.app;
  ASSERT_TRUE(road.measure_one_position());
  ASSERT_TRUE(app.systems().current());
  // The units no longer hold the system's equaliser: the notice asks what to do.
  app::systems::SystemsRig{app::AppRig{app}.systems()}.restore() =
      app::systems::Restore{*app.systems().current(), {}, false, 0.0};
  ASSERT_TRUE(road.until([&] { return road.can_click("Restore EQ"); }));
  EXPECT_FALSE(app.waits(app::App::Work::Equaliser));

  ASSERT_TRUE(road.click_measure());
  ASSERT_TRUE(road.until([&] { return app.devices().sessions().state() == app::device::Session::Measuring; }, 60s));
  road.pass();
  EXPECT_TRUE(app.waits(app::App::Work::Equaliser));
  for (const auto* answer : {"Restore EQ", "Continue"}) {
    SCOPED_TRACE(answer);
    const auto* button = road.h.find(answer, "button");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->enabled);
    road.h.click(answer, "button");
    road.pass();
    EXPECT_TRUE(app.systems().restore());
    EXPECT_TRUE(road.shows(NOTICE));
  }
  // So does the curve below the graphs, drawn locked and saying why where the pointer rests.
  ASSERT_TRUE(road.h.find("eq_curve", "plot"));
  EXPECT_FALSE(road.h.find("eq_curve", "plot")->enabled);
  EXPECT_TRUE(road.hover_says("eq_curve", "plot", "Not during a measurement or a restoration."));
  // The menu's reset opens, as it always does, and its "Restore" waits, saying why.
  road.h.click("☰", "button");
  road.pass();
  const auto* reset = road.h.find("Back to the original settings…", "menu");
  ASSERT_TRUE(reset);
  EXPECT_TRUE(reset->enabled);
  road.h.click("Back to the original settings…", "menu");
  road.pass();
  road.pass();
  road.h.pause();
  const auto* restore = road.h.find("Restore", "button");
  ASSERT_TRUE(restore);
  EXPECT_FALSE(restore->enabled);
  EXPECT_TRUE(road.hover_says("Restore", "button", "Not during a measurement or a restoration."));
  road.h.click("Restore", "button");
  road.pass();
  EXPECT_TRUE(road.h.find("Restore", "button")) << "a locked Restore closed its window";
  road.h.click("Cancel", "button");
  road.pass();

  // Once the units and the user's values are put back, the notice is still there to answer.
  ASSERT_TRUE(road.until([&] { return !app.assistant().run() && road.idle(); }, 120s));
  road.pass();
  EXPECT_FALSE(app.waits(app::App::Work::Equaliser));
  EXPECT_TRUE(road.shows(NOTICE));
  EXPECT_TRUE(road.can_click("Restore EQ"));
  EXPECT_TRUE(road.can_click("Continue"));

  // After an emergency stop every change is refused until the sound is back: that is what the
  // controls that write say, while the listening card offers to restore the sound.
  road.press("Skip remaining positions");
  ASSERT_TRUE(road.until([&] { return !app.views().measured_prompt && road.idle(); }, 60s));
  app::device::DevicesRig{app::AppRig{app}.devices()}.sessions().enter(app::device::Session::SoundCut);
  road.pass();
  road.pass();
  ASSERT_TRUE(app.waits(app::App::Work::Equaliser));
  EXPECT_EQ(app.waits(app::App::Work::Equaliser)->text(), "Sound cut: restore the sound first.");
  EXPECT_TRUE(road.can_click("Restore the sound"));
  ASSERT_TRUE(road.h.find("eq_curve", "plot"));
  EXPECT_FALSE(road.h.find("eq_curve", "plot")->enabled);
  EXPECT_TRUE(road.hover_says("eq_curve", "plot", "Sound cut: restore the sound first."));
  EXPECT_FALSE(road.shows("Not during a measurement or a restoration."));
}

}  // namespace
