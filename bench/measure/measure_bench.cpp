// The measurement engine's costly steps on whole takes, each beside a reference measured in the
// same run, so that the ratio, not the machine, is what is judged:
// - deconvolve of a 10 s take at 96 kHz against one bare FFTW forward and inverse real transform
//   of the same padded length (aim: at most 2×; it does three transforms and a pass over the bins);
// - resample of 10 s at 96 kHz with a drift-correction step against a plain dot-product loop over
//   the same number of taps (aim: at most 1.5×);
// - Spectrum::smoothed_db at 1/48 octave over 2^20 bins against one pass that sums the bins (aim:
//   at most 5×).
// Measured on a shared 8-core machine: deconvolve 81 ms against 62 ms (1.3×); resample 36-45 ms
// against 27-40 ms (1.1-1.3× in five runs; 150 ms, 4.2×, while every tap interpolated the kernel
// table itself); smoothing 2.5 ms against 0.71 ms (3.6×).
#include <fftw3.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include <benchmark/benchmark.h>

#include "measure/analysis.hpp"
#include "measure/dsp.hpp"
#include "measure/signals.hpp"
#include "response/response.hpp"

namespace {

constexpr double RATE = 96000;

std::vector<double> noise(std::size_t n) {
  std::vector<double> out(n);
  std::uint64_t seed = 42;
  for (double& x : out) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    x = static_cast<double>(seed >> 11) / static_cast<double>(1ULL << 52) - 1.0;
  }
  return out;
}

// ---- deconvolution ------------------------------------------------------------------------------

void BM_Deconvolve10s96k(benchmark::State& state) {
  const auto sweep = measure::signals::SweepSpec{20, 20000, 9}.unit(RATE);
  auto take = noise(static_cast<std::size_t>(10 * RATE));
  for (std::size_t i = 0; i < sweep.size(); ++i) take[i + 4800] += sweep[i];
  const auto weight = [](double f) { return f > 20 && f < 20000 ? 1.0 : 0.0; };
  for (auto _ : state) benchmark::DoNotOptimize(measure::dsp::deconvolve(take, sweep, weight, RATE, 0.25));
  state.counters["fft_len"] = static_cast<double>(std::bit_ceil(take.size() + sweep.size()));
}
BENCHMARK(BM_Deconvolve10s96k)->Unit(benchmark::kMillisecond);

struct FftwFree {
  void operator()(void* p) const { fftw_free(p); }
};

void BM_Reference_FftwForwardInverse(benchmark::State& state) {
  const std::size_t n = std::bit_ceil(static_cast<std::size_t>(10 * RATE) + static_cast<std::size_t>(9 * RATE));
  std::unique_ptr<double, FftwFree> real(fftw_alloc_real(n));
  std::unique_ptr<fftw_complex, FftwFree> bins(fftw_alloc_complex(n / 2 + 1));
  const auto input = noise(n);
  std::copy(input.begin(), input.end(), real.get());
  const int len = static_cast<int>(n);
  fftw_plan forward = fftw_plan_dft_r2c_1d(len, real.get(), bins.get(), FFTW_ESTIMATE);
  fftw_plan inverse = fftw_plan_dft_c2r_1d(len, bins.get(), real.get(), FFTW_ESTIMATE);
  for (auto _ : state) {
    fftw_execute(forward);
    fftw_execute(inverse);
    benchmark::DoNotOptimize(real.get()[0]);
  }
  fftw_destroy_plan(forward);
  fftw_destroy_plan(inverse);
}
BENCHMARK(BM_Reference_FftwForwardInverse)->Unit(benchmark::kMillisecond);

// ---- resampling -------------------------------------------------------------------------------

void BM_Resample10s96kDrift(benchmark::State& state) {
  const auto take = noise(static_cast<std::size_t>(10 * RATE));
  const double step = 1.0003;  // 300 ppm of drift
  const auto count = static_cast<std::size_t>(static_cast<double>(take.size()) / step);
  for (auto _ : state) benchmark::DoNotOptimize(measure::dsp::resample(take, 0, step, count));
}
BENCHMARK(BM_Resample10s96kDrift)->Unit(benchmark::kMillisecond);

// The same outputs, each a dot product of the taps sinc_at reads (32 / cutoff on each side, 65
// here) with fixed weights, into a fresh list of the same length.
void BM_Reference_DotProduct(benchmark::State& state) {
  const auto take = noise(static_cast<std::size_t>(10 * RATE));
  const double step = 1.0003;
  const auto count = static_cast<std::size_t>(static_cast<double>(take.size()) / step);
  const double half = 32.0 * step;
  const auto taps = static_cast<std::size_t>(2 * half + 1);
  const auto weights = noise(taps);
  for (auto _ : state) {
    std::vector<double> out(count);
    for (std::size_t i = 0; i < count; ++i) {
      const double t = step * static_cast<double>(i);
      const auto first = static_cast<std::ptrdiff_t>(std::ceil(t - half));
      const std::size_t lo = first < 0 ? 0 : static_cast<std::size_t>(first);
      const std::size_t hi = std::min(take.size(), lo + taps);
      double sum = 0.0;
      for (std::size_t k = lo; k < hi; ++k) sum += take[k] * weights[k - lo];
      out[i] = sum;
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Reference_DotProduct)->Unit(benchmark::kMillisecond);

// ---- smoothing --------------------------------------------------------------------------------

measure::analysis::Spectrum big_spectrum() {
  const auto values = noise(1u << 21);
  std::vector<response::C64> bins((1u << 20) + 1);
  for (std::size_t k = 0; k + 1 < bins.size(); ++k) bins[k] = {values[2 * k], values[2 * k + 1]};
  return {std::move(bins), 1u << 21, 96000};
}

void BM_SmoothedDb48th(benchmark::State& state) {
  const auto spectrum = big_spectrum();
  const auto freqs = response::log_frequencies(529, 10, 20000);
  for (auto _ : state) benchmark::DoNotOptimize(spectrum.smoothed_db(freqs, 48));
}
BENCHMARK(BM_SmoothedDb48th)->Unit(benchmark::kMillisecond);

void BM_Reference_SumBins(benchmark::State& state) {
  const auto spectrum = big_spectrum();
  for (auto _ : state) {
    response::C64 sum{};
    for (const auto& b : spectrum.bins) sum += b;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Reference_SumBins)->Unit(benchmark::kMillisecond);

}  // namespace
