#include "products/eqlimits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using ampwire::eq::EqBandType;
using eqlimits::Excess;
using eqlimits::Limits;
using eqlimits::Reason;
using eqmodel::Band;
using eqmodel::EqModel;

// Nine disabled bands: only what a test switches on counts.
EqModel quiet() {
  EqModel m = EqModel::hfd_default();
  for (auto& b : m.bands) b.enabled = false;
  return m;
}

EqModel with(std::size_t index, Band band) {
  EqModel m = quiet();
  m.bands[index] = band;
  return m;
}

TEST(EqLimitsGrid, TenHertzToTwentyKilohertz) {
  const auto& g = eqlimits::grid::GRID;
  ASSERT_EQ(g.size(), 240u);
  EXPECT_EQ(g.front(), 10.0);
  EXPECT_EQ(g.back(), 20000.0);
  EXPECT_NEAR(g[1], 10.323, 0.001);
  EXPECT_NEAR(g[238], 19373.9, 0.1);
  EXPECT_TRUE(std::is_sorted(g.begin(), g.end(), std::less_equal<>()) &&
              std::adjacent_find(g.begin(), g.end()) == g.end());
  EXPECT_EQ(std::count_if(g.begin(), g.end(), [](double f) { return f < 20.0; }), 22);
}

TEST(EqLimitsExcess, WithoutCountedBands) {
  EXPECT_EQ((Limits{{}, 3, 35}.excess_given(quiet(), 0)), (Excess{-0.5, true, 35}));
  EXPECT_EQ((Limits{{}, 3, 0}.excess_given(quiet(), 0)), (Excess{-3, false, 3}));
  // Bands that do not count change nothing.
  const Limits limits{{4}, 3, 35};
  for (const EqModel& m : {with(2, Band{EqBandType::BoostCut, 100, 1, 6, false}),
                           with(2, Band{EqBandType::BoostCut, 100, 1, 0.0004, true}),
                           with(4, Band{EqBandType::BoostCut, 100, 1, 6, true})})
    EXPECT_EQ(limits.excess_given(m, 0), (Excess{-0.5, true, 35}));
}

TEST(EqLimitsExcess, ABandAboveTheBoostLimit) {
  const EqModel m = with(1, Band{EqBandType::BoostCut, 100, 1, 4, true});
  const Excess e = Limits{{}, 3, 0}.excess_given(m, 0);
  EXPECT_GE(e.excess_db, 1.0);
  EXPECT_FALSE(e.no_boost);
  EXPECT_EQ(e.value, 3.0);
  EXPECT_EQ((Limits{{1}, 3, 0}.excess_given(m, 0)), (Excess{-3, false, 3}));
}

TEST(EqLimitsExcess, AgreesWithTheModelsOwnMagnitude) {
  // The limits evaluate sections their own (faster) way; on the grid they must agree with the
  // model's magnitude, allowances included.
  EqModel m = quiet();
  m.bands[0] = Band{EqBandType::ShelfLo, 60, 0.7, 2, true};
  m.bands[3] = Band{EqBandType::BoostCut, 24, 4, 1.5, true};
  m.bands[6] = Band{EqBandType::ShelfHi, 8000, 0.7, 3.5, true};
  for (double give_back : {0.0, 2.0, std::nan("")}) {
    const Limits limits{{}, 3, 35};
    double want = -1e300;
    bool flag = false;
    for (double f : eqlimits::grid::GRID) {
      const double allowance = f >= 35 ? 3 : f < 20 ? 0.5 : 0.5 + (std::isnan(give_back) ? 0 : give_back);
      const double v = m.magnitude_db(f) - allowance;
      if (v > want) {
        want = v;
        flag = f < 35;
      }
    }
    const Excess got = limits.excess_given(m, give_back);
    EXPECT_NEAR(got.excess_db, want, 1e-9) << give_back;
    EXPECT_EQ(got.no_boost, flag) << give_back;
  }
}

