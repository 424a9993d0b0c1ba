#include "measure/dsp.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <deque>
#include <experimental/simd>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "base/numbers.hpp"
#include "process/crash.hpp"

namespace measure::dsp {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr std::size_t HALF_WIDTH = 32;    // input samples on each side
constexpr std::size_t PER_SAMPLE = 512;   // table points per input sample
constexpr std::size_t TABLE = HALF_WIDTH * PER_SAMPLE + 2;  // one more for the last interpolation
constexpr double BETA = 8.6;
// How often a rotating phasor is set afresh from its exact angle, so that rounding does not pile
// up over long sums.
constexpr std::size_t RESEED = 1024;

// The modified Bessel function of order 0 as its power series.
double bessel_i0(double a) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1;; ++k) {
    const double r = a / (2.0 * k);
    term *= r * r;
    sum += term;
    if (term <= 1e-17 * sum) return sum;
  }
}

std::array<double, TABLE> build_kernel() {
  std::array<double, TABLE> table{};
  const double norm = bessel_i0(BETA);
  for (std::size_t j = 0; j < TABLE; ++j) {
    const double x = static_cast<double>(j) / PER_SAMPLE;
    const double u = x / HALF_WIDTH;
    if (u >= 1.0) continue;
    // sin(πx) is not exactly 0 in floating point at whole x: the kernel is, so that reading at a
    // sample's own position gives that sample exactly.
    const double sinc = j == 0 ? 1.0 : (j % PER_SAMPLE == 0 ? 0.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x));
    table[j] = sinc * bessel_i0(BETA * std::sqrt(1.0 - u * u)) / norm;
  }
  return table;
}

// A power-of-two transform length of at least `need` (and at least 1).
std::size_t transform_length(std::size_t need) { return std::bit_ceil(std::max<std::size_t>(need, 1)); }

double norm2(C64 z) { return z.re * z.re + z.im * z.im; }
C64 conj(C64 z) { return {z.re, -z.im}; }

double largest_power(std::span<const C64> bins) {
  double m = 0.0;
  for (const C64& z : bins) m = base::max(m, norm2(z));
  return m;
}

// Calls f(k, phasor) for k in [from, to) with phasor = e^{i·step·k}, each phasor the same as
// over the whole range from 0.
template <class F>
void rotate(std::size_t from, std::size_t to, double step, F&& f) {
  for (std::size_t start = from - from % RESEED; start < to; start += RESEED) {
    const double angle = step * static_cast<double>(start);
    C64 p{std::cos(angle), std::sin(angle)};
    const C64 turn{std::cos(step), std::sin(step)};
    const std::size_t end = std::min(to, start + RESEED);
    for (std::size_t k = start; k < end; ++k) {
      if (k >= from) f(k, p);
      p *= turn;
    }
  }
}

// Buffers as long as the transforms of a whole take, kept by the thread from one take to the
// next: claimed afresh for every take, their pages would cost more than the transforms.
struct Scratch {
  std::vector<C64> bins;  // a recording's bins, then what is transformed back in their place
  std::vector<C64> band;  // the band envelope's cross-spectrum over its band
};

Scratch& scratch() {
  thread_local Scratch mine;
  return mine;
}

}  // namespace

std::span<const double> kernel() {
  static const std::array<double, TABLE> table = build_kernel();
  return table;
}

