// The keyboard's undo and redo under the small windows that come up over the main window without
// being the application's dialog: the raw card's confirmation of a deletion and the amplifier
// update's window, drawn by the real views over the demonstration. While one is up neither key
// changes what it covers; once it is closed, they act again.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "app/app_rig.hpp"
#include "app/device/upgrade_rig.hpp"
#include "app/kept/recordings.hpp"
#include "app/measure/assistant_rig.hpp"
#include "road.hpp"

namespace keys_under_windows {

using namespace std::chrono_literals;
using app::measurement::Side;
using road_test::Road;

constexpr std::string_view MODAL_FIRST = "Close the window above first.";

// What a key would change: the values wanted of the units and the steps to undo and redo.
auto seen(const app::App& app) {
  return std::tuple(app.wanted().values(), app.history().undo_steps().size(), app.history().redo_steps().size());
}

// Ctrl+Z or Ctrl+Y, as the shell reads it.
void press_key(Road& road, bool redo) {
  (redo ? road.viewport.next.redo : road.viewport.next.undo) = true;
  road.pass();
  road.viewport.next = {};
  road.pass();
}

struct Window {
  const char* name;
  std::function<void(Road&)> open;
  std::function<bool(const Road&)> up;
  std::function<void(Road&)> close;
};

TEST(KeysUnderWindows, NeitherKeyActsUnderTheDeletionsConfirmationOrTheUpdateWindow) {
  Road road;
  auto& app = *road.app;
  ASSERT_TRUE(road.place_every_unit(4));
  ASSERT_TRUE(road.until([&] { return app.systems().current().has_value() && road.idle(); }, 60s));
  app::measurement::AssistantRig{app::AppRig{app}.assistant()}.raw() =
      kept_test::results_of({{Side::Left, "A"}, {Side::Right, "B"}}, 1);
  // Two edits, the second taken back: each key has a step to act on.
  for (std::size_t step = 1; step <= 2; ++step) {
    auto eqs = app.wanted().eqs();
    for (auto& eq : eqs) eq.bands[0].gain_db += 1.5;
    app.edit_eqs(std::move(eqs));
    ASSERT_TRUE(road.until([&] { return app.history().undo_steps().size() == step && road.idle(); }));
  }
  press_key(road, false);
  ASSERT_TRUE(road.until([&] { return app.history().redo_steps().size() == 1 && road.idle(); }));

  app::amp_upgrade::Offer offer;
  offer.from = "1.2";
  offer.to = device_test::orne().back();
  const std::string title = app::amp_upgrade::title_of(offer);
  const Window windows[] = {
      {"the deletion's confirmation",
       [](Road& r) {
         // The guide folded the card away: it is opened first.
         ASSERT_TRUE(r.until([&] {
           if (!r.h.find("× Left 1", "button") && r.h.find("Raw measurement", "header"))
             r.h.click("Raw measurement", "header");
           return r.can_click("× Left 1");
         }));
         r.click_still("× Left 1", "button");
       },
       [](const Road& r) { return r.shows("Delete the measurement Left 1?"); }, [](Road& r) { r.press("Cancel"); }},
      {"the amplifier update's window", [&](Road& r) { r.app->views().amp_upgrade.open = offer; },
       [&](const Road& r) { return r.shows(title); }, [](Road& r) { r.press("Later"); }},
  };
  for (const auto& window : windows) {
    SCOPED_TRACE(window.name);
    ASSERT_NO_FATAL_FAILURE(window.open(road));
    ASSERT_TRUE(road.until([&] { return window.up(road); }));
    road.h.frames(3);
    const auto why = app.waits(app::App::Work::Keys);
    EXPECT_EQ(why ? std::optional(why->en) : std::nullopt, std::optional<std::string>(MODAL_FIRST));
    const auto before = seen(app);
    for (const bool redo : {false, true}) {
      press_key(road, redo);
      EXPECT_EQ(seen(app), before) << (redo ? "the redo acted" : "the undo acted");
    }
    EXPECT_TRUE(window.up(road));

    window.close(road);
    ASSERT_TRUE(road.until([&] { return !window.up(road); }));
    road.pass();
    EXPECT_FALSE(app.waits(app::App::Work::Keys));
    press_key(road, false);
    EXPECT_EQ(app.history().undo_steps().size(), std::get<1>(before) - 1) << "the undo did not act once it closed";
    press_key(road, true);
    EXPECT_EQ(seen(app), before);
  }
}

}  // namespace keys_under_windows
