#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <numbers>
#include <utility>
#include <vector>

#include "measure/dsp.hpp"
#include "measure/signals.hpp"

namespace {

namespace dsp = measure::dsp;
using response::C64;

// Deterministic noise in [-1, 1].
std::vector<double> noise(std::size_t n, std::uint64_t seed) {
  std::vector<double> out(n);
  for (double& x : out) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    x = static_cast<double>(seed >> 11) / static_cast<double>(1ULL << 52) - 1.0;
  }
  return out;
}

// The signal delayed by a fractional number of samples, exactly in the frequency domain.
std::vector<double> delayed(const std::vector<double>& x, double by) {
  return dsp::filtered(x, 1.0, [by](std::span<const double> freqs) {
    std::vector<C64> h;
    for (double f : freqs) h.push_back({std::cos(-2 * std::numbers::pi * f * by), std::sin(-2 * std::numbers::pi * f * by)});
    return h;
  });
}

TEST(MeasureDsp, RealTransformsAreUnscaledInversesOnAnyThread) {
  const auto x = noise(1000, 1);
  for (std::size_t n : {1u, 2u, 1000u, 1024u, 4096u}) {
    const auto bins = dsp::rfft(x, n);
    ASSERT_EQ(bins.size(), n / 2 + 1);
    const auto back = dsp::irfft(bins, n);
    ASSERT_EQ(back.size(), n);
    for (std::size_t i = 0; i < std::min<std::size_t>(n, x.size()); ++i) EXPECT_NEAR(back[i] / n, x[i], 1e-12) << n;
  }
  // Plans made and used from several threads at once give the transforms of one thread.
  std::vector<std::future<std::vector<C64>>> runs;
  for (int t = 0; t < 6; ++t)
    runs.push_back(std::async(std::launch::async, [&x, t] { return dsp::rfft(x, 2048u << (t % 3)); }));
  for (int t = 0; t < 6; ++t) EXPECT_EQ(runs[t].get(), dsp::rfft(x, 2048u << (t % 3)));
}

TEST(MeasureDsp, LongPlansLetGoWhileInUseStillTransform) {
  // Long enough for the plans a run lets go of at its end.
  const auto x = noise(70000, 9);
  const std::size_t n = 1u << 17;
  const auto expected = dsp::rfft(x, n);
  std::atomic<bool> done = false;
  std::vector<std::future<bool>> runs;
  for (int t = 0; t < 3; ++t) {
    runs.push_back(std::async(std::launch::async, [&] {
      bool same = true;
      for (int i = 0; i < 8; ++i) same = same && dsp::rfft(x, n) == expected;
      return same;
    }));
  }
  const auto release_until_done = std::async(std::launch::async, [&] {
    while (!done) dsp::release_long_plans();
  });
  for (auto& run : runs) EXPECT_TRUE(run.get());
  done = true;
  release_until_done.wait();
  // Planned afresh after the last release.
  dsp::release_long_plans();
  EXPECT_EQ(dsp::rfft(x, n), expected);
  auto bins = expected;
  const auto back = dsp::irfft_in_place(bins, n);
  ASSERT_EQ(back.size(), n);
  for (std::size_t i = 0; i < x.size(); i += 997) EXPECT_NEAR(back[i] / static_cast<double>(n), x[i], 1e-12);
}

TEST(MeasureDsp, AnInverseOfTheWrongLengthPanics) {
  EXPECT_ANY_THROW(dsp::irfft(std::vector<C64>(5), 16));
}

TEST(MeasureDsp, SincInterpolationReadsSamplesAndBandLimits) {
  const auto x = noise(200, 2);
  const auto k = dsp::kernel();
  ASSERT_EQ(k.size(), 16386u);
  EXPECT_EQ(k[0], 1.0);
  EXPECT_EQ(k[512], 0.0);
  EXPECT_EQ(k[16385], 0.0);
  EXPECT_EQ(dsp::sinc_at(x, 17.0, 1.0), x[17]);
  EXPECT_EQ(dsp::sinc_at(x, -40.0, 1.0), 0.0);
  EXPECT_EQ(dsp::sinc_at(x, 199.0 + 32.5, 1.0), 0.0);
  EXPECT_NE(dsp::sinc_at(x, 199.0 + 31.5, 1.0), 0.0);

  // Step 1 from a whole start copies, shifted.
  const auto shifted = dsp::resample(x, 5.0, 1.0, 100);
  for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(shifted[i], x[i + 5]);

  // Step 2 keeps a tone below the new Nyquist frequency and removes one above it.
  std::vector<double> low(4000), high(4000);
  for (std::size_t i = 0; i < low.size(); ++i) {
    low[i] = std::sin(2 * std::numbers::pi * 0.05 * i);
    high[i] = std::sin(2 * std::numbers::pi * 0.4 * i);
  }
  const auto kept = dsp::resample(low, 0.0, 2.0, 2000);
  const auto gone = dsp::resample(high, 0.0, 2.0, 2000);
  for (std::size_t i = 100; i < 1900; ++i) {
    EXPECT_NEAR(kept[i], low[2 * i], 1e-3);
    EXPECT_LT(std::abs(gone[i]), 1e-3);
  }
}

