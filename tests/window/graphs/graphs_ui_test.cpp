// The measurement plots driven headless: hover readouts, framing requests, pan and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "test_support/view_harness.hpp"
#include "text/i18n.hpp"
#include "window/graphs/graphs_ui.hpp"

namespace {

using namespace app::graphs;
using view_test::Harness;
#define NB_SP "\u00a0"
#define MINUS "\u2212"

// Fixture for the plots: one frequency grid and one level curve over it, drawn afresh in each
// test. The language is set to English first because the readouts follow it, down to the decimal
// separator.
class Plots : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_current(i18n::Lang::En);
    // The exponent runs from 0 to 1, so the last point is 10·2000 = 20000 Hz and neighbours differ
    // by a factor of about 1.039.
    for (int i = 0; i < 200; ++i) freqs.push_back(10.0 * std::pow(2000.0, i / 199.0));
    // The −250 dB below 20 Hz is so low that the readout gives a dash for it, while the points
    // above read a plain −6.
    for (double f : freqs) level.push_back(f < 20 ? -250.0 : -6.0);
  }
  void TearDown() override { i18n::CURRENT = 0; }

  // The screen x of a frequency in a plot framing 10 Hz to 20 kHz.
  static float x_of(const ImRect& frame, double hz) {
    // On the logarithmic axis 10 Hz is the left edge and 20 kHz the right: 1 kHz lies at 2 /
    // 3.301, about 0.61 of the width. The result is wrong for a plot panned or framed otherwise.
    return frame.Min.x + static_cast<float>((std::log10(hz) - 1.0) / (std::log10(20000.0) - 1.0)) *
                             frame.GetWidth();
  }

  std::vector<double> freqs, level;
};

TEST_F(Plots, HoveringTheResponseReadsTheCurvesAtThatFrequency) {
  std::pair<double, double> shown;
  Harness h([&] {
    const ResponseCurve curves[] = {{"Whole", {52, 186, 138, 255}, false, level}};
    shown = app::graphs::response("graphs", freqs, curves, View{}, "Response", 300);
  });
  h.frame();
  EXPECT_NEAR(shown.first, 10, 1e-9);
  EXPECT_NEAR(shown.second, 20000, 1e-6);
  const ImRect frame = h.item("Response", "plot").rect;
  EXPECT_EQ(h.find("", "readout"), nullptr);

  // Just right of the sample nearest 1 kHz: the readout names the next sample up.
  const auto i = *hovered_index(freqs, std::log10(1000.0), [](double f) { return std::log10(f); });
  // 1000 Hz falls at step 120.6 of the grid, between about 978.5 and 1016.6 Hz; the lookup takes
  // the upper one, hence a readout of 1017 rather than 1000.
  h.move_to(ImVec2(x_of(frame, 1000.0), frame.GetCenter().y));
  h.frame();
  bool found = false;
  // The readout's label holds the values themselves, so it is looked up by kind.
  for (const auto& item : h.items())
    if (item.kind == "readout") {
      found = true;
      EXPECT_NE(item.label.find(std::to_string(static_cast<int>(std::round(freqs[i])))),
                std::string::npos)
          << item.label;
      // The minus is U+2212 and the unit follows a no-break space; an ASCII hyphen or a plain
      // space here would not match.
      EXPECT_NE(item.label.find(" " MINUS "6.0" NB_SP "dB"), std::string::npos) << item.label;
    }
  EXPECT_TRUE(found);

  // Below 20 Hz the curve has no level: a dash, and the line lies on the floor.
  h.move_to(ImVec2(x_of(frame, 12.0), frame.GetCenter().y));
  h.frame();
  bool dash = false;
  // Without a readout the flag stays false, so this also requires that one is shown at 12 Hz.
  for (const auto& item : h.items())
    if (item.kind == "readout") dash = item.label.find("  \u2014") != std::string::npos;
  EXPECT_TRUE(dash);

  // On the axis labels, under the frame: no readout.
  h.move_to(ImVec2(x_of(frame, 1000.0), frame.Max.y + 6));
  h.frame();
  for (const auto& item : h.items()) EXPECT_NE(item.kind, "readout");
}

