#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ampwire/iir.hpp"
#include "ampwire/iir_quantise.hpp"
#include "iir_designs.hpp"
#include "results.hpp"

using namespace ampwire::iir;
using ampwire::fake::error_text;
using iir_designs::Shape;

namespace {

// A section whose magnitude peaks at exactly 1 (at DC): a two-tap average.
constexpr Biquad kAverage{0.5, 0.5, 0.0, 0.0, 0.0};

Designed decode_words(const Words& w) {
  Designed out;
  for (std::size_t k = 0; k < SECTIONS; ++k) {
    out[k] = Biquad{from_word(w[5 * k + 2]), from_word(w[5 * k + 1]), from_word(w[5 * k]), from_word(w[5 * k + 4]),
                    from_word(w[5 * k + 3])};
  }
  return out;
}

// The largest deviation in dB where the design is within 60 dB of its peak, recomputed from the
// words with the plain response function rather than with the quantiser's own arithmetic.
double deviation_db(const Designed& designed, const Words& words) {
  const auto q = decode_words(words);
  const auto grid = analysis_grid();
  double peak = 0;
  std::vector<double> ref;
  for (double f : grid) {
    ref.push_back(cascade_magnitude(designed, f));
    peak = std::max(peak, ref.back());
  }
  double worst = 0;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (ref[i] < 0.001 * peak) continue;
    worst = std::max(worst, std::fabs(20 * std::log10(cascade_magnitude(q, grid[i]) / ref[i])));
  }
  return worst;
}

}  // namespace

TEST(FoldGain, RefusesBadDesigns) {
  const std::vector<Biquad> sixteen(16);
  EXPECT_EQ(error_text(fold_gain(sixteen, false, false, 0)), "invalid argument: 16 biquads, at most 15 per channel");
  EXPECT_EQ(error_text(fold_gain({}, false, false, NAN)), "channel gain (dB) out of range: NaN");
  EXPECT_EQ(error_text(fold_gain({}, false, true, -INFINITY)), "channel gain (dB) out of range: -inf");
  const std::vector<Biquad> nonfinite = {kAverage, {1, INFINITY, 0, 0, 0}};
  EXPECT_EQ(error_text(fold_gain(nonfinite, false, false, 0)), "invalid argument: biquad 2: non-finite coefficient");
  const std::vector<Biquad> unstable = {{1, 0, 0, 1.5, -0.4}};
  EXPECT_EQ(error_text(fold_gain(unstable, false, true, 0)),
            "invalid argument: biquad 1: unstable (a1 = 1.5, a2 = -0.4; need |a2| < 1 and |a1| < 1 − a2)");
  const std::vector<Biquad> on_the_edge = {{1, 0, 0, 0, 1.0}};
  EXPECT_FALSE(fold_gain(on_the_edge, false, false, 0));
}

// Where the gain goes: a free section, section 1, or an equal share of every active section.
TEST(FoldGain, PlacesTheGainWhereNoWordOverflows) {
  auto empty = fold_gain({}, false, false, 0).value();
  EXPECT_EQ(empty.biquads, Designed{});
  EXPECT_EQ(empty.gain, 1.0);
  EXPECT_FALSE(empty.spread);

  const std::vector<Biquad> one = {kAverage};
  auto free = fold_gain(one, false, false, 6).value();
  EXPECT_EQ(free.biquads[0], kAverage);
  EXPECT_NEAR(free.biquads[1].b0, 1.9952623149688795, 1e-15);
  EXPECT_EQ(free.biquads[1].a1, 0.0);
  EXPECT_FALSE(free.spread);

  const std::vector<Biquad> full(15, kAverage);
  auto spread = fold_gain(full, false, false, 30).value();
  EXPECT_TRUE(spread.spread);
  EXPECT_NEAR(spread.gain, 31.622776601683793, 1e-12);
  for (const auto& b : spread.biquads) EXPECT_NEAR(b.b0, 0.5 * 1.2589254117941673, 1e-12);

  auto inverted = fold_gain(full, true, false, -6).value();
  EXPECT_FALSE(inverted.spread);
  EXPECT_NEAR(inverted.biquads[0].b0, -0.5 * 0.5011872336272722, 1e-12);
  EXPECT_EQ(inverted.biquads[1], kAverage);

  // A section peaking at 2 is normalised; its peak joins the gain in the free section.
  const std::vector<Biquad> loud = {{1, 1, 0, 0, 0}};
  auto normalised = fold_gain(loud, false, false, 0).value();
  EXPECT_EQ(normalised.biquads[0], kAverage);
  EXPECT_EQ(normalised.biquads[1], (Biquad{2, 0, 0, 0, 0}));
  EXPECT_EQ(normalised.gain, 2.0);

  // Verbatim: only section 1 changes, nothing is normalised.
  auto verbatim = fold_gain(loud, true, true, 0).value();
  EXPECT_EQ(verbatim.biquads[0], (Biquad{-1, -1, 0, 0, 0}));
  EXPECT_EQ(verbatim.biquads[1], Biquad::pass_through());
  EXPECT_EQ(verbatim.gain, -1.0);
}

