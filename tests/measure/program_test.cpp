#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "measure/json.hpp"
#include "measure/program.hpp"
#include "measure/signals.hpp"

namespace {

using measure::program::Program;
using measure::program::ProgramBuilder;
using measure::program::Segment;
using measure::program::Signal;
using measure::signals::SweepSpec;
using Kind = Signal::Kind;

// A program read back from its text, as a kept measurement's reader meets it.
std::expected<Program, std::string> from_text(std::string_view text) {
  const auto j = measure::json::parse(text);
  if (!j) return std::unexpected(j.error());
  return measure::program::program_from_json(*j);
}

// A kept record's refusal names its sweep: an absurd value from the file stays a few digits.
TEST(Sweep, ItsTextIsExactForOrdinaryValuesAndShortForAbsurdOnes) {
  EXPECT_EQ((SweepSpec{20.0, 20000.0, 5.0}).debug(), "SweepSpec { f1: 20.0, f2: 20000.0, seconds: 5.0 }");
  EXPECT_EQ((SweepSpec{20.0, 1e300, 1e-300}).debug(), "SweepSpec { f1: 20.0, f2: 1e+300, seconds: 1e-300 }");
}

TEST(MeasureSignals, ChirpsHaveTheirLengthFadesAndSilentEnds) {
  struct Case {
    double rate;
    std::size_t samples;
    std::size_t fade;
  };
  for (const Case c : {Case{48000, 24000, 240}, Case{44100, 22050, 220}, Case{300, 150, 1}}) {
    SCOPED_TRACE(c.rate);
    const auto x = measure::signals::chirp(measure::signals::REFERENCE_CHIRP, c.rate, 0.5);
    ASSERT_EQ(x.size(), c.samples);
    EXPECT_EQ(x.front(), 0.0);
    EXPECT_EQ(x.back(), 0.0);
    // Inside the fades the window is below 1; from the fade length on the raw chirp plays.
    const double l = 0.5 / std::log(16000.0 / 5000.0);
    const auto raw = [&](std::size_t i) {
      return 0.5 * std::sin(2 * M_PI * 5000.0 * l * std::expm1(static_cast<double>(i) / c.rate / l));
    };
    EXPECT_DOUBLE_EQ(x[c.fade], raw(c.fade));
    if (c.fade > 1) {
      EXPECT_LT(std::abs(x[c.fade / 2]), std::abs(raw(c.fade / 2)) * 0.51 + 1e-12);
    }
  }
}

TEST(MeasureSignals, UnitSweepCoversItsBandAtFullLevel) {
  const SweepSpec spec{20.0, 20000.0, 10.0};
  const auto x = spec.unit(48000.0);
  ASSERT_EQ(x.size(), 480000u);
  EXPECT_EQ(x.front(), 0.0);
  EXPECT_LT(std::abs(x.back()), 1e-6);
  // Full level between the fades: the largest sample of a stretch in the middle reaches 1.
  const auto middle = std::max_element(x.begin() + 200000, x.begin() + 210000,
                                       [](double a, double b) { return std::abs(a) < std::abs(b); });
  EXPECT_NEAR(std::abs(*middle), 1.0, 1e-3);
  // The fade-in lasts until 20 Hz, reached after L·ln(√2) with L = T'/ln(fe/fs).
  const double fe = 20000.0 * std::pow(2.0, 1.0 / 6.0);
  const double t_in = (479999.0 / 48000.0) / std::log(fe / (20.0 / std::sqrt(2.0))) * std::log(std::sqrt(2.0));
  const auto fade_in = static_cast<std::size_t>(t_in * 48000.0);
  const auto early = std::max_element(x.begin(), x.begin() + fade_in / 4,
                                       [](double a, double b) { return std::abs(a) < std::abs(b); });
  EXPECT_LT(std::abs(*early), 0.2);

  EXPECT_EQ((SweepSpec{20.0, 20000.0, 0.0}).unit(48000.0).size(), 2u);
  EXPECT_EQ((SweepSpec{20.0, 20000.0, -3.0}).unit(48000.0).size(), 2u);
}

TEST(MeasureProgram, BuilderLaysOutSegmentsWithGapsAndClosingReference) {
  const auto lens = [](const Program& p) {
    std::vector<std::pair<Kind, std::uint64_t>> out;
    for (const Segment& s : p.segments) out.emplace_back(s.signal.kind, s.len);
    return out;
  };
  using L = std::vector<std::pair<Kind, std::uint64_t>>;

  const Program empty = ProgramBuilder(48000, -12.0, -20.0, false, 9).build();
  EXPECT_EQ(lens(empty), (L{{Kind::Silence, 48000}}));  // the lead-in, raised to one second
  EXPECT_EQ(empty.segments[0].routing, 9u);

  const Program p = ProgramBuilder(48000, -12.0, -20.0, false, 9)
                        .reference()
                        .sweep(3, SweepSpec{20, 20000, 10}, 1.0)
                        .build();
  EXPECT_EQ(lens(p), (L{{Kind::Silence, 24000},
                        {Kind::Reference, 24000},
                        {Kind::Silence, 24000},
                        {Kind::Sweep, 480000},
                        {Kind::Silence, 48000},
                        {Kind::Reference, 24000},
                        {Kind::Silence, 48000}}));
  EXPECT_EQ(p.segments[3].routing, 3u);
  EXPECT_EQ(p.segments[4].routing, 3u);
  EXPECT_EQ(p.segments[5].routing, 9u);

  // Only references: no closing reference is added.
  EXPECT_EQ(lens(ProgramBuilder(48000, -12.0, -20.0, false, 9).reference().build()),
            (L{{Kind::Silence, 24000}, {Kind::Reference, 24000}, {Kind::Silence, 48000}}));
  // Self-timed: `reference` adds nothing, neither does `build`.
  EXPECT_EQ(lens(ProgramBuilder(48000, -12.0, -20.0, true, 9).reference().probe(1, 0.0).build()),
            (L{{Kind::Silence, 24000}, {Kind::Probe, 24000}, {Kind::Silence, 48000}}));

  // Gaps below half a second, or not a number, are raised to half a second.
  struct Gap {
    double gap;
    std::uint64_t len;
  };
  for (const Gap g : {Gap{0.2, 24000}, Gap{2.0, 96000}, Gap{std::nan(""), 24000}, Gap{-1.0, 24000}}) {
    ProgramBuilder b(48000, -12.0, -20.0, false, 0);
    b.chirp(1, g.gap).chirp(1, 0.5);
    const Program q = b.build();
    EXPECT_EQ(q.segments[2].len, g.len) << g.gap;
  }
  // A sweep of no duration still has two samples.
  EXPECT_EQ(ProgramBuilder(48000, 0, 0, true, 0).sweep(1, SweepSpec{20, 200, -1}, 0).build().segments[1].len, 2u);
}

TEST(MeasureProgram, RenderPlaysEachSignalWithinItsLevel) {
  const Program p = ProgramBuilder(48000, -6.0, 0.0, false, 0)
                        .probe(1, 0.5)
                        .chirp(1, 0.5)
                        .sweep(1, SweepSpec{100, 1000, 0.25}, 0.5)
                        .build();
  const double peak = std::pow(10.0, -6.0 / 20.0);
  for (std::size_t i = 0; i < p.segments.size(); ++i) {
    const auto samples = p.render(i);
    ASSERT_EQ(samples.size(), p.segments[i].len) << i;
    const float largest = samples.empty() ? 0.0F : *std::max_element(samples.begin(), samples.end(), [](float a, float b) {
      return std::abs(a) < std::abs(b);
    });
    if (p.segments[i].signal.is(Kind::Silence)) {
      EXPECT_EQ(largest, 0.0F);
    } else {
      // A probe above the peak level plays at the peak level.
      EXPECT_NEAR(std::abs(largest), peak, 5e-3) << i;
      EXPECT_LE(std::abs(largest), static_cast<float>(peak));
    }
  }
  Program silent = p;
  silent.segments = {Segment{Signal::silence(), 0, 0}};
  EXPECT_TRUE(silent.render(0).empty());
}

// A programming error is a panic, which on a thread other than the window's ends that thread by
// unwinding it: the test sees the unwinding.
TEST(MeasureProgram, RenderPanicsOnAnIndexPastTheEndAndANanPeak) {
  Program p = ProgramBuilder(48000, -6.0, -20.0, false, 0).chirp(1, 0.5).build();
  EXPECT_ANY_THROW(p.render(p.segments.size()));
  p.peak_db = std::nan("");
  EXPECT_ANY_THROW(p.render(1));
  EXPECT_EQ(p.render(0).size(), 24000u);  // a silence has no level to check
}

TEST(MeasureProgram, JsonFormsRoundTripInBothLayouts) {
  const Program p = ProgramBuilder(48000, -12.0, -30.0, false, 5).sweep(5, SweepSpec{20, 20000, 10}, 1.0).probe(6, 0).build();
  const std::string compact = measure::program::to_text(p, false);
  EXPECT_TRUE(compact.starts_with(
      R"({"rate":48000,"peak_db":-12.0,"probe_db":-30.0,"segments":[{"signal":"Silence","routing":5,"len":24000},)"
      R"({"signal":{"Sweep":{"f1":20.0,"f2":20000.0,"seconds":10.0}},"routing":5,"len":480000},)"))
      << compact;
  EXPECT_TRUE(compact.ends_with(R"(],"self_timed":false})"));
  const std::string indented = measure::program::to_text(p, true);
  EXPECT_TRUE(indented.starts_with("{\n  \"rate\": 48000,\n  \"peak_db\": -12.0,\n"));
  for (const auto& text : {compact, indented}) {
    auto back = from_text(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, p);
    EXPECT_EQ(measure::program::to_text(*back, false), compact);
  }

  // Defaults of the later fields; a non-finite level is stored as null and reads back as NaN.
  auto old = from_text(R"({"segments":[],"peak_db":null,"rate":44100,"extra":1})");
  ASSERT_TRUE(old) << old.error();
  EXPECT_EQ(old->probe_db, -20.0);
  EXPECT_FALSE(old->self_timed);
  EXPECT_TRUE(std::isnan(old->peak_db));
  Program nan_peak = p;
  nan_peak.peak_db = std::numeric_limits<double>::infinity();
  EXPECT_NE(measure::program::to_text(nan_peak, false).find(R"("peak_db":null)"), std::string::npos);
}

TEST(MeasureProgram, JsonReadersRefuseWithTheReadersText) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"peak_db":0,"segments":[]})", "missing field `rate`"},
      {R"({"rate":"x","peak_db":0,"segments":[]})", "invalid type: string \"x\", expected u32"},
      {R"({"rate":-1,"peak_db":0,"segments":[]})", "invalid value: integer `-1`, expected u32"},
      {R"({"rate":1,"peak_db":0,"segments":[{"signal":"Silence","routing":0}]})", "missing field `len`"},
      {R"({"rate":1,"peak_db":0,"segments":[{"signal":"Noise","routing":0,"len":1}]})",
       "unknown variant `Noise`, expected one of `Silence`, `Reference`, `Chirp`, `Probe`, `Sweep`"},
      {R"({"rate":1,"peak_db":0,"segments":[{"signal":{"Sweep":{"f1":1,"f2":2}},"routing":0,"len":1}]})",
       "missing field `seconds`"},
      {R"({"rate":1,"peak_db":0,"segments":[],"self_timed":1})", "invalid type: integer `1`, expected a boolean"},
  };
  for (const Case& c : cases) {
    auto p = from_text(c.text);
    ASSERT_FALSE(p) << c.text;
    EXPECT_EQ(p.error(), c.error);
  }
}

TEST(MeasureProgram, SignalDebugForms) {
  EXPECT_EQ(Signal::reference().debug(), "Reference");
  EXPECT_EQ(Signal::sweep({20, 20000, 5}).debug(), "Sweep(SweepSpec { f1: 20.0, f2: 20000.0, seconds: 5.0 })");
}

}  // namespace