// The view lives outside the drawing function, so a request set between two frames reaches the
// next one.
TEST_F(Plots, ARequestFramesOnceThenPanAndDoubleClickReturnToTheDefault) {
  std::pair<double, double> shown;
  View view;
  Harness h([&] {
    const ResponseCurve curves[] = {{"Whole", {52, 186, 138, 255}, false, level}};
    shown = app::graphs::response("graphs", freqs, curves, view, "Response", 300);
    // The caller clears the request after each pass; left set, it would be handed to the plot
    // again at each frame.
    view.request.reset();
  });
  view.request = std::pair{20.0, 500.0};
  h.frame();
  EXPECT_NEAR(shown.first, 20, 1e-9);
  EXPECT_NEAR(shown.second, 500, 1e-9);
  h.frame();  // the request acted once; the framing stays
  EXPECT_NEAR(shown.second, 500, 1e-9);

  const ImRect frame = h.item("Response", "plot").rect;
  // The range 20 to 500 Hz spans log10(25) = 1.4 decades, so half the width moves the upper edge
  // to about 500·5 = 2500 Hz. The bound of 1500 leaves room for the part of a drag lost before it
  // starts.
  h.drag(frame.GetCenter(), ImVec2(-frame.GetWidth() / 2, 0));
  EXPECT_GT(shown.second, 500 * 3);  // half the frame to the left: 0.7 decade further up

  // Two clicks at one place make the double-click. It goes back to the whole band, not to the 20
  // to 500 Hz asked for earlier.
  h.click_at(frame.GetCenter());
  h.click_at(frame.GetCenter());
  EXPECT_NEAR(shown.first, 10, 1e-9);
  EXPECT_NEAR(shown.second, 20000, 1e-6);
}

TEST_F(Plots, ThePhasePlotSharesItsFrequenciesWithTheResponse) {
  std::pair<double, double> shown;
  std::vector<std::optional<double>> phase(freqs.size());
  // A sawtooth within −180 to 180 degrees, 7 degrees a step: point 51 is at 177 and point 52 wraps
  // to −176.
  for (std::size_t i = 0; i < phase.size(); ++i) phase[i] = std::fmod(i * 7.0, 360.0) - 180.0;
  Harness h([&] {
    const ResponseCurve r[] = {{"Whole", {52, 186, 138, 255}, false, level}};
    shown = app::graphs::response("graphs", freqs, r, View{}, "Response", 200);
    // The empty third member leaves the curve without primary values; the phases come in as the
    // secondary ones.
    const PhaseCurve p[] = {{"Sub", {238, 132, 58, 255}, {}, phase}};
    phases("graphs", freqs, p, std::nullopt, "Phases", 200);
  });
  h.frame();
  const ImRect frame = h.item("Phases", "plot").rect;
  h.drag(frame.GetCenter(), ImVec2(frame.GetWidth() / 4, 0));
  // The response is drawn before the phases in a pass, so one more frame lets it return the panned
  // range. A quarter of 3.3 decades takes the lower edge from 10 Hz to about 1.5 Hz.
  h.frame();
  EXPECT_LT(shown.first, 10 / 2.0);  // panning the phases moved the response's frequencies

  // Only secondary values: read in parentheses.
  h.move_to(ImVec2(frame.GetCenter().x, frame.GetCenter().y));
  h.frame();
  bool parens = false;
  for (const auto& item : h.items())
    if (item.kind == "readout")
      parens =
          item.label.find("(") != std::string::npos && item.label.find("°)") != std::string::npos;
  EXPECT_TRUE(parens);
}

TEST_F(Plots, TheTimePlotReadsTimesAndDrawsNothingWithoutAGrid) {
  const std::vector<double> t{0, 1, 2, 3, 4};
  const std::vector<double> v{0, 1, -0.5, 0.25, 0};
  // Captured by reference: empty for the first frame, filled before the second.
  std::vector<double> grid;
  Harness h([&] {
    const TimeCurve c[] = {{"Sum", {10, 10, 10, 255}, v}};
    time("graphs", grid, c, std::nullopt, 0, 4, "Impulse", 200);
  });
  h.frame();
  EXPECT_EQ(h.find("Impulse", "plot"), nullptr);
  grid = t;
  h.frame();
  const ImRect frame = h.item("Impulse", "plot").rect;
  // 0.26 of the 4 ms is 1.04 ms, just past the sample at 1 ms, so the readout names the next one:
  // 2 ms and its value −0.5.
  h.move_to(ImVec2(frame.Min.x + frame.GetWidth() * 0.26f, frame.GetCenter().y));
  h.frame();
  bool found = false;
  for (const auto& item : h.items())
    if (item.kind == "readout") found = item.label == "+2.00" NB_SP "ms  " MINUS "0.50";
  EXPECT_TRUE(found);
}

}  // namespace
