// One shared design of a 2.1 system (heads and subwoofers as two groups sharing the room, with
// the cross terms of two listening positions) should take well under a second. Read from one run:
// - `design_shared` against one evaluation of the final loss on the same problem: the cost of a
//   design counted in loss evaluations;
// - the design with 1, 2, 4 and 8 workers: what the worker threads save (results do not depend
//   on their number); run it pinned to two cores (taskset -c 0,1), where 2 workers should be at
//   least 1.7× faster than 1.
// Each run reports the loss the design reached (`loss`), the same for every number of workers.
// Measured on a shared 8-core virtual machine whose cores do not all run at one speed from
// minute to minute (the same single-threaded polish took 11.7 ms on some cores and 16 ms on
// others, which changed within minutes), so that only many interleaved runs tell builds apart;
// the best runs show what the code does, the medians what the machine let it. Counted by
// callgrind with one worker, the design takes 5.25 G instructions (12.4 G before the fit's
// gradient was carried through the bands' coefficients), the minimiser's own work a quarter of
// them. Eight interleaved rounds of two repetitions, pinned to two cores, 1 / 2 / 4 / 8 workers
// (medians, best runs in brackets):
// - the growth and the reference search as two threads beside each other, the growth's
//   polishes on threads of their own: 335 (326) / 198 (186) / 192 (187) / 216 (206) ms, 1.69×
//   (1.75×) from one worker to two;
// - one team of exactly the workers, the reference keeping one thread and the growth's
//   polishes going to whichever is free: 335 (331) / 194 (184) / 206 (187) / 222 (197) ms,
//   1.72× (1.79×);
// - and each partial design of the growth through its pass on its own, so that the team does
//   not empty between placing and polishing: 330 (328) / 188 (177) / 198 (184) / 216 (198) ms,
//   1.75× (1.86×). On a quiet minute, three repetitions: 331 and 178 ms (1.86×), the process's
//   threads busy 1.88 cores of 2 with two workers.
// The loss is 0.256692 throughout.
#include <benchmark/benchmark.h>

#include "autoeq/design.hpp"
#include "autoeq/fit.hpp"
#include "autoeq/rooms.hpp"

namespace {

using namespace autoeq;
using response::C64;

// A sub crossed over to the heads at 90 Hz; the room's modes on both, and a second position
// where the sub arrives 1 ms later.
struct TwoOne {
  Settings settings;
  std::vector<WeightedCurve> curves;
  std::vector<Group> groups;

  TwoOne() {
    Rules rules;
    rules.max_boost_db = 6;
    Allotment allotment;
    allotment.rules = rules;
    settings = allotment.settings(std::nullopt);
    const auto grid = design_grid();
    const auto modes = rooms::room(grid, {{42, 4, 7}, {68, 5, -6}, {110, 6, 4.5}, {160, 6, 3}, {230, 5, -4}});
    std::vector<C64> sub(grid.size()), sub_later(grid.size()), heads(grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) {
      // Fourth-order Linkwitz-Riley magnitudes and the in-phase sum they make.
      const double x = grid[i] / 90.0, lp = 1.0 / (1.0 + x * x * x * x), hp = 1.0 - lp;
      sub[i] = modes[i] * lp;
      heads[i] = modes[i] * hp;
      const double turn = -response::TWO_PI * grid[i] * 0.001;
      sub_later[i] = sub[i] * C64{std::cos(turn), std::sin(turn)};
    }
    auto [c, g] = rooms::measured_at({{sub, heads}, {sub_later, heads}},
                                     {Group{std::pair{25.0, 90.0}, within(rules.roles({}), 20, 150), {}, {}},
                                      Group{std::nullopt, within(rules.roles({}), 60, 20000), {}, {}}});
    curves = std::move(c);
    groups = std::move(g);
  }
};

const TwoOne& two_one() {
  static const TwoOne t;
  return t;
}

void design_with(benchmark::State& state, std::size_t workers) {
  const TwoOne& t = two_one();
  const auto cancel = std::make_shared<std::atomic<bool>>(false);
  double loss = 0.0;
  for (auto _ : state) {
    const auto proposal = design_shared(t.settings, t.groups, t.curves, cancel, workers);
    if (proposal && *proposal) loss = (*proposal)->loss;
  }
  state.counters["loss"] = loss;
}

// The argument is the number of workers.
void BM_DesignShared(benchmark::State& state) { design_with(state, static_cast<std::size_t>(state.range(0))); }
BENCHMARK(BM_DesignShared)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// One evaluation of the final loss as the search makes them by the ten thousand: the loss of a
// finished design's bands with one of them handed in as a trial, its response taken afresh.
void BM_Reference_FinalLoss(benchmark::State& state) {
  const TwoOne& t = two_one();
  auto basis = shared_basis(t.settings, t.groups, t.curves);
  std::vector<std::vector<C64>> responses, unit;
  std::vector<std::vector<std::vector<C64>>> rows;
  for (const Group& g : basis->groups) {
    responses.push_back(g.relative_response);
    unit.emplace_back(GRID_POINTS, C64{1, 0});
    rows.push_back(g.cross_terms);
  }
  Problem p(basis->grid, basis->wanted_db, responses, unit, t.settings, std::make_shared<std::atomic<bool>>(false));
  p.measured(rows, unit);
  // Nine bands on the heads and five on the sub, as a finished design holds them.
  std::vector<Fitted> bands;
  for (std::size_t g = 0; g < 2; ++g)
    for (std::size_t k = 0; k < BANDS; ++k) {
      const BandRole& role = basis->groups[g].roles[k];
      if (role.role != Role::Free) continue;
      Fitted f{ordered(role.hz_range), ordered(role.q_range), ordered(role.gain_range), k, g, role.default_band};
      f.band.gain_db = k % 2 ? -2.0 : 1.5;
      bands.push_back(f);
    }
  const Fit fit(p, bands, {});
  Trial trial{bands.size() - 1, fit.effective().back(), {}};
  for (auto _ : state) {
    trial.resp = p.response(trial.band);
    benchmark::DoNotOptimize(fit.loss_with(&trial));
  }
}
BENCHMARK(BM_Reference_FinalLoss)->Unit(benchmark::kMicrosecond);

}  // namespace