TEST(EqLimitsExcess, GiveBackWidensTheAllowanceFromTwentyHertzOnly) {
  const Limits limits{{}, 3, 35};
  // A boost around 25 Hz: the give-back lets more of it through.
  const EqModel at_25 = with(0, Band{EqBandType::BoostCut, 25, 6, 2.4, true});
  const Excess plain_25 = limits.excess_given(at_25, 0);
  const Excess given_25 = limits.excess_given(at_25, 2);
  EXPECT_GT(plain_25.excess_db, 1.5);
  EXPECT_LT(given_25.excess_db, 0.0);
  EXPECT_TRUE(given_25.no_boost);
  // A boost around 15 Hz: below 20 Hz the allowance stays 0.5 dB whatever is given back.
  const EqModel at_15 = with(0, Band{EqBandType::BoostCut, 15, 6, 0.6, true});
  const Excess plain_15 = limits.excess_given(at_15, 0);
  EXPECT_GT(plain_15.excess_db, 0.0);
  EXPECT_EQ(limits.excess_given(at_15, 2), plain_15);
  EXPECT_EQ(plain_15.value, 35.0);
}

TEST(EqLimitsClamp, NothingToClamp) {
  const Limits limits{{4}, 3, 35};
  for (const auto& [m, index] :
       {std::pair{with(1, Band{EqBandType::BoostCut, 100, 1, -6, true}), 1},
        std::pair{with(1, Band{EqBandType::BoostCut, 100, 1, 0, true}), 1},
        std::pair{with(1, Band{EqBandType::BoostCut, 100, 1, 9, false}), 1},
        std::pair{with(4, Band{EqBandType::BoostCut, 100, 1, 9, true}), 4},
        std::pair{with(1, Band{EqBandType::BoostCut, 1000, 1, 3.05, true}), 1}}) {
    EqModel copy = m;
    EXPECT_FALSE(limits.clamp(copy, index)) << m.bands[index].debug();
    EXPECT_EQ(copy, m);
  }
  // Band 2 adds to a peak that band 1 already causes, by less than 0.05 dB.
  EqModel m = with(0, Band{EqBandType::BoostCut, 1000, 2, 6, true});
  m.bands[1] = Band{EqBandType::BoostCut, 10000, 2, 0.5, true};
  EqModel copy = m;
  EXPECT_FALSE(limits.clamp(copy, 1));
  EXPECT_EQ(copy, m);
}

TEST(EqLimitsClamp, TheBoostLimitBindsAtItsBoundary) {
  const Limits limits{{}, 3, 0};
  struct Case {
    double gain;
    double after;
    bool clamped;
  };
  // Excess up to 0.05 dB is let through; beyond, the gain goes down to the limit's 0.1 dB step.
  for (auto [gain, after, clamped] : {Case{3.05, 3.05, false}, Case{3.06, 3.0, true},
                                      Case{4, 3.0, true}, Case{12, 3.0, true}}) {
    EqModel m = with(1, Band{EqBandType::BoostCut, 1000, 1, gain, true});
    const auto reason = limits.clamp(m, 1);
    EXPECT_EQ(reason.has_value(), clamped) << gain;
    EXPECT_EQ(m.bands[1].gain_db, after) << gain;
    if (reason) {
      EXPECT_EQ(*reason, Reason::boost_limited(3));
    }
  }
}

