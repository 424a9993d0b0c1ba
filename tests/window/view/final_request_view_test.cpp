// "Measure the result" over the demonstration units of a 2.1 system, in the prompt that follows
// "Accept" and on the final card: while the units would refuse the run, both lock it and say why,
// and none of the global mutes is lifted, not even for a request from a pass drawn before; once
// the run may start, either button lifts them and the run begins.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/demo_road.hpp"
#include "app/global_mutes.hpp"
#include "app/kept/recordings.hpp"
#include "link/backend.hpp"
#include "test_support/view_harness.hpp"

namespace {

using app::measurement::ScrollRequest;
using app::measurement::Side;
using app::measurement::Step;

// The band the proposal changes: a peak band of every group, reserved by no product.
constexpr std::size_t BAND = 4;

struct FinalRequestView : ::testing::Test {
  // A road of its own for each case: the application as it starts.
  void start() {
    road.emplace();
    app::AppRig{*road->app}.settings().lang = i18n::Lang::En;
    i18n::set_current(i18n::Lang::En);
  }

  // One pass of the application, then one drawn frame.
  void pass() {
    road->app->logic(road->vp);
    harness.frame();
  }
  bool pass_until(const std::function<bool()>& done) {
    return road->pass_until([&] {
      harness.frame();
      return done();
    });
  }
  bool prompt_up() const { return harness.find("Measure the result now, without moving the microphone.") != nullptr; }

  std::vector<bool> muted() const { return app_test::global_mutes(*road->app); }

  // Raw results, as the kept ones of the system.
  void give_raw() {
    app::measurement::AssistantRig{app::AppRig{*road->app}.assistant()}.raw() =
        kept_test::results_of({{Side::Left, "A"}, {Side::Right, "B"}}, 1);
  }
  // Raw results and a proposal, accepted by its button; back once the prompt is up, every unit
  // muted as a whole.
  void accept() {
    give_raw();
    auto eqs = road->app->wanted().eqs();
    for (auto& eq : eqs) eq.bands[BAND].gain_db = -4.5;
    app::measurement::AutoEqRig{app::AppRig{*road->app}.assistant().auto_eq()}.drafts() = {
        app::measurement::Draft{autoeq::SharedProposal{}, std::nullopt, std::move(eqs)}};
    pass();
    pass();
    ASSERT_TRUE(harness.find("Accept", "button"));
    harness.click("Accept", "button");
    ASSERT_TRUE(pass_until([&] { return prompt_up() && road->app->devices().queue().idle(); }));
    app_test::mute_all(*road->app);
    ASSERT_TRUE(pass_until([&] { return muted() == std::vector<bool>(3, true) && app_test::settled(*road->app, 3); }));
  }

  // The last drawn item of that label and kind: the final card's button is drawn before the
  // prompt's, which takes the same label.
  const view_test::Item* last(std::string_view label, std::string_view kind) const {
    const view_test::Item* found = nullptr;
    for (const auto& i : harness.items())
      if (i.label == label && i.kind == kind) found = &i;
    return found;
  }

  std::optional<app_test::DemoRoad> road;
  view_test::Harness harness{[this] { road->app->ui(); }, {.display = {1800.0f, 1050.0f}, .window = false}};
};

// The emulated unit of the monitor placed on the right.
ampwire::emulator::SharedEmulator right_monitor(const app::App& app) {
  const auto& units = *app.devices().emulators();
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (app.amps().side_of(amplink::backend::emulator_path(i + 1)) == speaker_system::Side::Right) return units[i];
  }
  ADD_FAILURE() << "no monitor on the right";
  return units.front();
}

