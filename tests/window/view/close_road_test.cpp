// What the user started just before asking the program to close, over the demonstration as the
// program starts it: a measurement asked for and still waiting for the writes before it is not
// started under a window that says it closes, and the amplifiers get back what it set aside; a
// pointer still held on a band no longer holds back the writes the close waits for, so that
// every preset of every unit gets them before the window goes.
#include <gtest/gtest.h>

#include <string_view>

#include "app/app_rig.hpp"
#include "app/device/debounce.hpp"
#include "app/device/session.hpp"
#include "road.hpp"

namespace {

using namespace std::chrono_literals;
using road_test::Road;

enum class Close { Window, Signal };

void ask_close(Road& road, Close close) {
  if (close == Close::Signal) {
    app::AppRig{*road.app}.restart_asked() = true;
  } else {
    road.viewport.next.close_requested = true;
  }
  road.pass();
  road.viewport.next.close_requested = false;
}

TEST(CloseRoad, AMeasurementStillWaitingWhenACloseIsAskedIsNotStarted) {
  for (const auto close : {Close::Window, Close::Signal}) {
    SCOPED_TRACE(close == Close::Window ? "the window's close" : "a signal's close");
    Road road;
    auto& app = *road.app;
    road.quick();
    ASSERT_TRUE(road.place_every_unit(4));
    ASSERT_TRUE(road.until([&] { return road.idle(); }, 60s));
    const bool eq_on = app.eq_on();
    const auto wanted = app.wanted().values();

    // The microphone window's "Measure": the run waits for the writes that set the units up for it.
    ASSERT_TRUE(road.start_raw());
    road.pass();
    ASSERT_TRUE(app.assistant().request());
    ASSERT_TRUE(app.before_raw());
    ask_close(road, close);
    EXPECT_FALSE(app.assistant().request());

    bool measured = false;
    ASSERT_TRUE(road.until([&] {
      measured = measured || app.assistant().run() ||
                 app.devices().sessions().state() != app::device::Session::Idle;
      return road.viewport.closed > 0;
    }, 120s));
    EXPECT_FALSE(measured) << "the run started under a window that closes";
    // What the measurement set aside went back to the units before the window went.
    EXPECT_FALSE(app.before_raw());
    EXPECT_EQ(app.wanted().values(), wanted);
    EXPECT_EQ(app.eq_on(), eq_on);
    EXPECT_FALSE(app.devices().sending());
  }
}

TEST(CloseRoad, APointerHeldOnABandNoLongerHoldsTheWritesACloseWaitsFor) {
  for (const auto close : {Close::Window, Close::Signal}) {
    SCOPED_TRACE(close == Close::Window ? "the window's close" : "a signal's close");
    Road road;
    auto& app = *road.app;
    app::AppRig{app}.settings().eq_mode = app::eq_editor::EqMode::Curve;
    ASSERT_TRUE(road.place_every_unit(4));
    ASSERT_TRUE(road.until([&] { return road.idle() && !app.waits(app::App::Work::Equaliser) && road.band_point(5); }, 60s));

    const auto before = road.held_in_every_preset();
    const auto wanted = app.wanted().eqs();
    // Pressed on band 5 and dragged, the button still down, as the shell reports it.
    const auto point = *road.band_point(5);
    road.h.move_to(point);
    road.h.mouse_down();
    road.viewport.next.pointer_down = true;
    for (int step = 1; step <= 4; ++step) {
      road.h.move_to(ImVec2(point.x, point.y - 10.0f * static_cast<float>(step)));
      road.pass();
    }
    ASSERT_NE(app.wanted().eqs(), wanted) << "the drag took";
    ASSERT_TRUE(app.devices().debounced().eq_at()) << "the drag armed no write";
    ask_close(road, close);

    ASSERT_TRUE(road.until([&] { return road.viewport.closed > 0; }, 120s));
    road.viewport.next.pointer_down = false;
    road.h.mouse_up();
    // The window went once the units held the drag, not at the close's deadline with part of it.
    EXPECT_FALSE(app.devices().debounced().eq_at());
    EXPECT_FALSE(app.devices().sending());
    // Every preset of every unit holds the drag once the program has ended: none was left behind.
    road.exit();
    const auto held = road.held_in_every_preset();
    EXPECT_NE(held, before);
    for (std::size_t u = 0; u < held.size(); ++u) {
      SCOPED_TRACE(u);
      for (const auto& preset : held[u]) EXPECT_EQ(preset.bands[4], held[u][0].bands[4]);
    }
  }
}

}  // namespace
