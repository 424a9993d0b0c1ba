#include "app/guide.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Step = app::measurement::Step;
const app::Guide::Instant T0{};

TEST(Guide, ANewStepShowsOnlyAfterFourTenthsOfASecondTheFirstAtOnce) {
  app::Guide g;
  EXPECT_EQ(g.steady(Step::Identify, false, T0), Step::Identify);
  EXPECT_EQ(g.steady(Step::Raw, false, T0 + 1s), Step::Identify);
  EXPECT_EQ(g.steady(Step::Raw, false, T0 + 1390ms), Step::Identify);
  EXPECT_EQ(g.steady(Step::Raw, false, T0 + 1410ms), Step::Raw);
  // A flicker restarts the wait; an absent step is a proposal like any other.
  EXPECT_EQ(g.steady(std::nullopt, false, T0 + 2s), Step::Raw);
  EXPECT_EQ(g.steady(std::nullopt, false, T0 + 2410ms), std::nullopt);
  app::Guide first;
  EXPECT_EQ(first.steady(std::nullopt, false, T0), std::nullopt);
  EXPECT_EQ(first.steady(Step::Raw, false, T0 + 10ms), std::nullopt);
}

TEST(Guide, LoadingKeepsTheReportedStepForAtMostTenSeconds) {
  app::Guide g;
  g.reported = Step::Connection;
  EXPECT_EQ(g.steady(Step::Identify, true, T0), Step::Connection);
  EXPECT_EQ(g.steady(Step::Identify, true, T0 + 9999ms), Step::Connection);
  EXPECT_EQ(g.steady(Step::Identify, true, T0 + 10s), Step::Identify);
}

TEST(Guide, ABusySignalThatDropsForLessThanHalfASecondKeepsTheBusyPeriod) {
  app::Guide g;
  g.reported = Step::Connection;
  EXPECT_EQ(g.steady(Step::Raw, true, T0), Step::Connection);
  EXPECT_EQ(g.steady(Step::Raw, false, T0 + 1s), Step::Connection);
  EXPECT_EQ(g.steady(Step::Raw, false, T0 + 1499ms), Step::Connection);
  EXPECT_EQ(g.steady(Step::Raw, true, T0 + 1600ms), Step::Connection);  // quiet starts again
  EXPECT_EQ(g.steady(Step::Raw, false, T0 + 2s), Step::Connection);
  EXPECT_EQ(g.steady(Step::Raw, false, T0 + 2500ms), Step::Raw);  // 0.5 s quiet: over
  EXPECT_FALSE(g.busy_since);
  EXPECT_EQ(g.steady(Step::Raw, false, T0 + 2600ms), Step::Raw);
  // Without a reported step, a busy period shows the steady step.
  app::Guide fresh;
  EXPECT_EQ(fresh.steady(Step::Final, true, T0), Step::Final);
}

TEST(Guide, FoldingHasHysteresisAndHoldsForOneAndAHalfSeconds) {
  app::Guide g;
  g.reported = Step::Sub;
  g.measure(T0, 501.0f, 500.0f);
  EXPECT_FALSE(g.folded);  // 1 point over is tolerated
  EXPECT_FALSE(g.fold_changed_at);
  g.measure(T0 + 100ms, 501.5f, 500.0f);
  EXPECT_TRUE(g.folded);
  EXPECT_EQ(g.open_at_fold, std::optional<std::optional<Step>>(Step::Sub));
  EXPECT_EQ(g.fold_changed_at, T0 + 100ms);
  g.measure(T0 + 1599ms, 100.0f, 500.0f);
  EXPECT_TRUE(g.folded);  // held
  g.measure(T0 + 1600ms, 470.0f, 500.0f);
  EXPECT_TRUE(g.folded);  // 30 points below is not enough
  g.measure(T0 + 1700ms, 469.5f, 500.0f);
  EXPECT_FALSE(g.folded);
  EXPECT_FALSE(g.open_at_fold);
  EXPECT_EQ(g.fold_changed_at, T0 + 1700ms);
  g.measure(T0 + 3199ms, 900.0f, 500.0f);
  EXPECT_FALSE(g.folded);
  // The step open in the list wins over the reported one; with neither, folded with no step.
  g.open = Step::Target;
  g.measure(T0 + 3200ms, 900.0f, 500.0f);
  EXPECT_EQ(g.open_at_fold, std::optional<std::optional<Step>>(Step::Target));
  app::Guide bare;
  bare.measure(T0, 900.0f, 500.0f);
  ASSERT_TRUE(bare.open_at_fold);
  EXPECT_EQ(*bare.open_at_fold, std::nullopt);
}

}  // namespace
