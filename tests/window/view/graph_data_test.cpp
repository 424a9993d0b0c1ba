// The graph area's content over the application: which curves it has before and after a
// measurement, a proposal and an acceptance, how the prediction reads the equalisers, the final
// measurement, the notes and status, the side shown, and the editor following the side tab.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "app/device/wanted_rig.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/recordings.hpp"
#include "test_support/language.hpp"
#include "window/ui/adapters.hpp"
#include "window/view/graph_data.hpp"
#include "app/device/devices_rig.hpp"

namespace {

using app::measurement::Side;
using app::measure_view::Curve;
using app::measure_view::GraphPass;
using app::measure_view::Prediction;
using measure_test::recording;
using measure_test::results_of;

bool has(const GraphPass& p, Curve c) { return !p.data.curves[static_cast<std::size_t>(c)].empty(); }
double at(const GraphPass& p, Curve c, std::size_t i) { return p.data.curves[static_cast<std::size_t>(c)][i]; }

std::size_t nearest(const std::vector<double>& freqs, double hz) {
  std::size_t best = 0;
  for (std::size_t i = 0; i < freqs.size(); ++i) {
    if (std::fabs(std::log(freqs[i] / hz)) < std::fabs(std::log(freqs[best] / hz))) best = i;
  }
  return best;
}

eqmodel::EqModel boosted_at_1k(double gain_db) {
  auto eq = eqmodel::EqModel::hfd_default();
  eq.bands[4].gain_db = gain_db;  // the flat equaliser's 1 kHz band
  return eq;
}

// An application over a system of two places, left and right, each its own speaker, and raw
// results of one position per side (sub and head at −6 dB, whole at 0 dB, impulse responses).
struct MeasuredPairRig {
  test_support::Language english;
  std::unique_ptr<app::App> app = app::App::create(nullptr, app::Args{}, app_test::quiet_services());
  app::measure_view::GraphView view;
  app::measure_view::GraphCache cache;