// sinc_at as plainly written: every tap's kernel value interpolated in the table.
double plain_sinc_at(const std::vector<double>& x, double t, double c) {
  const auto k = dsp::kernel();
  const double half = 32.0 / c;
  const double first = std::max(std::ceil(t - half), 0.0);
  const double last = std::min(std::floor(t + half), static_cast<double>(x.size()) - 1);
  double sum = 0.0;
  for (double i = first; i <= last; i += 1.0) {
    const double g = std::fabs(c * (t - i)) * 512;
    const auto j = static_cast<std::size_t>(g);
    if (j + 1 >= k.size()) continue;
    sum += x[static_cast<std::size_t>(i)] * (k[j] + (g - static_cast<double>(j)) * (k[j + 1] - k[j]));
  }
  return c * sum;
}

TEST(MeasureDsp, LongResamplingFollowsTheKernelTable) {
  // Long enough for the per-call table of weights, with both ends of the signal inside the run.
  const auto x = noise(9000, 5);
  struct Case {
    double start, step, tolerance;
  };
  // At cutoff 1 (and whenever the cutoff puts the table's points on the rows) the weights are the
  // table's own, up to rounding; otherwise the sums stay within 1e-6 of the signal's scale.
  for (const Case& c : {Case{-40.25, 1.0003, 1e-6}, Case{3.5, 1.00045, 1e-6}, Case{-37.0, 0.9997, 1e-12},
                        Case{0.3, 1.0, 1e-12}, Case{-10.0, 2.0, 1e-6}}) {
    const double cutoff = std::min(1.0 / c.step, 1.0);
    const auto count = static_cast<std::size_t>((9100 - c.start) / c.step);
    const auto out = dsp::resample(x, c.start, c.step, count);
    ASSERT_EQ(out.size(), count);
    double worst = 0.0;
    for (std::size_t i = 0; i < count; ++i)
      worst = std::max(worst, std::fabs(out[i] - plain_sinc_at(x, c.start + c.step * static_cast<double>(i), cutoff)));
    EXPECT_LE(worst, c.tolerance) << c.step;
  }
}

TEST(MeasureDsp, ResamplingInPlaceGivesTheSameSamples) {
  // A drift correction rewrites a take in its own storage: every sample as a separate copy would
  // have it, whether the output runs ahead of the input or falls behind it, lengthens or shortens
  // it, reads past its ends, is too short for the table of weights or needs more room than it has.
  struct Case {
    std::size_t length;
    double start, step;
    std::size_t count;
    std::size_t room;  // capacity beyond the length
  };
  for (const Case& c : {Case{20000, 0.0, 0.9996, 20008, 64}, Case{20000, 0.0, 1.0004, 19992, 0},
                        Case{20000, -40.25, 1.0003, 20100, 200}, Case{20000, 0.0, 2.0, 10000, 0},
                        Case{300, 0.5, 0.999, 300, 0}, Case{20000, 0.0, 0.9996, 20008, 0}}) {
    const auto x = noise(c.length, 11);
    std::vector<double> v;
    v.reserve(c.length + c.room);
    v.assign(x.begin(), x.end());
    dsp::resample_in_place(v, c.start, c.step, c.count);
    EXPECT_EQ(v, dsp::resample(x, c.start, c.step, c.count)) << c.step << " " << c.room;
  }
}

TEST(MeasureDsp, GccPhatFindsFractionalDelays) {
  const auto a = noise(4096, 3);
  EXPECT_NEAR(dsp::gcc_phat(a, delayed(a, 10.25), 100), 10.25, 0.02);
  EXPECT_NEAR(dsp::gcc_phat(a, delayed(a, -3.5), 100), -3.5, 0.02);
  EXPECT_EQ(dsp::gcc_phat(a, a, 100), 0.0);
  EXPECT_EQ(dsp::gcc_phat(a, delayed(a, 7), 0), 0.0);
  // A maximum lag past half the transform is cut to it.
  const auto short_a = noise(8, 4);
  EXPECT_NEAR(dsp::gcc_phat(short_a, short_a, 1000), 0.0, 1e-9);
}