namespace {

// The kernel beside its step to the next point, side by side so that one read serves a tap: the
// same value and step sinc_at computes, so both give the same weights. The taps of one output
// read points one input sample, 512 points, apart: laid out plainly, all of them would fall in
// the same few cache sets and push each other out, so every sample's run of points is followed by
// one unused cache line.
struct Point {
  double value;
  double slope;
};
constexpr std::size_t GAP = 64 / sizeof(Point);

std::size_t place_of(std::size_t j) { return j + (j / PER_SAMPLE) * GAP; }

std::span<const Point> kernel_points() {
  static const std::vector<Point> points = [] {
    const auto table = kernel();
    std::vector<Point> p(place_of(TABLE - 2) + 1);
    for (std::size_t j = 0; j + 1 < TABLE; ++j) p[place_of(j)] = {table[j], table[j + 1] - table[j]};
    return p;
  }();
  return points;
}

// The interpolated kernel at g table points from the centre, 0 past the table's end.
double weight_at(double g, std::span<const Point> points) {
  constexpr auto last_point = static_cast<std::int32_t>(TABLE - 1);
  const auto j = static_cast<std::int32_t>(g);
  if (j >= last_point) return 0.0;
  const Point p = points[place_of(static_cast<std::size_t>(j))];
  return p.value + (g - static_cast<double>(j)) * p.slope;
}

// The weighted sum of signal[lo..hi] at t, the taps left of t and those right of it in two sums
// that do not wait on each other. `scale` is the cutoff times the table's points per sample.
double taps_at(std::span<const double> signal, double t, std::size_t lo, std::size_t hi, double scale,
               std::span<const Point> points) {
  // The first tap right of t.
  const double after = std::floor(t) + 1.0;
  const std::size_t mid =
      after <= static_cast<double>(lo) ? lo : std::min(hi + 1, static_cast<std::size_t>(after));
  // x is i as a double, counted rather than converted: a conversion from an unsigned 64-bit
  // integer is a branch and several instructions, in the innermost loop.
  double left = 0.0;
  double right = 0.0;
  std::size_t i = lo;
  double x = static_cast<double>(lo);
  for (; i < mid; ++i, x += 1.0) left += signal[i] * weight_at(scale * (t - x), points);
  for (; i <= hi; ++i, x += 1.0) right += signal[i] * weight_at(scale * (x - t), points);
  return left + right;
}

// Resampling a whole take reads the kernel at millions of positions. Over a long run it pays to
// tabulate, once per call, the weights sinc_at gives every tap around a position, at PHASES + 1
// evenly spaced fractions from one sample to the next (the last one sample on): an output is then
// two plain dot products with the two rows around its fraction, mixed linearly. That mix is the
// kernel table's own linear interpolation wherever no table point falls between the two rows:
// always at cutoff 1, where rows fall on table points. Otherwise the taps that straddle a point
// bend the result by well under 1e-6 of the signal's scale, about what the table's own
// interpolation leaves of the exact kernel.
constexpr std::size_t PHASES = 2048;
namespace stdx = std::experimental;
using Vector = stdx::native_simd<double>;
// Three partial sums per dot product keep the adder busy, and rows are padded to whole triples
// of vectors: the usual 66 taps fill them exactly on two-lane vectors.
constexpr std::size_t LANES = 3 * Vector::size();
// Beyond this many taps (a step above about 3.9) the rows cost more than they save.
constexpr std::size_t MOST_COLUMNS = 256;

struct PhaseRows {
  std::ptrdiff_t first = 0;     // the first column's tap, relative to the sample at or before t
  std::size_t width = 0;        // columns per row, a multiple of LANES
  std::vector<double> weights;  // (PHASES + 1) rows of `width`, cutoff factor included

  PhaseRows(double cutoff, double half) {
    // Positions t = n + φ with 0 ≤ φ ≤ 1 read taps n + m for −⌊half⌋ ≤ m ≤ ⌊half⌋ + 1.
    const auto reach = static_cast<std::ptrdiff_t>(std::floor(half));
    first = -reach;
    const auto taps = static_cast<std::size_t>(2 * reach + 2);
    width = (taps + LANES - 1) / LANES * LANES;
    weights.assign((PHASES + 1) * width, 0.0);
    const double scale = cutoff * static_cast<double>(PER_SAMPLE);
    const auto points = kernel_points();
    for (std::size_t p = 0; p <= PHASES; ++p) {
      const double phase = static_cast<double>(p) / static_cast<double>(PHASES);
      double* row = weights.data() + p * width;
      for (std::size_t c = 0; c < taps; ++c) {
        const double d = phase - static_cast<double>(first + static_cast<std::ptrdiff_t>(c));
        if (std::fabs(d) <= half) row[c] = cutoff * weight_at(scale * std::fabs(d), points);
      }
    }
  }
};

// Σ s·a and Σ s·b over `width` values (a multiple of LANES), in vector registers.
std::pair<double, double> dot_two(const double* s, const double* a, const double* b, std::size_t width) {
  constexpr std::size_t n = Vector::size();
  std::array<Vector, 3> sa{}, sb{};
  for (std::size_t k = 0; k < width; k += 3 * n) {
    for (std::size_t l = 0; l < 3; ++l) {
      const Vector x(s + k + l * n, stdx::element_aligned);
      sa[l] += x * Vector(a + k + l * n, stdx::element_aligned);
      sb[l] += x * Vector(b + k + l * n, stdx::element_aligned);
    }
  }
  return {stdx::reduce(sa[0] + sa[1] + sa[2]), stdx::reduce(sb[0] + sb[1] + sb[2])};
}

}  // namespace

