/*
 * Turns impulse responses into spectra, levels and band averages. An impulse response is first cut
 * and faded around its time zero, then transformed, either at chosen frequencies or on an FFT
 * grid, and each result is turned in phase so that time zero, not the start of the cut, is the
 * reference. Spectra can then be added with a shift and a gain, or smoothed through band means
 * taken on power. The means come from running sums, so the cost of a band does not grow with its
 * width.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "base/numbers.hpp"
#include "measure/analysis.hpp"
#include "measure/dsp.hpp"
#include "measure/json.hpp"
#include "products/shared_eq.hpp"

namespace measure::analysis {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// Takes a power, hence the factor 10. A power of 0 gives minus infinity, which the floor turns
// into −200 dB.
double level_db(double power) { return base::max(10.0 * std::log10(power), -200.0); }

// The band means over `count` bins whose values `value(k)` gives, so that callers holding their
// values in another form (the bins of a spectrum) need not copy them first.
template <std::size_t N, class Value>
std::vector<std::array<double, N>> means_of(std::size_t count, Value&& value, std::span<const double> freqs,
                                            double spacing, double b) {
  using Row = std::array<double, N>;
  std::vector<Row> out(freqs.size(), Row{});
  if (count == 0) return out;

  // Running trapezoid sums: the integral of the interpolated values from bin 0 to bin k.
  std::vector<Row> sums(count, Row{});
  // Keeps each value once computed, because the slopes and the fallback below read it again.
  std::vector<Row> values(count);
  values[0] = value(0);
  for (std::size_t k = 1; k < count; ++k) {
    values[k] = value(k);
    for (std::size_t s = 0; s < N; ++s) sums[k][s] = sums[k - 1][s] + (values[k - 1][s] + values[k][s]) / 2.0;
  }

  const std::size_t last = count - 1;
  const auto held = [last](double x) { return base::min(base::max(x, 0.0), static_cast<double>(last)); };
  // The bin below x and the distance from it; with a single bin there is nothing to interpolate.
  const auto locate = [last](double x) {
    // Stopping at `last - 1` keeps bin k + 1 in range for the slope: with `last` 4, x = 4 gives k
    // = 3 and u = 1, not k = 4.
    const std::size_t k = last == 0 ? 0 : std::min(base::saturate<std::size_t>(std::floor(x)), last - 1);
    const double u = k < last ? x - static_cast<double>(k) : 0.0;
    return std::pair{k, u};
  };
  const auto slope = [&](std::size_t k, std::size_t s) { return k < last ? values[k + 1][s] - values[k][s] : 0.0; };

  // Half a band as a frequency ratio, so a band is 1/b octave wide and centred on a logarithmic
  // scale. For b = 3, r is about 1.122 and the band at 1000 Hz runs from about 891 to 1122 Hz.
  const double r = std::pow(2.0, 0.5 / b);
  for (std::size_t i = 0; i < freqs.size(); ++i) {
    const double lo_raw = freqs[i] / r / spacing;
    const double hi_raw = freqs[i] * r / spacing;
    const double width = hi_raw - lo_raw;
    const double lo = held(lo_raw);
    const double hi = held(hi_raw);
    // At 0 Hz both edges fall on 0 and the mean would divide by zero; so narrow a band takes the
    // interpolated value instead.
    if (width > 1e-9) {
      const auto [k_lo, u_lo] = locate(lo);
      const auto [k_hi, u_hi] = locate(hi);
      for (std::size_t s = 0; s < N; ++s) {
        // The integral up to bin k, plus the part bin under the straight line to the next value.
        // With values 2 and 4 in bins 0 and 1, x = 0.5 gives 0 + 0.5 × 2 + 0.125 × 2 = 1.25.
        const double at_lo = sums[k_lo][s] + u_lo * values[k_lo][s] + u_lo * u_lo / 2.0 * slope(k_lo, s);
        const double at_hi = sums[k_hi][s] + u_hi * values[k_hi][s] + u_hi * u_hi / 2.0 * slope(k_hi, s);
        // Divides by the width before the edges were held, so whatever part of a band lies beyond
        // the bins counts as zero. Over bins 0 to 10 all holding 1, a band from 9 to 11 gives 0.5.
        out[i][s] = (at_hi - at_lo) / width;
      }
    } else {
      const auto [k, u] = locate(lo);
      for (std::size_t s = 0; s < N; ++s) out[i][s] = values[k][s] + u * slope(k, s);
    }
  }
  return out;
}

}  // namespace

template <std::size_t N>
std::vector<std::array<double, N>> band_means(std::span<const std::array<double, N>> values,
                                              std::span<const double> freqs, double spacing, double b) {
  return means_of<N>(values.size(), [&](std::size_t k) { return values[k]; }, freqs, spacing, b);
}

// The template's body is in this unit, so other units can link only the row widths instantiated
// here; a new width needs its own line.
template std::vector<std::array<double, 1>> band_means<1>(std::span<const std::array<double, 1>>,
                                                          std::span<const double>, double, double);
template std::vector<std::array<double, 3>> band_means<3>(std::span<const std::array<double, 3>>,
                                                          std::span<const double>, double, double);
template std::vector<std::array<double, 4>> band_means<4>(std::span<const std::array<double, 4>>,
                                                          std::span<const double>, double, double);

// ---- spectra ----------------------------------------------------------------------------------

std::vector<double> Spectrum::smoothed_db(std::span<const double> freqs, double b) const {
  const double spacing = static_cast<double>(rate) / static_cast<double>(fft_len);
  // Averages power, not decibels; the logarithm comes after the mean.
  const auto means = means_of<1>(
      bins.size(), [this](std::size_t k) { return std::array{bins[k].re * bins[k].re + bins[k].im * bins[k].im}; },
      freqs, spacing, b);
  std::vector<double> out(freqs.size(), -200.0);
  if (bins.empty()) return out;
  for (std::size_t i = 0; i < means.size(); ++i) out[i] = level_db(means[i][0]);
  return out;
}

Spectrum Spectrum::shifted_plus(const Spectrum& c, double tau_s, double gain_db) const {
  // Bins are paired by index, so both spectra must share rate and FFT length; the frequencies are
  // worked out from this one's alone. The gain and the shift act on this spectrum, while `c` is
  // added as it is.
  const std::size_t count = std::min(bins.size(), c.bins.size());
  const double g = std::pow(10.0, gain_db / 20.0);
  std::vector<double> freqs(count);
  for (std::size_t k = 0; k < count; ++k)
    freqs[k] = static_cast<double>(k) * static_cast<double>(rate) / static_cast<double>(fft_len);
  auto out = response::shift(std::span(bins).first(count), freqs, tau_s);
  for (std::size_t k = 0; k < count; ++k) out[k] = out[k] * g + c.bins[k];
  return {std::move(out), fft_len, rate};
}

// ---- impulse responses ------------------------------------------------------------------------

std::optional<double> Ir::heard_db(double lower_hz, double upper_hz) const {
  const double r = rate;
  // At 48 kHz `w` is 14400 samples and `gap` 43200, so with `t0` at 4800 the recording needs at
  // least 62400 samples. Testing the size against `w` first keeps the unsigned subtraction below
  // from wrapping.
  const auto w = base::round_saturate<std::size_t>(0.3 * r);
  const auto gap = base::round_saturate<std::size_t>(0.9 * r);
  // The signal window and the noise tail must not meet: 0.9 s between time zero and the tail.
  if (samples.size() < w || samples.size() - w < t0 + gap) return std::nullopt;
  // Both windows have the same length and padding, so the transform's scale cancels in the ratio.
  const std::size_t m = w == 0 ? 1 : std::bit_ceil(2 * w);
  const auto head = dsp::rfft(std::span(samples).subspan(t0, w), m);
  const auto tail = dsp::rfft(std::span(samples).last(w), m);
  double signal = 0.0;
  double noise = 0.0;
  for (std::size_t k = 0; k < head.size(); ++k) {
    const double f = static_cast<double>(k) * r / static_cast<double>(m);
    if (f < lower_hz || f > upper_hz) continue;
    signal += head[k].re * head[k].re + head[k].im * head[k].im;
    noise += tail[k].re * tail[k].re + tail[k].im * tail[k].im;
  }
  // Tested before the noise, so a band with no signal gives 0 dB even when the tail is silent too.
  // A silent tail alone gives 120 dB instead of a division by zero.
  if (!(signal > 0.0)) return 0.0;
  if (!(noise > 0.0)) return 120.0;
  return 10.0 * std::log10(signal / noise);
}

Windowed Ir::windowed(double before_s, double after_s) const {
  const double r = rate;
  const auto zero = static_cast<std::int64_t>(t0);
  const auto length = static_cast<std::int64_t>(samples.size());
  // The window is clipped to the recording, but the fades keep their times: a cut at sample 0 can
  // begin partway up the fade-in.
  const std::int64_t first = std::max<std::int64_t>(zero - base::round_saturate<std::int64_t>(before_s * r), 0);
  const std::int64_t end = std::min(length, zero + base::round_saturate<std::int64_t>(after_s * r));
  Windowed out;
  out.start = static_cast<std::size_t>(std::min(first, length));
  for (std::int64_t i = first; i < end; ++i) {
    const double t = static_cast<double>(i - zero) / r;
    double w = 1.0;
    // Rises from 0 at −before_s to 1 at half of it, stays at 1 until three quarters of after_s,
    // then falls to 0. With after_s = 0.4 the fall starts at 0.3 s.
    if (t < -before_s / 2.0) {
      w = 0.5 - 0.5 * std::cos(std::numbers::pi * (t + before_s) / (before_s / 2.0));
    } else if (t > 0.75 * after_s) {
      w = 0.5 + 0.5 * std::cos(std::numbers::pi * (t - 0.75 * after_s) / (0.25 * after_s));
    }
    out.samples.push_back(samples[static_cast<std::size_t>(i)] * w);
  }
  return out;
}

std::vector<C64> Ir::response(std::span<const double> freqs, double before_s, double after_s) const {
  const Windowed x = windowed(before_s, after_s);
  // Samples from the window's start to time zero; the turn below takes that delay out of the
  // phase.
  const double d = static_cast<double>(t0) - static_cast<double>(x.start);
  auto out = shared_eq::response_at(x.samples, rate, freqs);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double phase = TWO_PI * freqs[i] * d / rate;
    out[i] *= C64{std::cos(phase), std::sin(phase)};
  }
  return out;
}

Spectrum Ir::spectrum(double before_s, double after_s) const {
  const Windowed x = windowed(before_s, after_s);
  // At least double the length, rounded up to a power of two: 3 samples give 8. An empty window
  // still gets a valid length, and bins of zero.
  const std::size_t n = x.samples.empty() ? 2 : std::bit_ceil(2 * x.samples.size());
  auto bins = dsp::rfft(x.samples, n);
  // The turn of each bin is taken modulo the length in whole numbers, so time zero lands on
  // index 0 exactly however long the pre-window.
  const auto len = static_cast<std::int64_t>(n);
  const std::int64_t d = (static_cast<std::int64_t>(t0) - static_cast<std::int64_t>(x.start)) % len;
  for (std::size_t k = 0; k < bins.size(); ++k) {
    // With n = 8 and d = 3, bin 4 turns by 12 mod 8 = 4 steps, half a circle.
    const std::int64_t turn = ((static_cast<std::int64_t>(k) * d) % len + len) % len;
    const double phase = TWO_PI * static_cast<double>(turn) / static_cast<double>(n);
    bins[k] *= C64{std::cos(phase), std::sin(phase)};
  }
  return {std::move(bins), n, rate};
}

// ---- records ----------------------------------------------------------------------------------

json::Json to_json(const Detection& detection) {
  json::Json j = json::Json::object();
  j["segment"] = detection.segment;
  j["signal"] = program::to_json(detection.signal);
  j["emission"] = detection.emission;
  // A value that is not finite is written as null, since JSON has no number for it.
  j["arrival"] = json::number(detection.arrival);
  j["pnr_db"] = json::number(detection.pnr_db);
  j["residual_us"] = json::number(detection.residual_us);
  return j;
}

}  // namespace measure::analysis
