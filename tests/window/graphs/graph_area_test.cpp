// The graph area's rules and the predicted curves: curve names and colours, side and plot
// choices, the bass zoom, the per-way equalisers and the predictions.
#include "window/graphs/graph_area.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "app/measure/predicted.hpp"
#include "text/i18n.hpp"

namespace {

using namespace app::measure_view;
using ampwire::eq::EqBandType;
using eqmodel::Band;
using eqmodel::EqModel;
// Macros, not constants, so that the compiler joins them with the string literals beside them:
// "+1.25" NB_SP "ms" becomes a single literal.
#define NB_SP "\u00a0"
#define MINUS "\u2212"

class GraphArea : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_current(i18n::Lang::En); }
  // The language is global state: resetting it here keeps the switch to French in one test from
  // reaching whatever runs next.
  void TearDown() override { i18n::CURRENT = 0; }
};

TEST_F(GraphArea, CurvesAreNamedAndColouredForTheScheme) {
  EXPECT_EQ(curve_name(Curve::Predicted), "Predicted with the EQ");
  EXPECT_EQ(curve_name(Curve::Predicted, Prediction::Proposal), "Predicted with the proposal");
  EXPECT_EQ(curve_name(Curve::Predicted, Prediction::LastPosition),
            "Predicted with the EQ, last position");
  EXPECT_EQ(anechoic_name(Curve::Sub), "Sub (anechoic)");
  app::theme::Tokens light{}, dark{};
  // The two token sets differ only in this flag, so the two colours expected for Sub show that
  // curve_colour chooses by it.
  dark.dark = true;
  using app::theme::Color;
  EXPECT_EQ(curve_colour(Curve::Sub, light), (Color{167, 92, 41, 255}));
  EXPECT_EQ(curve_colour(Curve::Speaker, light), (Color{52, 98, 168, 255}));
  EXPECT_EQ(curve_colour(Curve::WholeRaw, light), (Color{36, 130, 97, 255}));
  EXPECT_EQ(curve_colour(Curve::Final, light), (Color{129, 71, 160, 255}));
  EXPECT_EQ(curve_colour(Curve::Sub, dark), (Color{238, 132, 58, 255}));
  EXPECT_TRUE(curve_dashed(Curve::Target));
  EXPECT_FALSE(curve_dashed(Curve::Final));
  i18n::set_current(i18n::Lang::Fr);
  EXPECT_EQ(anechoic_name(Curve::Speaker), "Enceinte (anéchoïque)");
}

TEST_F(GraphArea, TheSideIndexNeverUnderflows) {
  // The index is held to the last side, so 5 of 2 gives 1. With no sides, count − 1 would wrap
  // round in unsigned arithmetic, hence the empty result.
  EXPECT_EQ(side_shown(0, 2), 0u);
  EXPECT_EQ(side_shown(5, 2), 1u);
  EXPECT_EQ(side_shown(0, 0), std::nullopt);  // recordings without a side
}

TEST_F(GraphArea, PlotsShareTheHeight) {
  EXPECT_EQ(plot_count(false, false, true, true, true),
            1u);  // without the expert view: the response
  EXPECT_EQ(plot_count(true, true, true, true, false), 1u);  // no phase data: no phases, no time
  EXPECT_EQ(plot_count(true, true, true, true, true), 3u);
  // In the expert view the three middle flags decide, and with all of them off the count is zero.
  EXPECT_EQ(plot_count(true, false, false, false, true), 0u);
  // Three plots leave two gaps of 14: (500 − 28) / 3 ≈ 157.33. At a height of 300 the same sum
  // gives 90.67, and the minimum of 120 applies instead.
  EXPECT_NEAR(plot_height(500, 8, 3), (500 - 2 * 14) / 3.0, 1e-4);
  EXPECT_EQ(plot_height(300, 8, 3), 120);
}

