// The measurement's heavy steps, each beside a reference measured in the same run:
// - the analysis of a 10 s take at 48 and 96 kHz against the bare FFT transforms it performs
//   (two band envelopes of the recording, the sweep's deconvolution);
// - the simulated rig producing a 10 s take, as a real-time factor (counter "x_realtime");
// - the average of 5 positions against the band-limited interpolations it cannot avoid (one
//   windowed-sinc read per averaged sample of every position and way).
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

#include "measure/analyse.hpp"
#include "measure/average.hpp"
#include "measure/dsp.hpp"
#include "measure/signals.hpp"
#include "measure/sim_rig.hpp"

namespace {

using namespace measure;

std::size_t pow2_at_least(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

program::Program ten_seconds(std::uint32_t rate) {
  return program::ProgramBuilder(rate, -12, -20, false, 7).reference().sweep(7, {20, 20000, 10}, 1.0).build();
}

sim::SimConfig room(std::uint32_t rate) {
  auto c = sim::SimConfig::speaker(7);
  c.in_a_room();
  c.out_rate = c.in_rate = rate;
  return c;
}

// Plays the program on a simulated rig; routing bit i plays driver i.
runner::Take simulated_take(const program::Program& program, sim::SimConfig config) {
  sim::SimRig rig(std::move(config));
  struct Hook final : runner::SwitchHook {
    sim::SimSwitch sw;
    explicit Hook(sim::SimSwitch s) : sw(std::move(s)) {}
    void request(program::Routing r) override { sw.request(r); }
    bool confirmed() override {
      std::lock_guard lock(sw.shared()->mutex);
      return sw.shared()->state.confirmed();
    }
    std::optional<std::vector<std::size_t>> channels(program::Routing) override { return std::nullopt; }
  } hook(rig.make_switch());
  return *runner::run(rig, hook, program, std::make_shared<std::atomic<bool>>(false), nullptr);
}

void BM_Analyse(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  const auto program = ten_seconds(rate);
  const auto take = simulated_take(program, room(rate));
  for (auto _ : state) {
    auto a = analysis::analyse(program, take);
    benchmark::DoNotOptimize(a);
  }
  state.SetLabel("10 s take");
}
BENCHMARK(BM_Analyse)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

// Reference: the transforms of the analysis alone, at the lengths it uses.
void BM_ReferenceAnalyseFfts(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  const auto program = ten_seconds(rate);
  const auto take = simulated_take(program, room(rate));
  const std::vector<double> rec(take.mic.begin(), take.mic.end());
  const auto chirp = signals::chirp(signals::REFERENCE_CHIRP, rate, 0.25);
  const std::size_t n_env = pow2_at_least(rec.size() + chirp.size());
  const auto sweep = signals::SweepSpec{20, 20000, 10}.unit(rate);
  const std::size_t excerpt = rate / 10 + rate + sweep.size();
  const std::size_t n_dec = pow2_at_least(excerpt + sweep.size());
  for (auto _ : state) {
    for (int envelope = 0; envelope < 2; ++envelope) {
      auto y = dsp::rfft(rec, n_env);
      auto x = dsp::rfft(chirp, n_env);
      std::vector<dsp::C64> full(n_env);
      for (std::size_t k = 0; k < y.size(); ++k) full[k] = y[k] * x[k];
      benchmark::DoNotOptimize(dsp::inverse_fft(std::move(full)));
    }
    auto y = dsp::rfft(std::span(rec).first(std::min(rec.size(), excerpt)), n_dec);
    auto x = dsp::rfft(sweep, n_dec);
    for (std::size_t k = 0; k < y.size(); ++k) y[k] = y[k] * x[k];
    benchmark::DoNotOptimize(dsp::irfft(std::move(y), n_dec));
  }
}
BENCHMARK(BM_ReferenceAnalyseFfts)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

void BM_SimRigTenSeconds(benchmark::State& state) {
  constexpr std::uint32_t RATE = 48000;
  std::vector<float> signal(RATE, 0.1f);
  for (auto _ : state) {
    sim::SimRig rig(room(RATE));
    rig.make_switch().request(7);
    (void)rig.start(std::make_shared<std::atomic<bool>>(false), 1.0f);
    std::vector<float> mic;
    mic.reserve(10 * RATE + RATE);
    for (std::size_t written = 0; rig.played() < 10 * RATE;) {
      if (written < 10 * RATE) written += rig.write(signal);
      (void)rig.wait();
      rig.read(mic);
    }
    benchmark::DoNotOptimize(mic);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimRigTenSeconds)->Unit(benchmark::kMillisecond);

std::vector<session::Recorded> five_positions() {
  std::vector<session::Recorded> positions;
  const auto program = program::ProgramBuilder(48000, -12, -20, false, 0x80000000)
                           .reference()
                           .sweep(0x0001, {10, 500, 2}, 1.2)
                           .sweep(0x0006, {20, 20000, 2}, 1.2)
                           .build();
  for (std::uint64_t p = 0; p < 5; ++p) {
    auto config = room(48000);
    config.seed = p;
    config.distance_s += 0.0001 * static_cast<double>(p);
    config.loopback = true;
    auto take = simulated_take(program, std::move(config));
    positions.push_back(session::Recorded::analysed(0, "simulation", "simulation", program, std::move(take), std::nullopt));
  }
  return positions;
}

void BM_AverageMovedFive(benchmark::State& state) {
  const auto positions = five_positions();
  for (auto _ : state) benchmark::DoNotOptimize(average::average_moved(positions, {}, std::nullopt));
}
BENCHMARK(BM_AverageMovedFive)->Unit(benchmark::kMillisecond);

// Reference: one windowed-sinc read per averaged sample of every position and way.
void BM_ReferenceAverageReads(benchmark::State& state) {
  const auto positions = five_positions();
  for (auto _ : state) {
    for (const auto& p : positions) {
      for (const auto& ir : p.analysis->irs) {
        const std::size_t n = std::min<std::size_t>(ir.samples.size(), ir.t0 + 48000);
        benchmark::DoNotOptimize(dsp::resample(ir.samples, 0.5, 1.0, n));
      }
    }
  }
}
BENCHMARK(BM_ReferenceAverageReads)->Unit(benchmark::kMillisecond);

}  // namespace
