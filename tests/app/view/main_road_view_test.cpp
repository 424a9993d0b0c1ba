// The main road of a setup in the real views over the demonstration units: the amplifiers placed
// from the placement card, two raw microphone positions per side started from the raw card, the
// microphone window and the "measured" prompt, the automatic equaliser's proposal; and a stop in
// the middle of a measurement, which puts every amplifier back as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "platform/dialogs.hpp"
#include "test_support/view_harness.hpp"

namespace {

using namespace std::chrono_literals;
using app::measure::Side;
using app::measure::Step;

struct Road {
  Road() {
    i18n::set_current(i18n::Lang::En);
    app->settings.lang = i18n::Lang::En;
    // Short sweeps in the synthetic room, not played in real time: the room answers the same.
    auto& a = app->assistant;
    a.sweep_s = 0.3;
    a.pace_demo = false;
    a.room = {};
    app->file_dialogs = std::make_unique<platform::dialogs::Scripted>();
  }
  ~Road() { app->on_exit(); }

  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  std::unique_ptr<app::App> app =
      app::App::create(nullptr, app::Args{}, app_test::demo_services(clock, {"monitor", "monitor", "sub"}));
  app_test::FakeViewport viewport;
  view_test::Harness h{[this] {
                         app->logic(viewport);
                         app->before_ui();
                         app->ui();
                       },
                       {.display = {1800.0f, 1050.0f}, .window = false}};

  // One pass of the shell, the clock moving on as it would.
  void pass() {
    clock->advance(50ms);
    h.frame();
    std::this_thread::sleep_for(1ms);
  }
  template <class Done>
  bool until(Done done, std::chrono::seconds within = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
      pass();
      if (done()) return true;
    }
    return false;
  }
  bool shows(std::string_view label) const { return h.find(label) != nullptr; }
  bool can_click(std::string_view label) const {
    const auto* item = h.find(label, "button");
    return item && item->enabled;
  }
  template <class Kind>
  bool dialog_is() const {
    return app->dialog && std::holds_alternative<Kind>(*app->dialog);
  }
  // A modal is placed in the passes after it appears: a click waits for it to stand still.
  void press(std::string_view label) {
    h.frames(3);
    h.click(label, "button");
  }
  // The last item of that label: the one drawn above the others.
  void click_last(std::string_view label) {
    const view_test::Item* last = nullptr;
    for (const auto& item : h.items()) {
      if (item.label == label) last = &item;
    }
    ASSERT_TRUE(last) << label;
    h.click_at(last->rect.GetCenter());
  }
  std::size_t positions(Side side) const {
    std::size_t n = 0;
    const auto& raw = app->assistant.raw;
    if (!raw) return 0;
    for (const auto& r : raw->recordings) n += raw->side_of(*r) == side;
    return n;
  }
  bool idle() const {
    const auto& d = app->devices;
    return d.session == app::device::Session::Idle && !app->before_raw && !d.running && d.pending.empty() &&
           !d.sub_write_at && !d.eq_write_at;
  }
  std::map<std::string, ampwire::status::StatusReport> statuses() const {
    std::map<std::string, ampwire::status::StatusReport> all;
    for (const auto& d : app->devices.link_state().devices) all.emplace(d.descriptor.path, d.status);
    return all;
  }
};

// Several measurements in the synthetic room: a few seconds of CPU, more under the sanitizers.
TEST(MainRoadInTheViews, FromThePlacementToTheProposalAndAStopPutsEveryAmplifierBack) {
  Road road;
  auto& app = *road.app;
  ASSERT_TRUE(road.until([&] { return app_test::settled(app, 3); }));

  // The first monitor goes on the left; its twin takes the right.
  ASSERT_TRUE(road.until([&] { return road.shows("Left"); }));
  road.h.click("Left", "segment");
  ASSERT_TRUE(road.until([&] { return !app.devices.placement_refusal() && app_test::settled(app, 3); }));
  app.assistant.caps_check.poll({}, true);

  // The raw card's "Measure" opens the microphone window before the first position.
  ASSERT_TRUE(road.until([&] { return app.next_step() == Step::Raw && road.can_click("Measure"); }));
  road.h.click("Measure", "button");
  ASSERT_TRUE(road.until([&] { return road.dialog_is<app::dialog::MicGuide>(); }));
  road.h.frames(3);
  road.click_last("Measure");

  // Each position ends with the "measured" prompt; the second is started from it.
  ASSERT_TRUE(road.until([&] { return app.measured_prompt && road.can_click("Measure next position"); }));
  EXPECT_EQ(road.positions(Side::Left), 1u);
  EXPECT_EQ(road.positions(Side::Right), 1u);
  road.press("Measure next position");
  ASSERT_TRUE(road.until([&] { return !app.measured_prompt; }));
  ASSERT_TRUE(road.until([&] { return app.measured_prompt && road.can_click("Skip remaining positions"); }));
  EXPECT_EQ(road.positions(Side::Left), 2u);
  EXPECT_EQ(road.positions(Side::Right), 2u);
  road.press("Skip remaining positions");
  ASSERT_TRUE(road.until([&] { return !app.measured_prompt && road.idle(); }));

  // The automatic equaliser's proposal, computed on its own thread.
  app.auto_eq_start.pending = true;
  ASSERT_TRUE(road.until([&] { return !app.assistant.auto_eq.drafts.empty(); }, 300s))
      << (app.assistant.auto_eq.error ? app.assistant.auto_eq.error->en : "no proposal");

  // A stop in the middle of a measurement puts every amplifier back as it was.
  const auto before = road.statuses();
  const auto wanted_before = app.wanted.values();
  ASSERT_TRUE(road.until([&] { return road.can_click("Measure"); }));
  road.h.click("Measure", "button");
  ASSERT_TRUE(road.until([&] { return app.devices.session == app::device::Session::Measuring; }));
  road.h.click("Stop (Esc, Space)");
  ASSERT_TRUE(road.until([&] { return !app.assistant.run && road.idle(); }));
  ASSERT_TRUE(road.until([&] { return road.statuses() == before; }, 30s));
  EXPECT_EQ(app.wanted.values(), wanted_before);
}

}  // namespace