  MeasuredPairRig() {
    auto system = std::make_shared<speaker_system::System>();
    for (const auto* id : {"left", "right"}) {
      system->slots.emplace_back();
      system->slots.back().id = id;
    }
    app::device::DevicesRig{app::AppRig{*app}.devices()}.system() = system;
    app::AppRig{*app}.wanted().set_system(system);
    app::AppRig{*app}.settings().measure.eq_target = autoeq::Flat{};
  }
  void measure(std::vector<Side> sides) {
    std::vector<app::measurement::Recording> recordings;
    for (std::size_t t = 0; t < sides.size(); ++t) recordings.push_back(recording(t, {-6, -6, 0}, true));
    auto raw = results_of(sides, std::move(recordings));
    for (std::size_t t = 0; t < sides.size(); ++t) raw.targets[t].slot = sides[t] == Side::Left ? 0 : 1;
    app::measurement::AssistantRig{app::AppRig{*app}.assistant()}.raw() = std::move(raw);
  }
  GraphPass pass() { return app::ui::graph_pass(*app, view, cache); }
};

TEST(GraphData, CurvesBeforeAndAfterAMeasurementAProposalAndAnAcceptance) {
  MeasuredPairRig rig;
  // Before any measurement: only the hint.
  EXPECT_FALSE(rig.pass().data.has_recordings);

  rig.measure({Side::Left});
  auto p = rig.pass();
  ASSERT_TRUE(p.data.has_recordings);
  EXPECT_EQ(p.data.sides, std::vector<std::string>{"Left speaker"});
  for (Curve c : {Curve::Sub, Curve::Speaker, Curve::WholeRaw, Curve::PredictedSum, Curve::Target, Curve::Predicted})
    EXPECT_TRUE(has(p, c)) << static_cast<int>(c);
  EXPECT_FALSE(has(p, Curve::Final));
  EXPECT_EQ(p.data.prediction, Prediction::Equaliser);
  // The equaliser is the one measured with: nothing to say in the captions.
  EXPECT_EQ(p.data.caption_suffix, "");
  EXPECT_TRUE(p.data.phase_data);
  EXPECT_FALSE(p.data.times.empty());
  ASSERT_TRUE(p.data.flight_ms);
  const auto k = nearest(p.data.freqs, 1000.0);
  EXPECT_NEAR(at(p, Curve::Predicted, k), at(p, Curve::PredictedSum, k), 0.05);

  // A pending proposal that lifts 1 kHz by 4 dB: curve 5 follows it and is named after it.
  app::measurement::Draft draft;
  draft.eqs = {boosted_at_1k(4.0)};
  app::measurement::AutoEqRig{app::AppRig{*rig.app}.assistant().auto_eq()}.drafts() = {draft};
  p = rig.pass();
  EXPECT_EQ(p.data.prediction, Prediction::Proposal);
  EXPECT_EQ(p.data.caption_suffix, "with the proposal");
  EXPECT_NEAR(at(p, Curve::Predicted, k) - at(p, Curve::PredictedSum, k), 4.0, 0.5);

  // Accepted: the wanted equaliser holds it and the proposal is gone.
  app::measurement::AutoEqRig{app::AppRig{*rig.app}.assistant().auto_eq()}.drafts().clear();
  app::device::WantedRig{app::AppRig{*rig.app}.wanted()}.eqs() = {boosted_at_1k(4.0)};
  p = rig.pass();
  EXPECT_EQ(p.data.prediction, Prediction::Equaliser);
  EXPECT_EQ(p.data.caption_suffix, "with the equaliser");
  EXPECT_NEAR(at(p, Curve::Predicted, k) - at(p, Curve::PredictedSum, k), 4.0, 0.5);
}

TEST(GraphData, APredictionDividesByTheEqualiserHeldDuringTheMeasurement) {
  // Measured through +4 dB at 1 kHz, now flat (as with the equaliser off): −4 dB there, on one
  // side through the ways and on both sides through the whole response.
  MeasuredPairRig rig;
  rig.measure({Side::Left, Side::Right});
  for (auto& t : app::measurement::AssistantRig{app::AppRig{*rig.app}.assistant()}.raw()->targets)
    t.held_eq = boosted_at_1k(4.0);
  auto p = rig.pass();
  const auto k = nearest(p.data.freqs, 1000.0);
  EXPECT_NEAR(at(p, Curve::Predicted, k) - at(p, Curve::PredictedSum, k), -4.0, 0.5);

  rig.app->show_both_sides(true);
  p = rig.pass();
  EXPECT_TRUE(rig.view.both_sides);
  EXPECT_NEAR(at(p, Curve::Predicted, k) - at(p, Curve::WholeRaw, k), -4.0, 0.5);
  EXPECT_EQ(p.data.caption_suffix, "with the equaliser");

  // A target whose held equaliser is unknown predicts nothing for both sides.
  app::measurement::AssistantRig{app::AppRig{*rig.app}.assistant()}.raw()->targets[1].held_eq.reset();
  p = rig.pass();
  EXPECT_FALSE(has(p, Curve::Predicted));
  EXPECT_TRUE(has(p, Curve::WholeRaw));
}

TEST(GraphData, AFinalMeasurementIsDrawnOverThePredictionAtTheLastPosition) {
  MeasuredPairRig rig;
  rig.measure({Side::Left});
  auto final_results = results_of({Side::Left}, {recording(0, {-6, -6, -3}, true)});
  app::measurement::AssistantRig{app::AppRig{*rig.app}.assistant()}.final() = std::move(final_results);
  auto p = rig.pass();
  ASSERT_TRUE(has(p, Curve::Final));
  EXPECT_EQ(p.data.prediction, Prediction::LastPosition);
  EXPECT_NEAR(at(p, Curve::Final, 100), -3.0, 0.1);

  // New final results (the same generation count) are never taken for the earlier ones.
  app::measurement::AssistantRig{app::AppRig{*rig.app}.assistant()}.final() =
      results_of({Side::Left}, {recording(0, {-6, -6, -9}, true)});
  p = rig.pass();
  EXPECT_NEAR(at(p, Curve::Final, 100), -9.0, 0.1);
}

// One speaker at a time measures the final one side a run: "Left and right" compares the final of
// both sides with their prediction, and draws none while only one side has a final; that side's
// own view draws it against its own prediction.
TEST(GraphData, AFinalOfOneSideIsDrawnOnThatSideAlone) {
  MeasuredPairRig rig;
  rig.measure({Side::Left, Side::Right});
  auto assistant = app::measurement::AssistantRig{app::AppRig{*rig.app}.assistant()};
  struct Case {
    std::string name;
    std::vector<Side> final_sides;
    bool both_view;
    std::size_t graph_side;
    bool final_drawn;
  };
  const Case cases[] = {
      {"the left's final, both sides shown", {Side::Left}, true, 0, false},
      {"the left's final, the left shown", {Side::Left}, false, 0, true},
      {"the left's final, the right shown", {Side::Left}, false, 1, false},
      {"both finals, both sides shown", {Side::Left, Side::Right}, true, 0, true},
  };
  for (const auto& c : cases) {
    std::vector<app::measurement::Recording> recordings;
    for (std::size_t t = 0; t < c.final_sides.size(); ++t) recordings.push_back(recording(t, {-6, -6, -3}, true));
    auto final_results = results_of(c.final_sides, std::move(recordings));
    for (std::size_t t = 0; t < c.final_sides.size(); ++t)
      final_results.targets[t].slot = c.final_sides[t] == Side::Left ? 0 : 1;
    assistant.final() = std::move(final_results);
    rig.app->show_both_sides(c.both_view);
    rig.view.graph_side = c.graph_side;
    const auto p = rig.pass();
    EXPECT_TRUE(has(p, Curve::Predicted)) << c.name;
    EXPECT_EQ(has(p, Curve::Final), c.final_drawn) << c.name;
  }
}

// A final run of one side ends with "Left and right" shown: the graphs turn to that side, where its
// final is drawn; the user's own return to both sides afterwards stays.
TEST(GraphData, AFinalRunOfOneSideShowsThatSide) {
  MeasuredPairRig rig;
  rig.measure({Side::Left, Side::Right});
  rig.app->show_both_sides(true);
  ASSERT_FALSE(has(rig.pass(), Curve::Final));
  auto assistant = app::measurement::AssistantRig{app::AppRig{*rig.app}.assistant()};
  auto final_results = results_of({Side::Right}, {recording(0, {-6, -6, -3}, true)});
  final_results.targets[0].slot = 1;
  assistant.final() = std::move(final_results);
  assistant.is_final() = true;
  ++assistant.generation();
  auto p = rig.pass();
  EXPECT_FALSE(rig.view.both_sides);
  EXPECT_EQ(rig.view.graph_side, 1u);
  EXPECT_TRUE(has(p, Curve::Final));

  rig.app->show_both_sides(true);
  p = rig.pass();
  EXPECT_TRUE(rig.view.both_sides);
  EXPECT_FALSE(has(p, Curve::Final));
}

TEST(GraphData, TheSideShownNeverLiesOutsideTheRecordedSides) {
  MeasuredPairRig rig;
  rig.measure({Side::Left, Side::Right});
  rig.view.graph_side = 7;  // beyond the sides: the last one
  auto p = rig.pass();
  EXPECT_EQ(p.data.sides.size(), 2u);
  EXPECT_TRUE(has(p, Curve::WholeRaw));

  // "Left and right" with one side recorded shows that side.
  rig.measure({Side::Right});
  rig.app->show_both_sides(true);
  p = rig.pass();
  EXPECT_EQ(p.data.sides, std::vector<std::string>{"Right speaker"});
  EXPECT_TRUE(has(p, Curve::WholeRaw));

  // Recordings whose targets are unknown: recorded, but no side to show and nothing plotted.
  auto raw = results_of({}, {recording(3, {-6, -6, 0}, true)});
  app::measurement::AssistantRig{app::AppRig{*rig.app}.assistant()}.raw() = std::move(raw);
  rig.view.graph_side = 0;
  p = rig.pass();
  EXPECT_TRUE(p.data.has_recordings);
  EXPECT_TRUE(p.data.sides.empty());
  EXPECT_FALSE(has(p, Curve::WholeRaw));
}

TEST(GraphData, NotesAndStatusOfTheShownMeasurement) {
  MeasuredPairRig rig;
  rig.measure({Side::Left});
  auto p = rig.pass();
  ASSERT_EQ(p.notes.size(), 2u);
  // This version leaves the sub's own settings alone: unread, they are those the run played with.
  ASSERT_TRUE(rig.app->devices().eq_only());
  EXPECT_EQ(p.notes[0].text, "This version leaves the sub's own settings as they are: graphs as measured.");
  EXPECT_EQ(p.notes[1].text, "1/6 octave smoothing, no microphone calibration.");
  EXPECT_EQ(p.data.status, "Measurement fine. Click for the details.");
  EXPECT_EQ(p.data.status_tone, app::theme::Tone::Success);

  app::measurement::AssistantRig{app::AppRig{*rig.app}.assistant()}.raw()->targets[0].held =
      model::Adjustments{2.0, 117};
  app::device::WantedRig{app::AppRig{*rig.app}.wanted()}.adjustments() = model::Adjustments{0.0, -94};
  p = rig.pass();
  EXPECT_EQ(p.notes[0].text, "Measured with the sub at +1.25\u00a0ms, +2.0\u00a0dB; graphs predicted for "
                             "\u22121.00\u00a0ms, 0.0\u00a0dB.");
  EXPECT_EQ(p.data.status, "Measurement fine. Click for the details.");

  // A position alone whose analysis failed.
  auto failed = std::make_shared<measure::session::Recorded>(*rig.app->assistant().raw()->recordings[0]);
  failed->analysis = std::unexpected(measure::MeasureError{measure::MeasureError::NoInput{}});
  app::measurement::AssistantRig{app::AppRig{*rig.app}.assistant()}.raw()->recordings[0] = failed;
  rig.view.alone_position = 0;
  p = rig.pass();
  EXPECT_EQ(p.data.alone_label, std::optional<std::string>("Left 1"));
  EXPECT_EQ(p.notes.back().tone, app::theme::Tone::Danger);
  EXPECT_EQ(p.data.status, "Measurement unusable. Click for the details.");
  EXPECT_EQ(p.data.status_tone, app::theme::Tone::Danger);
}

TEST(GraphData, ChoosingASideTabShowsThatSidesSpeakerInTheEditor) {
  MeasuredPairRig rig;
  rig.measure({Side::Left, Side::Right});
  app::device::WantedRig{app::AppRig{*rig.app}.wanted()}.shown() = 0;
  rig.pass();
  // The right tab chosen in this pass: the editor moves to the right speaker.
  rig.view.graph_side = 1;
  app::ui::after_graphs(*rig.app, rig.view, 0, false);
  EXPECT_EQ(rig.app->wanted().shown(), 1u);
  // "Left and right" leaves the editor where it is, and is kept by the assistant.
  rig.view.both_sides = true;
  rig.view.graph_side = 0;
  app::ui::after_graphs(*rig.app, rig.view, 1, false);
  EXPECT_EQ(rig.app->wanted().shown(), 1u);
  EXPECT_TRUE(rig.app->assistant().both_sides());
}

}  // namespace
