// Every button that starts a run against every reason to refuse it, drawn by the application's own
// views over the demonstration units of a 2.1 system: the button is locked with the reason as its
// hover, and a click on it asks for nothing and leaves its window up.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/demo_road.hpp"
#include "app/kept/recordings.hpp"
#include "app/systems/systems_rig.hpp"
#include "base/channel.hpp"
#include "test_support/view_harness.hpp"

// Named: the files of this folder are compiled together, and their helpers share names.
namespace run_check_view {

using app::measurement::AssistantRig;
using app::measurement::Side;
using app::measurement::Step;
using app::measurement::Sync;

// A button that starts a run, and how it is brought up.
struct Button {
  std::string name;
  std::string_view label;
  std::function<void(app::App&)> bring;
};

void hold_card(app::App& app, Step step) {
  app.views().guide.held = step;
  app.views().scroll_to = app::measurement::ScrollRequest::to(step);
}

const std::vector<Button>& buttons() {
  static const std::vector<Button> list{
      {"the raw card", "Measure", [](app::App& a) { hold_card(a, Step::Raw); }},
      {"the microphone window", "Measure", [](app::App& a) { a.open(app::Dialog(app::dialog::MicGuide{})); }},
      {"the kept window's Start over", "Start over",
       [](app::App& a) { a.open(app::Dialog(app::dialog::KeptMeasurements{})); }},
      {"the kept window's Add to them", "Add to them",
       [](app::App& a) { a.open(app::Dialog(app::dialog::KeptMeasurements{})); }},
      {"the measured prompt", "Measure next position", [](app::App& a) { a.views().measured_prompt = true; }},
      {"the Equaliser sent prompt", "Measure the result", [](app::App& a) { a.views().accepted_prompt = true; }},
      {"the final card", "Measure the result", [](app::App& a) { hold_card(a, Step::Final); }},
  };
  return list;
}

void put_away(app::App& app) {
  app.views().dialog.reset();
  app.views().measured_prompt = false;
  app.views().accepted_prompt = false;
  app.views().guide.held.reset();
}

struct Refusal {
  std::string name;
  std::string reason;
  std::function<void(app::App&)> bring, take_away;
  // The buttons it locks, every one when none are named.
  std::vector<std::string> only = {};
  std::size_t positions = 1;
};

struct RunCheckView : ::testing::Test {
  RunCheckView() {
    app::AppRig{*road.app}.settings().lang = i18n::Lang::En;
    i18n::set_current(i18n::Lang::En);
  }
  void pass() {
    road.app->logic(road.vp);
    road.clock->advance(std::chrono::milliseconds(20));
    harness.frame();
  }
  void passes(int n) {
    for (int i = 0; i < n; ++i) pass();
  }
  // The last drawn item of that label: the one drawn above the others, a window's button over a
  // card's of the same name.
  const view_test::Item* last(std::string_view label) const {
    const view_test::Item* found = nullptr;
    for (const auto& i : harness.items())
      if (i.label == label && i.kind == "button") found = &i;
    return found;
  }
  std::string buttons_drawn() const {
    std::string out;
    for (const auto& i : harness.items())
      if (i.kind == "button") out += fmt::format("[{}{}] ", i.label, i.enabled ? "" : " locked");
    return out;
  }

