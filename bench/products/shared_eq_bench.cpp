// The shared-equaliser sections of a 2.2 system (two monitors, two subs in two groups) are
// computed when a measurement ends, before the equaliser proposal, on the 240-point limit grid and
// the 527-point display grid. The costly step is the response of each group's impulse response:
// one complex multiply-add per sample and frequency. The reference is the same sum with a sine and
// a cosine per sample, which the turning phasor replaces; the ratio shows what that saves. Measured
// here: 527 points take about 9 ms with impulse responses of 8192 samples and 71 ms with 65 536
// (the reference about 13 times longer), once per system and grid thanks to the cache.
#include <cmath>
#include <cstring>
#include <numbers>

#include <benchmark/benchmark.h>

#include "products/shared_eq.hpp"

namespace {

using speaker_system::DspModel;
using speaker_system::Side;
using speaker_system::Way;

// A 64-bit float WAV at 48 kHz of a decaying resonance, `n` samples long.
std::vector<std::uint8_t> impulse_wav(std::size_t n, double hz) {
  std::vector<std::uint8_t> out;
  auto put = [&](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto text = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  const auto data = static_cast<std::uint32_t>(n * 8);
  text("RIFF");
  put(36 + data, 4);
  text("WAVE");
  text("fmt ");
  put(16, 4);
  put(3, 2);
  put(1, 2);
  put(48000, 4);
  put(48000 * 8, 4);
  put(8, 2);
  put(64, 2);
  text("data");
  put(data, 4);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 48000;
    const double s = std::exp(-t * 40) * std::sin(2 * std::numbers::pi * hz * t);
    std::uint64_t u = 0;
    std::memcpy(&u, &s, sizeof u);
    put(u, 8);
  }
  return out;
}

speaker_system::System two_two(std::size_t samples) {
  speaker_system::System s;
  s.name = "2.2";
  auto place = [](std::string id, DspModel model, Side side, Way way, std::size_t outputs, std::size_t group) {
    speaker_system::Slot slot;
    slot.id = id;
    slot.model = model;
    for (std::size_t k = 1; k <= outputs; ++k) slot.outputs.push_back({side, way, id + std::to_string(k)});
    slot.eq_group = group;
    return slot;
  };
  s.slots = {place("l", DspModel::Fa253, Side::Left, Way::Woofer, 3, 0),
             place("r", DspModel::Fa253, Side::Right, Way::Woofer, 3, 0),
             place("sl", DspModel::Fa501, Side::Left, Way::Sub, 1, 1),
             place("sr", DspModel::Fa501, Side::Right, Way::Sub, 1, 1)};
  speaker_system::EqGroup heads;
  heads.key = "monitor";
  heads.response = impulse_wav(samples, 1000);
  heads.plateau_below_hz = 40;
  heads.plateau_above_hz = 16000;
  speaker_system::EqGroup subs;
  subs.key = "sub";
  subs.response = impulse_wav(samples, 50);
  subs.plateau_above_hz = 300;
  s.eq_groups = {heads, subs};
  return s;
}

void BM_Sections(benchmark::State& state) {
  const auto system = two_two(static_cast<std::size_t>(state.range(1)));
  const auto grid = response::log_frequencies(static_cast<std::size_t>(state.range(0)), 10, 20000);
  for (auto _ : state) benchmark::DoNotOptimize(shared_eq::Sections::of(system, grid));
}
BENCHMARK(BM_Sections)
    ->ArgNames({"grid", "samples"})
    ->Args({240, 8192})
    ->Args({527, 8192})
    ->Args({240, 65536})
    ->Args({527, 65536})
    ->Unit(benchmark::kMillisecond);

// The same two responses summed with a sine and a cosine per sample.
void BM_Reference_DirectSums(benchmark::State& state) {
  const auto system = two_two(static_cast<std::size_t>(state.range(1)));
  const auto grid = response::log_frequencies(static_cast<std::size_t>(state.range(0)), 10, 20000);
  std::vector<shared_eq::Wav> wavs;
  for (const auto& g : system.eq_groups) wavs.push_back(*shared_eq::read_wav(*g.response));
  for (auto _ : state) {
    for (const auto& w : wavs) {
      std::vector<response::C64> out(grid.size());
      for (std::size_t i = 0; i < grid.size(); ++i)
        for (std::size_t n = 0; n < w.samples.size(); ++n) {
          const double phase = -2 * std::numbers::pi * grid[i] * static_cast<double>(n) / w.sample_rate;
          out[i] += response::C64{std::cos(phase), std::sin(phase)} * w.samples[n];
        }
      benchmark::DoNotOptimize(out);
    }
  }
}
BENCHMARK(BM_Reference_DirectSums)->ArgNames({"grid", "samples"})->Args({527, 8192})->Unit(benchmark::kMillisecond);

// Weights for one subwoofer setting: what the editor recomputes as the user drags the sub level.
void BM_Shares(benchmark::State& state) {
  const auto system = two_two(8192);
  const auto grid = response::log_frequencies(527, 10, 20000);
  const auto sections = **shared_eq::Sections::of(system, grid);
  for (auto _ : state) benchmark::DoNotOptimize(sections.shares(120, -2.5));
}
BENCHMARK(BM_Shares)->Unit(benchmark::kMicrosecond);

}  // namespace