double sinc_at(std::span<const double> signal, double t, double cutoff) {
  if (signal.empty()) return 0.0;
  const double half = static_cast<double>(HALF_WIDTH) / cutoff;
  const double first = std::max(std::ceil(t - half), 0.0);
  const double last = std::min(std::floor(t + half), static_cast<double>(signal.size() - 1));
  if (!(first <= last)) return 0.0;
  return cutoff * taps_at(signal, t, static_cast<std::size_t>(first), static_cast<std::size_t>(last),
                          cutoff * static_cast<double>(PER_SAMPLE), kernel_points());
}

namespace {

// Hands `put(i, value)` the `count` samples of `resample` in order. Output i reads the signal
// nowhere below floor(start + step·i) − ceil(32 / cutoff) − 1.
template <class Put>
void resample_each(std::span<const double> signal, double start, double step, std::size_t count, Put&& put) {
  const double cutoff = base::min(1.0 / step, 1.0);
  const double half = static_cast<double>(HALF_WIDTH) / cutoff;
  const bool long_run = count >= PHASES && step > 0.0 && std::isfinite(step) && std::isfinite(start) &&
                        2.0 * half + 2.0 <= static_cast<double>(MOST_COLUMNS);
  if (!long_run) {
    for (std::size_t i = 0; i < count; ++i) put(i, sinc_at(signal, start + step * static_cast<double>(i), cutoff));
    return;
  }
  const PhaseRows rows(cutoff, half);
  // Outputs whose taps reach past either end of the signal are read one tap at a time.
  const double lowest = static_cast<double>(-rows.first);
  const double highest = static_cast<double>(signal.size()) - static_cast<double>(rows.width) -
                         static_cast<double>(rows.first);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = start + step * static_cast<double>(i);
    const double n = std::floor(t);
    if (!(n >= lowest && n <= highest)) {
      put(i, sinc_at(signal, t, cutoff));
      continue;
    }
    const double at = (t - n) * static_cast<double>(PHASES);
    const auto p = static_cast<std::size_t>(at);
    const double* row = rows.weights.data() + p * rows.width;
    const double* taps = signal.data() + static_cast<std::ptrdiff_t>(n) + rows.first;
    const auto [below, above] = dot_two(taps, row, row + rows.width, rows.width);
    put(i, below + (at - static_cast<double>(p)) * (above - below));
  }
}

}  // namespace

std::vector<double> resample(std::span<const double> signal, double start, double step, std::size_t count) {
  // Filled in order rather than zeroed first: a take's worth of zeros costs as much as a good
  // part of the sums.
  std::vector<double> out;
  out.reserve(count);
  resample_each(signal, start, step, count, [&out](std::size_t, double v) { out.push_back(v); });
  return out;
}

void resample_in_place(std::vector<double>& signal, double start, double step, std::size_t count) {
  if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(start) || count > signal.capacity()) {
    signal = resample(signal, start, step, count);
    return;
  }
  // Growing within the capacity leaves the samples where they are; the reads stop at their end.
  const std::span<const double> original(signal.data(), signal.size());
  if (count > signal.size()) signal.resize(count);
  // An output waits until no later output reads the sample it replaces: a stretch as long as
  // the kernel's reach and the drift over the signal.
  const double reach = std::ceil(static_cast<double>(HALF_WIDTH) / base::min(1.0 / step, 1.0)) + 2.0;
  std::deque<double> waiting;
  std::size_t next = 0;
  resample_each(original, start, step, count, [&](std::size_t i, double v) {
    waiting.push_back(v);
    const double read_from = std::floor(start + step * static_cast<double>(i + 1)) - reach;
    while (!waiting.empty() && static_cast<double>(next) < read_from) {
      signal[next++] = waiting.front();
      waiting.pop_front();
    }
  });
  for (const double v : waiting) signal[next++] = v;
  signal.resize(count);
}