TEST_F(FinalRequestView, ARunTheUnitsWouldRefuseIsLockedWithItsReasonAndLiftsNoMute) {
  struct Case {
    const char* name;
    // Brings the refusal and takes it away again.
    std::function<void(FinalRequestView&)> refuse, allow;
    // How the reason begins, and the units connected meanwhile.
    std::string reason;
    std::size_t connected;
  };
  std::optional<ampwire::emulator::SharedEmulator> unplugged;
  const Case cases[] = {
      {"no speaker ticked", [](FinalRequestView& t) { t.road->app->choose_sides({false, false}); },
       [](FinalRequestView& t) { t.road->app->choose_sides({true, true}); },
       "No speaker to measure: tick a connected speaker.", 3},
      // The system is then one the store knows, incomplete.
      {"the right speaker unplugged",
       [&](FinalRequestView& t) {
         unplugged = right_monitor(*t.road->app);
         unplugged->lock()->attached = false;
       },
       [&](FinalRequestView&) { unplugged->lock()->attached = true; }, "Connect and switch on the other amplifiers of ",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    ASSERT_NO_FATAL_FAILURE(accept());
    const auto& assistant = road->app->assistant();
    const auto refusal = [&] {
      return assistant.final_refusal(road->app->settings().measure, road->app->amps(), false);
    };
    c.refuse(*this);
    ASSERT_TRUE(pass_until([&] {
      return road->app->devices().link_state().devices.size() == c.connected && refusal() &&
             refusal()->en.starts_with(c.reason) && road->app->gate().may(app::gate::Work::MeasureResult);
    })) << (refusal() ? refusal()->en : "no refusal");
    const auto reason = refusal()->en;
    pass();
    pass();

    // The prompt says why and waits with it; a click asks for nothing.
    ASSERT_TRUE(prompt_up());
    EXPECT_TRUE(harness.find(reason));
    const auto* button = last("Measure the result", "button");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->enabled);
    harness.pause();
    harness.click_at(button->rect.GetCenter());
    pass();
    EXPECT_TRUE(prompt_up());
    EXPECT_FALSE(assistant.request());

    // Asked for from a pass drawn before the refusal: nothing is asked nor lifted, and the final
    // card comes into view, held open with the reason.
    EXPECT_FALSE(road->app->request_final());
    EXPECT_EQ(road->app->views().scroll_to, ScrollRequest::to(Step::Final));
    EXPECT_EQ(road->app->views().guide.held, Step::Final);
    EXPECT_TRUE(road->app->views().accepted_prompt);

    const auto* later = last("Later", "button");
    ASSERT_TRUE(later);
    harness.click_at(later->rect.GetCenter());
    ASSERT_TRUE(pass_until([&] { return !prompt_up(); }));
    pass();
    pass();
    const auto* card = last("Measure the result", "button");
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->enabled);
    EXPECT_TRUE(harness.find(reason));
    harness.click_at(card->rect.GetCenter());
    for (int i = 0; i < 10; ++i) pass();
    EXPECT_FALSE(assistant.request());
    EXPECT_FALSE(assistant.run());
    EXPECT_EQ(muted(), std::vector<bool>(c.connected, true));

    // Once the run may start, the card's button lifts the mutes and the run begins.
    c.allow(*this);
    ASSERT_TRUE(pass_until([&] { return app_test::settled(*road->app, 3) && !refusal(); }))
        << (refusal() ? refusal()->en : "");
    // The system recognised anew reads its kept measurements again: this road keeps none on disk.
    if (!assistant.raw()) give_raw();
    pass();
    pass();
    card = last("Measure the result", "button");
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->enabled);
    EXPECT_FALSE(harness.find(reason));
    EXPECT_EQ(muted(), std::vector<bool>(3, true));
    harness.click_at(card->rect.GetCenter());
    ASSERT_TRUE(pass_until([&] { return assistant.run() && assistant.is_final(); }))
        << (assistant.refusal() ? assistant.refusal()->en : "");
    EXPECT_EQ(muted(), std::vector<bool>(3, false));
    road->app->stop_measurement();
    ASSERT_TRUE(road->measured());
  }
}

TEST_F(FinalRequestView, ThePromptsButtonLiftsTheMutesAndStartsTheRunWhereItMayStart) {
  start();
  ASSERT_NO_FATAL_FAILURE(accept());
  const auto& assistant = road->app->assistant();
  const auto* button = last("Measure the result", "button");
  ASSERT_TRUE(button);
  EXPECT_TRUE(button->enabled);
  harness.pause();
  harness.click_at(button->rect.GetCenter());
  EXPECT_FALSE(road->app->views().accepted_prompt);
  ASSERT_TRUE(pass_until([&] { return assistant.run() && assistant.is_final(); }))
      << (assistant.refusal() ? assistant.refusal()->en : "");
  EXPECT_EQ(muted(), std::vector<bool>(3, false));
  road->app->stop_measurement();
  ASSERT_TRUE(road->measured());
}

}  // namespace