  app_test::DemoRoad road;
  view_test::Harness harness{[this] {
                               road.app->before_ui();
                               road.app->ui();
                             },
                             {.display = {1800.0f, 1050.0f}, .window = false}};
};

TEST_F(RunCheckView, EveryButtonThatStartsARunIsLockedWithTheReasonItWouldBeRefusedFor) {
  auto& app = *road.app;
  app::AppRig rig{app};
  std::optional<base::Sender<app::measurement::Loaded>> loading;
  const Refusal refusals[] = {
      {"the kept measurements still read", "Reading the kept measurements…",
       [&](app::App&) {
         auto [tx, rx] = base::channel<app::measurement::Loaded>();
         loading.emplace(std::move(tx));
         AssistantRig{rig.assistant()}.loader() = std::move(rx);
       },
       [&](app::App&) {
         AssistantRig{rig.assistant()}.loader().reset();
         loading.reset();
       }},
      {"the restore notice",
       "First answer the notice about the stored equaliser: \"Restore EQ\" or \"Continue\".",
       [&](app::App&) {
         app::systems::SystemsRig{rig.systems()}.restore() = app::systems::Restore{"0123456789ab", {}, false, 0.0};
       },
       [&](app::App&) { app::systems::SystemsRig{rig.systems()}.restore().reset(); },
       {"the Equaliser sent prompt", "the final card"}},
      {"no speaker ticked", "No speaker to measure: tick a connected speaker.",
       [](app::App& a) {
         a.choose_sides({false, false});
       },
       [](app::App& a) {
         a.choose_sides({true, true});
       }},
      {"one speaker at a time with both ticked",
       "One speaker at a time: choose the left or the right one, then re-cable for the other.",
       [](app::App& a) {
         app_test::choose_sync(a, Sync::LoopbackOneSide, {0, 0});
       },
       [](app::App& a) {
         app_test::choose_sync(a, Sync::Acoustic, {0, 1}, false);
       }},
      {"a speaker on the loopback's output",
       "Output 3 carries the loopback: connect the speakers to other outputs (step 1).",
       [](app::App& a) {
         app_test::choose_sync(a, Sync::Loopback, {2, 1});
       },
       [](app::App& a) {
         app_test::choose_sync(a, Sync::Acoustic, {0, 1}, false);
       }},
      // The measured prompt offers no next position then.
      {"every position measured",
       "Left speaker and right speaker: 5 measurements each already; delete one on each side to add another.",
       [](app::App&) {},
       [](app::App&) {},
       {"the kept window's Add to them"},
       app::measurement::Assistant::MAX_POSITIONS},
  };

  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    for (const auto& button : buttons()) {
      if (!refusal.only.empty() && std::ranges::find(refusal.only, button.name) == refusal.only.end()) continue;
      SCOPED_TRACE(button.name);
      AssistantRig{rig.assistant()}.raw() =
          kept_test::results_of({{Side::Left, "A"}, {Side::Right, "B"}}, refusal.positions);
      refusal.bring(app);
      button.bring(app);
      passes(8);
      // A modal answers once it has been seen.
      harness.pause();
      const auto* item = last(button.label);
      ASSERT_TRUE(item) << "not drawn among " << buttons_drawn();
      EXPECT_FALSE(item->enabled);
      harness.move_to(item->rect.GetCenter());
      pass();
      pass();
      EXPECT_TRUE(harness.find(refusal.reason, "tooltip")) << "the hover, among " << buttons_drawn();

      const auto window = app.views().dialog ? std::optional(app.views().dialog->index()) : std::nullopt;
      const bool prompts = app.views().measured_prompt || app.views().accepted_prompt;
      harness.click_at(last(button.label)->rect.GetCenter());
      passes(3);
      EXPECT_FALSE(app.assistant().request());
      EXPECT_FALSE(app.before_raw());
      EXPECT_EQ(app.views().dialog ? std::optional(app.views().dialog->index()) : std::nullopt, window);
      EXPECT_EQ(app.views().measured_prompt || app.views().accepted_prompt, prompts);

      put_away(app);
      refusal.take_away(app);
      passes(3);
    }
  }
}

}  // namespace run_check_view

namespace run_check_view {

// The raw card's speakers, as the run asked for was checked for them: locked with the reason from
// the request on, and free again once the run is over.
TEST_F(RunCheckView, TheSpeakersToMeasureAreLockedFromTheRunsRequestOn) {
  auto& app = *road.app;
  AssistantRig{app::AppRig{app}.assistant()}.raw() = kept_test::results_of({{Side::Left, "A"}, {Side::Right, "B"}}, 1);
  hold_card(app, Step::Raw);
  passes(8);
  const auto* left = harness.find("Left speaker", "checkbox");
  ASSERT_TRUE(left) << buttons_drawn();
  EXPECT_TRUE(left->enabled);

  ASSERT_TRUE(app.start_raw());
  pass();
  ASSERT_TRUE(app.assistant().request());
  left = harness.find("Left speaker", "checkbox");
  ASSERT_TRUE(left);
  EXPECT_FALSE(left->enabled);
  harness.move_to(left->rect.GetCenter());
  pass();
  pass();
  EXPECT_TRUE(harness.find("Not during a measurement or a restoration.", "tooltip"));
  harness.click_at(harness.find("Left speaker", "checkbox")->rect.GetCenter());
  EXPECT_EQ(app.assistant().sides(), (std::array{true, true}));

  app.stop_measurement();
  ASSERT_TRUE(road.measured());
  hold_card(app, Step::Raw);
  passes(8);
  left = harness.find("Left speaker", "checkbox");
  ASSERT_TRUE(left) << buttons_drawn();
  EXPECT_TRUE(left->enabled);
}

}  // namespace run_check_view