TEST(Quantise, RangeAndStabilityRefusals) {
  Designed d{};
  d[2] = Biquad{128.0, 0, 0, 0, 0};
  EXPECT_EQ(error_text(quantise(d)),
            "invalid argument: biquad 3: a coefficient is outside the 8.24 range (|x| < 128): "
            "Biquad { b0: 128.0, b1: 0.0, b2: 0.0, a1: 0.0, a2: 0.0 }");
  d[2] = Biquad{127.99999994, -128.0, 0, 0, 0};
  EXPECT_TRUE(quantise(d)) << error_text(quantise(d));

  Words w{};
  for (std::size_t k = 0; k < SECTIONS; ++k) w[5 * k + 2] = UNITY_WORD;
  w[5 * 4 + 4] = 16777216;  // a1 = 1, a2 = 0: a pole on the unit circle
  EXPECT_EQ(error_text(assess(Designed{}, w)), "invalid argument: biquad 5: unstable after 8.24 quantisation");

  const Designed zero{Biquad{0, 0, 0, 0, 0}, Biquad{0, 0, 0, 0, 0}};
  Words silent{};
  auto nothing = assess(zero, silent);
  ASSERT_TRUE(nothing) << error_text(nothing);
  EXPECT_TRUE(nothing->within_tolerance);
  EXPECT_EQ(nothing->worst_tolerance_db, 0.1);
  EXPECT_EQ(nothing->max_deviation_db, 0.0);
}

TEST(Quantise, EmptyChannelIsFifteenPassThroughSections) {
  const auto folded = fold_gain({}, false, false, 0).value();
  auto q = quantise_optimised(folded.biquads);
  ASSERT_TRUE(q) << error_text(q);
  for (std::size_t k = 0; k < SECTIONS; ++k) {
    EXPECT_EQ((std::array{q->words[5 * k], q->words[5 * k + 1], q->words[5 * k + 2], q->words[5 * k + 3],
                          q->words[5 * k + 4]}),
              (std::array<std::int32_t, 5>{0, 0, UNITY_WORD, 0, 0}));
  }
  EXPECT_EQ(q->max_deviation_db, 0.0);
  EXPECT_TRUE(q->within_tolerance);
}

// A design that plain rounding already reproduces within 0.01 dB keeps the plain words.
TEST(QuantiseOptimised, KeepsPlainWordsThatAreGoodEnough) {
  const std::vector<Biquad> mild = {iir_designs::design(Shape::Peak, 1000, 1, 3), iir_designs::design(Shape::HighShelf, 5000, 0.7, -2)};
  const auto folded = fold_gain(mild, false, false, 0).value();
  const auto plain = quantise(folded.biquads).value();
  ASSERT_LE(plain.max_deviation_db, 0.01);
  EXPECT_EQ(quantise_optimised(folded.biquads).value().words, plain.words);
}

// Realistic channels, including low corners where plain rounding of poles near z = 1 falls out
// of tolerance: the search is never worse than plain rounding by the measure the choice uses,
// its result stays within tolerance, and an independent recomputation of the deviation agrees.
TEST(QuantiseOptimised, NeverWorseThanPlainAndWithinTolerance) {
  struct Case {
    const char* name;
    std::vector<Biquad> biquads;
    double gain_db;
    bool reachable;  // within tolerance after the search
  };
  const std::vector<Case> cases = {
      {"woofer", iir_designs::channel(45, 450), -3, true},
      {"mid", iir_designs::channel(450, 3200), 0, true},
      {"tweeter", iir_designs::channel(3200, 40000), -8, true},
      {"sub", iir_designs::channel(20, 90), 6, true},
      {"LR4 at 20 Hz", {iir_designs::design(Shape::HighPass, 20, 0.7071), iir_designs::design(Shape::HighPass, 20, 0.7071)}, 0, true},
      // Beyond what 8.24 words can follow closely; the search still gets much nearer.
      {"deep high-pass", {iir_designs::design(Shape::HighPass, 12, 0.5), iir_designs::design(Shape::HighPass, 15, 1.3),
                          iir_designs::design(Shape::Peak, 25, 5, 6)}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folded = fold_gain(c.biquads, false, false, c.gain_db).value();
    const auto plain = quantise(folded.biquads).value();
    const auto best = quantise_optimised(folded.biquads).value();
    if (plain.within_tolerance) {
      EXPECT_TRUE(best.within_tolerance);
    }
    if (plain.within_tolerance == best.within_tolerance) {
      EXPECT_LE(best.max_deviation_db, plain.max_deviation_db);
    }
    if (c.reachable) {
      EXPECT_TRUE(best.within_tolerance) << best.worst_deviation_db << " dB at " << best.worst_hz;
    }
    if (!plain.within_tolerance) {
      EXPECT_LT(best.max_deviation_db, plain.max_deviation_db / 10);
    }
    EXPECT_NEAR(deviation_db(folded.biquads, best.words), best.max_deviation_db, 1e-6);
    EXPECT_EQ(assess(folded.biquads, best.words).value().max_deviation_db, best.max_deviation_db);
    EXPECT_GT(best.smallest_coefficient, 0.0);
  }
}