double gcc_phat(std::span<const double> a, std::span<const double> b, std::size_t max_lag) {
  const std::size_t n = transform_length(std::max<std::size_t>(a.size() + b.size(), 2));
  const auto fa = rfft(a, n);
  auto g = rfft(b, n);
  for (std::size_t k = 0; k < g.size(); ++k) {
    const C64 cross = g[k] * conj(fa[k]);
    const double magnitude = std::sqrt(norm2(cross));
    g[k] = magnitude > 1e-30 ? cross * (1.0 / magnitude) : C64{};
  }
  const auto r = irfft(g, n);
  const auto lag = static_cast<std::ptrdiff_t>(std::min(max_lag, n / 2 - 1));

  // Negative lags read the end of the circular correlation.
  const auto at = [&](std::ptrdiff_t q) { return r[q < 0 ? n - static_cast<std::size_t>(-q) : static_cast<std::size_t>(q)]; };
  std::ptrdiff_t best = -lag;
  for (std::ptrdiff_t p = -lag; p <= lag; ++p) {
    if (base::total_cmp(at(p), at(best)) >= 0) best = p;
  }

  // The exact band-limited correlation between the neighbours of the best lag.
  const double lo = static_cast<double>(std::max(best - 1, -lag));
  const double hi = static_cast<double>(std::min(best + 1, lag));
  const std::size_t half = n / 2;
  double best_tau = lo;
  double best_value = -std::numeric_limits<double>::infinity();
  for (int m = 0; m <= 200; ++m) {
    const double tau = lo + (hi - lo) * m / 200.0;
    double v = g[0].re;
    rotate(0, half + 1, TWO_PI * tau / static_cast<double>(n), [&](std::size_t k, C64 p) {
      if (k == 0) return;
      const double w = 2 * k == n ? 1.0 : 2.0;
      v += w * (g[k].re * p.re - g[k].im * p.im);
    });
    if (m == 0 || base::total_cmp(v, best_value) >= 0) {
      best_value = v;
      best_tau = tau;
    }
  }
  return best_tau;
}

ReferenceSpectrum reference_spectrum(std::span<const double> x, std::size_t n) {
  ReferenceSpectrum out{x.size(), n, rfft(x, n), 0.0};
  out.largest_power = largest_power(out.bins);
  return out;
}

namespace {

// The Hann taper of `band_envelope` at bin k of a transform of length n: a value in [0, 1] inside
// the band, nothing outside it.
std::optional<double> band_position(std::size_t k, std::size_t n, double f_lo, double f_hi, double rate) {
  const double f = rate * static_cast<double>(k) / static_cast<double>(n);
  const double u = (f - f_lo) / (f_hi - f_lo);
  if (u < 0.0 || u > 1.0) return std::nullopt;
  return u;
}

// The bins [first, end) of 1 … n/2 − 1 that `band_position` puts inside the band, which are one
// run of bins: found by bisection where the position grows with the bin, else bin by bin. A
// transform's half is a million bins, each a division: the bisection reads forty.
std::pair<std::size_t, std::size_t> band_bins(std::size_t n, double f_lo, double f_hi, double rate) {
  const std::size_t last = n / 2;  // one past the last bin looked at
  if (last <= 1) return {0, 0};
  if (!(rate > 0.0 && f_hi > f_lo && std::isfinite(rate) && std::isfinite(f_lo) && std::isfinite(f_hi))) {
    std::size_t first = 0;
    std::size_t end = 0;
    for (std::size_t k = 1; k < last; ++k) {
      if (!band_position(k, n, f_lo, f_hi, rate)) continue;
      if (end == 0) first = k;
      end = k + 1;
    }
    return {first, end};
  }
  const auto u = [&](std::size_t k) {
    const double f = rate * static_cast<double>(k) / static_cast<double>(n);
    return (f - f_lo) / (f_hi - f_lo);
  };
  // The first bin in [from, last) where `past` holds, `past` being false and then true.
  const auto first_where = [&](std::size_t from, auto past) {
    std::size_t lo = from;
    std::size_t hi = last;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (past(mid)) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  };
  const std::size_t first = first_where(1, [&](std::size_t k) { return !(u(k) < 0.0); });
  const std::size_t end = first_where(first, [&](std::size_t k) { return u(k) > 1.0; });
  if (first == end) return {0, 0};
  return {first, end};
}

}  // namespace

