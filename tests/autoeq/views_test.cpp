#include "autoeq/views.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "irs.hpp"

namespace {

using measure::analysis::Ir;

std::vector<double> plot_freqs() { return response::log_frequencies(120, 20.0, 2000.0); }

std::size_t peak_index(const std::vector<double>& x) {
  return static_cast<std::size_t>(std::ranges::max_element(x, {}, [](double v) { return std::abs(v); }) - x.begin());
}

TEST(AutoeqViews, SubAndSpeakerTogether) {
  const Ir speaker = irs::driver(true, 100.0);
  const Ir sub = irs::driver(false, 100.0);
  const auto f = plot_freqs();
  const auto v = autoeq::views(sub, speaker, f, 0.0, 0.0);
  ASSERT_TRUE(v.crossover_hz);
  EXPECT_NEAR(std::log2(*v.crossover_hz / 100.0), 0.0, 0.1);
  ASSERT_EQ(v.time_ms.size(), 2000u);  // 90 ms at 48 kHz, reduced
  EXPECT_NEAR(v.time_ms.front(), -10.0, 0.05);
  for (const auto& curves : {v.impulse, v.step_response}) {
    for (const auto& c : curves) EXPECT_EQ(c.size(), 2000u);
  }
  EXPECT_NEAR(v.impulse[2][700], v.impulse[0][700] + v.impulse[1][700], 1e-12);
  // The reference time is the peak of the sum, about time zero for this pair.
  EXPECT_LT(std::abs(v.reference_s), 0.005);
  for (const auto& p : v.phase) {
    ASSERT_EQ(p.size(), f.size());
    EXPECT_TRUE(std::ranges::any_of(p, [](const auto& x) { return x.has_value(); }));
  }
  // The wider band keeps at least as many phases.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_GE(std::ranges::count_if(v.phase_wide[i], [](const auto& x) { return x.has_value(); }),
              std::ranges::count_if(v.phase[i], [](const auto& x) { return x.has_value(); }));
  }
}

TEST(AutoeqViews, APresentDelayMovesTheFirstResponseLater) {
  const Ir speaker = irs::driver(true, 100.0);
  const Ir sub = irs::driver(false, 100.0);
  const auto f = plot_freqs();
  const auto at_zero = autoeq::views(sub, speaker, f, 0.0, 0.0);
  const auto later = autoeq::views(sub, speaker, f, 0.5, 0.0);
  const auto peak_ms = [](const autoeq::Views& v, std::size_t i) { return v.time_ms[peak_index(v.impulse[i])]; };
  // The longer span is reduced to 2000 points about 0.3 ms apart.
  EXPECT_NEAR(peak_ms(later, 0) - peak_ms(at_zero, 0), 500.0, 0.5);
  EXPECT_NEAR(peak_ms(later, 1), peak_ms(at_zero, 1), 0.5);
  // A level difference of +100 dB is taken as +60 dB.
  const auto loud = autoeq::views(sub, speaker, f, 0.0, 100.0);
  const auto capped = autoeq::views(sub, speaker, f, 0.0, 60.0);
  EXPECT_EQ(loud.impulse[0], capped.impulse[0]);
  EXPECT_EQ(loud.crossover_hz, capped.crossover_hz);
}

TEST(AutoeqViews, WhatTheResponsesDoNotAllowStaysEmpty) {
  const auto f = plot_freqs();
  // No arrivals: the span runs from −10 ms to +80 ms around time zero, and no phase or crossover.
  const Ir silent{std::vector<double>(48000, 0.0), 0, 4800, 1, 48000};
  const auto none = autoeq::views(silent, silent, f, 0.0, 0.0);
  EXPECT_FALSE(none.crossover_hz);
  EXPECT_NEAR(none.time_ms.front(), -10.0, 1e-9);
  EXPECT_NEAR(none.time_ms.back(), 80.0, 1e-9);
  for (const auto& p : none.phase) EXPECT_TRUE(std::ranges::none_of(p, [](const auto& x) { return x.has_value(); }));

  // A second response without a rate: the first's rate sets the axis, the second is zeros.
  const Ir sub = irs::driver(false, 100.0);
  Ir no_rate = irs::driver(true, 100.0);
  no_rate.rate = 0;
  const auto half = autoeq::views(sub, no_rate, f, 0.0, 0.0);
  EXPECT_FALSE(half.crossover_hz);
  ASSERT_FALSE(half.time_ms.empty());
  EXPECT_TRUE(std::ranges::all_of(half.impulse[1], [](double x) { return x == 0.0; }));
  EXPECT_TRUE(std::ranges::any_of(half.impulse[0], [](double x) { return x != 0.0; }));

  // Neither has a rate: no time curves at all.
  Ir sub_no_rate = sub;
  sub_no_rate.rate = 0;
  EXPECT_TRUE(autoeq::views(sub_no_rate, no_rate, f, 0.0, 0.0).time_ms.empty());
}

TEST(AutoeqViews, AShortSpanKeepsEverySample) {
  // At 20 kHz the silent span of 90 ms is 1801 samples: every one is kept, a step of 1 apart.
  const Ir silent{std::vector<double>(20000, 0.0), 0, 2000, 1, 20000};
  const auto v = autoeq::views(silent, silent, plot_freqs(), 0.0, 0.0);
  ASSERT_EQ(v.time_ms.size(), 1801u);
  EXPECT_NEAR(v.time_ms[1] - v.time_ms[0], 0.05, 1e-12);
}

}  // namespace
