// One shared design of a 2.1 system (heads and subwoofers as two groups sharing the room, with
// the cross terms of two listening positions) should take well under a second. Read from one run:
// - `design_shared` against one evaluation of the final loss on the same problem: the cost of a
//   design counted in loss evaluations;
// - the design with 1, 2, 4 and 8 workers: what the worker threads save (results do not depend
//   on their number); run it pinned to two cores (taskset -c 0,1), where 2 workers should be at
//   least 1.7× faster than 1.
// Each run reports the loss the design reached (`loss`), the same for every number of workers.
// Measured on a shared, loaded 8-core machine, on two cores (taskset), medians of three: one
// worker 0.90 s, eight 1.18 s, against 15.8 µs per evaluation (about 57 000 evaluations); before
// the band fit kept its members' levels and partial sums, 2.97 s and 3.07 s. With the reference
// search beside the growth (repetitions interleaved, medians of six, the machine's load near 12,
// so that only ratios within one run mean much): one worker 867 ms, two 657 ms, four 582 ms,
// eight 711 ms, and in another run 1421, 803, 815 and 830 ms (1.3× to 1.8× with two workers);
// the search after the reference, alike, 1117, 978, 780 and 932 ms (1.0× to 1.2× with two).
// Counted by callgrind with one worker, the design takes 12.4 G
// instructions: the growth 70 % (its polishes of all bands 62 %), the reference search 28 %, the
// rest 2 %; the logarithms alone 20 %. With the fit's gradient carried through the bands'
// coefficients instead of a loss per parameter (two runs, medians of three, interleaved with the
// former build, the machine's load near 3 to 9): one worker 347 ms, two 233 ms, four 234 ms,
// eight 251 ms, against 784 to 946, 429 to 510, 508 to 527 and 526 to 531 ms before; 5.25 G
// instructions with one worker against 12.40 G, of which the minimiser's own work is now a
// quarter; the loss 0.256692 against 0.257912.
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
