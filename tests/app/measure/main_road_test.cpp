// The whole road of a setup in demonstration mode: a raw measurement of a 2.1 system, the
// automatic sub delay and level written to the units, the automatic equaliser's proposal on its
// thread, its acceptance written into the emulated amplifiers by the manager, and a final
// measurement that comes as much closer to the target as the proposal said.
#include <gtest/gtest.h>

#include <cmath>

#include "app/device/session.hpp"
#include "app/measure/accept.hpp"
#include "autoeq/design.hpp"
#include "demo21.hpp"

namespace {

using namespace app::measurement;
using app::device::Session;
using namespace std::chrono_literals;
using measure_test::Demo21;

const std::vector<std::uint8_t> SUB_AND_HEADS{SUB, HEAD};

// Runs a measurement to its end and waits for the units to be put back.
void measure(Demo21& demo, Assistant& assistant, bool final) {
  assistant.begin_with(demo.amps, {}, false, SUB_AND_HEADS, final);
  ASSERT_FALSE(assistant.refusal()) << assistant.refusal()->en;
  // A final run plays through the equalisers it measures: slower to simulate on a busy machine.
  ASSERT_TRUE(demo.pump_until([&] { return assistant.outcome().has_value(); }, &assistant));
  ASSERT_EQ(*assistant.outcome(), Outcome{Outcome::Done{}}) << assistant.outcome()->debug();
  ASSERT_TRUE(demo.pump_until([&] { return demo.devices.sessions().state() == Session::Idle; }, &assistant));
}

// Waits for the manager's debounced writes to reach the units, moving its clock on.
void written(Demo21& demo) {
  ASSERT_TRUE(demo.pump_until([&] {
    demo.clock->advance(std::chrono::milliseconds(100));
    return !demo.devices.writes().sub_at() && !demo.devices.writes().eq_at() && demo.all_read();
  }));
}

// What the listener hears at each position (sub and heads summed, as measured), averaged in power
// with each side weighing as much as the other, on the design grid.
std::vector<double> heard(const Results& r, std::span<const double> grid) {
  std::array<std::size_t, 2> count{};
  for (const auto& rec : r.recordings) ++count[static_cast<std::size_t>(*r.side_of(*rec))];
  std::vector<std::vector<double>> curves;
  std::vector<Weighted> weighted;
  for (const auto& rec : r.recordings) {
    const auto* sub = response_of(*rec, Part::Sub);
    const auto* head = response_of(*rec, Part::Head);
    EXPECT_TRUE(sub && head);
    if (!sub || !head) return {};
    curves.push_back(eq_curve(sub->shifted_plus(*head, 0.0, 0.0), grid));
  }
  for (std::size_t i = 0; i < curves.size(); ++i) {
    weighted.push_back({&curves[i], 1.0 / static_cast<double>(count[static_cast<std::size_t>(*r.side_of(*r.recordings[i]))])});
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
  Demo21 demo;
  auto assistant = demo.assistant();
  measure(demo, assistant, false);
  ASSERT_TRUE(assistant.raw());
  auto& raw = *assistant.raw();
  const auto& system = *demo.devices.system();
  const autoeq::Target target = autoeq::House{};

  // The automatic sub delay and level become the wanted sub values, and go to the units.
  auto& wanted = demo.wanted;
  const auto delay = raw.auto_delay(0, wanted.adjustments.sub_delay_samples, wanted.adjustments.sub_gain_db);
  ASSERT_TRUE(delay);
  std::vector<WantedOfAverage> each;
  for (std::size_t i = 0; i < raw.averages.size(); ++i) each.push_back({i, wanted.adjustments.sub_gain_db, *delay});
  const auto level = raw.auto_level(each, target);
  ASSERT_TRUE(level);
  wanted.adjustments = {*level, *delay};
  wanted.store();
  wanted.sub_chosen = true;
  demo.devices.send_sub_at(demo.devices.now());
  written(demo);

  // The proposal for the whole system, designed on the thread "autoeq".
  const auto grid = autoeq::design_grid();
  const auto sections = shared_eq::Sections::of(system, grid);
  ASSERT_TRUE(sections);
  const auto* shared = *sections ? &**sections : nullptr;
  const std::vector<model::Adjustments> adjustments(raw.averages.size(), wanted.adjustments);
  assistant.auto_eq().start(raw, adjustments, false, target, shared, system.no_boost_below_hz,
                            system.allotment_for(false), &system);
  ASSERT_FALSE(assistant.auto_eq().error()) << assistant.auto_eq().error()->en;
  ASSERT_TRUE(assistant.auto_eq().computing());
  ASSERT_TRUE(demo.pump_until([&] { return !assistant.auto_eq().computing(); }, &assistant));
  ASSERT_EQ(assistant.auto_eq().drafts().size(), 1u) << (assistant.auto_eq().error() ? assistant.auto_eq().error()->en : "");
  const auto proposal = assistant.auto_eq().drafts()[0].proposal;

  // Accepted: the manager writes the equalisers into the emulated amplifiers, switched on.
  accept(assistant.auto_eq(), assistant.raw(), demo.devices, wanted);
  EXPECT_TRUE(assistant.auto_eq().applied());
  wanted.store();
  wanted.eq_chosen = true;
  demo.devices.set_eq_on(true);
  demo.devices.send_eq_at(demo.devices.now());
  written(demo);
  for (const auto& [key, unit] : demo.devices.units()) {
    const auto slot = demo.devices.slot_of(key);
    ASSERT_TRUE(slot);
    ASSERT_TRUE(unit.holds_eq) << key;
    // Bands the product keeps for itself stay as they were, without a gain.
    const auto holds = unit.holds_eq->responses(grid);
    const auto wants = wanted.of(*slot).eq.responses(grid);
    for (std::size_t i = 0; i < grid.size(); i += 50) EXPECT_NEAR(holds[i].norm(), wants[i].norm(), 1e-6) << key;
    EXPECT_FALSE(wanted.of(*slot).eq.is_flat());
  }

  const auto before = deviation(heard(raw, grid), proposal);
  measure(demo, assistant, true);
  ASSERT_TRUE(assistant.final());
  const auto after = deviation(heard(*assistant.final(), grid), proposal);
  const auto promised = proposal.rms_without_db - proposal.rms_with_db;
  EXPECT_LT(after, before);
  EXPECT_NEAR(before - after, promised, 1.0) << "raw " << before << " dB, final " << after << " dB, proposal "
                                             << proposal.rms_without_db << " → " << proposal.rms_with_db;
}

}  // namespace
