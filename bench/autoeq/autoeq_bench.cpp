// The automatic equaliser must follow the user's edits, so its search should finish in well under
// a second on one group. Two ratios read from one run:
// - `search` with 4 workers against 1 worker on the same room: how much the growth's worker
//   threads save (the reference search runs beside it either way);
// - one `polish` of nine bands against one evaluation of `loss_with` on the same bands: the cost
//   of a polish counted in loss evaluations, which the gradient (three trial losses per band)
//   multiplies.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "autoeq/fit.hpp"
#include "autoeq/rooms.hpp"

namespace {

using namespace autoeq;
using ampwire::eq::EqBandType;

Settings settings() {
  Rules rules;
  rules.max_boost_db = 6;
  return Settings::with_rules(Flat{}, rules, {}, std::nullopt);
}

Problem room() {
  return rooms::flatten({{42, 6, 7}, {50, 5, 8}, {85, 4, -4}, {120, 4, -6}, {230, 2, 3}}, settings());
}

void search_with(benchmark::State& state, std::size_t workers) {
  const Settings s = settings();
  Problem p = room();
  p.workers = workers;
  const Problem d = p.decimated(autoeq::every_other(p.freqs.size()));
  const std::vector<Roles> roles = {s.roles};
  for (auto _ : state) benchmark::DoNotOptimize(p.search(roles, s.max_evaluations, d));
}

void BM_Reference_Search1Worker(benchmark::State& state) { search_with(state, 1); }
BENCHMARK(BM_Reference_Search1Worker)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Search4Workers(benchmark::State& state) { search_with(state, 4); }
BENCHMARK(BM_Search4Workers)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<Fitted> nine_bands() {
  const Roles roles = settings().roles;
  const double hz[] = {30, 45, 60, 85, 110, 150, 220, 330, 450};
  std::vector<Fitted> bands;
  for (std::size_t k = 0; k < 9; ++k) {
    Fitted f;
    f.hz_range = roles[k].hz_range;
    f.q_range = roles[k].q_range;
    f.gain_range = roles[k].gain_range;
    f.slot = k;
    f.band = {EqBandType::BoostCut, std::clamp(hz[k], f.hz_range.first, f.hz_range.second), 2,
              k % 2 ? -2.0 : 1.0, true};
    bands.push_back(f);
  }
  return bands;
}

void BM_Reference_LossWith(benchmark::State& state) {
  const Problem p = room();
  const Fit fit(p, nine_bands(), {});
  for (auto _ : state) benchmark::DoNotOptimize(fit.loss_with());
}
BENCHMARK(BM_Reference_LossWith)->Unit(benchmark::kMicrosecond);

void BM_PolishNineBands(benchmark::State& state) {
  const Problem p = room();
  const auto bands = nine_bands();
  const std::vector<std::size_t> free = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state) benchmark::DoNotOptimize(p.polish(bands, free, 300));
}
BENCHMARK(BM_PolishNineBands)->Unit(benchmark::kMicrosecond);

}  // namespace
