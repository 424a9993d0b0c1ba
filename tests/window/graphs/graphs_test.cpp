// The plots' arithmetic: grid marks, labels, framings, phase runs and readout texts.
#include "window/graphs/graphs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "text/i18n.hpp"

namespace {

using namespace app::graphs;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
#define MINUS "\u2212"
#define NB_SP "\u00a0"

class Graphs : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_current(i18n::Lang::En); }
  void TearDown() override { i18n::CURRENT = 0; }
};

std::vector<double> values(const std::vector<Mark>& marks) {
  std::vector<double> v;
  for (const auto& m : marks) v.push_back(m.value);
  return v;
}

TEST_F(Graphs, DecibelMarksFollowThePixelsPerDecibel) {
  struct Case {
    Span span;
    double pixels;
    double step;
  };
  // 3 dB, 100 dB and 200 dB across 300 pixels: 100, 3 and 1.5 pixels per dB.
  for (auto c : {Case{{-3, 0}, 300, 1}, Case{{-100, 0}, 300, 5}, Case{{-200, 0}, 300, 10}}) {
    const auto marks = db_marks(c.span, (c.span.hi - c.span.lo) * 8.0 / c.pixels);
    ASSERT_GE(marks.size(), 2u);
    EXPECT_DOUBLE_EQ(marks[1].value - marks[0].value, c.step) << c.span.lo;
  }
  const auto marks = db_marks({-37, -3}, 34.0 * 8.0 / 100.0);  // 5 dB steps
  EXPECT_EQ(values(marks), (std::vector<double>{-40, -35, -30, -25, -20, -15, -10, -5, 0}));
  EXPECT_EQ(marks[0].weight, 20);
  EXPECT_EQ(marks[1].weight, 10);
  EXPECT_EQ(marks[2].weight, 20);
  EXPECT_EQ(db_marks({-3, 0}, 0.08)[1].weight, 5);  // −2: neither a five nor a ten
}

TEST_F(Graphs, MarkGeneratorsRefuseBoundsTheyCannotDraw) {
  for (Span s : {Span{NaN, 0}, Span{0, INF}, Span{5, 5}, Span{5, -5}}) {
    EXPECT_TRUE(db_marks(s, 1).empty());
    EXPECT_TRUE(log_marks(s).empty());
    EXPECT_TRUE(degree_marks(s).empty());
    EXPECT_TRUE(linear_marks(s, 300).empty());
  }
  EXPECT_TRUE(db_marks({-10, 0}, 0).empty());
  // A view zoomed out beyond any use gives no grid rather than millions of lines.
  EXPECT_TRUE(log_marks({-1e12, 1e12}).empty());
  EXPECT_TRUE(db_marks({-1e12, 1e12}, 1e12).size() <= 2001);
  EXPECT_TRUE(linear_marks({-1e300, 1e300}, 300).size() <= 2001);
}

TEST_F(Graphs, DegreeAndLogarithmicMarks) {
  const auto deg = degree_marks({-200, 200});
  EXPECT_EQ(values(deg), (std::vector<double>{-180, -135, -90, -45, 0, 45, 90, 135, 180}));
  for (const auto& m : deg) EXPECT_EQ(m.weight, std::fmod(m.value, 90.0) == 0 ? 90 : 45) << m.value;

  const auto log = log_marks({1, 4.30103});
  EXPECT_DOUBLE_EQ(log.front().value, 0.0);      // 1 Hz, a decade before the view
  EXPECT_EQ(std::floor(log.back().value), 5.0);  // the decade of 100 kHz
  bool twenty = false;
  for (const auto& m : log)
    if (std::fabs(m.value - (1 + std::log10(2.0))) < 1e-12) twenty = m.weight == 0.35;
  EXPECT_TRUE(twenty);
  EXPECT_EQ(log.front().weight, 1.0);
  EXPECT_EQ(log[2].weight, 0.1);  // 3 Hz
}

