// The bass shelf row's rules: no row without a shelf or a wanted gain, typed values put on the
// shelf's steps and range, and a change (only a change) passed on; drawn, the place of its "0 dB"
// kept while the gain is 0.
#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "app/measure/fake_amps.hpp"
#include "test_support/language.hpp"
#include "test_support/view_harness.hpp"
#include "window/bass_shelf_row.hpp"
#include "window/theme/theme_blocks.hpp"

namespace {

using namespace app::view;

struct Passed final : ShelfActions {
  void shelf_changed(double gain_db, double hz) override { changes.push_back({gain_db, hz}); }
  std::vector<ShelfValues> changes;
};

product::BassShelf shelf(bool ranged) {
  product::BassShelf s;
  s.band = 8;
  s.hz = 125;
  if (ranged) s.hz_range = std::pair{50.0, 300.0};
  s.q = 0.707;
  s.min_db = -6;
  s.max_db = 3;
  s.step_db = 0.5;
  return s;
}

app::device::Wanted wanted_with(std::optional<product::BassShelf> with_shelf) {
  auto p = std::make_shared<product::Product>(*measure_test::monitor());
  p->bass_shelf = std::move(with_shelf);
  auto system = std::make_shared<speaker_system::System>();
  system->slots.push_back(measure_test::slot("left", p, {{speaker_system::Way::Woofer, speaker_system::Side::Left, ""}}));
  system->slots.push_back(measure_test::slot("right", p, {{speaker_system::Way::Woofer, speaker_system::Side::Right, ""}}));
  app::device::Wanted w;
  w.set_system(system);
  return w;
}

TEST(BassShelfRow, NoRowWithoutAShelfOrAWantedGain) {
  EXPECT_FALSE(shelf_shown(wanted_with(std::nullopt)));
  auto w = wanted_with(shelf(true));
  w.set_bass_shelf_at(1.5, 80.0);
  const auto shown = shelf_shown(w);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->gain_db, 1.5);
  EXPECT_EQ(shown->hz, 80.0);
}

TEST(BassShelfRow, TypedValuesSettleOnTheShelfsStepsAndRange) {
  const auto ranged = shelf(true);
  struct Case {
    double gain, hz;
    ShelfValues settled;
  };
  const Case cases[] = {
      {1.26, 80.4, {1.5, 80.0}}, {1.24, 80.6, {1.0, 81.0}}, {NAN, NAN, {0.0, 125.0}},
      {3.5, 20.0, {3.0, 50.0}},  // above the gain's range, below the corner's
  };
  for (const auto& c : cases) EXPECT_EQ(settle_shelf(ranged, c.gain, c.hz), c.settled) << c.gain << " " << c.hz;
  EXPECT_EQ(settle_shelf(shelf(false), 1.0, 80.0).hz, 125.0);  // a fixed corner
}

TEST(BassShelfRow, OnlyAChangeIsPassedOn) {
  auto w = wanted_with(shelf(true));
  w.set_bass_shelf_at(3.0, std::nullopt);
  Passed passed;
  const auto shown = *shelf_shown(w);
  // "+" at the maximum moves the copy above it: settled back, nothing changes.
  EXPECT_FALSE(apply_shelf(shown, settle_shelf(shown.shelf, 3.5, shown.hz), passed));
  EXPECT_TRUE(passed.changes.empty());

  EXPECT_TRUE(apply_shelf(shown, settle_shelf(shown.shelf, -2.0, 90.0), passed));
  EXPECT_EQ(passed.changes, (std::vector<ShelfValues>{{-2.0, 90.0}}));
}

// The first " + " from 0 brings "0 dB": its place is kept before, below the stepper in a panel
// as narrow as the tools panel at the smallest window, beside it in a wide one; in every language
// with the window's own spacing. What follows the row does not move.
TEST(BassShelfRow, TheZeroComesWhereItsPlaceWasKept) {
  test_support::Language en;
  auto w = wanted_with(shelf(true));
  struct Applied final : ShelfActions {
    explicit Applied(app::device::Wanted& w) : wanted(w) {}
    void shelf_changed(double gain_db, double hz) override { wanted.set_bass_shelf_at(gain_db, hz); }
    app::device::Wanted& wanted;
  } applied(w);
  for (const float width : {400.0f, 1000.0f}) {
    view_test::Harness h(
        [&] {
          bass_shelf_row(w, applied);
          app::theme::primary_button("Below");
        },
        {.display = {width, 680.0f}, .body_px = 17.0f});
    ImGui::SetCurrentContext(h.context());
    app::theme::apply_spacing();
    for (const i18n::Lang lang : {i18n::Lang::Fr, i18n::Lang::En, i18n::Lang::De, i18n::Lang::Nb}) {
      SCOPED_TRACE(fmt::format("{} px, {}", width, i18n::name(lang)));
      i18n::set_current(lang);
      w.set_bass_shelf_at(0.0, std::nullopt);
      h.frames(3);
      ASSERT_FALSE(h.find("0\u00a0dB", "button"));
      const ImRect below = h.item("Below", "button").rect;
      const ImRect plus = h.item(" + ", "button").rect;
      h.click(" + ", "button");
      h.frames(2);
      ASSERT_EQ(w.bass_shelf_db(), 0.5);
      const auto& zero = h.item("0\u00a0dB", "button");
      EXPECT_FALSE(zero.rect.Overlaps(below));
      EXPECT_EQ(h.item("Below", "button").rect.Min.y, below.Min.y);
      EXPECT_EQ(h.item(" + ", "button").rect.Min.y, plus.Min.y);
      if (width > 500.0f) {
        EXPECT_EQ(zero.rect.Min.y, plus.Min.y);  // beside the stepper
      }
    }
  }
}

}  // namespace
