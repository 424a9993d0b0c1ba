// Averaging of positions: rate conversion, time alignment by GCC-PHAT, moves of the sub way,
// the choice of the reference way, and the cases where nothing can be averaged.
#include "measure/average.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "measure/dsp.hpp"
#include "measure/sim.hpp"

namespace {

using namespace measure;
using namespace measure::average;
using analysis::Ir;
using session::Recorded;

constexpr program::Routing SUB = 0x0001, HEAD = 0x0006, BOTH = 0x0007;

// A band-limited response at 48 kHz whose main peak lies `delay` samples after t0 + 200.
Ir response(program::Routing routing, double delay, std::uint32_t rate = 48000, double scale = 1.0) {
  std::vector<double> base(rate / 2, 0.0);
  base[200] = 1.0;
  auto filters = sim::lr4(false, 48000, 4000);
  for (double& v : base) {
    for (auto& f : filters) v = f.run(v);
  }
  const std::size_t t0 = rate / 10;
  std::vector<double> x(t0 + rate / 2, 0.0);
  const double step = 48000.0 / rate;
  for (std::size_t i = t0; i < x.size(); ++i) {
    x[i] = scale * dsp::sinc_at(base, (static_cast<double>(i - t0) - delay) * step, std::min(1.0, 1.0 / step));
  }
  return Ir{std::move(x), 3, t0, routing, rate};
}

Recorded position(std::vector<Ir> irs) {
  analysis::Analysis a;
  a.rate = 48000;
  a.irs = std::move(irs);
  return Recorded{{}, "simulation", "simulation", {}, {}, std::move(a), std::nullopt, std::nullopt, 0, std::nullopt};
}

double max_diff(const std::vector<double>& a, const std::vector<double>& b, std::size_t from, std::size_t to) {
  double worst = 0;
  for (std::size_t i = from; i < to; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

TEST(Average, AtRateKeepsTheMagnitudeAndPutsTimeZeroOnASample) {
  const auto fast = response(HEAD, 0.0, 96000);
  EXPECT_EQ(at_rate(fast, 96000), fast);
  EXPECT_EQ(at_rate(fast, 0), fast);
  const auto slow = at_rate(fast, 48000);
  EXPECT_EQ(slow.rate, 48000u);
  EXPECT_EQ(slow.t0, 4800u);
  EXPECT_EQ(slow.routing, HEAD);
  const auto direct = response(HEAD, 0.0);
  // The step of 2 doubles the values, so the two rates agree on the response's magnitude.
  const auto p = std::max_element(direct.samples.begin(), direct.samples.end()) - direct.samples.begin();
  EXPECT_NEAR(slow.samples[static_cast<std::size_t>(p)], 2.0 * direct.samples[static_cast<std::size_t>(p)], 0.02);
}

TEST(Average, AlignsPositionsBeforeAveraging) {
  const auto a = position({response(SUB, 0.0), response(HEAD, 0.0)});
  const auto b = position({response(SUB, 2.5), response(HEAD, 2.5)});
  EXPECT_NEAR(delay(a.analysis->irs[1], b.analysis->irs[1]), 2.5, 0.05);
  const std::vector<Recorded> both{a, b};
  const auto avg = average_moved(both, {}, std::nullopt);
  ASSERT_TRUE(avg);
  ASSERT_EQ(avg->analysis->irs.size(), 2u);
  const auto& head = avg->analysis->irs[1];
  EXPECT_EQ(head.t0, 4800u);
  EXPECT_EQ(head.routing, HEAD);
  EXPECT_LT(max_diff(head.samples, a.analysis->irs[1].samples, 4800, 9000), 0.01);
  EXPECT_TRUE(avg->analysis->samples.empty());
  EXPECT_EQ(avg->curves.size(), 2u);
  EXPECT_FALSE(avg->offset);

  // A move of the second position shifts and scales its sub only.
  const Move moves[] = {{}, {0.001, -6.0}};
  const auto moved = average_moved(both, moves, std::nullopt);
  ASSERT_TRUE(moved);
  const auto& sub = moved->analysis->irs[0];
  const auto expected_b = response(SUB, 48.0, 48000, 0.5);  // aligned, then 1 ms later, −6 dB
  for (std::size_t i = 4800; i < 9000; ++i) {
    EXPECT_NEAR(sub.samples[i], 0.5 * (a.analysis->irs[0].samples[i] + expected_b.samples[i]), 0.01) << i;
  }
  EXPECT_LT(max_diff(moved->analysis->irs[1].samples, head.samples, 0, head.samples.size()), 1e-12);
  // Non-finite moves count as none.
  const Move broken[] = {{}, {NAN, INFINITY}};
  EXPECT_EQ(average_moved(both, broken, std::nullopt)->analysis->irs, avg->analysis->irs);
}

TEST(Average, TheReferenceWayAndTheWaysAveragedFollowWhatEveryPositionHas) {
  // The second position has no speaker way: "both" becomes the reference and the speaker way
  // drops out, the others stay.
  const auto a = position({response(SUB, 0.0), response(HEAD, 0.0), response(BOTH, 0.0)});
  const auto b = position({response(SUB, 1.0), response(BOTH, 1.0)});
  const std::vector<Recorded> both{a, b};
  const auto avg = average_moved(both, {}, std::nullopt);
  ASSERT_TRUE(avg);
  ASSERT_EQ(avg->analysis->irs.size(), 2u);
  EXPECT_EQ(avg->analysis->irs[0].routing, SUB);
  EXPECT_EQ(avg->analysis->irs[1].routing, BOTH);
  EXPECT_LT(max_diff(avg->analysis->irs[1].samples, a.analysis->irs[2].samples, 4800, 9000), 0.01);

  // Nothing to average.
  EXPECT_FALSE(average_moved({}, {}, std::nullopt));
  auto failed = a;
  failed.analysis = std::unexpected(MeasureError::NoReference{});
  const std::vector<Recorded> first_failed{failed, a};
  EXPECT_FALSE(average_moved(first_failed, {}, std::nullopt));
  const std::vector<Recorded> no_common{position({response(SUB, 0)}), position({response(HEAD, 0)})};
  EXPECT_FALSE(average_moved(no_common, {}, std::nullopt));
  // One position without a move is itself.
  const std::vector<Recorded> one{a};
  const Move none[] = {{}};
  const auto copy = average_moved(one, none, std::nullopt);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->analysis->irs, a.analysis->irs);
}

}  // namespace
