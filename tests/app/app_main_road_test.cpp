// The whole road of a setup in demonstration mode, through the application's own actions: a raw
// measurement of a 2.1 system, the automatic sub delay and level written to the units, the
// automatic equaliser's proposal on its thread, its acceptance written into the emulated
// amplifiers by the manager, and a final measurement that comes as much closer to the target as
// the proposal said.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>

#include "app/app.hpp"
#include "app/measure/curves.hpp"
#include "demo_road.hpp"
#include "autoeq/design.hpp"
#include "test_support/waits.hpp"

namespace {

using namespace std::chrono_literals;
using namespace app::measurement;

// The application over the demonstration units of a 2.1 system, the system known by its key.
using Road = app_test::DemoRoad;

// What the listener hears at each position (the whole system, as measured), averaged in power
// with each side weighing as much as the other, on the design grid.
std::vector<double> heard(const Results& r, std::span<const double> grid) {
  std::array<std::size_t, 2> count{};
  std::vector<std::pair<const measure::session::Recorded*, Side>> sided;
  for (const auto& rec : r.recordings) {
    // The bass check of a final measurement plays both sides at once: it is no listener's place.
    const auto side = rec ? r.side_of(*rec) : std::nullopt;
    if (!side || !response_of(*rec, Part::Whole)) continue;
    sided.emplace_back(&*rec, *side);
    ++count[static_cast<std::size_t>(*side)];
  }
  EXPECT_FALSE(sided.empty());
  std::vector<std::vector<double>> curves;
  for (const auto& [rec, side] : sided) curves.push_back(eq_curve(*response_of(*rec, Part::Whole), grid));
  std::vector<Weighted> weighted;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    weighted.push_back({&curves[i], 1.0 / static_cast<double>(count[static_cast<std::size_t>(sided[i].second)])});
  }
  return *power_average(weighted);
}

// RMS distance to the target over the proposal's evaluation band.
double deviation(std::span<const double> curve, const autoeq::SharedProposal& p) {
  double sum = 0.0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < p.grid.size(); ++i) {
    if (p.grid[i] < p.from_hz || p.grid[i] > p.to_hz) continue;
    sum += (curve[i] - p.target[i]) * (curve[i] - p.target[i]);
    ++n;
  }
  return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(n, 1)));
}

// About a minute of CPU sanitized: the final run plays through the equalisers it measures.
TEST(MainRoad, AProposalAcceptedComesAsCloseToTheTargetAsPredicted) {
  Road road;
  auto& app = *road.app;
  const auto& assistant = app.assistant();
  app.start_raw();
  ASSERT_TRUE(road.measured());
  ASSERT_TRUE(assistant.raw()) << (assistant.refusal() ? assistant.refusal()->en : "no raw measurement");
  const auto raw = assistant.raw()->shared();

  // The automatic sub delay and level become the wanted sub values, and go to the units.
  app.auto_align();
  app.auto_level();
  ASSERT_TRUE(app.wanted().sub_chosen());
  ASSERT_TRUE(road.settle());

  // The proposal for the whole system, designed on the thread "autoeq".
  app.start_auto_eq();
  ASSERT_FALSE(assistant.auto_eq().error()) << assistant.auto_eq().error()->en;
  ASSERT_TRUE(assistant.auto_eq().computing());
  ASSERT_TRUE(road.pass_until([&] { return !assistant.auto_eq().computing(); }));
  ASSERT_EQ(assistant.auto_eq().drafts().size(), 1u) << (assistant.auto_eq().error() ? assistant.auto_eq().error()->en : "");
  const auto proposal = assistant.auto_eq().drafts()[0].proposal;

  // The proposal bar's "Accept": the manager writes the equalisers into the emulated amplifiers,
  // switched on.
  app.apply_auto_eq();
  EXPECT_TRUE(app.eq_applied());
  ASSERT_TRUE(road.settle());
  const auto grid = autoeq::design_grid();
  for (const auto& [key, unit] : app.devices().units()) {
    const auto slot = app.devices().slot_of(key);
    ASSERT_TRUE(slot);
    ASSERT_TRUE(unit.holds_eq) << key;
    // Bands the product keeps for itself stay as they were, without a gain.
    const auto holds = unit.holds_eq->responses(grid);
    const auto wants = app.wanted().of(*slot).eq.responses(grid);
    for (std::size_t i = 0; i < grid.size(); i += 50) EXPECT_NEAR(holds[i].norm(), wants[i].norm(), 1e-6) << key;
    EXPECT_FALSE(app.wanted().of(*slot).eq.is_flat());
  }
  EXPECT_TRUE(app.eq_on());

  const auto before = deviation(heard(raw, grid), proposal);
  app.request_final();
  ASSERT_TRUE(road.measured());
  ASSERT_TRUE(assistant.final()) << (assistant.refusal() ? assistant.refusal()->en : "no final measurement");
  const auto after = deviation(heard(*assistant.final(), grid), proposal);
  const auto promised = proposal.rms_without_db - proposal.rms_with_db;
  EXPECT_LT(after, before);
  EXPECT_NEAR(before - after, promised, 1.0) << "raw " << before << " dB, final " << after << " dB, proposal "
                                             << proposal.rms_without_db << " → " << proposal.rms_with_db;
}

}  // namespace
