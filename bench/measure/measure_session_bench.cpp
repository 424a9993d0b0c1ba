// The measurement's heavy steps, each beside a reference measured in the same run:
// - the analysis of a 10 s take at 48 and 96 kHz against the bare FFTW transforms it needs (two
//   band envelopes of the recording, the sweep's deconvolution), and the deconvolution alone
//   against its three transforms (aim: at most 2×). Measured on a shared 8-core machine so
//   loaded that wall times ran at 3 to 5 times the CPU times, so CPU times, several iterations
//   each: the analysis 143 ms against 131 ms at 48 kHz (1.1×) and 311 ms against 457 ms at
//   96 kHz (0.7×); the deconvolution 31 ms against 30 ms (1.1×) and 76 ms against 95 ms (0.8×).
//   Before the analysis kept its references' transforms and its working storage per thread:
//   564 ms against 136 ms (4.1×) and 1 225 ms against 430 ms (2.8×). A thread's first analysis
//   also pays for FFTW's plans and the sweep's synthesis;
// - the simulated rig producing a 10 s take, as a real-time factor (counter "x_realtime");
// - the average of 5 positions against the band-limited interpolations it cannot avoid (one
//   windowed-sinc read per averaged sample of every position and way).
#include <fftw3.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <span>
#include <vector>

#include "measure/analyse.hpp"
#include "measure/average.hpp"
#include "measure/dsp.hpp"
#include "measure/signals.hpp"
#include "measure/sim_rig.hpp"
#include "test_support/takes.hpp"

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
  test_support::SimSwitchHook hook(rig.make_switch());
  return *runner::run(rig, hook, program, std::make_shared<std::atomic<bool>>(false), nullptr);
}

// A 10 s take in the room, with what the sweep's deconvolution works on: the recording, the unit
// sweep, and the excerpt of the recording that holds the sweep and the silence after it.
struct SweepTake {
  explicit SweepTake(std::uint32_t at)
      : rate(at),
        program(ten_seconds(at)),
        take(simulated_take(program, room(at))),
        rec(take.mic.begin(), take.mic.end()),
        sweep(signals::SweepSpec{20, 20000, 10}.unit(at)) {}
  std::span<const double> excerpt() const {
    return std::span(rec).first(std::min(rec.size(), rate / 10 + rate + sweep.size()));
  }
  // The transform length of the deconvolution.
  std::size_t deconvolution_length() const {
    return pow2_at_least(rate / 10 + rate + 2 * sweep.size());
  }

  std::uint32_t rate;
  program::Program program;
  runner::Take take;
  std::vector<double> rec;
  std::vector<double> sweep;
};

void BM_Analyse(benchmark::State& state) {
  const SweepTake t(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state) {
    auto a = analysis::analyse(t.program, t.take);
    benchmark::DoNotOptimize(a);
  }
  state.SetLabel("10 s take");
}
BENCHMARK(BM_Analyse)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

struct FftwFree {
  void operator()(void* p) const { fftw_free(p); }
};

// Bare FFTW transforms of one length, planned once as the program plans them (FFTW_ESTIMATE:
// measured plans of these lengths take minutes to make on a loaded machine) and only executed in
// the timed loop: a real forward transform of a signal, a real or complex inverse one.
class BareFftw {
 public:
  explicit BareFftw(std::size_t n)
      : n_(n),
        real_(fftw_alloc_real(n)),
        bins_(fftw_alloc_complex(n)),
        full_(fftw_alloc_complex(n)) {
    const int len = static_cast<int>(n);
    forward_ = fftw_plan_dft_r2c_1d(len, real_.get(), bins_.get(), FFTW_ESTIMATE);
    inverse_ = fftw_plan_dft_c2r_1d(len, bins_.get(), real_.get(), FFTW_ESTIMATE);
    complex_ = fftw_plan_dft_1d(len, bins_.get(), full_.get(), FFTW_BACKWARD, FFTW_ESTIMATE);
  }
  BareFftw(const BareFftw&) = delete;
  BareFftw& operator=(const BareFftw&) = delete;
  ~BareFftw() {
    fftw_destroy_plan(forward_);
    fftw_destroy_plan(inverse_);
    fftw_destroy_plan(complex_);
  }

  void forward(std::span<const double> signal) {
    std::fill_n(std::copy_n(signal.begin(), std::min(signal.size(), n_), real_.get()), n_ - std::min(signal.size(), n_), 0.0);
    fftw_execute(forward_);
  }
  void real_inverse() {
    fftw_execute(inverse_);
    benchmark::DoNotOptimize(real_.get()[0]);
  }
  void complex_inverse() {
    std::fill_n(reinterpret_cast<double*>(bins_.get() + n_ / 2 + 1), 2 * (n_ - n_ / 2 - 1), 0.0);
    fftw_execute(complex_);
    benchmark::DoNotOptimize(full_.get()[0][0]);
  }