// The unscaled complex inverse transform of length n of a spectrum held only at bins 1 to
// n/2 - 1, made of two real inverse transforms: each reads its half-spectrum as the positive half
// of a Hermitian one, so the spectrum halved gives the real part, and turned by -90° the
// imaginary part.
std::vector<C64> one_sided_inverse(const std::vector<C64>& one_sided, std::size_t n) {
  std::vector<C64> real_half(n / 2 + 1);
  std::vector<C64> imaginary_half(n / 2 + 1);
  for (std::size_t k = 1; k < n / 2; ++k) {
    real_half[k] = C64{one_sided[k].re / 2, one_sided[k].im / 2};
    imaginary_half[k] = C64{one_sided[k].im / 2, -one_sided[k].re / 2};
  }
  const auto re = dsp::irfft(std::move(real_half), n);
  const auto im = dsp::irfft(std::move(imaginary_half), n);
  std::vector<C64> z(n);
  for (std::size_t t = 0; t < n; ++t) z[t] = C64{re[t], im[t]};
  return z;
}

TEST(MeasureDsp, EnvelopeAndFirstPeakFindAReferenceChirp) {
  const double rate = 48000;
  const auto chirp = measure::signals::chirp(measure::signals::REFERENCE_CHIRP, rate, 0.5);
  std::vector<double> recording(48000, 0.0);
  const std::size_t delay = 7000;
  for (std::size_t i = 0; i < chirp.size() && delay + i < recording.size(); ++i) recording[delay + i] = chirp[i];
  const auto noisy = noise(recording.size(), 5);
  for (std::size_t i = 0; i < recording.size(); ++i) recording[i] += 1e-4 * noisy[i];

  const auto env = dsp::band_envelope(recording, chirp, 5000, 16000, rate);
  ASSERT_EQ(env.size(), recording.size());
  const auto peak = dsp::first_peak(env, 1, env.size(), rate);
  ASSERT_TRUE(peak);
  EXPECT_NEAR(peak->position, 7000.0, 0.05);
  EXPECT_NEAR(peak->height, 1.0, 0.02);
  EXPECT_GT(peak->pnr_db, 40.0);

  // The magnitude of the band's analytic signal, as one complex inverse transform gives it, for a
  // wide band and for one of a few bins.
  const std::size_t n = dsp::correlation_length(recording.size(), chirp.size());
  const auto fy = dsp::rfft(recording, n);
  const auto fx = dsp::rfft(chirp, n);
  double largest = 0.0;
  for (const auto& z : fx) largest = std::max(largest, z.re * z.re + z.im * z.im);
  for (const auto& [lo, hi] : {std::pair{5000.0, 16000.0}, std::pair{7000.0, 7002.0}}) {
    std::vector<C64> one_sided(n);
    double weights = 0.0;
    for (std::size_t k = 1; k < n / 2; ++k) {
      const double u = (rate * static_cast<double>(k) / static_cast<double>(n) - lo) / (hi - lo);
      if (u < 0.0 || u > 1.0) continue;
      const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * std::min(u, 1.0 - u));
      const C64 x_conj{fx[k].re, -fx[k].im};
      one_sided[k] = fy[k] * x_conj * (w / (fx[k].re * fx[k].re + fx[k].im * fx[k].im + 1e-6 * largest));
      weights += w;
    }
    ASSERT_GT(weights, 0.0);
    const auto z = one_sided_inverse(one_sided, n);
    const auto band = dsp::band_envelope(recording, chirp, lo, hi, rate);
    ASSERT_EQ(band.size(), recording.size());
    double top = 0.0;
    double worst = 0.0;
    for (std::size_t i = 0; i < band.size(); ++i) {
      const double magnitude = std::hypot(z[i].re, z[i].im) / weights;
      top = std::max(top, magnitude);
      worst = std::max(worst, std::abs(band[i] - magnitude));
    }
    EXPECT_LE(worst, 1e-12 * top) << lo;
  }

  // A reference holding only the band's bins gives the same envelope; sought in another band, it
  // is a programming error.
  const auto narrow = dsp::band_reference(chirp, n, 5000, 16000, rate);
  EXPECT_LT(narrow.bins.size(), n / 4);
  EXPECT_EQ(dsp::band_envelope(recording, narrow, 5000, 16000, rate), env);
  EXPECT_ANY_THROW(dsp::band_envelope(recording, narrow, 1000, 4000, rate));

  // No band inside the transform: nothing to find.
  const auto empty = dsp::band_envelope(recording, chirp, 30000, 40000, rate);
  EXPECT_FALSE(dsp::first_peak(empty, 1, empty.size(), rate));
}

