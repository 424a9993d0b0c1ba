// The driver's side of an idle window: a pass asks for the next one within 100 ms only while some
// manager works without the user; otherwise the window waits for input. "Restart now" closes the
// window as the user's own close would.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "app/app.hpp"
#include "app/device/debounce.hpp"
#include "app/device/devices_rig.hpp"
#include "app/device/session.hpp"
#include "app_rig.hpp"
#include "platform/dialogs.hpp"

namespace {

using namespace std::chrono_literals;
using app_test::FakeViewport;

struct Idle : ::testing::Test {
  void SetUp() override {
    app = app::App::create(nullptr, {}, app_test::quiet_services(clock));
    app->logic(vp);
  }
  // The next pass that the pass asks for, if any.
  std::optional<std::chrono::milliseconds> pass() {
    vp.asked.reset();
    app->logic(vp);
    return vp.asked;
  }

  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  std::unique_ptr<app::App> app;
  FakeViewport vp;
};

TEST_F(Idle, APassAsksForTheNextOnlyWhileSomethingWorksWithoutTheUser) {
  EXPECT_EQ(pass(), std::nullopt);

  auto owned = std::make_unique<platform::dialogs::Scripted>();
  auto* dialogs = owned.get();
  app::AppRig{*app}.file_dialogs() = std::move(owned);
  struct Case {
    const char* what;
    std::function<void(app::App&)> start;
    std::function<void(app::App&)> end;
  };
  const Case cases[] = {
      {"a debounced write", [](app::App& a) { app::AppRig{a}.devices().send_eq_at(a.now() + 800ms); },
       [](app::App& a) { app::device::DevicesRig{app::AppRig{a}.devices()}.debounced().flush_eq(); }},
      {"the volume just set", [](app::App& a) { a.views().volume_request.at = a.now(); },
       [](app::App& a) { a.views().volume_request.at.reset(); }},
      {"a close waiting for the amplifiers", [](app::App& a) { app::AppRig{a}.close_requested_at() = a.now(); },
       [](app::App& a) { app::AppRig{a}.close_requested_at().reset(); }},
      {"an automatic equaliser to start later",
       [](app::App& a) {
         app::AppRig{a}.auto_eq_start() = {.pending = true, .raw_step = false, .not_before = a.now() + 1h};
       },
       [](app::App& a) { app::AppRig{a}.auto_eq_start() = {}; }},
      {"a file dialog open", [dialogs](app::App&) { dialogs->open("test", {}); },
       [dialogs](app::App&) {
         dialogs->answer(std::nullopt);
         dialogs->take("test");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.start(*app);
    EXPECT_EQ(pass(), app::App::REPAINT_AFTER);
    c.end(*app);
    // One more pass shows what the work left, without waiting for the mouse to move.
    EXPECT_EQ(pass(), app::App::REPAINT_AFTER);
    EXPECT_EQ(pass(), std::nullopt);
  }
}

TEST_F(Idle, TheDemonstrationSystemOnceReadLeavesTheWindowIdle) {
  app = app::App::create(nullptr, {}, app_test::demo_services(clock, {"monitor", "sub"}));
  // Reading the units keeps the passes coming; once all is read, nothing does.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  bool asked_while_reading = false;
  bool idle = false;
  while (!idle && std::chrono::steady_clock::now() < deadline) {
    clock->advance(20ms);
    const bool asked = pass().has_value();
    if (!app->devices().units().empty() && !app_test::settled(*app, 2)) asked_while_reading = asked_while_reading || asked;
    idle = app_test::settled(*app, 2) && !asked;
    if (!idle) std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(idle);
  EXPECT_TRUE(asked_while_reading);
}

TEST_F(Idle, RestartNowClosesTheWindowUnlessSomethingMustBePutBackFirst) {
  app->restart();
  pass();
  EXPECT_EQ(vp.closed, 1);
  EXPECT_FALSE(app::AppRig{*app}.restart_asked());

  // A session on goes through the close protocol like the user's own close: held, the session
  // ended (at once here, with no unit), then the window closed once.
  app = app::App::create(nullptr, {}, app_test::quiet_services(clock));
  vp.closed = 0;
  app::device::DevicesRig{app::AppRig{*app}.devices()}.sessions().enter(app::device::Session::Measuring);
  app->restart();
  pass();
  EXPECT_EQ(vp.cancelled, 1);
  EXPECT_TRUE(app->close_requested_at());
  EXPECT_EQ(vp.closed, 1);
}

}  // namespace
