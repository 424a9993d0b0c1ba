#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "measure/analysis.hpp"

namespace {

using measure::analysis::Ir;
using measure::analysis::Spectrum;
using response::C64;

Ir impulse_at(std::size_t length, std::size_t t0, std::size_t at, std::uint32_t rate = 48000) {
  Ir ir;
  ir.samples.assign(length, 0.0);
  ir.samples[at] = 1.0;
  ir.t0 = t0;
  ir.rate = rate;
  return ir;
}

TEST(MeasureIr, HeardLevelComparesTheStartWithTheTail) {
  // 1.1 s after time zero is less than 0.9 s + 0.3 s: nothing to say.
  EXPECT_FALSE(impulse_at(4800 + 52800, 4800, 4800).heard_db(30, 100));
  // A digitally silent tail.
  EXPECT_EQ(impulse_at(4800 + 72000, 4800, 4800).heard_db(30, 100), 120.0);
  // No energy at all in the signal window.
  Ir quiet = impulse_at(4800 + 72000, 4800, 4800);
  quiet.samples[4800] = 0.0;
  quiet.samples.back() = 1.0;
  EXPECT_EQ(quiet.heard_db(30, 100), 0.0);
  // An impulse at time zero against one ten times smaller in the tail: 20 dB.
  Ir both = impulse_at(4800 + 72000, 4800, 4800);
  both.samples[both.samples.size() - 100] = 0.1;
  EXPECT_NEAR(*both.heard_db(30, 100), 20.0, 1e-9);
}

TEST(MeasureIr, WindowTapersBothEndsAndStopsAtTheResponsesEdges) {
  Ir ir;
  ir.samples.assign(1000, 1.0);
  ir.t0 = 100;
  ir.rate = 1000;
  const auto w = ir.windowed(0.1, 0.4);  // 100 samples before, 400 after
  EXPECT_EQ(w.start, 0u);
  ASSERT_EQ(w.samples.size(), 500u);
  EXPECT_NEAR(w.samples[0], 0.0, 1e-12);   // the rise starts at −before
  EXPECT_NEAR(w.samples[25], 0.5, 1e-12);  // halfway up the first half of the pre-window
  EXPECT_EQ(w.samples[50], 1.0);
  EXPECT_EQ(w.samples[390], 1.0);          // the fall starts after 0.3 s
  EXPECT_NEAR(w.samples[450], 0.5, 1e-12);
  // A pre-window longer than the time before t0 starts at index 0 with the rise cut off.
  const auto cut = ir.windowed(0.15, 0.1);
  EXPECT_EQ(cut.start, 0u);
  EXPECT_EQ(cut.samples.size(), 200u);
  EXPECT_NEAR(cut.samples[0], 0.5 - 0.5 * std::cos(std::numbers::pi * 0.05 / 0.075), 1e-12);
  // Past the end of the response.
  EXPECT_EQ(ir.windowed(0.0, 5.0).samples.size(), 900u);
}

TEST(MeasureIr, ResponseAndSpectrumReferThePhaseToTimeZero) {
  const double rate = 48000;
  const Ir at_zero = impulse_at(9600, 4800, 4800);
  const std::vector<double> freqs = {20, 1000, 15000};
  for (const C64& h : at_zero.response(freqs, 0.05, 0.05)) {
    EXPECT_NEAR(h.re, 1.0, 1e-9);
    EXPECT_NEAR(h.im, 0.0, 1e-9);
  }
  const auto spectrum = at_zero.spectrum(0.05, 0.05);
  EXPECT_EQ(spectrum.fft_len, 16384u);
  EXPECT_EQ(spectrum.rate, 48000u);
  for (const C64& b : spectrum.bins) {
    ASSERT_NEAR(b.re, 1.0, 1e-12);
    ASSERT_NEAR(b.im, 0.0, 1e-12);
  }
  // Five samples late: a phase of −2π·f·5/rate.
  const Ir late = impulse_at(9600, 4800, 4805);
  const auto h = late.response(freqs, 0.05, 0.05);
  for (std::size_t i = 0; i < freqs.size(); ++i) {
    const double phase = -2 * std::numbers::pi * freqs[i] * 5 / rate;
    EXPECT_NEAR(h[i].re, std::cos(phase), 1e-9);
    EXPECT_NEAR(h[i].im, std::sin(phase), 1e-9);
  }
  const auto s = late.spectrum(0.05, 0.05);
  const std::size_t k = 100;
  const double phase = -2 * std::numbers::pi * static_cast<double>(k) * 5 / 16384.0;
  EXPECT_NEAR(s.bins[k].re, std::cos(phase), 1e-9);
  EXPECT_NEAR(s.bins[k].im, std::sin(phase), 1e-9);

  // A one-sample excerpt gives two bins.
  EXPECT_EQ(impulse_at(10, 5, 5, 1000).spectrum(0.0, 0.001).bins.size(), 2u);
}

TEST(MeasureSpectrum, ShiftedSumsAndSmoothing) {
  const Spectrum a{std::vector<C64>(9, C64{1.0, 0.5}), 16, 16};  // bin k at k Hz
  const Spectrum twice = a.shifted_plus(a, 0.0, 0.0);
  for (const C64& b : twice.bins) EXPECT_EQ(b, (C64{2.0, 1.0}));
  // Half the period of bin 4 (4 Hz): that bin cancels.
  const Spectrum cancel = a.shifted_plus(a, 0.125, 0.0);
  EXPECT_NEAR(cancel.bins[4].re, 0.0, 1e-12);
  EXPECT_NEAR(cancel.bins[4].im, 0.0, 1e-12);
  const Spectrum shorter{std::vector<C64>(3, C64{}), 16, 16};
  EXPECT_EQ(a.shifted_plus(shorter, 0, 6).bins.size(), 3u);

  EXPECT_EQ((Spectrum{{}, 0, 48000}).smoothed_db(std::vector<double>{100, 1000}, 3),
            (std::vector<double>{-200, -200}));
  const Spectrum flat{std::vector<C64>(1025, C64{0.1, 0.0}), 2048, 48000};
  for (double db : flat.smoothed_db(std::vector<double>{50, 1000, 10000}, 48)) EXPECT_NEAR(db, -20.0, 1e-9);
}

TEST(MeasureSpectrum, BandMeans) {
  using Row3 = std::array<double, 3>;
  // Three series at once: a constant, a ramp and zeros; one bin per Hz.
  std::vector<Row3> values;
  for (int k = 0; k <= 100; ++k) values.push_back({2.0, static_cast<double>(k), 0.0});
  const std::vector<double> freqs = {40.0, 1000.0};
  const auto means = measure::analysis::band_means<3>(values, freqs, 1.0, 1.0);
  const double r = std::sqrt(2.0);
  EXPECT_NEAR(means[0][0], 2.0, 1e-12);
  EXPECT_NEAR(means[0][1], (40.0 / r + 40.0 * r) / 2.0, 1e-9);  // a ramp's mean is its middle value
  EXPECT_EQ(means[0][2], 0.0);
  // Wholly above the last bin: the integral is 0.
  EXPECT_EQ(means[1], (Row3{0.0, 0.0, 0.0}));
  // A band narrower than 1e-9 bins reads the interpolated value.
  const auto narrow = measure::analysis::band_means<3>(values, std::vector<double>{40.25}, 1.0, 1e12);
  EXPECT_NEAR(narrow[0][1], 40.25, 1e-9);
  // A band running past the last bin is thinned in proportion.
  const auto edge = measure::analysis::band_means<3>(values, std::vector<double>{100.0}, 1.0, 1.0);
  EXPECT_NEAR(edge[0][0], 2.0 * (100.0 - 100.0 / r) / (100.0 * r - 100.0 / r), 1e-9);

  // A single bin and no bins read nothing outside the values.
  using Row1 = std::array<double, 1>;
  const std::vector<Row1> one = {Row1{5.0}};
  EXPECT_EQ(measure::analysis::band_means<1>(one, std::vector<double>{0.0}, 1.0, 1e12)[0][0], 5.0);
  EXPECT_EQ(measure::analysis::band_means<1>(one, std::vector<double>{10.0}, 1.0, 3.0)[0][0], 0.0);
  EXPECT_EQ(measure::analysis::band_means<1>(std::span<const Row1>{}, std::vector<double>{10.0}, 1.0, 3.0)[0][0], 0.0);
}

}  // namespace