TEST(MeasureDsp, AnEnvelopeKeptForItsWindowsFindsTheSamePeaksAsTheWhole) {
  const double rate = 48000;
  const auto chirp = measure::signals::chirp(measure::signals::REFERENCE_CHIRP, rate, 0.5);
  // Chirps near the start, in the middle and near the end, over noise.
  auto recording = noise(96000, 7);
  for (double& v : recording) v *= 1e-3;
  for (const std::size_t delay : {300u, 40000u, 70000u}) {
    for (std::size_t i = 0; i < chirp.size(); ++i) recording[delay + i] += chirp[i];
  }
  const std::size_t n = dsp::correlation_length(recording.size(), chirp.size());
  const auto reference = dsp::band_reference(chirp, n, 5000, 16000, rate);
  const auto whole = dsp::band_envelope(recording, reference, 5000, 16000, rate);

  // From the start (the noise window cut there), overlapping windows, one a few samples wide (its
  // noise window lies 12 ms before it), to the end and past it, empty and reversed.
  const std::vector<std::pair<std::size_t, std::size_t>> windows = {
      {0, 5000},        {250, 400},          {35000, 45000}, {39990, 40010}, {69995, 70010},
      {90000, 96000},   {95990, 200000},     {60000, 60000}, {5, 3}};
  const auto kept = dsp::band_envelope(recording, reference, 5000, 16000, rate, windows);
  auto asked = windows;
  asked.emplace_back(69998, 70003);  // inside a window it was made for
  for (const auto& [first, end] : asked) {
    const auto expected = dsp::first_peak(whole, first, end, rate);
    const auto found = kept.first_peak(first, end, rate);
    ASSERT_EQ(found.has_value(), expected.has_value()) << first;
    if (!expected) continue;
    EXPECT_EQ(found->position, expected->position) << first;
    EXPECT_EQ(found->height, expected->height) << first;
    EXPECT_EQ(found->pnr_db, expected->pnr_db) << first;
  }
  EXPECT_NEAR(kept.first_peak(69995, 70010, rate)->position, 70000.0, 0.05);
  // Where it was not kept, it cannot answer.
  EXPECT_ANY_THROW((void)kept.first_peak(10000, 12000, rate));
}

TEST(MeasureDsp, ABandReferenceKeepsExactlyTheBinsInsideItsBand) {
  // Bin k of 1 … n/2 − 1 is inside when (k·rate/n − lo) / (hi − lo) lies in [0, 1]: edges on a
  // bin, between bins, past Nyquist, below the first bin, between two bins and reversed.
  const double rate = 48000;
  const std::size_t n = 4096;
  const std::vector<double> x = noise(1000, 3);
  const double bin = rate / static_cast<double>(n);
  const std::vector<std::pair<double, double>> bands = {
      {2000, 9000}, {10 * bin, 20 * bin}, {10.5 * bin, 20.5 * bin}, {5000, 40000}, {0, 0.5 * bin},
      {3.2 * bin, 3.7 * bin}, {9000, 2000}, {-100, 100}, {0, rate}};
  for (const auto& [lo, hi] : bands) {
    std::size_t first = 0;
    std::size_t end = 0;
    for (std::size_t k = 1; k < n / 2; ++k) {
      const double u = (rate * static_cast<double>(k) / static_cast<double>(n) - lo) / (hi - lo);
      if (u < 0.0 || u > 1.0) continue;
      if (end == 0) first = k;
      end = k + 1;
    }
    const auto band = dsp::band_reference(x, n, lo, hi, rate);
    EXPECT_EQ(band.first, first) << lo << " " << hi;
    EXPECT_EQ(band.bins.size(), end - first) << lo << " " << hi;
  }
}

