/*
 * Exercises the band search from its parts up to whole runs. The first tests drive the thread team
 * that hands out numbered items and gathers results in index order. The next ones overwrite a flat
 * problem's wanted curve, the level in dB the bands should add, and check which starting bands are
 * proposed and how the passes pull gains back. The last ones run the complete search on a room
 * with one peak and one dip, checking its limits, its independence from the worker count and its
 * cancelling.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

#include "autoeq/fit.hpp"
#include "autoeq/parallel.hpp"
#include "rooms.hpp"

namespace {

using namespace autoeq;
using ampwire::eq::EqBandType;

// The search takes one set of roles per member; these problems have a single member.
std::vector<Roles> one(const Roles& roles) { return {roles}; }

// The search's shape: one long item beside one that hands in rounds of its own, which every
// thread of the team, the one that waits for the outer round included, takes items of.
TEST(AutoeqSearch, ATeamRunsRoundsHandedInFromItsOwnItems) {
  for (std::size_t workers : {1u, 2u, 3u, 8u}) {
    Team team(workers);
    std::atomic<int> long_done{0};
    const auto outer = team.map(2, [&](std::size_t which) -> std::vector<std::size_t> {
      if (which == 0) {
        // The sleep keeps one thread busy while the other item hands in its rounds, so those must
        // get done without it.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        long_done = 1;
        return {};
      }
      std::vector<std::size_t> all;
      // Round sizes run from 0 to 19, so an empty round is covered too. Pass 2 contributes 200 and
      // 201.
      for (std::size_t pass = 0; pass < 20; ++pass)
        for (std::size_t v : team.map(pass, [&](std::size_t i) { return pass * 100 + i; })) all.push_back(v);
      return all;
    });
    // map() returns after its last item has ended, so the slow item's flag must be set by now.
    EXPECT_EQ(long_done.load(), 1);
    ASSERT_EQ(outer.size(), 2u);
    std::vector<std::size_t> expected;
    for (std::size_t pass = 0; pass < 20; ++pass)
      for (std::size_t i = 0; i < pass; ++i) expected.push_back(pass * 100 + i);
    EXPECT_EQ(outer[1], expected) << workers;

    // A failure inside an inner round reaches the item that handed it in, and through it the
    // outer round.
    const auto failing = [&](std::size_t which) {
      // Item 1 of the outer round fails through item 2 of its inner one. The throw inside the
      // conditional leaves the lambda's return type that of i.
      return which == 1 ? team.map(4, [](std::size_t i) { return i == 2 ? throw std::runtime_error("x") : i; }).size()
                        : which;
    };
    // With several workers a failure comes out wrapped as ThreadFailure; a single worker lets the
    // original exception through.
    if (workers > 1) EXPECT_THROW(team.map(3, failing), ThreadFailure) << workers;
    else EXPECT_THROW(team.map(3, failing), std::runtime_error);
    EXPECT_EQ(team.map(3, [](std::size_t i) { return i; }).size(), 3u);  // the team goes on
  }
  EXPECT_GE(default_workers(), 1u);
  EXPECT_LE(default_workers(), 8u);
}

TEST(AutoeqSearch, ATeamKeepsIndexOrderOverManyRoundsAndCarriesAFailure) {
  for (std::size_t workers : {1u, 2u, 8u}) {
    Team team(workers);
    for (std::size_t round = 0; round < 50; ++round) {
      // The same team is reused for 50 rounds of 0 to 6 items. Multiplying by the round number
      // exposes a result left over from an earlier round.
      const auto got = team.map(round % 7, [&](std::size_t i) { return i * round; });
      ASSERT_EQ(got.size(), round % 7);
      for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i * round) << workers;
    }
    const auto failing = [](std::size_t i) { return i == 3 ? throw std::runtime_error("x") : i; };
    if (workers > 1) {
      EXPECT_THROW(team.map(10, failing), ThreadFailure);
      EXPECT_EQ(team.map(3, [](std::size_t i) { return i; }).size(), 3u);  // the team goes on
    } else {
      EXPECT_THROW(team.map(10, failing), std::runtime_error);
    }
  }
}

TEST(AutoeqSearch, CandidatesFromAPositiveErrorAndItsShelves) {
  // A broad 4 dB dip everywhere below 10 kHz: one positive segment.
  Problem p = rooms::flatten({}, Settings{});
  // 1 + sin never drops below zero, so no change of sign splits the error into several segments.
  for (std::size_t i = 0; i < p.wanted.size(); ++i) p.wanted[i] = i < p.below_10k ? 1.0 + std::sin(i * 0.01) : 0;
  // A fit without bands adds nothing, which leaves the whole wanted curve as the error.
  const Fit empty(p, {}, {});
  const auto cands = p.candidates(empty, one(default_roles()), 4);
  // The default roles share one range: one bell, then a low and a high shelf.
  ASSERT_EQ(cands.size(), 3u);
  // The order is part of what is checked. The low shelf goes to slot 0 and the high one to slot 8,
  // the bands whose default roles list them.
  EXPECT_EQ(cands[0].band.kind, EqBandType::BoostCut);
  EXPECT_EQ(cands[0].slot, 0u);
  EXPECT_EQ(cands[1].band.kind, EqBandType::ShelfLo);
  EXPECT_EQ(cands[1].slot, 0u);
  EXPECT_EQ(cands[2].band.kind, EqBandType::ShelfHi);
  EXPECT_EQ(cands[2].slot, 8u);

  // A member that has a low shelf already is offered only the high one.
  const Fit with_shelf(p, {cands[1]}, {});
  const auto again = p.candidates(with_shelf, one(default_roles()), 4);
  for (const Fitted& c : again) EXPECT_NE(c.band.kind, EqBandType::ShelfLo);
}

TEST(AutoeqSearch, SmallErrorsAndBoostsBelowTheNoBoostFrequencyGiveNoBell) {
  // Satellite roles still allow a high shelf, so the loops below look for bells and do not require
  // an empty list.
  const Roles bells = satellite_roles();
  Problem p = rooms::flatten({}, Settings{});
  for (std::size_t i = 0; i < p.wanted.size(); ++i) p.wanted[i] = i < p.below_10k ? 0.04 : 0;
  const Fit empty(p, {}, {});
  for (const Fitted& c : p.candidates(empty, one(bells), 4)) EXPECT_NE(c.band.kind, EqBandType::BoostCut);

  // Wanted boost below 100 Hz only, where nothing may be boosted: no bell; a cut there is fine.
  Problem q = rooms::flatten({}, rooms::settings_with([](Settings& s) { s.no_boost_below_hz = 100; }));
  // Stopping at 90 Hz keeps the wanted boost clear of the 100 Hz limit.
  for (std::size_t i = 0; i < q.wanted.size(); ++i) q.wanted[i] = q.freqs[i] < 90 ? 3.0 : 0.0;
  const Fit none(q, {}, {});
  for (const Fitted& c : q.candidates(none, one(bells), 4)) EXPECT_NE(c.band.kind, EqBandType::BoostCut);
  // The fit from the boost case is used again, so candidates() has to work from the wanted curve
  // as it stands at the call.
  for (std::size_t i = 0; i < q.wanted.size(); ++i) q.wanted[i] = q.freqs[i] < 90 ? -3.0 : 0.0;
  const auto cuts = q.candidates(none, one(bells), 4);
  ASSERT_FALSE(cuts.empty());
  EXPECT_EQ(cuts[0].band.kind, EqBandType::BoostCut);
  EXPECT_LT(cuts[0].band.gain_db, 0);
  EXPECT_LT(cuts[0].band.freq_hz, 90);
}

TEST(AutoeqSearch, ShelfCornerWhereTheMeanErrorIsLargest) {
  Problem p = rooms::flatten({}, Settings{});
  std::vector<double> error(p.freqs.size(), 0.0);
  // The running mean is 4 at each point below 70 Hz and falls with the first -1 after it. The
  // points before tie, and the last of them must win.
  for (std::size_t i = 0; i < error.size(); ++i) error[i] = p.freqs[i] < 70 ? 4.0 : -1.0;
  Fitted shelf;
  shelf.hz_range = {20, 200};
  shelf.q_range = {0.5, 1.0};
  shelf.gain_range = {-12, 6};
  // The starting Q of 0.3 lies below the allowed 0.5 on purpose: start_shelf() has to replace it,
  // along with the corner and the gain.
  shelf.band = {EqBandType::ShelfLo, 50, 0.3, 0, true};
  p.start_shelf(shelf, error);
  // The mean from the grid's start stays largest up to the last point below 70 Hz.
  EXPECT_EQ(shelf.band.freq_hz, p.freqs[p.count_below(70) - 1]);
  EXPECT_EQ(shelf.band.q, 0.7);
  EXPECT_GT(shelf.band.gain_db, 1.0);
}

TEST(AutoeqSearch, BoostAndCutPassesPullBandsBack) {
  Problem p = rooms::flatten({}, rooms::settings_with([](Settings& s) { s.no_boost_below_hz = 50; }));
  p.give_back_db = {3.0};
  Fitted boost;
  boost.q_range = {0.5, 10};
  boost.gain_range = {-12, 6};
  boost.band = {EqBandType::BoostCut, 40, 1, 4, true};
  std::vector<Fitted> bands = {boost};
  p.lower_low_boosts(bands, 1);
  // The 40 Hz boost lies under the 50 Hz limit and is reduced to four fifths, 4 * 0.8 = 3.2 dB,
  // not removed.
  EXPECT_NEAR(bands[0].band.gain_db, 3.2, 1e-12);

  Rules rules;
  rules.max_cut_above_db = 6;
  Problem q = rooms::flatten({}, Settings::with_rules(Flat{}, rules, {}, std::nullopt));
  // The copied gain range reaches down to -12, so -8 dB is within the band's own range and it is
  // max_cut_above_db that forces the easing.
  Fitted cut = boost;
  cut.band = {EqBandType::BoostCut, 1000, 1, -8, true};
  bands = {cut};
  q.ease_deep_cuts(bands, 1);
  const double g = bands[0].band.gain_db;
  // A pass multiplies the gain by 0.95: -8 becomes -7.6, then -7.22. Solving for the exponent must
  // therefore give a whole number; both gains are negative, so the logarithm is defined.
  const double passes = std::log(g / -8.0) / std::log(0.95);
  EXPECT_NEAR(passes, std::round(passes), 1e-9);
  EXPECT_GE(passes, 1.0);
  double deepest = 0;
  // Depth is taken from the band after rounding to its stored steps, at the grid points from
  // q_split_count up. The raw gain could differ from it by a rounding step.
  for (std::size_t i = q.q_split_count; i < q.freqs.size(); ++i)
    deepest = std::min(deepest, in_range(bands[0].band).snapped().section().magnitude_db(q.freqs[i]));
  EXPECT_GE(deepest, -6.05);
  Fitted deeper = bands[0];
  deeper.band.gain_db = g / 0.95;  // one pass less was still too deep
  double before = 0;
  for (std::size_t i = q.q_split_count; i < q.freqs.size(); ++i)
    before = std::min(before, in_range(deeper.band).snapped().section().magnitude_db(q.freqs[i]));
  // Together with the check above this shows that easing stops at the first pass within 6 dB, give
  // or take 0.05, and takes off no more than needed.
  EXPECT_LT(before, -6.05);
}

// Shared by the search and by the test that checks its limits, so both see the same values.
Settings room_settings() {
  Rules rules;
  rules.max_boost_db = 6;
  return Settings::with_rules(Flat{}, rules, {}, std::nullopt);
}

// The two results of one search; both stay empty when it is cancelled.
struct Searched {
  std::optional<Scored> growth, reference;
};

Searched search_room(std::size_t workers, CancelFlag cancel = std::make_shared<std::atomic<bool>>(false)) {
  const Settings settings = room_settings();
  Problem p = rooms::flatten({{50, 5, 8}, {120, 4, -6}}, settings, cancel);
  p.workers = workers;
  // A coarser copy with every other frequency point, which the search takes beside the full
  // problem.
  const Problem d = p.decimated(autoeq::every_other(p.freqs.size()));
  auto [growth, reference] = p.search(one(settings.roles), settings.max_evaluations, d);
  // The names bound above refer to parts of the returned object, so without the moves the band
  // lists would be copied.
  return {std::move(growth), std::move(reference)};
}

TEST(AutoeqSearch, ARoomModeAndDipAreBroughtNearTheTargetWithinTheLimits) {
  const Settings settings = room_settings();
  const Problem p = rooms::flatten({{50, 5, 8}, {120, 4, -6}}, settings);
  const Searched s = search_room(default_workers());
  ASSERT_TRUE(s.growth);
  ASSERT_TRUE(s.reference);
  for (const Scored* result : {&*s.growth, &*s.reference}) {
    // The levels are worked out afresh from the returned bands on the full grid, not taken from
    // the search's own score.
    const Fit fit(p, result->bands, {});
    const auto levels = fit.levels();
    for (std::size_t i = 0; i < p.freqs.size(); ++i)
      if (p.freqs[i] >= 20 && p.freqs[i] <= 500) {
        // The span holds both modes: near 50 Hz the wanted level is about -8 dB, near 120 Hz about
        // +6.
        EXPECT_NEAR(levels[i], p.wanted[i], 1.5) << p.freqs[i] << " Hz";
      }
    for (const eqmodel::Band& band : fit.effective()) EXPECT_LE(band.gain_db, settings.max_boost_db);
    // Overlapping bands add up, so the summed level needs its own check besides the limit on
    // single bands.
    for (double level : levels) EXPECT_LE(level, settings.boost_ceiling_db + 0.1);
    EXPECT_LT(result->loss, 1.0);
  }
}

TEST(AutoeqSearch, TheSameBandsWhateverTheNumberOfWorkers) {
  const Searched alone = search_room(1);
  ASSERT_TRUE(alone.growth && alone.reference);
  for (const std::size_t workers : {2u, 8u}) {
    const Searched many = search_room(workers);
    ASSERT_TRUE(many.growth && many.reference);
    // Equality is exact, without a tolerance: sums must be formed in the same order however the
    // items are shared out.
    EXPECT_EQ(alone.growth->loss, many.growth->loss) << workers;
    EXPECT_EQ(alone.growth->bands, many.growth->bands) << workers;
    EXPECT_EQ(alone.reference->bands, many.reference->bands) << workers;
  }
}

TEST(AutoeqSearch, ACancelledSearchGivesNothing) {
  // The flag is set before the search begins, so even the first results must be withheld.
  const auto cancel = std::make_shared<std::atomic<bool>>(true);
  const Searched s = search_room(4, cancel);
  EXPECT_FALSE(s.growth);
  EXPECT_FALSE(s.reference);
}

}  // namespace
