#include "autoeq/crossover.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <limits>

#include "autoeq/delay.hpp"
#include "irs.hpp"

namespace {

using measure::analysis::Ir;
using response::C64;

TEST(AutoeqCrossover, WindowFollowsTheFrequencyWithinItsLimits) {
  // A constant response: the windowed sum counts the window's samples, so its length shows.
  const Ir flat{std::vector<double>(48000, 1.0), 0, 4800, 1, 48000};
  const autoeq::Arrival at{0.0, 0.0};
  const std::vector<double> freqs = {0.0, 10000.0};
  const auto r = autoeq::fdw_response_with(flat, at, freqs, 3.0);
  // 0 Hz: 10 ms before the onset to 300 ms after the peak, less half the fall and half the rise.
  EXPECT_NEAR(r[0].re, 48000 * (0.31 - 0.15 / 2 - 0.002 / 2), 3.0);
  EXPECT_NEAR(r[0].im, 0.0, 1e-6);
  // At 10 kHz three cycles (0.3 ms) would be shorter than the floor of 3 ms; the magnitude of a
  // constant through a short window is small but not nil.
  EXPECT_GT(std::hypot(r[1].re, r[1].im), 0.0);
  EXPECT_EQ(autoeq::fdw_response_with(flat, std::nullopt, freqs, 3.0), std::vector<C64>(2));
}

TEST(AutoeqCrossover, SmoothedLevelOverAThirdOfAnOctave) {
  const std::vector<double> one_f = {100.0};
  const std::vector<C64> one = {{0.0, 10.0}};
  EXPECT_NEAR(autoeq::smoothed_db(one_f, one)[0], 20.0, 1e-12);
  const std::vector<double> f = {100.0, 110.0, 200.0};
  const std::vector<C64> v = {{1, 0}, {3, 0}, {0, 0}};
  const auto s = autoeq::smoothed_db(f, v);
  EXPECT_NEAR(s[0], 10.0 * std::log10(5.0), 1e-12);  // 100 and 110 Hz share a band
  EXPECT_EQ(s[2], -200.0);
  EXPECT_EQ(autoeq::smoothed_db(f, std::vector<C64>(3)), std::vector<double>(3, -200.0));
}

TEST(AutoeqCrossover, FindsTheCrossoverOfASubAndItsSpeaker) {
  const Ir speaker = irs::driver(true, 120.0);
  const Ir sub = irs::driver(false, 120.0);
  const std::pair arrivals{autoeq::arrival(sub), autoeq::arrival(speaker)};
  const auto fc = autoeq::crossover_of(sub, speaker, arrivals, 1.0);
  ASSERT_TRUE(fc);
  EXPECT_NEAR(std::log2(*fc / 120.0), 0.0, 0.1);
  // A louder sub crosses higher.
  const auto louder = autoeq::crossover_of(sub, speaker, arrivals, 2.0);
  ASSERT_TRUE(louder);
  EXPECT_GT(*louder, *fc);

  for (const double gain : {0.0, -1.0, std::numeric_limits<double>::infinity()})
    EXPECT_FALSE(autoeq::crossover_of(sub, speaker, arrivals, gain)) << gain;
  const Ir silent{std::vector<double>(sub.samples.size(), 0.0), 0, sub.t0, 1, sub.rate};
  EXPECT_FALSE(autoeq::crossover_of(silent, speaker, {arrivals.second, arrivals.second}, 1.0));
}

TEST(AutoeqCrossover, AFirstLouderThroughoutCrossesWhereBothAreClosestToTheirMaxima) {
  // A sub 100 dB too loud stands above the speaker over the whole band, 30 to 500 Hz: no sign
  // change, and the crossover is where both stand equally near their own maxima.
  const Ir speaker = irs::driver(true, 120.0);
  const Ir sub = irs::driver(false, 120.0);
  const auto fc = autoeq::crossover_of(sub, speaker, {autoeq::arrival(sub), autoeq::arrival(speaker)}, 1e5);
  ASSERT_TRUE(fc);
  EXPECT_NEAR(std::log2(*fc / 120.0), 0.0, 0.2);
}

TEST(AutoeqCrossover, RelativePhaseReferredToADelay) {
  // A pure delay of 1 ms seen from 1 ms has no phase; from 0 it turns with the frequency.
  std::vector<double> f;
  std::vector<C64> h;
  for (double x = 100.0; x < 1000.0; x *= 1.05) {
    f.push_back(x);
    const double a = -2.0 * std::numbers::pi * x * 0.001;
    h.push_back({std::cos(a), std::sin(a)});
  }
  const auto at_delay = autoeq::relative_phase(h, f, 0.001, -30, -6);
  for (const auto& p : at_delay) {
    ASSERT_TRUE(p);
    EXPECT_NEAR(*p, 0.0, 1e-6);
  }
  const auto at_zero = autoeq::relative_phase(h, f, 0.0, -30, -6);
  EXPECT_NEAR(*at_zero[0], -36.0, 1e-6);  // 100 Hz · 1 ms = a tenth of a turn

  // A deep notch and a band far below the maximum have no phase; nor has a silent response.
  h[10] = h[10] * 0.01;
  for (std::size_t i = 0; i < 5; ++i) h[i] = h[i] * 1e-3;
  const auto gaps = autoeq::relative_phase(h, f, 0.001, -30, -6);
  EXPECT_FALSE(gaps[0]);
  EXPECT_FALSE(gaps[10]);
  EXPECT_TRUE(gaps[20]);
  const auto silent = autoeq::relative_phase(std::vector<C64>(f.size()), f, 0.0, -50, -15);
  EXPECT_TRUE(std::ranges::none_of(silent, [](const auto& p) { return p.has_value(); }));
}

}  // namespace
