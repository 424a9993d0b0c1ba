// The automatic equaliser and the alignments on a 2.1 system in the simulated room: a sub and
// two heads' worth of mid-woofer and tweeter, with the room's modes on the sub and mid-woofer.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <tuple>
#include <vector>

#include "autoeq/delay.hpp"
#include "autoeq/design.hpp"
#include "autoeq/level.hpp"
#include "measure/sim.hpp"
#include "products/shared_eq.hpp"
#include "rooms.hpp"

namespace {

using namespace autoeq;
using measure::analysis::Ir;
using response::C64;

constexpr std::uint32_t RATE = 48000;
constexpr std::size_t PRE = RATE / 10;  // time zero 100 ms into the samples
constexpr std::size_t LENGTH = RATE / 4;  // 250 ms after it: the lowest mode has died away

// A simulated driver's impulse response from time zero: its filters baked in, at its gain.
std::vector<double> response_of(measure::sim::Driver d) {
  d.through(RATE, [](std::span<const double> x, std::uint32_t) { return std::vector<double>(x.begin(), x.end()); },
            0.0);
  std::vector<double> out(d.ir->begin(), d.ir->begin() + LENGTH);
  for (double& v : out) v *= d.gain;
  return out;
}

struct System21 {
  std::vector<double> sub, heads;
};

// The demonstration speaker in the demonstration room, its tweeter as built (the room adds a
// treble shelf that an equaliser for the bass cannot and should not touch).
const System21& system_in_room() {
  static const System21 s = [] {
    auto roomed = measure::sim::SimConfig::speaker(7);
    roomed.in_a_room();
    const auto plain = measure::sim::SimConfig::speaker(7);
    System21 out{response_of(roomed.drivers[0]), response_of(roomed.drivers[1])};
    const auto tweeter = response_of(plain.drivers[2]);
    for (std::size_t i = 0; i < LENGTH; ++i) out.heads[i] += tweeter[i];
    return out;
  }();
  return s;
}

// A measured impulse response: `response` arriving `delay` samples after time zero, `gain_db` up.
Ir measured(const std::vector<double>& response, std::size_t delay, double gain_db) {
  std::vector<double> x(PRE + delay + LENGTH, 0.0);
  const double g = std::pow(10.0, gain_db / 20.0);
  for (std::size_t i = 0; i < LENGTH; ++i) x[PRE + delay + i] = g * response[i];
  return Ir{std::move(x), 0, PRE, 1, RATE};
}

double uncorrected(double) { return 0.0; }

// The sub's subsonic filter and the room make the best alignment of the speaker as built a
// little other than 0: what a simulated delay must change is judged against it.
TEST(AutoeqRoom, AutoDelayRecoversTheSubDelay) {
  const System21& s = system_in_room();
  const Ir heads = measured(s.heads, 0, 0.0);
  const auto aligned = auto_delay(measured(s.sub, 0, 0.0), heads, 0.0, 0.0);
  ASSERT_TRUE(aligned);
  EXPECT_LT(std::fabs(*aligned), 0.002);
  for (const std::size_t late : {72u, 150u}) {  // 1.5 ms and 3.125 ms
    const auto tau = auto_delay(measured(s.sub, late, 0.0), heads, 0.0, 0.0);
    ASSERT_TRUE(tau) << late;
    EXPECT_NEAR(*tau - *aligned, -static_cast<double>(late) / RATE, 1e-4) << late;
  }
}

TEST(AutoeqRoom, AutoLevelRecoversAKnownLevelOffset) {
  const System21& s = system_in_room();
  const Ir heads = measured(s.heads, 0, 0.0);
  const auto level = [&](double offset) {
    const Ir sub = measured(s.sub, 0, offset);
    const std::vector<LevelPair> pairs = {{sub, heads, Change{0.0, 0.0}, uncorrected}};
    const std::vector<double> weights = {1.0};
    return auto_level_weighted(pairs, weights, Flat{});
  };
  const auto as_built = level(0.0);
  ASSERT_TRUE(as_built);
  EXPECT_LT(std::fabs(*as_built), 1.5);
  for (const double offset : {-4.0, 2.5}) {
    const auto x = level(offset);
    ASSERT_TRUE(x) << offset;
    EXPECT_NEAR(*x - *as_built, -offset, 0.2) << offset;
  }
}

// The 2.1 system in the room heard at two listening positions (the second hears the sub 1 ms
// later), for a product that lets its upper bands reach Q 4, with bands kept for itself on both
// groups.
struct Design21 {
  Rules rules;
  Settings settings;
  std::vector<WeightedCurve> curves;
  std::vector<Group> groups;
};

Design21 design_in_room() {
  const System21& s = system_in_room();
  const std::vector<double> grid = design_grid();
  const auto sub = shared_eq::response_at(s.sub, RATE, grid);
  const auto heads = shared_eq::response_at(s.heads, RATE, grid);
  std::vector<C64> sub_later = sub;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    const double turn = -response::TWO_PI * grid[i] * 0.001;
    sub_later[i] = sub[i] * C64{std::cos(turn), std::sin(turn)};
  }
  Design21 d;
  d.rules.max_boost_db = 6;
  d.rules.q_max_above = 4;
  d.rules.peak_leave_big_db = 1;
  Allotment allotment;
  allotment.rules = d.rules;
  d.settings = allotment.settings(std::nullopt);
  const std::vector<std::uint8_t> sub_reserved = {1, 6, 7, 8, 9}, heads_reserved = {1, 2, 3};
  std::tie(d.curves, d.groups) =
      rooms::measured_at({{sub, heads}, {sub_later, heads}},
                         {Group{std::pair{25.0, 90.0}, within(d.rules.roles(sub_reserved), 20, 150), {}, {}},
                          Group{std::nullopt, within(d.rules.roles(heads_reserved), 60, 20000), {}, {}}});
  return d;
}

