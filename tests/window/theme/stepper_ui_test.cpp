// The value stepper and the bass shelf row driven through the harness as a listener uses them:
// buttons and a press on the slider's track move the level by one step, a typed level is applied
// once, when it is confirmed.
#include <gtest/gtest.h>

#include <vector>

#include "app/measure/fake_amps.hpp"
#include "test_support/language.hpp"
#include "test_support/view_harness.hpp"
#include "text/text.hpp"
#include "window/bass_shelf_row.hpp"
#include "window/theme/stepper_ui.hpp"
#include "window/theme/widgets.hpp"

namespace {

using view_test::Harness;

#define NB_SP "\u00a0"

// A stepper as the bass shelf row builds it: −6 to +3 dB in half decibels.
struct Shelf {
  double value = -2.0;
  std::vector<double> changes;
  void draw() {
    const auto r = app::view::stepper(
        "gain", value, {-6.0, 3.0}, 0.5, 0.5,
        app::widgets::DragCustom(value)
            .suffix(NB_SP "dB")
            .decimals(1)
            .custom_formatter([](double v, app::widgets::Decimals d) { return app::text::number(d.min, true, v); })
            .parser(app::text::parse_number)
            .speed(0.1)
            .range(-6.0, 3.0));
    if (r.changed) changes.push_back(value);
  }
};

TEST(Stepper, ButtonsAndTrackPressesMoveOneStepAndOnlyTheThumbDragsFar) {
  Shelf s;
  Harness h([&] { s.draw(); });
  h.frame();
  h.click(" + ", "button");
  h.click(" \u2212 ", "button");
  h.click(" \u2212 ", "button");
  // The far right of the track is 5 dB away: a press there is one step, as "+" is.
  h.click_in("slider", "slider", ImVec2(0.99f, 0.5f));
  h.click_in("slider", "slider", ImVec2(0.01f, 0.5f));
  EXPECT_EQ(s.changes, (std::vector<double>{-1.5, -2.0, -2.5, -2.0, -2.5}));

  s.changes.clear();
  const ImRect track = h.item("slider", "slider").rect;
  h.drag(h.item("slider", "thumb").rect.GetCenter(), ImVec2(track.GetWidth(), 0.0f), 6);
  EXPECT_EQ(s.value, 3.0);
  for (double v : s.changes) EXPECT_EQ(v * 2.0, std::round(v * 2.0)) << v;  // on the half decibels
}

TEST(Stepper, ATypedLevelWaitsForEnter) {
  test_support::Language en;  // the field reads "−2.0 dB" in English
  Shelf s;
  Harness h([&] { s.draw(); });
  h.frame();
  h.click("\u22122.0" NB_SP "dB", "field");
  h.type_each("-5.5");
  EXPECT_TRUE(s.changes.empty());
  h.press(ImGuiKey_Enter);
  h.frame();
  EXPECT_EQ(s.changes, std::vector<double>{-5.5});
  EXPECT_NE(h.find("\u22125.5" NB_SP "dB", "field"), nullptr);
}

// Sets the shelf as the application does, so that the next pass shows it.
struct Passed final : app::view::ShelfActions {
  explicit Passed(app::device::Wanted& w) : wanted(w) {}
  void shelf_changed(double gain_db, double hz) override {
    wanted.set_bass_shelf_at(gain_db, hz);
    changes.push_back({gain_db, hz});
  }
  app::device::Wanted& wanted;
  std::vector<app::view::ShelfValues> changes;
};

app::device::Wanted wanted_with_shelf() {
  product::BassShelf shelf;
  shelf.band = 8;
  shelf.hz = 125;
  shelf.hz_range = std::pair{50.0, 300.0};
  shelf.q = 0.707;
  shelf.min_db = -6;
  shelf.max_db = 3;
  shelf.step_db = 0.5;
  auto p = std::make_shared<product::Product>(*measure_test::monitor());
  p->bass_shelf = shelf;
  auto system = std::make_shared<speaker_system::System>();
  using speaker_system::Side;
  using speaker_system::Way;
  system->slots.push_back(measure_test::slot("left", p, {{Way::Woofer, Side::Left, ""}}));
  system->slots.push_back(measure_test::slot("right", p, {{Way::Woofer, Side::Right, ""}}));
  app::device::Wanted w;
  w.set_system(system);
  w.set_bass_shelf_at(-2.0, std::nullopt);
  return w;
}

TEST(BassShelfRow, ATrackPressAndTypedValuesReachTheSpeakersInSmallOrConfirmedSteps) {
  auto wanted = wanted_with_shelf();
  Passed passed(wanted);
  Harness h([&] { app::view::bass_shelf_row(wanted, passed); });
  h.frame();
  // A press near the track's right end, +3 dB: the shelf rises by one step, not by 5 dB.
  h.click_in("slider", "slider", ImVec2(0.99f, 0.5f));
  EXPECT_EQ(passed.changes, (std::vector<app::view::ShelfValues>{{-1.5, 125.0}}));

  // The corner typed digit by digit: "1" and "12" would be below the corner's range.
  passed.changes.clear();
  h.click("125" NB_SP "Hz", "field");
  h.type_each("120");
  EXPECT_TRUE(passed.changes.empty());
  h.press(ImGuiKey_Enter);
  h.frame();
  EXPECT_EQ(passed.changes, (std::vector<app::view::ShelfValues>{{-1.5, 120.0}}));
  EXPECT_EQ(wanted.bass_shelf_hz(), 120.0);
}

}  // namespace
