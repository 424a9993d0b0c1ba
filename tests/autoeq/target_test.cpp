/*
 * Checks target curves as levels over frequency, through shape_db, and their text form, through
 * target_from_notation and to_notation. The first three tests compare dB values at chosen
 * frequencies and pin what happens to out-of-range parameters. The last two pass texts through
 * read, which parses and then converts, so a good target and a refusal both come back in one
 * std::expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "autoeq/autoeq.hpp"
#include "text/notation.hpp"

namespace {

using namespace autoeq;

TEST(AutoeqTarget, HarmanFollowsItsKnotsAndHoldsItsEnds) {
  struct Case {
    double hz, db, tolerance;
  };
  // 100 Hz lies midway between 50 and 200 Hz in log frequency, where a straight line would give
  // 2.5 dB; 2.3211 pins the curved interpolation. The end values hold outside 20 Hz to 20 kHz, 0
  // Hz included.
  const Case cases[] = {
      {10, 6, 1e-12},     {20, 6, 1e-12},     {30, 5.61, 0.005},   {50, 5, 1e-12},
      {100, 2.3211, 1e-4}, {200, 0, 1e-12},   {1000, -0.5, 1e-12}, {3000, -1.7013, 1e-4},
      {20000, -5, 1e-12}, {30000, -5, 1e-12}, {0, 6, 1e-12},
  };
  for (const Case& c : cases) EXPECT_NEAR(shape_db(Harman{}, c.hz), c.db, c.tolerance) << c.hz;
  // Monotone between the knots: no overshoot anywhere on a fine sweep.
  double previous = shape_db(Harman{}, 20);
  for (double f = 21; f <= 20000; f *= 1.01) {
    const double v = shape_db(Harman{}, f);
    EXPECT_LE(v, previous + 1e-12) << f;
    previous = v;
  }
  EXPECT_EQ(shape_db(Flat{}, 123.0), 0.0);
}

TEST(AutoeqTarget, HouseClampsItsKneeAndTiltsAboveOneKilohertz) {
  const House h{6, 150, -0.5};
  // At 2 kHz the bass term is 6 / (13.33² + 1) = 0.0336 dB and the tilt is one octave of -0.5 dB,
  // together -0.4664. At 100 Hz there is no tilt: 6 / (0.667² + 1) = 4.1538.
  EXPECT_NEAR(shape_db(h, 2000), 6 / ((2000.0 / 150) * (2000.0 / 150) + 1) - 0.5, 1e-12);
  EXPECT_NEAR(shape_db(h, 2000), -0.4664, 1e-4);
  EXPECT_NEAR(shape_db(h, 100), 4.1538, 1e-4);
  for (double f : {0.0, 30.0, 120.0, 900.0, 5000.0}) {
    // A knee of 50 Hz acts as 100 and one of 500 as 200.
    EXPECT_EQ(shape_db(House{6, 50, -1}, f), shape_db(House{6, 100, -1}, f)) << f;
    EXPECT_EQ(shape_db(House{6, 500, -1}, f), shape_db(House{6, 200, -1}, f)) << f;
  }
}

TEST(AutoeqTarget, ReliefTermsSwitchOffOnOddValues) {
  Relief bump{1.5, 100, 500, 0, 0, 0, {0, 0}, 0, 0};
  EXPECT_NEAR(shape_db(bump, 100), 0, 1e-12);
  EXPECT_NEAR(shape_db(bump, 500), 0, 1e-12);
  EXPECT_NEAR(shape_db(bump, std::sqrt(100.0 * 500.0)), 1.5, 1e-12);
  EXPECT_EQ(shape_db(bump, 99), 0);
  EXPECT_EQ(shape_db(bump, 501), 0);

  Relief no_bump = bump;
  no_bump.hi_hz = 100;
  EXPECT_EQ(shape_db(no_bump, 100), 0);
  no_bump = bump;
  no_bump.lo_hz = 0;
  EXPECT_EQ(shape_db(no_bump, 200), 0);

  Relief shelf{0, 0, 0, 4, 100, 200, {0, 0}, 0, 0};
  EXPECT_EQ(shape_db(shelf, 50), 4);
  // The shelf falls over a log-frequency ramp: half of its 4 dB is left at 141.4 Hz, the geometric
  // mean of 100 and 200.
  EXPECT_NEAR(shape_db(shelf, std::sqrt(100.0 * 200.0)), 2, 1e-12);
  EXPECT_NEAR(shape_db(shelf, 200), 0, 1e-12);
  EXPECT_EQ(shape_db(shelf, 250), 0);
  Relief hard = shelf;
  hard.bass_end_hz = 80;  // not above the start: a hard step
  EXPECT_EQ(shape_db(hard, 99), 4);
  EXPECT_EQ(shape_db(hard, 100), 0);
  Relief off = shelf;
  off.bass_db = 0;
  EXPECT_EQ(shape_db(off, 50), 0);
  EXPECT_EQ(relief_bass_db(shelf, 50), 4);

  Relief lowpass{0, 0, 0, 0, 0, 0, {0, 0}, 80, 24};
  // -6.0206 dB is a factor of one half at the corner. The 24 dB per octave slope is reached only
  // well above it, hence the octave from 640 to 1280 Hz.
  EXPECT_NEAR(shape_db(lowpass, 80), -6.0206, 1e-4);
  EXPECT_NEAR(shape_db(lowpass, 1280) - shape_db(lowpass, 640), -24, 0.05);
  lowpass.lowpass_hz = 0;
  EXPECT_EQ(shape_db(lowpass, 1000), 0);
}

// A text that does not parse fails the test here, so the refusal cases must be valid notation that
// only the target conversion rejects.
std::expected<Target, std::string> read(std::string_view text) {
  auto value = notation::parse(text);
  EXPECT_TRUE(value) << text;
  return target_from_notation(*value);
}

TEST(AutoeqTarget, TextFormReadsFieldsInAnyOrderWithReliefDefaults) {
  EXPECT_EQ(read("House(treble_db_per_octave:-1.0,knee_hz:120.0,bass_db:2.0)"),
            Target(House{2, 120, -1}));
  EXPECT_EQ(read("House(bass_db:2.0,knee_hz:120.0,treble_db_per_octave:-1.0,colour:5)"),
            Target(House{2, 120, -1}));
  EXPECT_EQ(read("Relief(relief_db:1.5,lo_hz:100.0,hi_hz:500.0)"),
            Target(Relief{1.5, 100, 500, 0, 0, 0, {0, 0}, 0, 0}));
  const Target full = Relief{2.5, 80, 2000, 4, 60, 200, {500, 1500}, 18000, 12};
  EXPECT_EQ(read(to_notation(full)), full);
  EXPECT_EQ(read("Harman"), Target(Harman{}));
  EXPECT_EQ(read(to_notation(Target(Flat{}))), Target(Flat{}));
}

TEST(AutoeqTarget, TextFormRefusals) {
  struct Case {
    const char* text;
    const char* error_part;
  };
  // A repeated field is refused, unlike the unknown `colour` above, which is skipped.
  const Case cases[] = {
      {"Pink", "expected one of `Flat`, `House`, `Harman`, `Relief`"},
      {"House(bass_db:2.0,treble_db_per_octave:-1.0)", "knee_hz"},
      {"House(bass_db:2.0,bass_db:3.0,knee_hz:1.0,treble_db_per_octave:-1.0)", "bass_db"},
      {"Relief(relief_db:1.5,lo_hz:100.0)", "hi_hz"},
      {"Relief(relief_db:1.5,lo_hz:100.0,hi_hz:500.0,anchor_hz:300.0)", "tuple"},
      {"Relief(relief_db:1.5,lo_hz:100.0,hi_hz:500.0,lowpass_hz:\"x\")", "expected a number"},
      {"5.0", "enum Target"},
  };
  for (const Case& c : cases) {
    auto got = read(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_NE(got.error().find(c.error_part), std::string::npos) << c.text << " -> " << got.error();
  }
}

}  // namespace
