// The raw and final cards driven headless in demonstration mode: "Measure" runs a raw
// measurement whose progress and outcome the run status shows, the positions list with its
// confirmed deletion, the final card's request, and the states the run status goes through.
#include <gtest/gtest.h>

#include "app/actions/messages.hpp"
#include "app/device/device.hpp"
#include "app/device/session.hpp"
#include "app/measure/assistant_rig.hpp"
#include "demo_rig.hpp"
#include "shown.hpp"
#include "test_support/language.hpp"
#include "test_support/view_harness.hpp"
#include "window/cards/measure_cards.hpp"
#include "window/theme/theme.hpp"

namespace {

using namespace app::measure_view;
using view_test::Harness;
using cards_test::has;

TEST(MeasureCardsUi, MeasureRunsARawMeasurementShownByTheRunStatus) {
  test_support::Language en;
  cards_test::DemoRig rig;
  Harness h([&] {
    raw_card(rig.context);
    ImGui::Separator();
    final_card(rig.context);
  });
  rig.context.raw_step = 3;
  h.frame();
  ASSERT_TRUE(h.item("Measure", "button").enabled);
  EXPECT_TRUE(has(h, "Microphone at the listening position, at ear height; a normal listening volume."));
  EXPECT_FALSE(h.item("Measure the result", "button").enabled);  // nothing measured yet, and the card says so
  EXPECT_TRUE(has(h, "Measure first (step 3)."));
  EXPECT_TRUE(has(h, "Left speaker"));
  EXPECT_TRUE(has(h, "Right speaker"));

  h.click("Measure", "button");
  ASSERT_EQ(rig.actions.raws, 1);
  ASSERT_TRUE(rig.assistant.run()) << rig.assistant.refusal()->en;
  h.frame();
  EXPECT_TRUE(has(h, "Stop (Esc, Space)"));
  EXPECT_FALSE(has(h, "Measure"));  // the run took the raw card
  EXPECT_FALSE(has(h, "Measure the result"));  // and the final card, whose step it is not
  EXPECT_TRUE(has(h, "Position 1"));  // the microphone guide's first position

  ASSERT_TRUE(rig.pump_until([&] { return rig.assistant.run() && rig.assistant.run()->progress.phase == 2; }));
  h.frame();
  const auto& bar = h.items();
  EXPECT_TRUE(std::any_of(bar.begin(), bar.end(), [](const auto& i) {
    return i.kind == "progress" && i.label.find(" — sweeps…") != std::string::npos;
  }));

  ASSERT_TRUE(rig.pump_until([&] { return rig.assistant.outcome().has_value(); }));
  h.frame();
  EXPECT_TRUE(has(h, "Measurement done. The amplifiers are put back as before the measurement, then the sound comes "
                     "back."));
  ASSERT_TRUE(rig.pump_until(
      [&] { return !rig.assistant.restore_pending() && rig.devices.sessions().state() == app::device::Session::Idle; }));
  h.frame();
  EXPECT_TRUE(has(h, "Measurement done.")) << rig.assistant.outcome()->debug();
  EXPECT_TRUE(has(h, "Microphone positions"));
  EXPECT_TRUE(has(h, "Left 1"));
  EXPECT_TRUE(has(h, "Right 1"));
  EXPECT_TRUE(h.item("Measure the result", "button").enabled);
  EXPECT_FALSE(has(h, "Measure first (step 3)."));

  // A deletion is asked first, the application told that a window is up; cancelling keeps the
  // position.
  h.click("× Left 1", "button");
  h.frame();
  EXPECT_TRUE(has(h, "Delete the measurement Left 1?"));
  EXPECT_TRUE(rig.actions.confirming);
  h.pause();
  h.click("Cancel", "button");
  h.frame();
  EXPECT_FALSE(has(h, "Delete the measurement Left 1?"));
  EXPECT_FALSE(rig.actions.confirming);
  EXPECT_TRUE(rig.actions.deleted.empty());
  h.click("× Right 1", "button");
  h.frame();
  h.pause();
  h.click("Delete", "button");
  EXPECT_EQ(rig.actions.deleted, (std::vector<std::size_t>{1}));

  // Hovering a position shows it alone in the graphs.
  h.hover("Left 1");
  EXPECT_EQ(rig.alone, 0u);

  // "Measure the result" asks for the final measurement; both buttons wait, as the program says
  // for a run asked.
  h.click("Measure the result", "button");
  ASSERT_EQ(rig.assistant.request(), true);
  rig.context.gate = app::gate::Gate({app::gate::State::MeasureAsked});
  h.frame();
  EXPECT_TRUE(has(h, "Settings sent to the amplifiers…"));
  EXPECT_FALSE(h.item("Measure", "button").enabled);
  h.hover("Measure", "button");
  h.frame();
  EXPECT_TRUE(has(h, app::device::not_during_session().text()));
  h.click("Cancel (Esc, Space)", "button");
  EXPECT_FALSE(rig.assistant.request());
}

TEST(MeasureCardsUi, TheOutcomeBlock) {
  test_support::Language en;
  cards_test::DemoRig rig;
  Harness h([&] { raw_card(rig.context); });
  auto& a = rig.assistant;
  app::measurement::AssistantRig{a}.outcome() = app::measurement::Outcome{app::measurement::Outcome::Done{}};
  app::measurement::AssistantRig{a}.unusable() = {
      {app::measurement::Side::Left, measure::MeasureError{measure::MeasureError::NoInput{}}},
      {app::measurement::Side::Right, measure::MeasureError{measure::MeasureError::NoInput{}}}};
  app::measurement::AssistantRig{a}.report() = app::measurement::MeasurementReport{};
  h.frame();
  EXPECT_TRUE(has(h, "Measurement done, but not all of it is usable."));
  const auto& items = h.items();
  const auto unusable = std::count_if(items.begin(), items.end(), [](const auto& i) {
    return i.label.find(": measurement unusable, not kept (") != std::string::npos;
  });
  EXPECT_EQ(unusable, 2);
  h.click("Send a report to Orvane Audio…", "button");
  EXPECT_EQ(rig.actions.reports, 1);

  // A start the assistant refused shows only the refusal, in the danger tone.
  app::measurement::AssistantRig{a}.outcome().reset();
  app::measurement::AssistantRig{a}.unusable().clear();
  app::measurement::AssistantRig{a}.report().reset();
  app::measurement::AssistantRig{a}.refusal() = i18n::Message::same("Refused for a reason.");
  h.frame();
  EXPECT_TRUE(has(h, "Refused for a reason."));
  EXPECT_FALSE(has(h, "Send a report to Orvane Audio…"));
}

TEST(MeasureCardsUi, TheRawCardWarnsOfSubKnobsSetApart) {
  test_support::Language en;
  cards_test::DemoRig rig;
  Harness h([&] { raw_card(rig.context); });
  h.frame();
  EXPECT_FALSE(has(h, "The level knobs on the back of the subwoofers are not set alike", "status"));
  const std::vector<std::pair<speaker_system::Side, double>> knobs{{speaker_system::Side::Left, 1.0},
                                                                   {speaker_system::Side::Right, -2.0}};
  rig.context.knobs_apart = app::actions::knobs_apart(knobs);
  h.frame();
  EXPECT_TRUE(has(h, std::string(rig.context.knobs_apart->en), "status"));
}

}  // namespace
