// Escape and Space stop a measurement only when nothing open takes them: closing the menu, a
// list or a dialog, or typing a blank, never also loses the sweep under way.
#include <gtest/gtest.h>

#include <functional>

#include "app/measure/assistant_rig.hpp"
#include "road.hpp"

namespace {

using road_test::Road;

// The user's stop reached the run (its thread may still be ending it).
bool stopped(const app::App& app) {
  const auto& a = app.assistant();
  if (a.run()) return a.run()->stopped;
  return a.outcome() && std::holds_alternative<app::measurement::Outcome::Stopped>(a.outcome()->value);
}

TEST(StopKey, EscapeOrSpaceStopsARunOnlyWhenNothingOpenTakesIt) {
  Road road({{"monitor", "monitor", "sub"}});
  road.stop_keys_from_toolkit = true;
  auto& app = *road.app;
  app::measurement::AssistantRig rig{app::AppRig{app}.assistant()};
  // Played at the room's pace, so that the run lasts while the keys are pressed.
  rig.build_room_from({});
  rig.pace_demo(true);
  ASSERT_TRUE(road.place_left());
  ASSERT_TRUE(road.start_raw());
  ASSERT_TRUE(road.until([&] { return app.devices().sessions().state() == app::device::Session::Measuring; }));

  const auto open_menu = [&] {
    road.h.click("☰", "button");
    road.pass();
    ASSERT_TRUE(road.h.find("About", "menu"));
  };
  const struct {
    const char* what;
    std::function<void()> open;
    ImGuiKey key;
    // Still open after the key (the next case takes it up); Escape closed it otherwise.
    bool stays;
  } cases[] = {
      {"the menu, Space", open_menu, ImGuiKey_Space, true},
      {"the menu, Escape", [] {}, ImGuiKey_Escape, false},
      {"the language list, Escape",
       [&] {
         road.h.click("language", "combo");
         road.pass();
         ASSERT_TRUE(road.h.find("Deutsch", "choice"));
       },
       ImGuiKey_Escape, false},
      {"a dialog, Space",
       [&] {
         open_menu();
         road.h.click("About", "menu");
         ASSERT_TRUE(road.until([&] { return road.dialog_is<app::dialog::About>(); }));
         road.h.frames(3);
         road.h.pause();
       },
       ImGuiKey_Space, true},
      {"a dialog, Escape", [] {}, ImGuiKey_Escape, false},
      {"a text field, Space",
       [&] {
         open_menu();
         road.h.click("Send a diagnostic of the amplifiers…", "menu");
         ASSERT_TRUE(road.until([&] { return road.dialog_is<app::dialog::Diagnostic>(); }));
         road.h.frames(3);
         road.h.pause();
         road.h.click("note", "field");
         road.pass();
       },
       ImGuiKey_Space, true},
      {"a text field, Escape", [] {}, ImGuiKey_Escape, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.open();
    road.h.press(c.key);
    road.pass();
    EXPECT_FALSE(stopped(app));
    EXPECT_TRUE(app.assistant().run());
    EXPECT_EQ(road.viewport.spaces_taken, 0);
    if (!c.stays) {
      EXPECT_FALSE(road.h.find("About", "menu"));
      EXPECT_FALSE(road.h.find("Deutsch", "choice"));
      EXPECT_FALSE(app.views().dialog);
    }
  }

  // Nothing open: either key stops the run; Space is then taken from the views.
  road.h.press(ImGuiKey_Space);
  EXPECT_TRUE(stopped(app));
  EXPECT_EQ(road.viewport.spaces_taken, 1);
  ASSERT_TRUE(road.until([&] { return !app.assistant().run() && road.idle(); }));

  ASSERT_TRUE(road.start_raw());
  ASSERT_TRUE(road.until([&] { return app.devices().sessions().state() == app::device::Session::Measuring; }));
  EXPECT_FALSE(stopped(app));
  road.h.press(ImGuiKey_Escape);
  EXPECT_TRUE(stopped(app));
  EXPECT_EQ(road.viewport.spaces_taken, 1);
  ASSERT_TRUE(road.until([&] { return !app.assistant().run() && road.idle(); }));
}

}  // namespace
