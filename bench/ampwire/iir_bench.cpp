// The IIR encoder on realistic channels (fifteen sections each: LR4 slopes, shelves, voicing
// peaks). The reference is the plain rounding of the same channel, which every encoding also
// runs; the write guard encodes up to 22 presets per check, so one optimised channel should
// stay near 20 ms on one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "ampwire/iir_encode.hpp"
#include "ampwire/iir_quantise.hpp"
#include "iir_designs.hpp"

namespace {

using namespace ampwire::iir;

Designed folded_channel(std::size_t i) {
  return fold_gain(iir_designs::preset_channels()[i], false, false, -3.0).value().biquads;
}

IirPreset preset(bool verbatim) {
  IirPreset p;
  for (auto& c : iir_designs::preset_channels()) p.channels.push_back(IirChannel{c, -3.0, 0, false});
  p.verbatim = verbatim;
  return p;
}

// Channel 0 woofer, 1 mid, 2 tweeter, 3 subwoofer.
void BM_Reference_QuantisePlain(benchmark::State& state) {
  const auto d = folded_channel(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(quantise(d));
}
BENCHMARK(BM_Reference_QuantisePlain)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_QuantiseOptimised(benchmark::State& state) {
  const auto d = folded_channel(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(quantise_optimised(d));
}
BENCHMARK(BM_QuantiseOptimised)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// A whole ZEV3-224 preset: rounded plainly (verbatim, the reference) and optimised.
void BM_Reference_PresetEncodeVerbatim(benchmark::State& state) {
  const auto p = preset(true);
  for (auto _ : state) benchmark::DoNotOptimize(p.encode(ampwire::model::Model::Zev3_224, {1000, 7000, false}));
}
BENCHMARK(BM_Reference_PresetEncodeVerbatim)->Unit(benchmark::kMillisecond);

void BM_PresetEncode(benchmark::State& state) {
  const auto p = preset(false);
  for (auto _ : state) benchmark::DoNotOptimize(p.encode(ampwire::model::Model::Zev3_224, {1000, 7000, false}));
}
BENCHMARK(BM_PresetEncode)->Unit(benchmark::kMillisecond);

}  // namespace
