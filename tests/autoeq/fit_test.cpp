/*
 * Checks the loss that the equaliser search minimises, its gradient and the search itself on small
 * synthetic rooms. Bands and a problem go into a Fit, which turns the free bands into bounded
 * parameters, clamps what is written back and scores the result against the wanted curve. Expected
 * values come from hand arithmetic, from plain_loss, which recomputes the score point by point
 * without any shortcut, and from finite differences of the loss. A Trial must leave the same loss
 * as a Fit rebuilt with the swapped band, since it scores one replacement without touching the
 * rest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "autoeq/fit.hpp"
#include "rooms.hpp"

namespace {

using namespace autoeq;
using ampwire::eq::EqBandType;
using Range = std::pair<double, double>;

// The band is stored exactly as given, even outside its ranges: clamping is left to Fit, which is
// what several tests observe. The member stays at its default, so tests with two members set it
// afterwards.
Fitted band(EqBandType kind, double hz, double q, double gain, Range hz_range = {10, 20000},
            Range q_range = {0.5, 10}, Range gain_range = {-12, 6}) {
  Fitted f;
  f.hz_range = hz_range;
  f.q_range = q_range;
  f.gain_range = gain_range;
  f.band = {kind, hz, q, gain, true};
  return f;
}

Problem flat(const Settings& settings = {}) { return rooms::flatten({}, settings); }

// A one-member problem that wants exactly what `bands` do: their summed dB below 10 kHz and
// their mean above.
Problem wanting(const std::vector<Fitted>& bands) {
  Problem p = flat();
  // No band is free here: this Fit serves only to add up the responses of the bands.
  const Fit fit(p, bands, {});
  p.wanted = fit.db_sum();
  double mean = 0;
  // The loss compares only the mean level above 10 kHz with the wanted curve, point by point.
  // Unless the wanted tail is levelled to its own mean, even the very bands it was made from would
  // show an error there.
  for (std::size_t k = p.below_10k; k < p.wanted.size(); ++k) mean += p.wanted[k];
  mean /= static_cast<double>(p.wanted.size() - p.below_10k);
  for (std::size_t k = p.below_10k; k < p.wanted.size(); ++k) p.wanted[k] = mean;
  return p;
}

TEST(AutoeqFit, ParametersAreBoundedAndWrittenBack) {
  const Problem p = flat(rooms::settings_with([](Settings& s) { s.max_boost_db = 3; }));
  const std::vector<std::size_t> free = {0};
  Fit fit(p, {band(EqBandType::BoostCut, 300, 2, 5, {100, 1000}, {0.5, 8}, {-12, 6})}, free);
  ASSERT_EQ(fit.params().size(), 3u);
  // Frequency is searched as its base-10 logarithm, so 100 to 1000 Hz becomes 2 to 3. The
  // parameters of a band come in the order frequency, Q, gain.
  EXPECT_EQ(fit.params()[0].bounds, Range(2, 3));
  EXPECT_EQ(fit.params()[2].bounds, Range(-12, 3));  // capped at the boost limit
  EXPECT_EQ(fit.effective()[0].gain_db, 3);          // +5 dB is heard as +3
  EXPECT_EQ(fit.x0(), (std::vector<double>{std::log10(300.0), 2, 3}));
  // Values outside the bounds are clamped when written back: 3.5 stops at 3, which is 1000 Hz, Q
  // 20 stops at 8 and -20 dB stops at -12.
  fit.set(std::vector<double>{3.5, 20, -20});
  EXPECT_EQ(fit.bands()[0].band.freq_hz, 1000);
  EXPECT_EQ(fit.bands()[0].band.q, 8);
  EXPECT_EQ(fit.bands()[0].band.gain_db, -12);
  // The response follows the written values.
  EXPECT_EQ(fit.responses()[0].db, p.response(fit.effective()[0]).db);
}

TEST(AutoeqFit, BoostingBellsAreHeardWithACappedQ) {
  const Problem p = flat(rooms::settings_with([](Settings& s) { s.boost_q_max = 4; }));
  const Fit fit(p, {band(EqBandType::BoostCut, 100, 8, 3, {10, 20000}, {2, 10}),
                    band(EqBandType::BoostCut, 400, 8, -3, {10, 20000}, {2, 10}),
                    band(EqBandType::ShelfLo, 100, 8, 3, {10, 20000}, {2, 10}),
                    band(EqBandType::BoostCut, 1000, 8, 3, {10, 20000}, {5, 10})},
                {});
  // The cap concerns boosting bells alone: the cut and the shelf below keep their Q of 8. The last
  // band's range starts at 5, above the cap of 4, so its own lower limit wins.
  EXPECT_EQ(fit.effective()[0].q, 4);
  EXPECT_EQ(fit.effective()[1].q, 8);
  EXPECT_EQ(fit.effective()[2].q, 8);
  EXPECT_EQ(fit.effective()[3].q, 5);  // never below the band's lowest Q
}

TEST(AutoeqFit, ReversedQRangesNeverReachAClamp) {
  const Problem p = flat();
  const std::vector<std::size_t> free = {0};
  // The upper Q limit of 0.4 lies below the lower one of 0.5. std::clamp has undefined behaviour
  // for such a pair, so the bounds must collapse to the single value 0.5, and the starting Q of 2
  // ends there while frequency and gain remain searchable.
  Fit fit(p, {band(EqBandType::BoostCut, 300, 2, -3, {125, 500}, {0.5, 0.4})}, free);
  EXPECT_EQ(fit.params()[1].bounds, Range(0.5, 0.5));
  EXPECT_TRUE(fit.run(20));
  EXPECT_EQ(fit.bands()[0].band.q, 0.5);
}

TEST(AutoeqFit, MatchedBandsCostNothingButCloseBellsAreCharged) {
  const auto cut = [](double hz, double gain, EqBandType kind = EqBandType::BoostCut) {
    return band(kind, hz, 2, gain);
  };
  // With the wanted curve built from the same cut, the error vanishes and a lone cut adds no
  // charge of its own.
  EXPECT_NEAR(Fit(wanting({cut(300, -4)}), {cut(300, -4)}, {}).loss_with(), 0, 1e-12);

  const double sixth = 1.0 / 6.0;
  const std::vector<Fitted> same = {cut(300, -4), cut(300, -2)};
  const double loss = Fit(wanting(same), same, {}).loss_with();
  // Both bells sit at 300 Hz, so the gap falls short of a sixth of an octave by the whole sixth.
  // The squared loss is 5 · (1/36) · 8.01 = 1.1125, where 8 equals the product of the gains 4 and
  // 2. This charge is not divided by the number of grid points.
  EXPECT_NEAR(loss * loss, 5 * sixth * sixth * (8 + 0.01), 1e-9);

  // A sixth of an octave above 300 Hz is about 336.7 Hz, the distance at which the charge has just
  // fallen to zero.
  const std::vector<Fitted> apart = {cut(300, -4), cut(300 * std::pow(2, sixth), -2)};
  EXPECT_NEAR(Fit(wanting(apart), apart, {}).loss_with(), 0, 1e-9);

  // Same frequency as the charged pair, but one of the two is a shelf, and the closeness charge
  // applies between bells only.
  const std::vector<Fitted> shelves = {cut(300, -4, EqBandType::ShelfLo), cut(300, -2)};
  EXPECT_NEAR(Fit(wanting(shelves), shelves, {}).loss_with(), 0, 1e-9);
}

TEST(AutoeqFit, TrialsSwapOneBandWithoutRebuilding) {
  const Problem p = rooms::flatten({{60, 4, 6}, {900, 2, -3}}, Settings{});
  const Fit fit(p, {band(EqBandType::BoostCut, 60, 4, -5), band(EqBandType::BoostCut, 800, 1, 2)}, {});
  Trial trial;
  trial.index = 1;
  trial.band = eqmodel::Band{EqBandType::BoostCut, 900, 2, 3, true};
  // The caller supplies the response along with the band; the two have to belong together, as the
  // swapped loss is built from this response.
  trial.resp = p.response(trial.band);
  const double swapped = fit.loss_with(&trial);
  const Fit rebuilt(p, {band(EqBandType::BoostCut, 60, 4, -5), band(EqBandType::BoostCut, 900, 2, 3)}, {});
  EXPECT_NEAR(swapped, rebuilt.loss_with(), 1e-12);
}

// The loss of bands that carry no band terms (shelves, and cuts far apart), computed plainly from
// the members' products at every point.
double plain_loss(const Problem& p, const std::vector<Fitted>& bands) {
  // Needs a problem with more than one member, because response() leaves the complex values empty
  // for a single one and the products below read them.
  const std::size_t n = p.freqs.size(), members = p.members();
  std::vector<std::vector<response::C64>> c(members, std::vector<response::C64>(n, {1, 0}));
  for (const Fitted& f : bands) {
    // The effective band is used, with its gain and Q caps applied, because that is what the loss
    // hears, not the band as written.
    const Resp r = p.response(f.effective(p.max_boost_db, p.boost_q_max));
    for (std::size_t k = 0; k < n; ++k) c[f.member][k] *= r.values[k];
  }
  double limits = 0, zone = 0, agreement = 0, error = 0, mean = 0;
  std::vector<double> total(n);
  // One-sided square: staying under a limit costs nothing, and the cost grows smoothly from zero
  // once the limit is passed.
  const auto excess = [](double v) { return v > 0 ? v * v : 0.0; };
  for (std::size_t k = 0; k < n; ++k) {
    std::vector<double> d(members);
    for (std::size_t m = 0; m < members; ++m) d[m] = 20 * std::log10(std::max(c[m][k].norm(), 1e-15));
    if (p.cross.empty()) {
      response::C64 sum{};
      // Without cross terms the members add as complex numbers weighted by their shares, so phase
      // changes made by the bands count in the total.
      for (std::size_t m = 0; m < members; ++m) sum += p.shares[m][k] * c[m][k];
      total[k] = 20 * std::log10(std::max(sum.norm(), 1e-15));
    } else {
      // With cross terms the total is a power, summed over the ordered pairs of members including
      // each with itself. Hence 10 rather than 20 in front of the logarithm, and a floor of 1e-30,
      // the square of the 1e-15 used for magnitudes; both floors mean -300 dB.
      double power = 0;
      for (std::size_t a = 0; a < members; ++a)
        for (std::size_t b = 0; b < members; ++b) power += (c[a][k] * c[b][k].conj() * p.cross[a][b][k]).re;
      total[k] = 10 * std::log10(std::max(power, 1e-30));
    }
    for (std::size_t m = 0; m < members; ++m) {
      // With a ceiling of 2 dB and nothing fixed in place, a 4 dB boost adds (4 - 2)² = 4 at this
      // point before weighting.
      limits += excess(d[m] + p.fixed_db[m][k] - p.boost_ceiling_db);
      if (k >= p.q_split_count) limits += excess(-d[m] - p.max_cut_above_db);
      // Below the no-boost index a member may still rise by its give-back plus half a dB: 1.5 +
      // 0.5 = 2 dB for the sub of two_members, 0.5 dB for the heads. Above the highest boost
      // frequency only the half dB remains.
      if (k < p.no_boost_below_index[m]) zone += excess(d[m] - (p.give_back_db[m] + 0.5));
      else if (k >= p.boost_max_count) zone += excess(d[m] - 0.5);
      // Starting at m + 1 counts each pair once. Capping the shares at 1 keeps a point where the
      // members nearly cancel, and the shares grow large, from dominating the sum.
      for (std::size_t b = m + 1; b < members; ++b)
        agreement += std::min(p.shares[m][k].norm(), 1.0) * std::min(p.shares[b][k].norm(), 1.0) *
                     (d[m] - d[b]) * (d[m] - d[b]);
    }
    if (k >= p.below_10k) mean += total[k] / static_cast<double>(n - p.below_10k);
  }
  // This needs a second pass, since the mean above 10 kHz is complete only after the loop over the
  // whole grid.
  for (std::size_t k = 0; k < n; ++k) error += std::pow(p.wanted[k] - (k < p.below_10k ? total[k] : mean), 2);
  // At a single point, 1 dB beyond a limit weighs as much as a 10 dB error (√100), and 1 dB beyond
  // a zone as much as a 1000 dB error (√1e6).
  return std::sqrt((error + 0.05 * agreement + 100 * limits + 1e6 * zone) / static_cast<double>(n));
}

// A sub and heads crossed at 90 Hz in a room with modes, heard at two positions: the problem
// with the members' shares alone, and with the cross terms of the two positions.
std::pair<Problem, Problem> two_members() {
  const auto grid = design_grid();
  const auto modes = rooms::room(grid, {{42, 4, 7}, {68, 5, -6}, {160, 6, 3}});
  std::vector<response::C64> sub(grid.size()), heads(grid.size()), later(grid.size());
  for (std::size_t i = 0; i < grid.size(); ++i) {
    // The two weights add up to 1 at every frequency, so sub plus heads gives back the room's
    // modes; at 90 Hz both are one half.
    const double x = std::pow(grid[i] / 90.0, 4), lp = 1 / (1 + x);
    sub[i] = modes[i] * lp;
    heads[i] = modes[i] * (1 - lp);
    // A phase lag of 0.006 rad per Hz is a delay of 0.006 / 2π, about 0.95 ms. It moves the sub
    // against the heads at the second position, so the cross terms there differ from the first.
    later[i] = sub[i] * response::C64{std::cos(grid[i] * 0.006), -std::sin(grid[i] * 0.006)};
  }
  Rules rules;
  rules.max_boost_db = 6;
  // The limits are tight enough for the bands of the loss test to break them: its +4 dB low shelf
  // passes the 2 dB ceiling and its +3 dB high shelf lifts the heads above 3 kHz. The penalty
  // terms are thus compared at values other than zero.
  const Settings settings = rooms::settings_with([&](Settings& s) {
    s.rules = rules;
    s.boost_ceiling_db = 2;
    s.no_boost_below_hz = 30;
    s.boost_max_hz = 3000;
  });
  const std::vector<std::vector<response::C64>> unit(2, std::vector<response::C64>(grid.size(), {1, 0}));
  std::vector<double> wanted(grid.size());
  for (std::size_t i = 0; i < grid.size(); ++i) wanted[i] = 3 * std::sin(std::log(grid[i]));
  Problem direct(grid, wanted, std::vector{sub, heads}, unit, settings, std::make_shared<std::atomic<bool>>(false));
  // Set before the copy below, so that both problems carry the same give-back.
  direct.give_back_db = {1.5, 0};
  Problem crossed = direct;
  auto [curves, groups] = rooms::measured_at({{sub, heads}, {later, heads}}, {Group{}, Group{}});
  crossed.measured(std::vector{groups[0].cross_terms, groups[1].cross_terms}, unit);
  return {std::move(direct), std::move(crossed)};
}

TEST(AutoeqFit, TwoMembersLossMatchesThePlainSumWithAndWithoutCrossTerms) {
  const auto [direct, crossed] = two_members();
  const auto bands_with = [](double heads_gain) {
    std::vector<Fitted> out = {band(EqBandType::ShelfLo, 40, 0.7, 4), band(EqBandType::BoostCut, 68, 5, -6),
                               band(EqBandType::BoostCut, 300, 2, -2), band(EqBandType::ShelfHi, 4000, 0.7, heads_gain),
                               band(EqBandType::BoostCut, 1200, 3, -9)};
    // The first two bands act on the sub, the rest on the heads. The trials below rely on this:
    // index 3 is a band of the heads, index 0 one of the sub.
    for (std::size_t i = 2; i < out.size(); ++i) out[i].member = 1;
    return out;
  };
  // Levels summed per band rather than taken from the product differ in the last digits only.
  const auto expect_close = [](double loss, double plain) { EXPECT_NEAR(loss, plain, 1e-10 * plain); };
  for (const Problem* p : {&direct, &crossed}) {
    const Fit fit(*p, bands_with(3), {});
    expect_close(fit.loss_with(), plain_loss(*p, bands_with(3)));
    Trial trial;
    trial.index = 3;
    trial.band = eqmodel::Band{EqBandType::ShelfHi, 4000, 0.7, -5, true};
    trial.resp = p->response(trial.band);
    expect_close(fit.loss_with(&trial), plain_loss(*p, bands_with(-5)));
    trial.index = 0;  // the other member
    trial.band = eqmodel::Band{EqBandType::ShelfHi, 4000, 0.7, 3, true};
    trial.resp = p->response(trial.band);
    auto moved = bands_with(3);
    // Only the band is replaced and the member is kept, matching a trial, which names a position
    // and inherits the member found there.
    moved[0].band = trial.band;
    expect_close(fit.loss_with(&trial), plain_loss(*p, moved));
  }
}

// The gradient carried through the bands' coefficients and responses agrees with differences of
// the loss itself: central ones inside the bounds, one-sided ones (of second order) at an upper
// bound, where the gradient looks inside.
TEST(AutoeqFit, GradientAgreesWithDifferencesOfTheLoss) {
  const Problem one = rooms::flatten({{60, 4, 6}, {900, 2, -3}, {3000, 3, 2}}, rooms::settings_with([](Settings& s) {
    s.boost_q_max = 10;
    s.no_boost_below_hz = 40;
    s.boost_ceiling_db = 2;
  }));
  const auto [direct, crossed] = two_members();
  const auto heads = [](Fitted f) {
    f.member = 1;
    return f;
  };
  struct Case {
    const char* name;
    const Problem* problem;
    std::vector<Fitted> bands;
  };
  // The cases reach different parts of the derivative: a single member, charged boosts, shares,
  // cross terms and a bound. The cross-term case also holds close bells, as 68 and 75 Hz are only
  // 0.14 octaves apart.
  const std::vector<Case> cases = {
      {"bells and shelves of one member",
       &one,
       {band(EqBandType::BoostCut, 62, 3, -5), band(EqBandType::ShelfLo, 45, 0.8, 2.5),
        band(EqBandType::ShelfHi, 5000, 0.7, -1.5), band(EqBandType::BoostCut, 850, 1.5, -2)}},
      // A boost near the gain at which its cost sets in, and a bell within a sixth of an octave.
      {"a charged boost and close bells",
       &one,
       {band(EqBandType::BoostCut, 3000, 9, 2.5, {10, 20000}, {0.5, 10}), band(EqBandType::BoostCut, 920, 2, -2.5),
        band(EqBandType::BoostCut, 1000, 3, -1)}},
      {"two members by their shares",
       &direct,
       {band(EqBandType::ShelfLo, 40, 0.7, -3), band(EqBandType::BoostCut, 68, 5, -6),
        heads(band(EqBandType::BoostCut, 300, 2, -2)), heads(band(EqBandType::ShelfHi, 4000, 0.7, -2)),
        heads(band(EqBandType::BoostCut, 1200, 3, -4))}},
      {"two members by their cross terms",
       &crossed,
       {band(EqBandType::ShelfLo, 40, 0.7, -3), band(EqBandType::BoostCut, 68, 5, -6),
        band(EqBandType::BoostCut, 75, 4, -1), heads(band(EqBandType::BoostCut, 300, 2, -2)),
        heads(band(EqBandType::ShelfHi, 4000, 0.7, -2)), heads(band(EqBandType::BoostCut, 1200, 3, -4))}},
      {"a gain at its upper bound",
       &one,
       {band(EqBandType::BoostCut, 60, 4, -3, {10, 20000}, {0.5, 10}, {-12, -3}),
        band(EqBandType::BoostCut, 900, 2, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::size_t> free = every_index(c.bands.size());
    const Fit fit(*c.problem, c.bands, free);
    const std::vector<double> x = fit.x0();
    const double loss = fit.loss_with();
    // The loss is a square root, whose derivative divides by the loss itself, so a perfect match
    // would leave no gradient to compare.
    ASSERT_GT(loss, 0);
    const std::vector<double> g = fit.gradient(x, loss);
    ASSERT_EQ(g.size(), x.size());
    const auto loss_at = [&](std::size_t j, double step) {
      // Works on a copy, so that one step never carries over into the next parameter's difference.
      Fit moved = fit;
      std::vector<double> y = x;
      y[j] += step;
      moved.set(y);
      return moved.loss_with();
    };
    double largest = 0;
    std::vector<double> expected(x.size());
    for (std::size_t j = 0; j < x.size(); ++j) {
      // The step follows the size of the parameter but never drops below 1e-5: a gain of -5 moves
      // by 5e-5, a Q of 0.7 by 1e-5.
      const double h = 1e-5 * std::max(std::fabs(x[j]), 1.0);
      // A step past the upper bound would be clamped back and flatten the central difference, so
      // only points below it are used there. Lower bounds have no such branch, and no case starts
      // at one.
      expected[j] = x[j] + h > fit.params()[j].bounds.second
                        ? (3 * loss - 4 * loss_at(j, -h) + loss_at(j, -2 * h)) / (2 * h)
                        : (loss_at(j, h) - loss_at(j, -h)) / (2 * h);
      largest = std::max(largest, std::fabs(expected[j]));
    }
    // The tolerance includes the largest slope of the case, because rounding in the loss blurs
    // small slopes by an amount unrelated to their own size.
    for (std::size_t j = 0; j < x.size(); ++j)
      EXPECT_NEAR(g[j], expected[j], 1e-4 * (largest + std::fabs(expected[j]))) << "parameter " << j;
  }
}

TEST(AutoeqFit, RunImprovesAndACancelStopsAtOnce) {
  const auto cancel = std::make_shared<std::atomic<bool>>(false);
  const Problem p = rooms::flatten({{60, 4, 6}}, Settings{}, cancel);
  const std::vector<std::size_t> free = {0};
  // Starts 20 Hz above the room's 6 dB peak at 60 Hz and with too little cut, so frequency and
  // gain both have to travel.
  const Fitted start = band(EqBandType::BoostCut, 80, 2, -1);
  Fit fit(p, {start}, free);
  const double before = fit.loss_with();
  ASSERT_TRUE(fit.run(300));
  EXPECT_LT(fit.loss_with(), before * 0.2);
  EXPECT_NEAR(fit.bands()[0].band.freq_hz, 60, 3);
  EXPECT_NEAR(fit.bands()[0].band.gain_db, -6, 0.5);

  // The problem holds this same flag, so a new Fit on it sees the cancel without the problem being
  // rebuilt. A cancelled run returns false and leaves its bands as they were.
  cancel->store(true);
  Fit stopped(p, {start}, free);
  EXPECT_FALSE(stopped.run(300));
  EXPECT_EQ(stopped.bands()[0], start);
  Fit nothing_free(p, {start}, {});
  EXPECT_FALSE(nothing_free.run(300));
}

}  // namespace