ReferenceSpectrum band_reference(std::span<const double> x, std::size_t n, double f_lo, double f_hi, double rate) {
  return band_reference(
      x.size(), [x](std::span<double> out) { std::copy_n(x.begin(), out.size(), out.begin()); }, n, f_lo, f_hi, rate);
}

ReferenceSpectrum band_reference(std::size_t length, const SignalWriter& write, std::size_t n, double f_lo, double f_hi,
                                 double rate) {
  // The whole transform goes through the thread's working storage, which the recording's own
  // transform of this length takes up next anyway: a fresh one would be as large again.
  auto& whole = scratch().bins;
  rfft_written(length, write, n, whole);
  const auto [first, end] = band_bins(n, f_lo, f_hi, rate);
  const auto from = whole.begin() + static_cast<std::ptrdiff_t>(first);
  return ReferenceSpectrum{length, n, std::vector<C64>(from, from + static_cast<std::ptrdiff_t>(end - first)),
                           largest_power(whole), first};
}

std::size_t correlation_length(std::size_t recording, std::size_t reference) {
  return transform_length(recording + reference);
}

std::vector<double> band_envelope(std::span<const double> y, std::span<const double> x, double f_lo, double f_hi,
                                  double rate) {
  return band_envelope(y, reference_spectrum(x, correlation_length(y.size(), x.size())), f_lo, f_hi, rate);
}

namespace {

// The samples [from, to) of an envelope.
struct Stretch {
  std::size_t from = 0;
  std::size_t to = 0;
};

// The band envelope of y against x over each stretch (within the recording's first min(len y, n)
// samples), in the order given.
std::vector<std::vector<double>> envelope_over(std::span<const double> y, const ReferenceSpectrum& x, double f_lo,
                                               double f_hi, double rate, std::span<const Stretch> stretches) {
  const std::size_t n = correlation_length(y.size(), x.length);
  crash::check(x.n == n, "FFT lengths");
  auto& bins = scratch().bins;
  rfft_into(y, n, bins);
  const auto reference = [&x](std::size_t k) {
    crash::check(k >= x.first && k - x.first < x.bins.size(), "FFT lengths");
    return x.bins[k - x.first];
  };
  const double eps = 1e-6 * x.largest_power;
  // The cross-spectrum S over the band, from its first bin on; DC, Nyquist and the negative
  // frequencies hold nothing.
  auto& band = scratch().band;
  band.clear();
  std::size_t first = 0;
  double weights = 0.0;
  const auto [from, end] = band_bins(n, f_lo, f_hi, rate);
  for (std::size_t k = from; k < end; ++k) {
    const auto u = band_position(k, n, f_lo, f_hi, rate);
    if (!u) continue;
    if (band.empty()) first = k;
    band.resize(k - first + 1);
    const double w = 0.5 - 0.5 * std::cos(TWO_PI * std::min(*u, 1.0 - *u));
    if (!(w > 0.0)) continue;
    const C64 fx = reference(k);
    const double denominator = norm2(fx) + eps;
    if (!(denominator > 0.0)) continue;
    band.back() = bins[k] * conj(fx) * (w / denominator);
    weights += w;
  }
  const std::size_t count = std::min(y.size(), n);
  std::vector<std::vector<double>> parts;
  parts.reserve(stretches.size());
  for (const auto& s : stretches) {
    crash::check(s.from <= s.to && s.to <= count, "envelope stretches");
    parts.emplace_back(s.to - s.from, 0.0);
  }
  if (!(weights > 0.0)) return parts;
  // The analytic signal z = Σ S[k]·e^(2πi·k·t/n) by its two parts, each a real inverse transform
  // in the recording's bins: that of S is 2·Re z, that of −i·S is 2·Im z. A complex transform
  // of length n would take four times the memory.
  const auto twice_part = [&](bool imaginary) {
    std::fill(bins.begin(), bins.end(), C64{});
    for (std::size_t j = 0; j < band.size(); ++j) bins[first + j] = imaginary ? C64{band[j].im, -band[j].re} : band[j];
    return irfft_in_place(bins, n);
  };
  const auto re = twice_part(false);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const auto part = re.subspan(stretches[p].from, parts[p].size());
    std::ranges::transform(part, parts[p].begin(), [](double v) { return v * v; });
  }
  const auto im = twice_part(true);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const auto part = im.subspan(stretches[p].from, parts[p].size());
    for (std::size_t i = 0; i < part.size(); ++i) parts[p][i] = 0.5 * std::sqrt(parts[p][i] + part[i] * part[i]) / weights;
  }
  return parts;
}