TEST_F(GraphArea, BassZoom) {
  // A known crossover of 100 Hz gives 100 / 5 to 100 × 5. Without one the fallback of 150 Hz is
  // spread wider, 150 / 6 to 150 × 6. The flag set to true lowers only the bottom end, to 100 /
  // 10.
  EXPECT_EQ(bass_range(false, 100.0, 150.0), (std::pair{20.0, 500.0}));
  EXPECT_EQ(bass_range(false, std::nullopt, 150.0), (std::pair{25.0, 900.0}));
  EXPECT_EQ(bass_range(true, 100.0, 150.0), (std::pair{10.0, 500.0}));
  // 5 × 6000 would be 30000, so the top is cut, and the bottom becomes 20000 / 1500 ≈ 13.33 rather
  // than 6000 / 5 = 1200.
  const auto [lo, hi] = bass_range(false, 6000.0, 150.0);  // the top held at 20 kHz
  EXPECT_DOUBLE_EQ(hi, 20000.0);
  EXPECT_NEAR(lo, 20000.0 / 1500.0, 1e-9);
  // The tolerance is no fixed number of hertz: 1 Hz off at 500 still matches, 0.3 Hz off at 20
  // does not.
  EXPECT_TRUE(shows_bass(std::pair{20.1, 499.0}, {20.0, 500.0}));
  EXPECT_FALSE(shows_bass(std::pair{20.3, 500.0}, {20.0, 500.0}));
  EXPECT_FALSE(shows_bass(std::nullopt, {20.0, 500.0}));

  const std::vector<double> f{20, 40, 80, 160, 320};
  const std::vector<double> sub{0, 0, -2, -10, -20};
  const std::vector<double> spk{-20, -5, -3, 0, 0};
  // The sub is still above the speaker at 80 Hz (−2 against −3) and below it at 160 Hz (−10
  // against 0), so the estimate is the geometric mean of the two, about 113 Hz. A known crossover
  // goes before the curves, and an empty curve leaves 150 Hz.
  EXPECT_DOUBLE_EQ(crossover_estimate(std::nullopt, f, sub, spk), std::sqrt(80.0 * 160.0));
  EXPECT_DOUBLE_EQ(crossover_estimate(90.0, f, sub, spk), 90.0);
  EXPECT_DOUBLE_EQ(crossover_estimate(std::nullopt, f, sub, {}), 150.0);
}

TEST_F(GraphArea, TimeResponsesAreScaledToTheSumsPeak) {
  std::vector<std::vector<double>> series{{0.5, -1}, {2, 0}, {-4, 1}};
  // The peak is taken by magnitude, 4, and the sign is kept, so −4 becomes −1. A sum of zeros has
  // no peak to divide by and leaves the series as they were.
  scale_to_sum(series, std::vector<double>{-4, 1});
  EXPECT_EQ(series[0], (std::vector<double>{0.125, -0.25}));
  EXPECT_EQ(series[2], (std::vector<double>{-1, 0.25}));
  std::vector<std::vector<double>> silent{{1, 2}};
  scale_to_sum(silent, std::vector<double>{0, 0});
  EXPECT_EQ(silent[0], (std::vector<double>{1, 2}));
}

// The default equaliser with one band replaced; the expected values below count on the default
// adding no gain.
EqModel with_gain(std::size_t band, double hz, double db) {
  EqModel m = EqModel::hfd_default();
  m.bands[band] = Band{EqBandType::BoostCut, hz, 1, db, true};
  return m;
}

