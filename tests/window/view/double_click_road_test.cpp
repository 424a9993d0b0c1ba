// A double click on what opens a small window, through the real views over the demonstration:
// the second click, aimed at the button the user saw, lands on a window not seen yet, or beside
// it. The window stays up, nothing under it answers, and a click beside it 0.8 s later closes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "road.hpp"

namespace {

using namespace std::chrono_literals;
using road_test::Road;

// Two clicks at `at`, the second pressed `frames` frames of 1/60 s after the first was let go.
void double_click(Road& road, ImVec2 at, int frames) {
  road.h.move_to(at);
  road.h.frame();
  road.h.mouse_down();
  road.h.frame();
  road.h.mouse_up();
  road.h.frames(frames);
  road.h.mouse_down();
  road.h.frame();
  road.h.mouse_up();
  road.h.frames(3);
}

// The dialog `opened` stays up under the double click on `label`, and a click beside it later
// closes it, the window it came from unchanged.
template <class Kind>
void stays_up_under_a_double_click(Road& road, std::string_view label, std::string_view kind) {
  auto& app = *road.app;
  for (const int frames : {1, 4, 8}) {
    SCOPED_TRACE(testing::Message() << label << ", second press " << frames << " frames after the first click");
    ASSERT_TRUE(road.until([&] { return road.can_click(label) || (kind != "button" && road.h.find(label, kind)); }, 30s));
    road.h.frames(3);
    const auto writes = app.devices().queue().waiting().size();
    double_click(road, road.h.item(label, kind).rect.GetCenter(), frames);
    ASSERT_TRUE(road.dialog_is<Kind>()) << "the second click closed the window";
    EXPECT_FALSE(app.assistant().request());
    EXPECT_EQ(app.devices().queue().waiting().size(), writes);
    road.h.advance(0.8f);
    road.h.click_at(ImVec2(4, 4));
    road.pass();
    EXPECT_FALSE(app.views().dialog) << "a click beside it did not close it";
    app.views().dialog.reset();
    road.pass();
  }
}

TEST(DoubleClickRoad, MoreSettingsAndMeasureLeaveTheirWindowUp) {
  Road road;
  ASSERT_TRUE(road.place_every_unit(4));
  ASSERT_TRUE(road.until([&] { return road.app->systems().current().has_value() && road.idle(); }, 60s));
  stays_up_under_a_double_click<app::dialog::Products>(road, "More settings…", "button");

  // No measurement yet: "Measure" opens the microphone's guide.
  road.app->check_capabilities({}, true);
  ASSERT_TRUE(road.until([&] { return road.app->next_step() == app::measurement::Step::Raw; }, 60s));
  ASSERT_TRUE(road.click_measure());
  ASSERT_TRUE(road.dialog_is<app::dialog::MicGuide>());
  road.app->views().dialog.reset();
  road.pass();
  stays_up_under_a_double_click<app::dialog::MicGuide>(road, "Measure", "button");
}

}  // namespace