// The first peak of an envelope of `size` samples read through `at`, as `first_peak` describes.
template <class At>
std::optional<Peak> peak_of(const At& at, std::size_t size, std::size_t first, std::size_t end, double rate) {
  if (size == 0) return std::nullopt;
  const std::size_t from = std::max<std::size_t>(first, 1);
  const std::size_t to = std::min(size - 1, end);
  if (from >= to) return std::nullopt;
  double m = 0.0;
  for (std::size_t i = from; i < to; ++i) m = base::max(m, at(i));
  const double threshold = m * std::pow(10.0, -0.5);
  for (std::size_t i = from; i < to; ++i) {
    const double a = at(i - 1);
    const double b = at(i);
    const double c = at(i + 1);
    if (!(b >= threshold && b >= a && b > c)) continue;
    const double d = a - 2.0 * b + c;
    const double delta = d < 0.0 ? 0.5 * (a - c) / d : 0.0;
    Peak peak{static_cast<double>(i) + delta, b - 0.25 * (a - c) * delta, 0.0};
    const auto back = [&](double seconds) {
      const auto k = base::saturate<std::size_t>(std::floor(seconds * rate));
      return i > k ? i - k : 0;
    };
    const std::size_t lo = back(0.012);
    const std::size_t hi = back(0.002);
    if (hi > lo) {
      double squares = 0.0;
      for (std::size_t k = lo; k < hi; ++k) squares += at(k) * at(k);
      const double rms = std::sqrt(squares / static_cast<double>(hi - lo));
      peak.pnr_db = 20.0 * std::log10(base::max(peak.height / rms, 1e-10));
    }
    return peak;
  }
  return std::nullopt;
}

// The samples `peak_of` may read for a window: from the start of the noise window of its first
// candidate to one past its last candidate; nothing when it reads none.
Stretch read_by(std::size_t size, std::size_t first, std::size_t end, double rate) {
  if (size == 0) return {};
  const std::size_t from = std::max<std::size_t>(first, 1);
  const std::size_t to = std::min(size - 1, end);
  if (from >= to) return {};
  const auto noise = std::max<std::size_t>(base::saturate<std::size_t>(std::floor(0.012 * rate)), 1);
  return {from - std::min(from, noise), to + 1};
}

}  // namespace

std::vector<double> band_envelope(std::span<const double> y, const ReferenceSpectrum& x, double f_lo, double f_hi,
                                  double rate) {
  const Stretch whole{0, std::min(y.size(), x.n)};
  auto parts = envelope_over(y, x, f_lo, f_hi, rate, std::span(&whole, 1));
  return std::move(parts.front());
}

SearchEnvelope band_envelope(std::span<const double> y, const ReferenceSpectrum& x, double f_lo, double f_hi,
                             double rate, std::span<const std::pair<std::size_t, std::size_t>> windows) {
  SearchEnvelope out;
  out.size_ = std::min(y.size(), x.n);
  // The stretches the windows read, overlapping ones made one.
  std::vector<Stretch> stretches;
  for (const auto& [first, end] : windows) {
    const auto s = read_by(out.size_, first, end, rate);
    if (s.to > s.from) stretches.push_back(s);
  }
  std::ranges::sort(stretches, {}, &Stretch::from);
  std::vector<Stretch> merged;
  for (const auto& s : stretches) {
    if (!merged.empty() && s.from <= merged.back().to) {
      merged.back().to = std::max(merged.back().to, s.to);
    } else {
      merged.push_back(s);
    }
  }
  auto parts = envelope_over(y, x, f_lo, f_hi, rate, merged);
  for (std::size_t p = 0; p < merged.size(); ++p) out.parts_.emplace_back(merged[p].from, std::move(parts[p]));
  return out;
}

