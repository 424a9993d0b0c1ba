#include "autoeq/level.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "irs.hpp"

namespace {

using autoeq::Change;
using autoeq::LevelPair;
using measure::analysis::Ir;

double no_correction(double) { return 0.0; }

TEST(AutoeqLevel, GateStartsWithZerosWhereTheResponseHasNoSamplesYet) {
  // Time zero 50 ms into the samples: the first 50 ms of a gate opening at −100 ms lie before them.
  std::vector<double> samples(4800 + 24000, 1.0);
  const Ir ir{samples, 0, 2400, 1, 48000};
  const auto out = autoeq::LEVEL_GATE.apply(ir, 48000);
  ASSERT_EQ(out.size(), 4800u + 24000u + 1u);
  for (std::size_t i = 0; i < 2400; ++i) ASSERT_EQ(out[i], 0.0) << i;
  EXPECT_DOUBLE_EQ(out[2400], 1.0);  // the fade-in ends where the samples begin
  EXPECT_DOUBLE_EQ(out[4800 + 100], 1.0);           // time zero onwards at full level
  EXPECT_DOUBLE_EQ(out[4800 + 24000 - 6000 - 1], 1.0);
  EXPECT_LT(out[4800 + 24000 - 100], 0.01);        // faded out at the end
}

TEST(AutoeqLevel, RecoversAKnownOffsetOfTheSub) {
  const Ir speaker = irs::driver(true, 90.0);
  for (const double offset : {-6.0, 3.5, 0.0}) {
    // The sub measured `offset` dB too loud, and played 2 dB louder still at present.
    const Ir sub = irs::driver(false, 90.0, 0.0, offset);
    const std::vector<LevelPair> pairs = {{sub, speaker, Change{0.0, 2.0}, no_correction}};
    const std::vector<double> weights = {1.0};
    const auto x = autoeq::auto_level_weighted(pairs, weights, autoeq::Flat{});
    ASSERT_TRUE(x) << offset;
    EXPECT_NEAR(*x, -offset - 2.0, 0.2) << offset;
  }
}

TEST(AutoeqLevel, PairsWithoutAFitAreLeftOut) {
  const Ir speaker = irs::driver(true, 90.0);
  const Ir sub = irs::driver(false, 90.0, 0.0, -4.0);
  // A sub far too quiet to reach the speaker below 300 Hz, and a pair at another rate.
  const Ir silent = irs::driver(false, 90.0, 0.0, -200.0);
  Ir other_rate = sub;
  other_rate.rate = 44100;
  EXPECT_FALSE(autoeq::LevelFit::from({silent, speaker, {}, no_correction}, autoeq::Flat{}));
  EXPECT_FALSE(autoeq::LevelFit::from({other_rate, speaker, {}, no_correction}, autoeq::Flat{}));
  const std::vector<LevelPair> pairs = {
      {silent, speaker, {}, no_correction}, {sub, speaker, {}, no_correction}, {other_rate, speaker, {}, no_correction}};
  const auto x = autoeq::auto_level_weighted(pairs, std::vector<double>{5.0, 1.0, 5.0}, autoeq::Flat{});
  ASSERT_TRUE(x);
  EXPECT_NEAR(*x, 4.0, 0.2);
}

TEST(AutoeqLevel, WeightsThatCannotBeWeighedGiveNoResult) {
  const Ir speaker = irs::driver(true, 90.0);
  const Ir loud = irs::driver(false, 90.0, 0.0, 6.0);
  const Ir quiet = irs::driver(false, 90.0, 0.0, -3.0);
  const std::vector<LevelPair> pairs = {{loud, speaker, {}, no_correction}, {quiet, speaker, {}, no_correction}};
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> none_at_all = {{0.0, 0.0}, {-1.0, -1.0}, {nan, inf}, {}};
  for (const auto& w : none_at_all) EXPECT_FALSE(autoeq::auto_level_weighted(pairs, w, autoeq::Flat{}));
  // A negative weight is not allowed to push the choice away from the pair it belongs to: the
  // pair is left out and the other decides.
  const auto x = autoeq::auto_level_weighted(pairs, std::vector<double>{-1.0, 1.0}, autoeq::Flat{});
  ASSERT_TRUE(x);
  EXPECT_NEAR(*x, 3.0, 0.2);
}

}  // namespace