TEST_F(Graphs, LabelsInEnglishAndFrench) {
  EXPECT_EQ(hz_label({3.5, 0.1}), "3.2k");
  EXPECT_EQ(hz_label({1 + std::log10(2.0), 0.35}), "20");
  EXPECT_EQ(hz_label({3 + std::log10(2.0), 0.35}), "2k");
  EXPECT_EQ(hz_label({3 + std::log10(7.0), 0.1}), "7k");
  EXPECT_EQ(time_label({0.5, 0.2}), "+0.5 ms");
  EXPECT_EQ(time_label({0, 1}), "0 ms");
  EXPECT_EQ(time_label({0, 0.2}), "0.0 ms");
  EXPECT_EQ(time_label({-5, 5}), MINUS "5 ms");
  EXPECT_EQ(degree_label({-180, 90}), MINUS "180°");
  EXPECT_EQ(degree_label({0, 90}), "0°");
  EXPECT_EQ(unit_label({0.25, 0.05}), "0.25");
  EXPECT_EQ(unit_label({0.5, 0.0001}), "0.500");
  EXPECT_EQ(unit_label({20, 10}), "20");
  i18n::set_current(i18n::Lang::Fr);
  EXPECT_EQ(time_label({0.5, 0.2}), "+0,5 ms");
  EXPECT_EQ(hz_label({3.5, 0.1}), "3,2k");
}

TEST_F(Graphs, DecibelLabelsThinOutWithTheSpan) {
  struct Case {
    double value, span;
    const char* text;
  };
  for (auto c : {Case{-35, 40, ""}, Case{-30, 40, MINUS "30"}, Case{-35, 20, MINUS "35"},
                 Case{-2, 5, MINUS "2"}, Case{-2, 20, ""}, Case{10, 40, "+10"}}) {
    EXPECT_EQ(db_label({c.value, 5}, {-c.span, 0}), c.text) << c.value << " on " << c.span;
  }
}

TEST_F(Graphs, LabelsNearTheFrameEdgesAreDropped) {
  // 100 px plot with 14 px text: frame 86 px high, margin 7 px.
  const Frame f = Frame::of(100, 14);
  EXPECT_DOUBLE_EQ(f.height, 86);
  EXPECT_DOUBLE_EQ(f.margin, 7);
  const Span s{0, 86};  // one unit per pixel, top at 86
  auto label = within_frame(f, [](const Mark& m, Span) { return std::to_string(int(m.value)); });
  EXPECT_EQ(label({86 - 7, 1}, s), "79");  // exactly m from the top
  EXPECT_EQ(label({86 - 6.5, 1}, s), "");  // m − 0.5 from the top
  EXPECT_EQ(label({7, 1}, s), "7");        // exactly m from the bottom
  EXPECT_EQ(label({6.5, 1}, s), "");
  EXPECT_DOUBLE_EQ(Frame::of(10, 12).height, 1);  // never below one pixel
}

// The framing example beside the formula had its tops 5 dB too low; the formula holds:
// top = ceil(max / 5)·5 + 5.
TEST_F(Graphs, ResponseFramingPutsTheTopFiveToTenDecibelsAboveTheHighestLevel) {
  struct Case {
    std::optional<double> highest;
    double top;
  };
  for (auto c : {Case{-3.2, 5}, Case{0.1, 10}, Case{0, 5}, Case{-5, 0}, Case{std::nullopt, 0}}) {
    EXPECT_DOUBLE_EQ(frame_top(c.highest), c.top) << c.highest.value_or(NaN);
  }
  EXPECT_DOUBLE_EQ(floor_level(std::nullopt), -100);
  EXPECT_DOUBLE_EQ(floor_level(-3.2), -95);

  const std::vector<double> f{5, 10, 100, 1000, 20000, 30000};
  const std::vector<double> a{50,  -250, -3.2,
                              NaN, -199, 60};  // 5 Hz and 30 kHz lie outside the band
  const std::vector<double> b{0, -20, -10};    // shorter than the grid
  const std::vector<std::span<const double>> curves{a, b};
  EXPECT_EQ(highest_level(f, curves, 10, 20000), -3.2);
  EXPECT_EQ(highest_level(f, curves, 10, 50), -20);
  EXPECT_EQ(highest_level(f, curves, 1000, 20000), std::nullopt);
}

TEST_F(Graphs, PhasePadKeepsTheExtremeLabelsInside) {
  // 200 px, 14 px text: frame 186, margin 7: 7·360 / 172.
  EXPECT_NEAR(phase_pad(200, 14), 7 * 360.0 / 172.0, 1e-12);
  EXPECT_DOUBLE_EQ(phase_pad(20, 14), 45);  // a tiny plot is capped
}

