// Clamping one band of a nine-band equaliser runs on every drag of a band in the editor, so it
// must stay far inside a frame: aim for 50 µs or less. The reference is one full measure of the
// same equaliser's excess; clamp costs about 32 of them at most, so the ratio shows how much the
// shared work and the early stops save.
#include <benchmark/benchmark.h>

#include "products/eqlimits.hpp"

namespace {

using ampwire::eq::EqBandType;

eqmodel::EqModel nine_bands() {
  eqmodel::EqModel m;
  const double hz[] = {32, 55, 80, 120, 180, 250, 400, 900, 3000};
  for (std::size_t i = 0; i < 9; ++i)
    m.bands[i] = eqmodel::Band{EqBandType::BoostCut, hz[i], 4, i % 2 ? -3.0 : 2.5, true};
  m.bands[4].gain_db = 9;  // the dragged band, well above the limit
  return m;
}

const eqlimits::Limits kLimits{{}, 3, 35};

void BM_Reference_ExcessGiven(benchmark::State& state) {
  const auto m = nine_bands();
  for (auto _ : state) benchmark::DoNotOptimize(kLimits.excess_given(m, 0));
}
BENCHMARK(BM_Reference_ExcessGiven)->Unit(benchmark::kMicrosecond);

void BM_Clamp(benchmark::State& state) {
  const auto m = nine_bands();
  for (auto _ : state) {
    auto copy = m;
    benchmark::DoNotOptimize(kLimits.clamp(copy, 4));
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_Clamp)->Unit(benchmark::kMicrosecond);

}  // namespace