std::optional<Peak> SearchEnvelope::first_peak(std::size_t first, std::size_t end, double rate) const {
  const auto reads = read_by(size_, first, end, rate);
  if (reads.to == reads.from) return std::nullopt;
  const auto part = std::ranges::find_if(parts_, [&reads](const auto& p) {
    return p.first <= reads.from && reads.to - p.first <= p.second.size();
  });
  crash::check(part != parts_.end(), "envelope stretches");
  const auto& [origin, values] = *part;
  return peak_of([&values, origin](std::size_t i) { return values[i - origin]; }, size_, first, end, rate);
}

std::optional<Peak> first_peak(std::span<const double> envelope, std::size_t first, std::size_t end, double rate) {
  return peak_of([envelope](std::size_t i) { return envelope[i]; }, envelope.size(), first, end, rate);
}

std::vector<double> deconvolve(std::span<const double> y, std::span<const double> x,
                               const std::function<double(double)>& weight, double rate, double advance) {
  return deconvolve(y, reference_spectrum(x, correlation_length(y.size(), x.size())), weight, rate, advance);
}

std::vector<double> deconvolve(std::span<const double> y, const ReferenceSpectrum& x,
                               const std::function<double(double)>& weight, double rate, double advance,
                               std::size_t head) {
  const std::size_t n = correlation_length(y.size(), x.length);
  crash::check(x.n == n && x.first + x.bins.size() <= n / 2 + 1, "FFT lengths");
  auto& fy = scratch().bins;
  rfft_into(y, n, fy);
  const double eps = 1e-6 * x.largest_power;
  const auto scale = static_cast<double>(n);
  // n is a power of two: a product by its inverse is the very quotient, and cheaper.
  const double inverse = 1.0 / scale;
  // Outside a band reference's bins the weight is nothing, as the caller promised.
  const std::size_t from = x.first;
  const std::size_t to = x.first + x.bins.size();
  std::fill(fy.begin(), fy.begin() + static_cast<std::ptrdiff_t>(from), C64{});
  std::fill(fy.begin() + static_cast<std::ptrdiff_t>(to), fy.end(), C64{});
  const auto divide = [&](std::size_t k, C64 turn) {
    const C64 fx = x.bins[k - from];
    const double denominator = norm2(fx) + eps;
    // A bin where the reference holds nothing at all carries nothing of the response either.
    if (!(denominator > 0.0)) {
      fy[k] = C64{};
      return;
    }
    const double w = weight(rate * static_cast<double>(k) * inverse) * inverse;
    fy[k] = fy[k] * conj(fx) * turn * (w / denominator);
  };
  if (advance == 0.0) {
    for (std::size_t k = from; k < to; ++k) divide(k, C64{1.0, 0.0});
  } else {
    rotate(from, to, TWO_PI * advance / scale, divide);
  }
  return irfft_head_into(fy, n, std::min(y.size(), head));
}

void release_scratch() { scratch() = Scratch{}; }

std::vector<double> filtered(std::span<const double> signal, double rate,
                             const std::function<std::vector<C64>(std::span<const double>)>& response) {
  if (signal.empty()) return {};
  const std::size_t n = transform_length(2 * signal.size());
  auto bins = rfft(signal, n);
  std::vector<double> freqs(bins.size());
  for (std::size_t k = 0; k < freqs.size(); ++k) freqs[k] = rate * static_cast<double>(k) / static_cast<double>(n);
  const auto gains = response(freqs);
  const double scale = 1.0 / static_cast<double>(n);
  for (std::size_t k = 0; k < std::min(bins.size(), gains.size()); ++k) bins[k] = bins[k] * gains[k] * scale;
  return irfft_head(std::move(bins), n, signal.size());
}

}  // namespace measure::dsp