TEST_F(Graphs, PhaseRunsBreakAtWrapsAndGaps) {
  using O = std::optional<double>;
  const std::vector<double> f{0, 10, 20, 30, 40, 50, 60, 70, 80};
  const std::vector<O> d{O(5), O(160), O(170), O(-175), O(-170), std::nullopt, O(10), O(20), O(30)};
  const auto runs = phase_runs(f, d);
  // The 0 Hz point is skipped, the wrap and the missing value each cut the series.
  ASSERT_EQ(runs.size(), 3u);
  using Run = std::pair<std::size_t, std::size_t>;
  EXPECT_EQ(runs[0], Run(1, 3));
  EXPECT_EQ(runs[1], Run(3, 5));
  EXPECT_EQ(runs[2], Run(6, 9));
  // Lone points are not lines.
  EXPECT_TRUE(phase_runs(f, std::vector<O>{O(1), std::nullopt, O(2)}).empty());
}

TEST_F(Graphs, TimeFraming) {
  const std::vector<double> t{0, 1, 2, 3, 4, 5};
  const std::vector<double> v{0, 0.5, -1, 2, 0, 10};
  const std::vector<std::span<const double>> curves{v};
  auto box = time_frame(t, curves, 1, 3);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->x, (Span{1, 3}));
  EXPECT_DOUBLE_EQ(box->y.lo, -1 - 0.24);
  EXPECT_DOUBLE_EQ(box->y.hi, 2 + 0.24);
  // A default range wholly before the grid takes the whole grid.
  box = time_frame(t, curves, -50, -10);
  EXPECT_EQ(box->x, (Span{0, 5}));
  // Silence frames ±1e−9.
  const std::vector<double> zero(6, 0.0);
  const std::vector<std::span<const double>> silent{zero};
  box = time_frame(t, silent, 0, 5);
  EXPECT_DOUBLE_EQ(box->y.lo, -1e-9);
  EXPECT_DOUBLE_EQ(box->y.hi, 1e-9);
  EXPECT_FALSE(time_frame({}, curves, 0, 1));
  // One sample: a millisecond wide.
  EXPECT_EQ(time_frame(std::vector<double>{2}, curves, 0, 1)->x, (Span{2, 3}));
  // The caption's band at the top: the highest level stays below it, the lowest keeps its pad.
  for (const double room : {0.0, 0.05, 0.25, 0.5, 0.9}) {
    box = time_frame(t, curves, 1, 3, room);
    const double below_top = (box->y.hi - 2) / (box->y.hi - box->y.lo);
    EXPECT_GE(below_top, std::min(room, 0.5) - 1e-12) << room;
    EXPECT_GE(box->y.hi, 2 + 0.24) << room;
    EXPECT_DOUBLE_EQ(box->y.lo, -1 - 0.24) << room;
  }
}

TEST_F(Graphs, ReadoutFindsTheHoveredSampleByBisection) {
  const std::vector<double> f{10, 20, 40, 80};
  EXPECT_EQ(hovered_index(f, std::log10(25.0), [](double hz) { return std::log10(hz); }), 2u);
  EXPECT_EQ(hovered_index(f, std::log10(20.0), [](double hz) { return std::log10(hz); }), 1u);
  EXPECT_EQ(hovered_index(f, 0.0, [](double hz) { return std::log10(hz); }), 0u);
  EXPECT_EQ(hovered_index(f, 9.0, [](double hz) { return std::log10(hz); }),
            3u);  // beyond: the last
  EXPECT_EQ(hovered_index({}, 1.0), std::nullopt);
  EXPECT_EQ(hovered_index(f, 79.0), 3u);

  EXPECT_EQ(frequency_readout(63.1), "63.1" NB_SP "Hz");
  EXPECT_EQ(frequency_readout(125.9), "126" NB_SP "Hz");
  EXPECT_EQ(level_readout(-3.04), MINUS "3.0" NB_SP "dB");
  EXPECT_EQ(level_readout(-199), "\u2014");
  EXPECT_EQ(level_readout(NaN), "\u2014");
  EXPECT_EQ(phase_readout(35, std::nullopt), "+35°");
  EXPECT_EQ(phase_readout(std::nullopt, 35), "(+35°)");
  EXPECT_EQ(phase_readout(std::nullopt, std::nullopt), "\u2014");
  EXPECT_EQ(time_readout(1.25), "+1.25" NB_SP "ms");

  const std::vector<CurveAt> at{{"Sub", -3.0, "x", {1, 2, 3, 255}}};
  const auto lines = readout_lines({9, 9, 9, 255}, "63.1 Hz", at);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].text, "  x");
  EXPECT_EQ(lines[1].colour, (app::theme::Color{1, 2, 3, 255}));
}

}  // namespace
