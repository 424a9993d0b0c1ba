// Automatic delay and level, responses predicted through other equalisers and levels with their
// cache, gaps to the target, balance shifts, the anechoic curves and spectra without equaliser.
#include <gtest/gtest.h>

#include <sstream>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "app/measure/balance.hpp"
#include "app/measure/predict.hpp"
#include "autoeq/delay.hpp"
#include "recordings.hpp"

namespace {

using namespace app::measurement;
using namespace measure_test;
using app::measurement::Side;

// Flat ways through equal equalisers and no level offsets.
PredictionEntry plain() {
  const auto flat_eq = eqmodel::EqModel::hfd_default();
  return {WaysEq{{flat_eq, flat_eq}, {flat_eq, flat_eq}}, 0.0, 0.0};
}

TEST(Predict, AutoDelayAddsTheFoundDelayToWhatTheTargetHeldElseToTheWantedDelay) {
  auto r = results_of({Side::Left}, {recording(0, {0, 0, 0}, true)});
  const auto& rec = *r.recordings[0];
  const auto t = autoeq::auto_delay(*ir_of(rec, Part::Sub), *ir_of(rec, Part::Head), 0.0, 0.0);
  ASSERT_TRUE(t);
  const auto found = static_cast<std::int64_t>(std::round(*t * 93750.0));
  EXPECT_EQ(r.auto_delay(0, 7, 0.0), 7 + found);

  r.targets[0].held = model::Adjustments{0.0, 40};
  const auto moved = autoeq::auto_delay(*ir_of(rec, Part::Sub), *ir_of(rec, Part::Head), 7.0 / 93750.0 - 40.0 / 93750.0,
                                        0.0);
  ASSERT_TRUE(moved);
  EXPECT_EQ(r.auto_delay(0, 7, 0.0), 40 + static_cast<std::int64_t>(std::round(*moved * 93750.0)));

  EXPECT_FALSE(r.auto_delay(1, 0, 0.0));  // no such average
  const auto heads_only = results_of({Side::Left}, {recording(0, {std::nullopt, 0, 0})});
  EXPECT_FALSE(heads_only.auto_delay(0, 0, 0.0));  // no impulse responses
}

TEST(Predict, AutoLevelNeedsAWantedEntryForTheSideAndImpulseResponses) {
  const auto r = results_of({Side::Left, Side::Right},
                            {recording(0, {0, 0, 0}, true), recording(0, {0, 0, 0}, true), recording(1, {0, 0, 0})});
  const autoeq::Target target = autoeq::Flat{};
  EXPECT_FALSE(r.auto_level({}, target));
  // Only the right side is asked for, and its recording has no impulse response.
  const WantedOfAverage right[] = {{1, 0.0, 0}};
  EXPECT_FALSE(r.auto_level(right, target));
  const WantedOfAverage left[] = {{0, 0.0, 0}};
  const auto level = r.auto_level(left, target);
  // Two equal left positions weigh a half each: the level is that of one of them alone.
  const auto one = results_of({Side::Left}, {recording(0, {0, 0, 0}, true)});
  EXPECT_EQ(level, one.auto_level(left, target));
}

TEST(Predict, PredictedThroughSumsTheWaysAndNeedsAnEntryPerMember) {
  auto r = results_of({Side::Left}, {recording(0, {0, 0, 0}), recording(0, {0, 0, 0}), recording(0, {-6, -6, 0})});
  const PredictionEntry one[] = {plain()};
  const auto* curve = r.predicted_through(Pick{Pick::Average{0}}, 0, std::nullopt, one, 0.0);
  ASSERT_TRUE(curve);
  ASSERT_EQ(curve->size(), GRAPH_POINTS);
  // Two positions summing 0 dB and 0 dB and one summing −6 dB twice, in power.
  const double last_db = 20 * std::log10(2 * std::pow(10.0, -0.3));
  const double expected = 10 * std::log10((2 * 4.0 + std::pow(10.0, last_db / 10)) / 3.0);
  EXPECT_NEAR((*curve)[200], expected, 1e-6);

  const PredictionEntry two[] = {plain(), plain()};
  EXPECT_FALSE(r.predicted_through(Pick{Pick::Average{0}}, 0, std::nullopt, two, 0.0));
  EXPECT_FALSE(r.predicted_through(Pick{Pick::Average{0}}, 0, std::nullopt, {}, 0.0));

  // For a side, the side's last position alone, whatever the pick.
  const auto* last = r.predicted_through(Pick{Pick::Average{0}}, 0, Side::Left, one, 0.0);
  ASSERT_TRUE(last);
  EXPECT_NEAR((*last)[200], last_db, 1e-6);
  EXPECT_FALSE(r.predicted_through(Pick{Pick::Average{0}}, 0, Side::Right, one, 0.0));

  // A member without a sub response spoils the whole answer.
  auto partial = results_of({Side::Left}, {recording(0, {0, 0, 0}), recording(0, {std::nullopt, 0, 0})});
  EXPECT_FALSE(partial.predicted_through(Pick{Pick::Average{0}}, 0, std::nullopt, one, 0.0));
}

TEST(Predict, PredictedThroughLevelsAndEqualisers) {
  auto r = results_of({Side::Left}, {recording(0, {0, 0, 0})});
  auto entry = plain();
  entry.sub_offset_db = -200;  // the sub silenced: the head alone
  entry.eqs.head.now.bands[4].gain_db = 6;
  entry.eqs.head.now.bands[4].freq_hz = 1000;
  const PredictionEntry entries[] = {entry};
  const auto* curve = r.predicted_through(Pick{Pick::Position{0}}, 0, std::nullopt, entries, 0.0);
  ASSERT_TRUE(curve);
  const auto grid = graph_grid();
  const auto at_1k = std::lower_bound(grid.begin(), grid.end(), 1000.0) - grid.begin();
  EXPECT_NEAR((*curve)[at_1k], 6.0, 0.3);  // the new equaliser's band over the held flat one
  EXPECT_NEAR((*curve)[0], 0.0, 0.05);
}

TEST(Predict, PredictionsAreCachedUntilAnInputOrTheRecordingsChange) {
  auto r = results_of({Side::Left}, {recording(0, {0, 0, 0})});
  PredictionEntry entries[] = {plain()};
  const auto* first = r.predicted_through(Pick{Pick::Average{0}}, 0, std::nullopt, entries, 0.0);
  ASSERT_TRUE(first);
  const auto value = *first;
  EXPECT_EQ(r.predicted_through(Pick{Pick::Average{0}}, 0, std::nullopt, entries, 0.0), first);

  entries[0].eqs.sub.now.bands[0].gain_db = -3;  // one band of one equaliser
  const auto* changed = r.predicted_through(Pick{Pick::Average{0}}, 0, std::nullopt, entries, 0.0);
  ASSERT_TRUE(changed);
  EXPECT_NE(*changed, value);

  // A new run folded in: the same question gets the answer of the new recordings, not the old one.
  entries[0] = plain();
  const auto before = *r.predicted_through(Pick{Pick::Average{0}}, 0, std::nullopt, entries, 0.0);
  r.add(results_of({Side::Left}, {recording(0, {-10, -10, 0})}));
  const auto* after = r.predicted_through(Pick{Pick::Average{0}}, 0, std::nullopt, entries, 0.0);
  ASSERT_TRUE(after);
  EXPECT_LT((*after)[200], before[200] - 1.0);
  // The snapshot for other threads starts without cached answers.
  EXPECT_FALSE(r.shared().prediction);
}

TEST(Predict, TargetGapsOfTheLastPositionAndOfTheAverage) {
  const auto r = results_of({Side::Left}, {recording(0, {0, 0, 3}), recording(0, {0, 0, 9})});
  const autoeq::Target flat_target = autoeq::Flat{};
  const auto gaps = r.target_gap_db(Side::Left, flat_target, 20, 20000);
  ASSERT_TRUE(gaps);
  EXPECT_NEAR(gaps->first, 0.0, 1e-9);  // the target anchored on the last position itself
  // The average lies at 10·log10((10^0.3 + 10^0.9) / 2) against the target anchored at 9 dB.
  EXPECT_NEAR(gaps->second, 9.0 - 10 * std::log10((std::pow(10.0, 0.3) + std::pow(10.0, 0.9)) / 2), 0.01);
  EXPECT_EQ(r.target_gap_db(Side::Left, flat_target, 5000, 4000), (std::pair{0.0, 0.0}));
  EXPECT_FALSE(r.target_gap_db(Side::Right, flat_target, 20, 20000));
}

TEST(Predict, BalanceShiftsOverTheHeldOffsets) {
  Results r;
  r.offsets.monitors_db = {-2.0, std::nullopt};
  const Balance b{std::pair{1.0, 3.0}, std::nullopt, false};
  EXPECT_DOUBLE_EQ(r.balance_shift_db(b, false, Side::Left), -2 + 1 - (-2));
  EXPECT_DOUBLE_EQ(r.balance_shift_db(b, false, Side::Right), 3.0);
  EXPECT_DOUBLE_EQ(r.balance_shift_db(b, true, Side::Left), 0.0);  // no sub balance
}

TEST(Predict, AnechoicCurvesAreReadOncePerSystemAndAFailureIsLoggedOnce) {
  AnechoicCurves cache;
  const auto grid = graph_grid();
  auto broken = std::make_shared<speaker_system::System>();
  broken->name = "Brevalorne";
  broken->anechoic = speaker_system::Anechoic{{1, 2, 3}, {}};
  std::ostringstream log;
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(
      std::make_shared<spdlog::logger>("velamo", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
  const bool first = cache.get(broken, grid).has_value();
  const bool second = cache.get(broken, grid).has_value();
  spdlog::set_default_logger(previous);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  const auto lines = log.str();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  EXPECT_NE(lines.find("anechoic of Brevalorne: "), std::string::npos);

  EXPECT_FALSE(cache.get(std::make_shared<speaker_system::System>(), grid));  // none to read
}

TEST(Predict, AnechoicCurvesFollowTheMeasuredHead) {
  Plotted measured;
  const auto grid = graph_grid();
  measured.whole = std::vector<double>(grid.size(), 4.0);
  const AnechoicCurves::Pair anechoic{std::vector<double>(grid.size(), -1.0), std::vector<double>(grid.size(), 1.0)};
  const auto placed = anechoic_on(grid, measured, anechoic, 2.0);
  ASSERT_TRUE(placed);
  EXPECT_DOUBLE_EQ(placed->second[10], 4.0);
  EXPECT_DOUBLE_EQ(placed->first[10], -1.0 + 3.0 + 2.0);
  EXPECT_FALSE(anechoic_on(grid, Plotted{}, anechoic, 0.0));
}

TEST(Predict, WithoutEqDividesTheEqualiserOut) {
  const auto spectrum = flat(0.0);
  EXPECT_EQ(without_eq(spectrum, eqmodel::EqModel::hfd_default()), spectrum);
  auto eq = eqmodel::EqModel::hfd_default();
  eq.bands[2].gain_db = 6;
  eq.bands[2].freq_hz = 1500;
  const auto out = without_eq(spectrum, eq);
  const auto bin = static_cast<std::size_t>(1500.0 * FFT_LEN / RATE);
  EXPECT_NEAR(20 * std::log10(out.bins[bin].norm()), -6.0, 0.1);
}

}  // namespace
