// The main road of a setup in the real views over the demonstration units, as a user clicks it:
// the amplifiers placed from the placement card, two raw microphone positions per side started
// from the raw card, the microphone window and the "measured" prompt, the automatic equaliser's
// proposal accepted from its bar and written into the emulated amplifiers, the "accepted" prompt
// starting the final measurement, the "final" prompt with each side's gap to the target; then
// Undo, which puts the previous equaliser back in the amplifiers; and a stop in the middle of a
// measurement, which puts every amplifier back as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ranges>

#include "app/device/session.hpp"
#include "app/measure/assistant_rig.hpp"
#include "autoeq/autoeq.hpp"
#include "road.hpp"

namespace {

using namespace std::chrono_literals;
using app::measurement::Side;
using app::measurement::Step;
using road_test::Road;

// Equalisers that sound alike: a band at 0 dB may sit at any frequency (the shelf band is put in
// its product's form whenever the equaliser changes).
bool sound_alike(const std::vector<eqmodel::EqModel>& a, const std::vector<eqmodel::EqModel>& b) {
  if (a.size() != b.size()) return false;
  const auto grid = autoeq::design_grid();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto ra = a[i].responses(grid);
    const auto rb = b[i].responses(grid);
    for (std::size_t k = 0; k < ra.size(); ++k) {
      if (std::abs(ra[k].norm() - rb[k].norm()) > 1e-9) return false;
    }
  }
  return true;
}