TEST_F(GraphArea, PredictionDividesOutTheMeasuredEqualiser) {
  // The equaliser switched off now: a +4 dB band during the measurement reads −4 dB.
  const std::vector<double> grid{100, 1000, 10000};
  const std::vector<EqModel> now{EqModel::hfd_default()};
  const std::vector<EqModel> then{with_gain(4, 1000, 4)};
  const std::vector<Record> records{
      {with_eqs(1, 1, std::nullopt, grid, now), with_eqs(1, 1, std::nullopt, grid, then)}};
  const std::vector<double> whole{-1, -2, -3};
  const auto p = predicted_whole(whole, records);
  // The first check uses the band's computed gain at 1 kHz and is tight; the next uses the nominal
  // 4 dB, −2 − 4 = −6, and needs the wider margin.
  EXPECT_NEAR(p[1], -2 - then[0].magnitude_db(1000), 1e-9);
  EXPECT_NEAR(p[1], -6, 0.05);
  // A vanishing measured response counts as 1e−9, not a division by zero.
  const std::vector<Record> odd{{{{1, 0}, {1, 0}, {1, 0}}, {{0, 0}, {1, 0}, {1, 0}}}};
  // 1 / 1e−9 is 1e9, or +180 dB on top of the −1 dB of the whole.
  EXPECT_NEAR(predicted_whole(whole, odd)[0], -1 + 180, 1e-9);
  // No records: the mean over one, of nothing.
  EXPECT_NEAR(predicted_whole(whole, {})[2], -3 - 180, 1e-9);
  // Two records: their mean, divided once.
  const std::vector<Record> two{{{{2, 0}}, {{1, 0}}}, {{{2, 0}}, {{1, 0}}}};
  // Each record has the ratio 2 and so has their mean, 6.02 dB; a plain sum would give 4, or 12.04
  // dB.
  EXPECT_NEAR(predicted_whole(std::vector<double>{0}, two)[0], 20 * std::log10(2.0), 1e-9);
}

TEST_F(GraphArea, WithEqsWeighsTheSectionsByWay) {
  const std::vector<double> grid{1000};
  const std::vector<EqModel> eqs{EqModel::hfd_default(), EqModel::hfd_default()};
  const std::vector<std::vector<C64>> w{{{0.25, 0}}, {{0.75, 0}}};
  const bool subs[] = {true, false};
  const auto h = with_eqs(2.0, 1.0, Shares{w, subs}, grid, eqs);
  // The factor 2 reaches only the section marked as sub; the other takes the head factor, 1. The
  // sum is 1.25.
  EXPECT_NEAR(h[0].re, 0.25 * 2 + 0.75, 1e-12);
  // Without shares: the product, with the head factor.
  const auto one = with_eqs(2.0, 0.5, std::nullopt, grid, eqs);
  EXPECT_NEAR(one[0].re, 0.5, 1e-12);
  EXPECT_NEAR(factor_of(6.0206), 2.0, 1e-4);
}

TEST_F(GraphArea, WaysOfAnEqualiserPair) {
  const EqModel a = with_gain(0, 50, 3), b = with_gain(1, 100, -2), c = with_gain(2, 200, 1);
  // With a single equaliser in each list, sub and head share it and no sections are needed.
  auto ways = ways_eq({{a}, {b}}, nullptr);
  ASSERT_TRUE(ways);
  EXPECT_EQ(ways->sub, (WayEq{a, b}));
  EXPECT_EQ(ways->head, (WayEq{a, b}));
  shared_eq::Sections s;
  s.subs = {false, true};
  ways = ways_eq({{a, c}, {b, b}}, &s);
  ASSERT_TRUE(ways);
  // The sub way is the second entry of each list, c and b; the head takes the first, a and b.
  EXPECT_EQ(ways->sub, (WayEq{c, b}));
  EXPECT_EQ(ways->head, (WayEq{a, b}));
  // Two equalisers in a list without sections: nothing tells which one is the sub's, so there is
  // no result.
  EXPECT_FALSE(ways_eq({{a, c}, {b, b}}, nullptr));
  s.subs = {false, false};
  EXPECT_FALSE(ways_eq({{a, c}, {b, b}}, &s));  // no sub way
  s.subs = {false, false, true};
  EXPECT_FALSE(ways_eq({{a, c}, {b, b}}, &s));  // the sub way lies beyond the lists
}

TEST_F(GraphArea, SubSettingsInTheNotes) {
  // The gain comes first in the argument but last in the text. The delay is a whole count, about
  // 94 to the millisecond, and a gain of zero carries no sign.
  EXPECT_EQ(info_of({2.0, 117}), "+1.25" NB_SP "ms, +2.0" NB_SP "dB");
  EXPECT_EQ(info_of({0.0, -94}), MINUS "1.00" NB_SP "ms, 0.0" NB_SP "dB");
}

}  // namespace
