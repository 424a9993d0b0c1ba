// A proposal over the demonstration's tone-preset monitors is predicted as "Accept" will have the
// units play it: with the tone of the preset they play and the listener's bass shelf. The curve
// drawn with the pending proposal and the one drawn once it is accepted and written agree where
// the shelf and the tone act, in preset 1 and preset 2, with the shelf flat and raised.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "app/demo_road.hpp"
#include "app/graph_cache.hpp"
#include "window/ui/adapters.hpp"
#include "window/view/graph_data.hpp"

namespace {

using app::measure_view::Curve;
using app::measure_view::Prediction;
using app_test::DemoRoad;

struct Drawn {
  Prediction prediction = Prediction::Equaliser;
  std::vector<double> freqs;
  std::vector<double> predicted;
};

// The prediction the graph area draws for the side shown.
Drawn drawn(app::App& app, std::size_t side) {
  auto view = app.views().graph_view;
  view.graph_side = side;
  app::measure_view::GraphCache cache;
  const auto pass = app::ui::graph_pass(app, view, cache);
  return {pass.data.prediction, pass.data.freqs, pass.data.curves[static_cast<std::size_t>(Curve::Predicted)]};
}

// Where the listener's shelf (60 Hz) and the tone presets (4 to 12 kHz) act.
bool compared_at(double hz) { return std::abs(std::log2(hz / 60.0)) < 0.05 || (hz >= 4'000.0 && hz <= 12'000.0); }

TEST(ToneProposalRoad, TheProposalIsPredictedWithThePresetsToneAndTheShelfAsAcceptPlaysIt) {
  DemoRoad road;
  auto& app = *road.app;
  app.start_raw();
  ASSERT_TRUE(road.measured());
  ASSERT_TRUE(app.assistant().raw());
  const auto sides = app.assistant().raw()->averages.size();
  ASSERT_GE(sides, 1u);

  struct Case {
    std::uint8_t preset;
    double shelf_db;
  };
  for (const auto& c : {Case{1, 0.0}, Case{1, 3.0}, Case{2, 0.0}, Case{2, 3.0}}) {
    SCOPED_TRACE(::testing::Message() << "preset " << int(c.preset) << ", shelf " << c.shelf_db << " dB");
    app.select_preset(c.preset);
    ASSERT_TRUE(road.pass_until([&] { return app.devices().preset() == c.preset && app_test::settled(app, 3); }));
    app.bass_shelf_changed(c.shelf_db, std::nullopt);
    ASSERT_TRUE(road.settle());
    ASSERT_EQ(app.wanted().bass_shelf_db(), c.shelf_db);

    app.start_auto_eq();
    ASSERT_TRUE(road.pass_until(
        [&] { return !app.assistant().auto_eq().drafts().empty() || app.assistant().auto_eq().error(); }));
    ASSERT_FALSE(app.assistant().auto_eq().error()) << app.assistant().auto_eq().error()->en;
    std::vector<Drawn> proposed;
    for (std::size_t s = 0; s < sides; ++s) proposed.push_back(drawn(app, s));

    app.apply_auto_eq();
    ASSERT_TRUE(road.settle());
    ASSERT_TRUE(app.eq_on());
    for (std::size_t s = 0; s < sides; ++s) {
      SCOPED_TRACE(::testing::Message() << "side " << s);
      const auto accepted = drawn(app, s);
      EXPECT_EQ(proposed[s].prediction, Prediction::Proposal);
      EXPECT_EQ(accepted.prediction, Prediction::Equaliser);
      ASSERT_EQ(proposed[s].freqs, accepted.freqs);
      ASSERT_EQ(proposed[s].predicted.size(), accepted.freqs.size());
      ASSERT_EQ(accepted.predicted.size(), accepted.freqs.size());
      std::size_t compared = 0;
      for (std::size_t i = 0; i < accepted.freqs.size(); ++i) {
        const double hz = accepted.freqs[i];
        if (!compared_at(hz)) continue;
        ++compared;
        EXPECT_NEAR(proposed[s].predicted[i], accepted.predicted[i], 0.1) << hz << " Hz";
      }
      EXPECT_GT(compared, 2u);
    }
  }
}

}  // namespace
