/*
 * Checks how a microphone calibration, a sensitivity plus frequency / level points, is read from
 * text, from a file and from JSON, and how levels are then looked up. The readers give back a
 * value or an error, so a test first asserts which of the two it holds and only then looks inside.
 * Text is read leniently, with unusable lines skipped and points sorted, whereas the JSON forms
 * must already be in order. Both refuse fewer than two points and points out of bounds.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "measure/cal.hpp"
#include "test_support/files.hpp"

namespace {

using measure::MeasureError;
using measure::cal::MicCal;
using Points = std::vector<std::pair<double, double>>;

TEST(MeasureCal, ParsesCalibrationTexts) {
  // The unit sits right against the number and one line ends in \r\n, so both must be stripped for
  // the exact comparisons below to hold.
  auto cal = MicCal::parse("Sens Factor =-1.52dB\n20.0 -2.1\r\n20000 0.5\n");
  ASSERT_TRUE(cal) << cal.error().debug();
  EXPECT_EQ(cal->sens_db, -1.52);
  EXPECT_EQ(cal->points, (Points{{20, -2.1}, {20000, 0.5}}));

  // One data line each, beside a fixed second point.
  struct Line {
    const char* line;
    std::optional<std::pair<double, double>> point;
  };
  // A null point marks a line that is skipped without an error: a frequency of zero or less, a
  // level that is not finite, a lone number, or a line opening with a letter, a quote or a comment
  // sign.
  const Line lines[] = {
      {"1000;0,35", std::pair{1000.0, 0.35}},   // a semicolon and no full stop: decimal comma
      {"1000,0.35", std::pair{1000.0, 0.35}},   // a full stop: the comma separates
      {"1000,35", std::pair{1000.0, 35.0}},     // neither: the comma separates
      {"1000\t0,5\textra", std::pair{1000.0, 0.5}},
      {"  1000 \u00a0 -3  ", std::pair{1000.0, -3.0}},  // any white space separates and is trimmed
      {"0 3.0", std::nullopt},
      {"-20 1.0", std::nullopt},
      {"1000 inf", std::nullopt},
      {"1000", std::nullopt},
      {"abc 1", std::nullopt},
      {"\"1000 1\"", std::nullopt},
      {"* 1000 1", std::nullopt},
      {"# 1000 1", std::nullopt},
      {"; 1000 1", std::nullopt},
  };
  for (const Line& l : lines) {
    // The two added points keep the text valid even when the tested line is skipped. They are
    // given out of order, so sorting is exercised too.
    auto parsed = MicCal::parse(std::string(l.line) + "\n50000 1\n10 2");
    ASSERT_TRUE(parsed) << l.line;
    // The tested point is expected in the middle, so a new case needs a frequency between 10 and
    // 50000.
    const Points expected = l.point ? Points{{10, 2}, *l.point, {50000, 1}} : Points{{10, 2}, {50000, 1}};
    EXPECT_EQ(parsed->points, expected) << l.line;
  }

  // Sorted, and the first level given for a frequency kept.
  auto sorted = MicCal::parse("300 3\n200 2\n100 1\n200 9\n");
  ASSERT_TRUE(sorted);
  EXPECT_EQ(sorted->points, (Points{{100, 1}, {200, 2}, {300, 3}}));

  // The last "Sens Factor" line wins; one with a decimal comma leaves no sensitivity.
  EXPECT_EQ(MicCal::parse("Sens Factor = 2 dB\n\"Sens Factor =-1,52dB\"\n1 1\n2 2")->sens_db, std::nullopt);
  // Neither the unit nor the spaces around the equals sign are required.
  EXPECT_EQ(MicCal::parse("Sens Factor=-3\n1 1\n2 2")->sens_db, -3.0);

  // In the last text both lines are at 1000 Hz: the second is dropped as a repeat, which leaves
  // one point, too few.
  for (const char* text : {"", "1000 1\n", "Sens Factor =1dB\n1000 1\n1000 2"}) {
    auto few = MicCal::parse(text);
    ASSERT_FALSE(few);
    EXPECT_EQ(few.error(), MeasureError(MeasureError::Calibration{"fewer than two frequency / level points"}));
  }
}

// A file of finite but absurd values was once taken in, and every curve measured with it lay at
// the floor: points outside what a microphone can have refuse the file, and a kept calibration
// is held to the same bounds.
TEST(MeasureCal, PointsNoMicrophoneCanHaveAreRefused) {
  struct Case {
    const char* text;
    std::optional<std::pair<double, double>> refused;  // none: read
  };
  // The bounds are inclusive, 1 to 100000 Hz and -60 to 60 dB: 0.999 Hz and 60.01 dB fail where 1
  // and 60 pass.
  const Case cases[] = {
      {"1e-300 -1e308\n1e300 1e308\n", std::pair{1e-300, -1e308}},
      {"20 1e308\n20000 0\n", std::pair{20.0, 1e308}},
      {"20 0\n1e300 0\n", std::pair{1e300, 0.0}},
      {"0.999 0\n20000 0\n", std::pair{0.999, 0.0}},
      {"20 0\n100001 0\n", std::pair{100001.0, 0.0}},
      {"20 60.01\n20000 0\n", std::pair{20.0, 60.01}},
      {"20 0\n20000 -60.01\n", std::pair{20000.0, -60.01}},
      // The lowest frequency among several is named.
      {"20000 99\n20 0\n10 -70\n", std::pair{10.0, -70.0}},
      // The bounds themselves, and a real microphone's file.
      {"1 60\n100000 -60\n", std::nullopt},
      {"Sens Factor =-1.52dB\n10 -3.2\n20 -1.1\n1000 0\n10000 0.8\n20000 2.4\n", std::nullopt},
      // A repeated frequency keeps its first level: the one dropped is not held against the file.
      {"20 0\n20 500\n20000 0\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = MicCal::parse(c.text);
    if (c.refused) {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error(), MeasureError(MeasureError::CalibrationRange{c.refused->first, c.refused->second}));
    } else {
      ASSERT_TRUE(parsed) << parsed.error().debug();
    }
  }

  // The same bounds for a kept calibration.
  constexpr std::string_view EXPECTED = ", expected a frequency from 1 to 100000 Hz and a level from -60 to 60 dB";
  // The second member is the refused point as the message prints it, null when the text is
  // accepted. Whole numbers gain a ".0" (20000 becomes 20000.0) and 1e308 is written 1e+308.
  const std::pair<const char*, std::optional<std::string_view>> kept[] = {
      {R"({"points":[[1e-300,-1e308],[1e300,1e308]]})", "(1e-300, -1e+308)"},
      {R"({"points":[[20,0],[20000,60.5]]})", "(20000.0, 60.5)"},
      {R"({"points":[[0.5,0],[20000,0]]})", "(0.5, 0.0)"},
      {R"({"points":[[1,60],[100000,-60]]})", std::nullopt},
  };
  for (const auto& [text, point] : kept) {
    SCOPED_TRACE(text);
    auto cal = measure::cal::mic_cal_from_json(nlohmann::ordered_json::parse(text));
    // A value is expected exactly when no refused point is listed; stopping here keeps error()
    // from being called on a success.
    ASSERT_EQ(cal.has_value(), !point);
    if (point) {
      EXPECT_EQ(cal.error(), "invalid value: point " + std::string(*point) + std::string(EXPECTED));
    }
  }
}

TEST(MeasureCal, LevelsBetweenAndBeyondThePoints) {
  const MicCal cal{std::nullopt, {{100, 0}, {400, 2}, {1000, -1}}};
  EXPECT_EQ(cal.db_at(10), 0.0);
  EXPECT_EQ(cal.db_at(20000), -1.0);
  // Interpolation runs along the logarithm of the frequency: 200 is halfway from 100 to 400 in
  // octaves, so the level is halfway from 0 to 2 dB. A linear scale would give about 0.67.
  EXPECT_NEAR(cal.db_at(200), 1.0, 1e-12);
  EXPECT_EQ(cal.db_at(400), 2.0);
  // With no points at all the level is 0 dB.
  EXPECT_EQ(MicCal{}.db_at(1000), 0.0);
}

TEST(MeasureCal, LoadsFiles) {
  test_support::TempFolder folder;
  test_support::write_file(folder / "mic.txt", "\"Sens Factor =-1.5dB\"\n20 1\n20000 -1\n");
  auto cal = MicCal::load(folder / "mic.txt");
  ASSERT_TRUE(cal);
  EXPECT_EQ(cal->points.size(), 2u);

  const auto missing = folder / "none.txt";
  EXPECT_EQ(MicCal::load(missing).error(), MeasureError(MeasureError::File{missing.string() + ": No such file or directory"}));
  // The invalid bytes sit between two good lines: skipping that line would still leave two points,
  // so this shows that the whole file is refused.
  test_support::write_file(folder / "bad.txt", "20 1\n\xff\xfe 3\n20000 2\n");
  EXPECT_EQ(MicCal::load(folder / "bad.txt").error(),
            MeasureError(MeasureError::File{(folder / "bad.txt").string() + ": stream did not contain valid UTF-8"}));
}

TEST(MeasureCal, JsonFormsKeepTheParsedRules) {
  using nlohmann::ordered_json;
  const MicCal cal{-1.5, {{20, 1}, {20000, -0.5}}};
  EXPECT_EQ(measure::cal::to_json(cal).dump(), R"({"sens_db":-1.5,"points":[[20.0,1.0],[20000.0,-0.5]]})");
  // Fifteen characters reach just past "null": an absent sensitivity is written out, not left out.
  EXPECT_EQ(measure::cal::to_json(MicCal{std::nullopt, cal.points}).dump().substr(0, 15), R"({"sens_db":null)");
  EXPECT_EQ(measure::cal::mic_cal_from_json(measure::cal::to_json(cal)), cal);
  // The array form holds the fields by position, sensitivity first and points second.
  EXPECT_EQ(measure::cal::mic_cal_from_json(ordered_json::parse(R"([-1.5,[[20,1],[20000,-0.5]]])")), cal);
  // An unknown key is ignored and a missing sensitivity reads as none.
  EXPECT_EQ(measure::cal::mic_cal_from_json(ordered_json::parse(R"({"x":1,"points":[[20,1],[20000,-0.5]]})"))->sens_db,
            std::nullopt);

  struct Bad {
    const char* text;
    const char* error;
  };
  // Unlike in text, repeated or unsorted frequencies are errors here, and a null level is read as
  // NaN, which then fails the check for a finite level.
  const Bad bad[] = {
      {R"({"sens_db":1})", "missing field `points`"},
      {R"({"points":[[20,1]]})", "fewer than two frequency / level points"},
      {R"({"points":[[200,1],[20,2]]})", "invalid value: frequencies not in increasing order"},
      {R"({"points":[[20,1],[20,2]]})", "invalid value: frequencies not in increasing order"},
      {R"({"points":[[0,1],[20,2]]})", "invalid value: point (0.0, 1.0), expected a frequency above 0 and a finite level"},
      {R"({"points":[[20,null],[30,2]]})",
       "invalid value: point (20.0, NaN), expected a frequency above 0 and a finite level"},
      {R"({"points":[[20,1,3],[30,2]]})", "invalid length 3, expected a tuple of size 2"},
  };
  for (const Bad& b : bad) {
    auto read = measure::cal::mic_cal_from_json(ordered_json::parse(b.text));
    ASSERT_FALSE(read) << b.text;
    EXPECT_EQ(read.error(), b.error);
  }

  const std::optional<std::pair<std::string, MicCal>> named{{"umik.txt", cal}};
  EXPECT_EQ(measure::cal::to_json(named).dump(),
            R"(["umik.txt",{"sens_db":-1.5,"points":[[20.0,1.0],[20000.0,-0.5]]}])");
  // The reader's result wraps an optional: the star takes off the success layer, and what remains
  // may still be empty. JSON null is thus a successful read of no calibration.
  EXPECT_EQ(*measure::cal::named_mic_cal_from_json(measure::cal::to_json(named)), named);
  EXPECT_EQ(measure::cal::to_json(std::optional<std::pair<std::string, MicCal>>{}).dump(), "null");
  EXPECT_EQ(*measure::cal::named_mic_cal_from_json(nullptr), std::nullopt);
}

}  // namespace