TEST(EqLimitsClamp, TheNoBoostFrequencyBindsBelowIt) {
  const Limits limits{{}, 3, 35};
  EqModel m = with(2, Band{EqBandType::BoostCut, 30, 2, 3, true});
  const auto reason = limits.clamp(m, 2);
  ASSERT_TRUE(reason);
  EXPECT_EQ(*reason, Reason::no_boost_below(35));
  const double g = m.bands[2].gain_db;
  EXPECT_EQ(g * 10, std::round(g * 10)) << "a multiple of 0.1 dB";
  EXPECT_GE(g, 0.0);
  EXPECT_LT(g, 3.0);
  EXPECT_LE(limits.excess_given(m, 0).excess_db, 0.05);
  m.bands[2].gain_db = g + 0.1;
  EXPECT_GT(limits.excess_given(m, 0).excess_db, 0.05) << "the highest such step";

  // A gain that must go below 0.1 dB becomes 0.
  EqModel low = with(2, Band{EqBandType::ShelfLo, 200, 0.7, 6, true});
  ASSERT_TRUE(Limits({}, 3, 200).clamp(low, 2));
  EXPECT_GE(low.bands[2].gain_db, 0.0);
}

// The reason given is the limit that holds the band where it stops, not the one the gain asked for
// goes furthest beyond: a band just above the no-boost frequency, asked for far more than the boost
// limit, is held low by the no-boost rule, which is what is said.
TEST(EqLimitsClamp, TheReasonIsTheLimitThatHoldsTheBand) {
  const Limits limits{{}, 3, 100};
  struct Case {
    double freq_hz;
    double asked;
    Reason reason;
  };
  for (const auto& c : {Case{150, 30, Reason::no_boost_below(100)}, Case{150, 10, Reason::no_boost_below(100)},
                        Case{2000, 30, Reason::boost_limited(3)}, Case{50, 30, Reason::no_boost_below(100)}}) {
    EqModel m = with(4, Band{EqBandType::BoostCut, c.freq_hz, 1, c.asked, true});
    const auto reason = limits.clamp(m, 4);
    ASSERT_TRUE(reason) << c.freq_hz << " Hz, " << c.asked << " dB";
    EXPECT_EQ(*reason, c.reason) << c.freq_hz << " Hz, " << c.asked << " dB";
    // Held by the rule named: a tenth of a decibel more goes beyond that very rule.
    m.bands[4].gain_db += 0.1;
    const Excess beyond = limits.excess_given(m, 0);
    EXPECT_GT(beyond.excess_db, 0.05);
    EXPECT_EQ(beyond.no_boost, c.reason.kind() == Reason::Kind::NoBoostBelow) << c.freq_hz << " Hz, " << c.asked << " dB";
  }
}

TEST(EqLimitsReason, Messages) {
  i18n::CURRENT = 1;
  EXPECT_EQ(Reason::boost_limited(3).message().en, "Boost limited to +3 dB");
  EXPECT_EQ(Reason::no_boost_below(35).message().en, "No boost below 35.0 Hz");
  i18n::CURRENT = 0;
  EXPECT_EQ(Reason::no_boost_below(35).message().fr, "Aucun relèvement sous 35,0\u00A0Hz");
  EXPECT_EQ(Reason::boost_limited(3).message().text(), "Relèvement limité à +3\u00A0dB");
  i18n::CURRENT = 2;
  EXPECT_EQ(Reason::boost_limited(3).message().text(), "Anhebung auf +3 dB begrenzt");
  i18n::CURRENT = 0;
}

// A cut held at the deepest gain is said as a boost held at its limit is, with the minus sign.
TEST(EqLimitsReason, ACutIsSaidAsABoostIs) {
  const i18n::Message boost = Reason::boost_limited(30).message();
  const i18n::Message cut = Reason::cut_limited(30).message();
  EXPECT_EQ(cut.fr, "Atténuation limitée à \u221230\u00A0dB");
  EXPECT_EQ(cut.en, "Cut limited to \u221230 dB");
  EXPECT_EQ(cut.de, "Absenkung auf \u221230 dB begrenzt");
  EXPECT_EQ(cut.nb, "Senkingen er begrenset til \u221230\u00A0dB");
  EXPECT_EQ(boost.en, "Boost limited to +30 dB");
  EXPECT_NE(Reason::cut_limited(30), Reason::boost_limited(30));
}

}  // namespace
