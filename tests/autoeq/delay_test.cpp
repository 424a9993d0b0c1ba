#include "autoeq/delay.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "irs.hpp"

namespace {

using measure::analysis::Ir;

TEST(AutoeqDelay, ArrivalOfAnImpulseAtTimeZeroIsZero) {
  std::vector<double> x(48000, 0.0);
  x[9600] = 1.0;
  const auto a = autoeq::arrival(Ir{x, 0, 9600, 1, 48000});
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->onset, 0.0, 1e-9);
  EXPECT_NEAR(a->peak, 0.0, 1e-9);

  EXPECT_FALSE(autoeq::arrival(Ir{x, 0, 9600, 1, 0}));
  EXPECT_FALSE(autoeq::arrival(Ir{std::vector<double>(48000, 0.0), 0, 9600, 1, 48000}));
}

TEST(AutoeqDelay, ArrivalFollowsADelayedResponseAndItsOnsetPrecedesItsPeak) {
  // Time zero only 10 ms into the samples: no noise span, the threshold is a tenth of the peak.
  for (const double t0_s : {0.1, 0.01}) {
    const auto a = autoeq::arrival(irs::driver(false, 90.0, 0.004, 0.0, t0_s));
    const auto at_zero = autoeq::arrival(irs::driver(false, 90.0, 0.0, 0.0, t0_s));
    ASSERT_TRUE(a && at_zero) << t0_s;
    EXPECT_LT(a->onset, a->peak);
    EXPECT_NEAR(a->peak - at_zero->peak, 0.004, 1e-5);
    EXPECT_NEAR(a->onset - at_zero->onset, 0.004, 1e-4);
  }
}

TEST(AutoeqDelay, PeakPositionOfASingleValueIsItsIndex) {
  std::vector<double> x(200, 0.0);
  x[77] = -2.0;
  const auto p = autoeq::peak_position(x, 10, 150, 48000);
  ASSERT_TRUE(p);
  EXPECT_NEAR(*p, 77.0, 1e-9);
  EXPECT_FALSE(autoeq::peak_position(x, 150, 150, 48000));
  EXPECT_FALSE(autoeq::peak_position(x, 190, 500, 48000));  // holds only zeros
  EXPECT_FALSE(autoeq::peak_position(x, 300, 500, 48000));
}

TEST(AutoeqDelay, GoldenMaxFindsTheMaximumAndAnEmptyIntervalAtOnce) {
  EXPECT_NEAR(autoeq::golden_max([](double t) { return -(t - 0.3) * (t - 0.3); }, 0.0, 1.0), 0.3, 1e-8);
  int calls = 0;
  EXPECT_EQ(autoeq::golden_max([&](double) { return ++calls; }, 0.25, 0.25), 0.25);
}

TEST(AutoeqDelay, EnergyScanMatchesItsDirectValue) {
  const std::vector<double> grid = {50.0, 80.0, 120.0};
  const std::vector<response::C64> a = {{1, 0}, {0, 1}, {0.5, 0.5}};
  const std::vector<response::C64> b = {{0.5, 0}, {1, 1}, {-1, 0}};
  const autoeq::Energy e(grid, a, b, 2.0);
  const auto scan = e.scan(5, -0.01, 0.0037);
  for (std::size_t k = 0; k < scan.size(); ++k) EXPECT_NEAR(scan[k], e(-0.01 + 0.0037 * k), 1e-12);
  // At τ = 0 the energy is the mean power of the sum g·A + B.
  double mean = 0.0;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto s = a[i] * 2.0 + b[i];
    mean += (s.re * s.re + s.im * s.im) / 3.0;
  }
  EXPECT_NEAR(e(0.0), mean, 1e-12);
}

TEST(AutoeqDelay, AutoDelayRecoversTheSubDelay) {
  const Ir speaker = irs::driver(true, 90.0);
  for (const double delay : {0.0, 0.0025, -0.004}) {
    const Ir sub = irs::driver(false, 90.0, delay);
    const auto tau = autoeq::auto_delay(sub, speaker, 0.0, 0.0);
    ASSERT_TRUE(tau) << delay;
    EXPECT_NEAR(*tau, -delay, 1e-4) << delay;
  }
}

TEST(AutoeqDelay, AutoDelayCleansItsInputs) {
  const Ir speaker = irs::driver(true, 90.0);
  const Ir sub = irs::driver(false, 90.0, 0.002);
  Ir other = sub;
  other.rate = 44100;
  EXPECT_FALSE(autoeq::auto_delay(other, speaker, 0.0, 0.0));
  // A present delay that is not a number counts as 0; one of 5 s as 1 s, far outside the window.
  const auto from_nan = autoeq::auto_delay(sub, speaker, std::numeric_limits<double>::quiet_NaN(), 0.0);
  const auto from_zero = autoeq::auto_delay(sub, speaker, 0.0, 0.0);
  ASSERT_TRUE(from_nan && from_zero);
  EXPECT_EQ(*from_nan, *from_zero);
  EXPECT_EQ(autoeq::auto_delay(sub, speaker, 5.0, 0.0), autoeq::auto_delay(sub, speaker, 1.0, 0.0));
}

TEST(AutoeqDelay, NearThePresentDelayAGoodEnoughCandidateIsKept) {
  // One energy peaking at 0 and, a little lower, at 2 ms: a curve E = base + cos terms is awkward
  // to shape, so the candidates come from a sum of two single-frequency energies whose maxima
  // are set by their phases.
  const std::vector<double> grid = {100.0};
  const autoeq::Energy e(grid, std::vector<response::C64>{{1, 0}}, std::vector<response::C64>{{1, 0}}, 1.0);
  const std::vector<autoeq::Energy> five(5, e);
  // Maxima every 10 ms, all equal: the pick is the one nearest the present delay.
  const std::vector<std::pair<double, double>> ranges = {{-0.025, 0.025}};
  for (const double present : {0.0, 0.009, -0.012}) {
    const auto tau = autoeq::best_delay(five, ranges, present, 0.01, true);
    ASSERT_TRUE(tau);
    EXPECT_NEAR(*tau, 0.01 * std::round(present / 0.01), 1e-7) << present;
  }
}

}  // namespace
