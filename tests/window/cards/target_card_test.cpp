// The target card's choices, the value stepper's steps and the target's bass as the settings keep
// it, including a product whose value lies off the row's grid.
#include <gtest/gtest.h>

#include "window/cards/target_bass.hpp"
#include "window/cards/target_card.hpp"
#include "window/theme/stepper.hpp"

namespace {

using namespace app::measure_view;

TEST(TargetCard, HouseStartsFromItsDefaultsUnlessAlreadyChosen) {
  autoeq::Target t = autoeq::House{5.0, 150.0, -0.5};
  choose(t, TargetKind::House);
  EXPECT_EQ(std::get<autoeq::House>(t).bass_db, 5.0);  // a click on the chosen House keeps its values
  choose(t, TargetKind::Flat);
  EXPECT_TRUE(selected(t, TargetKind::Flat));
  choose(t, TargetKind::House);
  EXPECT_EQ(t, autoeq::Target(autoeq::House{3.0, 150.0, -0.5}));

  autoeq::Target relief = autoeq::Relief{};
  for (const auto kind : {TargetKind::Flat, TargetKind::House, TargetKind::Harman}) EXPECT_FALSE(selected(relief, kind));
  choose(relief, TargetKind::Harman);
  EXPECT_TRUE(selected(relief, TargetKind::Harman));
}

TEST(Stepper, StepsLandOnThePrecisionsGrid) {
  struct Case {
    double value, step, precision;
    int direction;
    double expected;
  };
  const Case cases[] = {
      {1.3, 0.5, 0.5, -1, 1.0}, {1.3, 0.5, 0.1, -1, 0.8}, {1.3, 0.5, 0.0, +1, 2.0},
      {12.0, 0.5, 0.5, +1, 12.5},  // not clamped: the caller does it
      {-0.25, 0.5, 0.5, +1, 0.5},  // a half rounds away from zero
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(app::view::stepped(c.value, c.step, c.precision, c.direction), c.expected, 1e-12)
        << c.value << " " << c.step << " " << c.precision;
  }
}

TEST(TargetBass, TypedValuesAreSnappedAndAValueEqualToTheProductsIsNotKept) {
  autoeq::Rules product;
  product.bass_db = 2.0;
  app::measurement::MeasureSettings s;
  struct Case {
    double typed;
    std::optional<double> kept;
  };
  const Case cases[] = {{12.74, 12.0}, {3.26, 3.5}, {-1.0, 0.0}, {2.2, std::nullopt}};
  for (const auto& c : cases) {
    settle_target_bass(s, product, c.typed, false);
    EXPECT_EQ(s.target_bass_db, c.kept) << c.typed;
  }
  s.target_bass_db = 4.0;
  EXPECT_EQ(settle_target_bass(s, product, std::nullopt, true), 2.0);
  EXPECT_FALSE(s.target_bass_db);
  EXPECT_FALSE(settle_target_bass(s, product, 2.0, false));  // no change, nothing to compute again
}

TEST(TargetBass, AProductValueOffTheGridIsShownSnappedWithoutBecomingTheUsers) {
  autoeq::Rules product;
  product.bass_db = 2.3;
  app::measurement::MeasureSettings s;
  const auto shown = target_bass_of(s, product);
  EXPECT_EQ(shown.shown_db, 2.5);
  EXPECT_EQ(s.rules(product).bass_db, 2.3);
  EXPECT_FALSE(shown.own);
  // Drawing the row without touching it stores nothing.
  EXPECT_FALSE(settle_target_bass(s, product, std::nullopt, false));
  EXPECT_FALSE(s.target_bass_db);
  // A value chosen, then "Default": the product's own value is in force again.
  settle_target_bass(s, product, 3.0, false);
  EXPECT_EQ(s.target_bass_db, 3.0);
  EXPECT_EQ(settle_target_bass(s, product, std::nullopt, true), 2.3);
  EXPECT_FALSE(s.target_bass_db);

  product.bass_db = 14.0;  // above what the row can show
  EXPECT_EQ(target_bass_of(s, product).shown_db, 12.0);
  EXPECT_EQ(s.rules(product).bass_db, 14.0);
}

}  // namespace