 private:
  std::size_t n_;
  std::unique_ptr<double, FftwFree> real_;
  std::unique_ptr<fftw_complex, FftwFree> bins_;
  std::unique_ptr<fftw_complex, FftwFree> full_;
  fftw_plan forward_ = nullptr;
  fftw_plan inverse_ = nullptr;
  fftw_plan complex_ = nullptr;
};

// Reference: the transforms the analysis needs, at the lengths it uses, bare: for each of the two
// band envelopes the recording's and the chirp's forward transforms and the complex inverse, for
// the sweep's deconvolution the excerpt's and the sweep's forward transforms and the real inverse.
void BM_Reference_AnalyseFfts(benchmark::State& state) {
  const SweepTake t(static_cast<std::uint32_t>(state.range(0)));
  const auto chirp = signals::chirp(signals::REFERENCE_CHIRP, t.rate, 0.25);
  BareFftw envelope(pow2_at_least(t.rec.size() + chirp.size()));
  BareFftw deconvolution(t.deconvolution_length());
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      envelope.forward(chirp);
      envelope.forward(t.rec);
      envelope.complex_inverse();
    }
    deconvolution.forward(t.sweep);
    deconvolution.forward(t.excerpt());
    deconvolution.real_inverse();
  }
}
BENCHMARK(BM_Reference_AnalyseFfts)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

// The deconvolution of the sweep inside the analysis, alone: the excerpt of the take that holds
// the sweep and the silence after it, by the unit sweep.
void BM_DeconvolveSweepTake(benchmark::State& state) {
  const SweepTake t(static_cast<std::uint32_t>(state.range(0)));
  const auto weight = [](double f) { return f > 20 && f < 20000 ? 1.0 : 0.0; };
  for (auto _ : state)
    benchmark::DoNotOptimize(dsp::deconvolve(t.excerpt(), t.sweep, weight, t.rate, 0.25));
}
BENCHMARK(BM_DeconvolveSweepTake)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

// Reference: its three transforms, bare.
void BM_Reference_DeconvolveFfts(benchmark::State& state) {
  const SweepTake t(static_cast<std::uint32_t>(state.range(0)));
  BareFftw fft(t.deconvolution_length());
  for (auto _ : state) {
    fft.forward(t.sweep);
    fft.forward(t.excerpt());
    fft.real_inverse();
  }
}
BENCHMARK(BM_Reference_DeconvolveFfts)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

// One sweep's response as a take's analysis makes it, the reference's transform included (kept
// no longer than the take), against the FFTW pair of its transform length: the recording's
// forward transform and the real inverse (aim: at most 2×). On a shared machine loaded to three
// to five times its cores, wall times said nothing steady (48 kHz: 2.1× to 3.7× in runs minutes
// apart); counted instructions (callgrind) of one response at 48 kHz after its plans were made:
// 318 million, 301 million once the deconvolution made only the samples kept, the band was
// bisected and the sweep written straight into its transform; the FFTW pair 93 million, the
// sweep's synthesis 104 million of them. Keeping the sweeps' transforms from take to take again
// (as before they went with each take) costs 12 MB at the road's peak, keeping their samples
// instead 6 MB. The samples are kept now, and the timing search keeps its envelope only around
// the references' windows, which gives back more than they take (the road's peak 148.4 MB
// before, 147.1 MB after). Counted once the timed loop alone (the plans and the first take's
// synthesis outside it): 48 kHz 300 million before, 195 million after, the FFTW pair 57 million;
// 96 kHz 637 million before, 427 million after, the pair 118 million. Three transforms made in
// place are most of the rest: FFTW's in-place real transforms copy and transpose where the
// pair's out-of-place ones do not. CPU times on the same loaded machine, before and after the
// change side by side: 48 kHz 2.6× the pair before, 1.7× to 1.9× after; 96 kHz 1.3× before,
// 0.7× to 1.3× after.
void BM_SweepResponseOfATake(benchmark::State& state) {
  const SweepTake t(static_cast<std::uint32_t>(state.range(0)));
  const signals::SweepSpec spec{20, 20000, 10};
  const std::size_t pre = t.rate / 10;
  const auto response = [&] {
    benchmark::DoNotOptimize(analysis::impulse_response(t.rec, spec, pre, t.rate, static_cast<double>(pre), t.rate, 1.0));
    analysis::release_sweep_references();
  };
  // The transforms' plans are made once per run, not per take.
  response();
  for (auto _ : state) response();
}
BENCHMARK(BM_SweepResponseOfATake)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

void BM_Reference_FftwPair(benchmark::State& state) {
  const SweepTake t(static_cast<std::uint32_t>(state.range(0)));
  BareFftw fft(t.deconvolution_length());
  for (auto _ : state) {
    fft.forward(t.excerpt());
    fft.real_inverse();
  }
}
BENCHMARK(BM_Reference_FftwPair)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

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