TEST(AutoeqRoom, ProposalBringsEachGroupNearItsTarget) {
  Design21 d = design_in_room();
  const std::vector<double> grid = design_grid();
  const Rules& rules = d.rules;
  Settings& settings = d.settings;
  const auto& groups = d.groups;
  // The reference search alone keeps the test short; the two-stage search has its own tests.
  settings.two_stage = false;
  settings.max_evaluations = 40;

  const auto designed = design_shared(settings, groups, d.curves, std::make_shared<std::atomic<bool>>(false));
  ASSERT_TRUE(designed && *designed);
  const SharedProposal& p = **designed;
  EXPECT_LT(p.rms_with_db, p.rms_without_db);
  EXPECT_LE(std::fabs(p.sub_level_change_db), rules.sub_level_max_db);

  // Smoothed over a third of an octave, the sum lies within ±2 dB of the target wherever it was
  // further off; but for the sub's subsonic roll-off (below 30 Hz), whose wide boost the design
  // deliberately limits and fades in from the low limit.
  const auto smoothed = [](const std::vector<double>& v) { return moving_average(v, 8); };
  const auto before = smoothed(p.measured), after = smoothed(p.predicted);
  std::size_t off = 0;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (grid[i] < 30.0 || grid[i] < p.from_hz || grid[i] > p.to_hz || std::fabs(before[i] - p.target[i]) <= 2.0) continue;
    ++off;
    EXPECT_LE(std::fabs(after[i] - p.target[i]), 2.0) << grid[i] << " Hz, was " << before[i] - p.target[i];
  }
  EXPECT_GT(off, 20u);  // the room did need correcting

  // Every band the amplifier will play is one it plays as designed, within its role.
  EXPECT_LT(p.step_error_db, 0.5);
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (std::size_t k = 0; k < BANDS; ++k) {
      const eqmodel::Band& b = p.eqs[g].eq.bands[k];
      const BandRole& role = groups[g].roles[k];
      if (!b.enabled) continue;
      EXPECT_EQ(role.role, Role::Free) << g << " " << k;
      EXPECT_GE(b.freq_hz, role.hz_range.first - 0.01) << g << " " << k;
      EXPECT_LE(b.freq_hz, role.hz_range.second + 0.01) << g << " " << k;
      EXPECT_GE(b.q, role.q_range.first - 1e-3) << g << " " << k;
      EXPECT_LE(b.q, role.q_range.second + 1e-3) << g << " " << k;
      EXPECT_GE(b.gain_db, role.gain_range.first - 1e-3) << g << " " << k;
      EXPECT_LE(b.gain_db, std::min(role.gain_range.second, settings.max_boost_db) + 1e-3) << g << " " << k;
    }
}

}  // namespace

namespace {

// The search spreads its growth and its fits' gradients over the workers: the proposal of a
// shared design, both searches included, does not depend on how many there are.
TEST(AutoeqRoom, TheSameProposalWhateverTheNumberOfWorkers) {
  Design21 d = design_in_room();
  d.settings.max_evaluations = 60;
  const auto design = [&](std::size_t workers) {
    auto designed = design_shared(d.settings, d.groups, d.curves, std::make_shared<std::atomic<bool>>(false), workers);
    EXPECT_TRUE(designed && *designed);
    return designed && *designed ? std::optional(**designed) : std::nullopt;
  };
  const auto alone = design(1);
  ASSERT_TRUE(alone);
  for (const std::size_t workers : {2u, 8u}) {
    const auto spread = design(workers);
    ASSERT_TRUE(spread);
    EXPECT_EQ(spread->loss, alone->loss) << workers;
    ASSERT_EQ(spread->eqs.size(), alone->eqs.size());
    for (std::size_t g = 0; g < alone->eqs.size(); ++g) EXPECT_EQ(spread->eqs[g].eq, alone->eqs[g].eq) << workers;
  }
}

}  // namespace