// Three measurements in the synthetic room and a proposal: the road cannot be shorter, and costs
// some seconds of CPU, more under the sanitizers.
TEST(MainRoadInTheViews, FromThePlacementToTheFinalPromptThenUndoAndAStopPutEveryAmplifierBack) {
  Road road({{"monitor", "monitor", "sub"}});
  road.quick();
  auto& app = *road.app;
  ASSERT_TRUE(road.place_left());
  // The raw card's "Measure" opens the microphone window before the first position.
  ASSERT_TRUE(road.start_raw());

  // Each position ends with the "measured" prompt; the second is started from it.
  ASSERT_TRUE(road.until([&] { return app.views().measured_prompt && road.can_click("Measure next position"); }));
  EXPECT_EQ(road.positions(Side::Left), 1u);
  EXPECT_EQ(road.positions(Side::Right), 1u);
  road.press("Measure next position");
  ASSERT_TRUE(road.until([&] { return !app.views().measured_prompt; }));
  ASSERT_TRUE(road.until([&] { return app.views().measured_prompt && road.can_click("Skip remaining positions"); }));
  EXPECT_EQ(road.positions(Side::Left), 2u);
  EXPECT_EQ(road.positions(Side::Right), 2u);
  road.press("Skip remaining positions");
  ASSERT_TRUE(road.until([&] { return !app.views().measured_prompt && road.idle(); }));

  // The target: chosen on its card when the system brings no rules of its own.
  const auto steps = app.steps();
  if (std::ranges::find(steps, Step::Target) != steps.end()) {
    ASSERT_TRUE(road.until([&] { return road.shows("Harman"); }));
    road.click_still("Harman", "segment");
    road.pass();
    EXPECT_TRUE(std::holds_alternative<autoeq::Harman>(app.eq_target()));
  }

  // "Equalise automatically": the proposal is computed on its own thread and shown in its bar.
  ASSERT_TRUE(road.until([&] { return road.can_click("Equalise automatically"); }));
  const auto before_eqs = road.held_eqs();
  road.click_still("Equalise automatically", "button");
  ASSERT_TRUE(road.until([&] { return !app.assistant().auto_eq().drafts().empty() && road.can_click("Accept"); }))
      << (app.assistant().auto_eq().error() ? app.assistant().auto_eq().error()->en : "no proposal");

  // "Accept": the equalisers go into the emulated amplifiers, and the "accepted" prompt asks for
  // the final measurement.
  const auto wanted_before_accept = app.wanted().values();
  road.click_still("Accept", "button");
  ASSERT_TRUE(road.until([&] { return app.assistant().auto_eq().drafts().empty() && road.idle(); }));
  EXPECT_TRUE(app.eq_applied());
  const auto grid = response::log_frequencies(40, 20.0, 20'000.0);
  for (const auto& [key, unit] : app.devices().units()) {
    const auto slot = app.devices().slot_of(key);
    ASSERT_TRUE(slot && unit.holds_eq) << key;
    EXPECT_FALSE(app.wanted().of(*slot).eq.is_flat()) << key;
    const auto holds = unit.holds_eq->responses(grid);
    const auto wants = app.wanted().of(*slot).eq.responses(grid);
    for (std::size_t i = 0; i < grid.size(); ++i) EXPECT_NEAR(holds[i].norm(), wants[i].norm(), 1e-6) << key;
  }
  const auto accepted_eqs = road.held_eqs();
  ASSERT_EQ(accepted_eqs.size(), before_eqs.size());
  for (std::size_t i = 0; i < accepted_eqs.size(); ++i) {
    EXPECT_NE(accepted_eqs[i], before_eqs[i]) << "amplifier " << i;
    // Each amplifier holds what its unit was sent.
    EXPECT_TRUE(std::ranges::any_of(app.devices().units(), [&](const auto& u) {
      return u.second.holds_eq && u.second.holds_eq->snapped() == accepted_eqs[i].snapped();
    })) << "amplifier " << i;
  }

  // The prompt's "Measure the result" takes the final measurement where the microphone stands.
  // The final card has a button of that name too, under the prompt: the prompt's is drawn last.
  ASSERT_TRUE(road.until([&] { return road.shows("EQUALISER SENT") && road.can_click("Measure the result"); }));
  road.h.frames(3);
  road.click_last("Measure the result");
  ASSERT_TRUE(road.until([&] { return app.assistant().run() && app.assistant().is_final(); }));
  ASSERT_TRUE(road.until([&] { return app.views().final_prompt && road.shows("FINAL MEASUREMENT DONE"); }));
  ASSERT_TRUE(app.assistant().final());
  EXPECT_EQ(app.next_step(), Step::Final);
  // Each side's gap to the target, before and after the equaliser.
  road.h.frames(3);
  const auto gaps = road.gap_lines();
  ASSERT_EQ(gaps.size(), 2u);
  EXPECT_TRUE(gaps[0].starts_with("Left speaker: ")) << gaps[0];
  EXPECT_TRUE(gaps[1].starts_with("Right speaker: ")) << gaps[1];
  road.press("Close");
  ASSERT_TRUE(road.until([&] { return !app.views().final_prompt && road.idle(); }));
  EXPECT_EQ(road.held_eqs(), accepted_eqs);

  // Undo takes the acceptance back: the proposal shows again and the amplifiers hold what they
  // held before it.
  ASSERT_TRUE(road.until([&] { return road.can_click("Undo"); }));
  road.h.click("Undo", "button");
  ASSERT_TRUE(road.until([&] { return !app.eq_applied() && road.idle(); }));
  EXPECT_FALSE(app.assistant().auto_eq().drafts().empty());
  EXPECT_TRUE(sound_alike(app.wanted().eqs(), wanted_before_accept.eqs));
  EXPECT_EQ(app.wanted().adjustments(), wanted_before_accept.adjustments);
  // The acceptance can be redone: settling the restored values recorded no step of its own.
  EXPECT_TRUE(app.history().undo_steps().empty());
  EXPECT_EQ(app.history().redo_steps().size(), 1u);
  EXPECT_TRUE(sound_alike(road.held_eqs(), before_eqs));

  // A stop in the middle of a measurement puts every amplifier back as it was.
  const auto before = road.steady_statuses();
  const auto wanted_before = app.wanted().values();
  // The raw card, folded once the road went past it, is opened again as a user would.
  road.pass();
  if (!road.shows("Measure")) road.h.click("Raw measurement", "header");
  ASSERT_TRUE(road.until([&] { return road.can_click("Measure"); }));
  road.click_still("Measure", "button");
  ASSERT_TRUE(road.until([&] { return app.devices().sessions().state() == app::device::Session::Measuring; }));
  road.h.click("Stop (Esc, Space)");
  ASSERT_TRUE(road.until([&] { return !app.assistant().run() && road.idle(); }));
  ASSERT_TRUE(road.until([&] { return road.steady_statuses() == before; }, 30s)) << road.status_differences(before);
  EXPECT_EQ(app.wanted().values(), wanted_before);
  EXPECT_TRUE(sound_alike(road.held_eqs(), before_eqs));
}

// Closing the window in the middle of a measurement: the close waits for the amplifiers, says so
// and lets nothing start meanwhile, then goes through as soon as they are back.
TEST(MainRoadInTheViews, ACloseDuringAMeasurementWaitsForTheAmplifiersAndSaysSo) {
  Road road({{"monitor", "monitor", "sub"}});
  road.quick();
  auto& app = *road.app;
  // Played at the room's pace, so that the measurement is still running when the close comes.
  app::measurement::AssistantRig{app::AppRig{app}.assistant()}.pace_demo(true);
  ASSERT_TRUE(road.place_left());
  ASSERT_TRUE(road.start_raw());
  ASSERT_TRUE(road.until([&] { return app.devices().sessions().state() == app::device::Session::Measuring; }));

  road.viewport.next.close_requested = true;
  road.pass();
  road.viewport.next.close_requested = false;
  ASSERT_EQ(road.viewport.cancelled, 1);
  ASSERT_TRUE(app.close_requested_at());
  const auto asked = app.now();
  road.pass();
  EXPECT_TRUE(road.shows("Closing\u2026"));
  EXPECT_TRUE(road.shows("Restoring\u2026"));
  EXPECT_FALSE(road.can_click("Measure"));
  ASSERT_TRUE(road.until([&] { return road.viewport.closed > 0; }, 60s));
  // Granted because the amplifiers were back, not because the wait ran out.
  EXPECT_LT(app.now() - asked, app::App::CLOSE_WAIT);
  EXPECT_EQ(app.devices().sessions().state(), app::device::Session::Idle);
  EXPECT_TRUE(std::ranges::none_of(app.devices().units(), [](const auto& u) { return u.second.restore.has_value(); }));
  // The close is the user's own stop: the raw card says the measurement stopped, not that a USB
  // link was lost. The run's own end may reach the window a little after the amplifiers are back.
  ASSERT_TRUE(road.until([&] { return app.assistant().outcome().has_value(); }, 30s));
  EXPECT_TRUE(std::holds_alternative<app::measurement::Outcome::Stopped>(app.assistant().outcome()->value))
      << app.assistant().outcome()->debug();
  EXPECT_TRUE(std::ranges::none_of(road.h.items(), [](const view_test::Item& i) {
    return i.label.find("USB link") != std::string::npos;
  }));
}

}  // namespace
