// Encoding the presets of a 2.1 system: a sub amplifier driving both voice coils of the sub, and
// a left and a right head amplifier (woofer and tweeter). The write guard builds these encoders
// and programs again for every write it checks, and the manager rebuilds the sub's program on
// every level step. The reference is the protocol library's own encoding of the same three
// presets (every output optimised once), the floor any writer of these images pays; building the
// encoders should cost about that, and a program at a level already encoded a small part of it
// (the sector encoder still checks the words it is given).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "align/align.hpp"
#include "align/design.hpp"
#include "ampwire/iir_encode.hpp"

namespace {

using ampwire::iir::Biquad;
using align_test::butterworth;
using align_test::channel;
using align_test::peak;

// A room-corrected sub: fourth-order low-pass and subsonic high-pass, and room modes taken out,
// every biquad in use.
model::BasePreset sub_unit() {
  std::vector<Biquad> s = {butterworth(false, 85), butterworth(false, 85), butterworth(true, 22), butterworth(true, 22)};
  const double modes[] = {28, 34, 41, 47, 55, 63, 71, 80, 96, 120, 150};
  for (std::size_t i = 0; i < 11; ++i) s.push_back(peak(modes[i], 3.0, i % 2 == 0 ? -4.0 : 2.0));
  model::BasePreset p;
  p.outputs = 2;
  p.channels = {channel(1, model::Role::Sub, s, 60, -2.0), channel(2, model::Role::Sub, s, 60, -2.0),
                model::BaseChannel::pass_through(3)};
  return p;
}

// A two-way head: woofer crossed at 85 Hz and 2.2 kHz with baffle and driver corrections, tweeter
// fourth order at 2.2 kHz with its own corrections.
model::BasePreset head_unit() {
  std::vector<Biquad> woofer = {butterworth(true, 85),  butterworth(true, 85),  butterworth(false, 2200),
                                butterworth(false, 2200), peak(420, 1.2, -2.5), peak(900, 2.0, 1.5),
                                peak(1600, 3.0, -3.0), peak(150, 0.8, 1.0)};
  std::vector<Biquad> tweeter = {butterworth(true, 2200), butterworth(true, 2200), peak(3500, 2.0, -1.5),
                                 peak(9000, 1.0, 1.0), peak(15000, 0.7, 2.0)};
  model::BasePreset p;
  p.outputs = 2;
  p.channels = {channel(1, model::Role::Woofer, woofer, 12, 0.0), channel(2, model::Role::Tweeter, tweeter, 0, -4.5),
                model::BaseChannel::pass_through(3)};
  return p;
}

std::vector<model::BasePreset> system_bases() { return {sub_unit(), head_unit(), head_unit()}; }

// Reference: each preset encoded whole by the protocol library, as a plain writer would.
void BM_ReferencePresetEncode(benchmark::State& state) {
  const auto bases = system_bases();
  std::vector<ampwire::iir::IirPreset> presets;
  for (const auto& b : bases) {
    ampwire::iir::IirPreset p;
    for (const auto& c : b.channels) p.channels.push_back({c.sections, c.gain_db, c.delay_samples, c.invert});
    presets.push_back(std::move(p));
  }
  const ampwire::iir::DelayLimits limits{4500, 4500, false};
  for (auto _ : state) {
    for (const auto& p : presets) benchmark::DoNotOptimize(p.encode(ampwire::model::Model::Zev3_213, limits));
  }
}
BENCHMARK(BM_ReferencePresetEncode)->Unit(benchmark::kMillisecond);

// The write guard's work: the three encoders and each unit's normal program at the listener's
// sub settings.
void BM_EncodeSystem(benchmark::State& state) {
  const auto bases = system_bases();
  const model::Adjustments wanted{-3.4, -25};
  for (auto _ : state) {
    for (const auto& b : bases) {
      auto e = align::Encoder::with_firmware(b, false);
      if (e) {
        // The head units count their offset from the sub's base delay.
        if (e->layout().subs.empty()) e->set_base_delay(60);
        benchmark::DoNotOptimize(e->compose(wanted.sub_delay_samples, align::SubKind::Normal, wanted.sub_gain_db));
      }
    }
  }
}
BENCHMARK(BM_EncodeSystem)->Unit(benchmark::kMillisecond);

// A level step on the sub unit: one channel encoded again.
void BM_ComposeNewLevel(benchmark::State& state) {
  auto e = align::Encoder::with_firmware(sub_unit(), false);
  double level = -3.0;
  for (auto _ : state) {
    level = level == -3.0 ? -3.1 : -3.0;
    benchmark::DoNotOptimize(e->compose(0, align::SubKind::Normal, level));
  }
}
BENCHMARK(BM_ComposeNewLevel)->Unit(benchmark::kMillisecond);

// The same level again: the image is assembled from cached words.
void BM_ComposeSameLevel(benchmark::State& state) {
  auto e = align::Encoder::with_firmware(sub_unit(), false);
  for (auto _ : state) benchmark::DoNotOptimize(e->compose(-20, align::SubKind::Normal, -3.0));
}
BENCHMARK(BM_ComposeSameLevel)->Unit(benchmark::kMicrosecond);

// The analysis by a fresh encoder (as after a restart): the busy sub's level is not in its cache
// and is recognised from the comparison of the responses.
void BM_AnalyseSector(benchmark::State& state) {
  auto writer = align::Encoder::with_firmware(sub_unit(), false);
  const auto program = writer->compose(0, align::SubKind::Normal, -3.7);
  const auto sector = ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, program->image);
  const auto reader = align::Encoder::with_firmware(sub_unit(), false);
  for (auto _ : state) benchmark::DoNotOptimize(align::analyse_sector(*reader, *sector));
}
BENCHMARK(BM_AnalyseSector)->Unit(benchmark::kMillisecond);

}  // namespace
