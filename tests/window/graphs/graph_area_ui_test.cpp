// The graph area driven headless: what it offers with and without the expert view, the side
// tabs, and the bass zoom there and back.
#include <gtest/gtest.h>

#include <cmath>

#include "test_support/view_harness.hpp"
#include "text/i18n.hpp"
#include "window/graphs/graph_area_ui.hpp"

namespace {

using namespace app::measure_view;
using view_test::Harness;

// The harness redraws from these members, so a test changes data between frames and reads the
// effect of its clicks in view.
class Area : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_current(i18n::Lang::En);
    data.has_recordings = true;
    // Logarithmic steps from 10 Hz to 20 kHz; dividing by 299, not 300, puts the last of the 300
    // points on the upper end.
    for (int i = 0; i < 300; ++i) data.freqs.push_back(10.0 * std::pow(2000.0, i / 299.0));
    // Flat curves from −10 down to −14 dB. Curve 5, the prediction, stays empty until a test fills
    // it.
    for (std::size_t c : {0u, 1u, 2u, 3u, 4u}) data.curves[c].assign(data.freqs.size(), -10.0 - c);
    data.sides = {"Left speaker", "Right speaker"};
    data.product_crossover_hz = 100.0;
    data.status = "Measurement fine. Click for the details.";
  }
  void TearDown() override { i18n::CURRENT = 0; }

  // The lambda holds this, so the harness must not outlive the fixture; each test keeps it as a
  // local.
  Harness harness() {
    return Harness([this] { graph_area(view, data); });
  }

  GraphView view;
  GraphData data;
};

TEST_F(Area, NothingButAHintBeforeAMeasurement) {
  data.has_recordings = false;
  Harness h = harness();
  h.frame();
  EXPECT_NE(
      h.find("The graphs appear after a measurement (Raw measurement card, on the left).", "hint"),
      nullptr);
  EXPECT_EQ(h.find("Response (smoothed over 1/6 octave)", "plot"), nullptr);
}

TEST_F(Area, WithoutTheExpertViewOnlyTheWholeAndTheTargetCanBeSwitched) {
  view.curves_on[0] = false;  // switched off in the expert view: no difference here
  // Phase data is present, so the missing phase controls below are due to the simple view alone.
  data.phase_data = true;
  Harness h = harness();
  h.frame();
  EXPECT_NE(h.find("Whole, raw", "checkbox"), nullptr);
  EXPECT_NE(h.find("Target", "checkbox"), nullptr);
  EXPECT_EQ(h.find("Sub", "checkbox"), nullptr);
  EXPECT_EQ(h.find("Predicted with the EQ", "checkbox"), nullptr);  // curve 5 has no data
  EXPECT_EQ(h.find("Phases", "segment"), nullptr);
  EXPECT_NE(h.find("Response (smoothed over 1/6 octave)", "plot"), nullptr);
  EXPECT_EQ(h.find("Impulse"), nullptr);

  // Data in curve 5 is what brings its checkbox, and the prediction kind chooses the label; both
  // show only once another frame is drawn.
  data.curves[5].assign(data.freqs.size(), -3.0);
  data.prediction = Prediction::Proposal;
  h.frame();
  EXPECT_NE(h.find("Predicted with the proposal", "checkbox"), nullptr);
}

TEST_F(Area, TheExpertViewWithoutPhaseDataDrawsTheResponseAtFullHeight) {
  data.expert = true;
  Harness h = harness();
  h.frame();
  EXPECT_NE(h.find("Sub", "checkbox"), nullptr);
  const auto& plot = h.item("Response (smoothed over 1/6 octave)", "plot");
  EXPECT_GT(plot.rect.GetHeight(), 400.0f);
  EXPECT_EQ(
      h.find("Step responses (sub as set, head or speaker, sum; the sum's peak at 1)", "plot"),
      nullptr);
}

TEST_F(Area, SideTabsChooseTheSide) {
  Harness h = harness();
  h.frame();
  h.click("Right speaker", "segment");
  EXPECT_EQ(view.graph_side, 1u);
  EXPECT_FALSE(view.both_sides);
  h.click("Left and right", "segment");
  EXPECT_TRUE(view.both_sides);
  // A single side shows its label and no tabs.
  data.sides = {"Left speaker"};
  // both_sides is still true from the click above, yet a single side must not bring the tabs back.
  h.frame();
  EXPECT_EQ(h.find("Left and right", "segment"), nullptr);
  EXPECT_NE(h.find("Left speaker", "label"), nullptr);
}

TEST_F(Area, ZoomInOnBassAndBack) {
  data.flight_ms = 3.0;
  Harness h = harness();
  h.frame();
  h.click("Zoom in on bass", "segment");
  // The click leaves a request in the view; this further frame lets the plots apply it and record
  // the range they show. For the fixture's 100 Hz crossover that is 20 to 500 Hz.
  h.frame();
  // An assertion that stops the test, because the lines below dereference the range.
  ASSERT_TRUE(view.last_response_range);
  EXPECT_NEAR(view.last_response_range->first, 20.0, 1e-6);
  EXPECT_NEAR(view.last_response_range->second, 500.0, 1e-6);
  EXPECT_FALSE(view.frequency_request);  // taken by the plots
  h.click("Zoom in on bass", "segment");
  h.frame();
  // The same segment also zooms out: the generation now stands at 1 and the range is back to the
  // ends of data.freqs.
  EXPECT_EQ(view.graph_generation, 1u);
  EXPECT_NEAR(view.last_response_range->first, 10.0, 1e-6);
  EXPECT_NEAR(view.last_response_range->second, 20000.0, 1e-3);
}

TEST_F(Area, TheStatusIconOpensTheDetails) {
  Harness h = harness();
  h.frame();
  // The icon is found by the status text itself, so this string must match data.status in SetUp.
  h.click("Measurement fine. Click for the details.", "status");
  EXPECT_TRUE(view.info_open);
}

}  // namespace