TEST(MeasureDsp, FirstPeakWindows) {
  const std::vector<double> falling = {5, 4, 3, 2, 1, 0.5};
  EXPECT_FALSE(dsp::first_peak(falling, 0, falling.size(), 1000));
  const std::vector<double> bump = {0, 1, 3, 1, 0, 0};
  EXPECT_FALSE(dsp::first_peak(bump, 3, 3, 1000));
  EXPECT_FALSE(dsp::first_peak(bump, 4, 2, 1000));
  // Below 0.002 × rate there is no noise window: pnr 0.
  const auto early = dsp::first_peak(bump, 0, bump.size(), 1000);
  ASSERT_TRUE(early);
  EXPECT_EQ(early->position, 2.0);
  EXPECT_EQ(early->height, 3.0);
  EXPECT_EQ(early->pnr_db, 0.0);

  // A peak 5 ms in: the noise window runs from the start (shortened) to 2 ms before it.
  std::vector<double> env(100, 0.1);
  env[50] = 10.0;
  env[49] = 5.0;
  env[51] = 5.0;
  const auto p = dsp::first_peak(env, 0, env.size(), 10000);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->pnr_db, 20.0 * std::log10(10.0 / 0.1), 1e-9);
  // The first maximum within 10 dB of the largest wins over a later, larger one.
  std::vector<double> two(100, 0.0);
  two[30] = 4.0;
  two[70] = 10.0;
  EXPECT_EQ(dsp::first_peak(two, 0, two.size(), 1000)->position, 30.0);
  two[30] = 3.0;
  EXPECT_EQ(dsp::first_peak(two, 0, two.size(), 1000)->position, 70.0);
}

TEST(MeasureDsp, DeconvolutionGivesTheImpulseResponse) {
  // A broadband reference: white noise has energy in every bin, so ε hardly shows.
  const double rate = 48000;
  const auto x = noise(4096, 7);
  const auto h = dsp::deconvolve(x, x, [](double) { return 1.0; }, rate, 0.0);
  ASSERT_EQ(h.size(), x.size());
  EXPECT_NEAR(h[0], 1.0, 1e-4);
  for (std::size_t i = 1; i < h.size(); ++i) ASSERT_NEAR(h[i], 0.0, 1e-4) << i;

  // A recording 40.5 samples late, advanced by 40.5: the response starts at 0 again.
  std::vector<double> late = delayed(x, 40.5);
  const auto back = dsp::deconvolve(late, x, [](double) { return 1.0; }, rate, 40.5);
  EXPECT_NEAR(back[0], 1.0, 1e-2);
  // Weighted to nothing, nothing comes through.
  const auto none = dsp::deconvolve(x, x, [](double) { return 0.0; }, rate, 0.0);
  for (double v : none) ASSERT_EQ(v, 0.0);

  // A reference holding only the bins of a band outside which the weight is nothing gives the
  // very same response, advanced or not; one of another length is a programming error.
  const std::size_t n = dsp::correlation_length(late.size(), x.size());
  const auto band = dsp::band_reference(x, n, 2000, 9000, rate);
  EXPECT_LT(band.bins.size(), n / 4);
  const auto inside = [](double f) { return f > 2500 && f < 8000 ? 1.0 + f / 8000 : 0.0; };
  for (const double advance : {0.0, 40.5}) {
    const auto whole = dsp::deconvolve(late, x, inside, rate, advance);
    EXPECT_EQ(dsp::deconvolve(late, band, inside, rate, advance), whole) << advance;
    // Asked for its head only, it makes the same first samples.
    EXPECT_EQ(dsp::deconvolve(late, band, inside, rate, advance, 100), std::vector<double>(whole.begin(), whole.begin() + 100))
        << advance;
  }
  // A reference written straight into its transform's storage is the one made from its samples.
  const auto written = dsp::band_reference(
      x.size(), [&x](std::span<double> out) { std::copy_n(x.begin(), out.size(), out.begin()); }, n, 2000, 9000, rate);
  EXPECT_EQ(written.bins, band.bins);
  EXPECT_EQ(written.first, band.first);
  EXPECT_EQ(written.largest_power, band.largest_power);
  EXPECT_ANY_THROW(dsp::deconvolve(late, dsp::band_reference(x, 2 * n, 2000, 9000, rate), inside, rate, 0.0));
}

TEST(MeasureDsp, FilteringByAComplexResponse) {
  int calls = 0;
  std::size_t bins = 0;
  const auto unity = [&](std::span<const double> f) {
    ++calls;
    bins = f.size();
    return std::vector<C64>(f.size(), C64{1.0, 0.0});
  };
  EXPECT_TRUE(dsp::filtered({}, 48000, unity).empty());
  EXPECT_EQ(calls, 0);
  const std::vector<double> one = {0.75};
  EXPECT_NEAR(dsp::filtered(one, 48000, unity)[0], 0.75, 1e-15);
  EXPECT_EQ(bins, 2u);  // a length-1 signal uses a transform of 2
  const auto x = noise(300, 6);
  const auto half = dsp::filtered(x, 48000, [](std::span<const double> f) { return std::vector<C64>(f.size(), C64{0.5, 0.0}); });
  ASSERT_EQ(half.size(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(half[i], 0.5 * x[i], 1e-12);
}

}  // namespace
