/*
 * Finds the frequency at which two responses cross over. crossover_of takes both impulse responses
 * through fdw_response_with on a fixed grid, smooths their levels and hands the difference in dB
 * over 30 to 500 Hz to crossover, which splits the band, interpolates at the split and may refine
 * the result with a robust line. The answer counts only if both responses come near their own
 * levels at some shared point. relative_phase is a separate path that uses smoothed_db to decide
 * which points get a phase. The only shared state is the grid, constant once built.
 */
#include "autoeq/crossover.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "autoeq/autoeq.hpp"
#include "autoeq/phasor.hpp"

namespace autoeq {

namespace {

using response::C64;

constexpr double PI = std::numbers::pi;
constexpr double RISE_S = 0.002;
constexpr double BAND_LO_HZ = 30.0;
constexpr double BAND_HI_HZ = 500.0;
constexpr double CAP_DB = 6.0;     // how much one point may weigh in the split
constexpr double REGION_DB = 30.0;  // the part of the difference a line is fitted through

// A robust straight line (slope, intercept) through the points; nothing when all x are equal.
std::optional<std::pair<double, double>> theil_sen(std::span<const double> x, std::span<const double> y) {
  // Taking medians of the pairwise slopes and then of the intercepts keeps a few stray points,
  // such as a notch in one response, from tilting the line as they would a least-squares fit.
  std::vector<double> slopes;
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::size_t j = i + 1; j < x.size(); ++j) {
      if (x[j] != x[i]) slopes.push_back((y[j] - y[i]) / (x[j] - x[i]));
    }
  }
  if (slopes.empty()) return std::nullopt;
  const double slope = median(std::move(slopes));
  std::vector<double> intercepts;
  for (std::size_t i = 0; i < x.size(); ++i) intercepts.push_back(y[i] - slope * x[i]);
  return std::pair{slope, median(std::move(intercepts))};
}

// The index where the difference turns from the first being quieter to it being louder, counting
// each point's disagreement up to 6 dB; the middle of the equally good places.
std::size_t split(std::span<const double> d) {
  // c[k] is the cost of splitting before point k: the capped negative differences below k plus the
  // capped positive ones from k on. For d = {8, 3, -2, -9} it runs 9, 3, 0, 2, 8, so the split is
  // 2, with the first response louder below it and quieter from there up.
  std::vector<double> c(d.size() + 1, 0.0);
  for (const double v : d) {
    if (v > 0.0) c[0] += std::min(v, CAP_DB);
  }
  for (std::size_t k = 0; k < d.size(); ++k) {
    const double step = std::min(std::abs(d[k]), CAP_DB);
    c[k + 1] = d[k] < 0.0 ? c[k] + step : c[k] - step;
  }
  const double cmin = *std::ranges::min_element(c);
  std::vector<std::size_t> best;
  for (std::size_t k = 0; k < c.size(); ++k) {
    // The tolerance gathers ties that rounding in the running sums would separate.
    if (c[k] <= cmin + 1e-9) best.push_back(k);
  }
  return best[best.size() / 2];
}

// The median of the list's values at the grid points within [lo, hi] when there are four or more,
// otherwise the list's largest value.
double band_level(std::span<const double> grid, std::span<const double> levels, double lo, double hi) {
  std::vector<double> within;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (grid[i] >= lo && grid[i] <= hi) within.push_back(levels[i]);
  }
  if (within.size() >= 4) return median(std::move(within));
  return *std::ranges::max_element(levels);
}

// The band point where both levels stand closest to their references (the later one on equal
// values), with how far the lower of the two lies below its reference there.
std::pair<std::size_t, double> closest(std::span<const std::size_t> band, std::span<const double> l1, double ref1,
                                       std::span<const double> l2, double ref2) {
  std::pair<std::size_t, double> best{band.front(), -std::numeric_limits<double>::infinity()};
  for (const std::size_t i : band) {
    // The worse margin counts: a point where one response is at its reference and the other 40 dB
    // down scores -40.
    const double v = std::min(l1[i] - ref1, l2[i] - ref2);
    if (v >= best.second) best = {i, v};
  }
  return best;
}

// The crossover frequency from the two smoothed levels (the first already at its gain in `d`).
double crossover(std::span<const double> grid, std::span<const std::size_t> band, std::span<const double> d,
                 std::span<const double> l1, std::span<const double> l2) {
  const std::size_t n = band.size();
  const std::size_t ks = split(d);
  // No turn inside the band was found, so the point where both stand nearest their own maxima is
  // used. Leaving here also keeps d[ks - 1] and d[ks] below within the array.
  if (ks == 0 || ks == n) {
    const double m1 = *std::ranges::max_element(l1);
    const double m2 = *std::ranges::max_element(l2);
    return grid[closest(band, l1, m1, l2, m2).first];
  }
  // Places the zero of the difference on a log frequency scale: 4 dB before the split and -2 dB
  // after it give t = 4 / 6. When the signs do not straddle zero, t stays 0.5, the geometric mean.
  double t = 0.5;
  if (d[ks - 1] > 0.0 && d[ks] < 0.0) t = d[ks - 1] / (d[ks - 1] - d[ks]);
  const double ga = grid[band[ks - 1]];
  const double gb = grid[band[ks]];
  double fc = ga * std::pow(gb / ga, t);

  // Widens from the split both ways while the difference stays within 30 dB. If both neighbours
  // exceed that, lower is ks and upper ks - 1, so nothing is collected and the interpolated
  // frequency stands.
  std::size_t lower = ks;
  if (!(std::abs(d[ks - 1]) > REGION_DB)) {
    lower = ks - 1;
    while (lower > 0 && std::abs(d[lower - 1]) <= REGION_DB) --lower;
  }
  std::ptrdiff_t upper = static_cast<std::ptrdiff_t>(ks) - 1;
  if (!(std::abs(d[ks]) > REGION_DB)) {
    std::size_t j = ks;
    while (j + 1 < n && std::abs(d[j + 1]) <= REGION_DB) ++j;
    upper = static_cast<std::ptrdiff_t>(j);
  }
  std::vector<double> x, y;
  for (std::ptrdiff_t k = static_cast<std::ptrdiff_t>(lower); k <= upper; ++k) {
    x.push_back(std::log2(grid[band[static_cast<std::size_t>(k)]]));
    y.push_back(d[static_cast<std::size_t>(k)]);
  }
  if (x.size() >= 4) {
    if (const auto line = theil_sen(x, y); line && line->first < 0.0) {
      // Solves slope * x + intercept = 0 with x in octaves: -12 and 84 give x = 7, hence 128 Hz.
      // The line only refines fc, so a result more than half an octave away is dropped.
      const double f_line = std::exp2(-line->second / line->first);
      if (std::abs(std::log2(f_line / fc)) <= 0.5) fc = f_line;
    }
  }
  return fc;
}

}  // namespace

std::vector<C64> fdw_response_with(const measure::analysis::Ir& ir, std::optional<Arrival> arrival,
                                   std::span<const double> freqs, double cycles) {
  std::vector<C64> out(freqs.size());
  if (!arrival || ir.rate == 0) return out;
  const double r = ir.rate;
  const auto t0 = static_cast<long long>(ir.t0);
  const auto len = static_cast<long long>(ir.samples.size());
  for (std::size_t fi = 0; fi < freqs.size(); ++fi) {
    const double f = freqs[fi];
    const double window = f > 0.0 ? std::clamp(cycles / f, 0.003, 0.3) : 0.3;
    const double ts = arrival->onset - 0.01;
    const double te = arrival->peak + window;
    // n counts samples from time zero, so t0 + n must stay within the array; a window wholly
    // outside it leaves the value at zero.
    const long long first = std::max(-t0, static_cast<long long>(std::ceil(ts * r)));
    const long long last = std::min(len - 1 - t0, static_cast<long long>(std::floor(te * r)));
    if (last < first) continue;
    const long long rise_end = std::clamp(static_cast<long long>(std::ceil((ts + RISE_S) * r)), first, last + 1);
    // The fade-out takes the second half of the time past the peak: 3 cycles at 100 Hz give 30 ms,
    // with full weight up to 15 ms after the peak.
    const double fall_start_s = te - window / 2.0;
    const long long fall_start = std::clamp(static_cast<long long>(std::floor(fall_start_s * r)) + 1, rise_end, last + 1);
    // Starting at the turn of sample `first` refers the phase to time zero rather than to the
    // window's start; later samples need one multiplication each.
    C64 phasor = turn_back(f * static_cast<double>(first) / r);
    const C64 step = turn_back(f / r);
    C64 sum;
    for (long long n = first; n <= last; ++n) {
      const double t = static_cast<double>(n) / r;
      double w = 1.0;
      if (n < rise_end) {
        w = 0.5 - 0.5 * std::cos(PI * (t - ts) / RISE_S);
      } else if (n >= fall_start) {
        w = 0.5 + 0.5 * std::cos(PI * (t - fall_start_s) / (window / 2.0));
      }
      sum += phasor * (w * ir.samples[static_cast<std::size_t>(t0 + n)]);
      phasor *= step;
    }
    out[fi] = sum;
  }
  return out;
}

std::vector<double> smoothed_db(std::span<const double> freqs, std::span<const C64> values) {
  constexpr double RHO = 1.122462048309373;  // 2^(1/6)
  const std::size_t n = std::min(freqs.size(), values.size());
  std::vector<double> sums(n + 1, 0.0);
  // Running sums make a band's mean one subtraction. Both band edges only move upwards, which is
  // why the frequencies must ascend.
  for (std::size_t k = 0; k < n; ++k) sums[k + 1] = sums[k] + power(values[k]);
  std::vector<double> out(n);
  std::size_t lo = 0, hi = 0;
  for (std::size_t i = 0; i < n; ++i) {
    while (lo < n && freqs[lo] < freqs[i] / RHO) ++lo;
    while (hi < n && freqs[hi] <= freqs[i] * RHO) ++hi;
    const double p = hi > lo ? (sums[hi] - sums[lo]) / static_cast<double>(hi - lo) : 0.0;
    out[i] = floored_db(p);
  }
  return out;
}

std::span<const double> crossover_grid() {
  static const std::vector<double> grid = [] {
    std::vector<double> g(184);
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = 20.0 * std::exp(static_cast<double>(i) * std::log(200.0) / 183.0);
    // Rounding in exp and log could miss 4 kHz by a hair, and crossover_of passes exactly 4000.0
    // as an inclusive limit.
    g.back() = 4000.0;
    return g;
  }();
  return grid;
}

std::optional<double> crossover_of(const measure::analysis::Ir& first, const measure::analysis::Ir& second,
                                   std::pair<std::optional<Arrival>, std::optional<Arrival>> arrivals, double gain) {
  const auto grid = crossover_grid();
  const auto r1 = fdw_response_with(first, arrivals.first, grid, 3.0);
  const auto r2 = fdw_response_with(second, arrivals.second, grid, 3.0);
  const auto heard = [](const std::vector<C64>& r) {
    return std::ranges::any_of(r, [](C64 v) { return power(v) > 0.0; });
  };
  if (!heard(r1) || !heard(r2) || !std::isfinite(gain) || !(gain > 0.0)) return std::nullopt;
  const auto l1 = smoothed_db(grid, r1);
  const auto l2 = smoothed_db(grid, r2);

  std::vector<std::size_t> band;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (grid[i] >= BAND_LO_HZ && grid[i] <= BAND_HI_HZ) band.push_back(i);
  }
  const double gain_db = 20.0 * std::log10(gain);
  std::vector<double> d;
  // d is indexed by position in `band`, l1 and l2 by grid index, and crossover relies on that
  // pairing. The gain enters only here, so the check below compares unscaled levels with their own
  // references.
  for (const std::size_t i : band) d.push_back(l1[i] + gain_db - l2[i]);
  const double fc = crossover(grid, band, d, l1, l2);

  // Both responses must come within 20 dB of their own levels somewhere in the band, or what was
  // found is not a crossover but two responses that never meet.
  const double ref1 = band_level(grid, l1, BAND_LO_HZ, fc / 1.5);
  // For fc = 90 Hz the first is judged over 30 to 60 Hz and the second from 135 Hz up, clear of
  // the crossover itself.
  const double ref2 = band_level(grid, l2, 1.5 * fc, 4000.0);
  if (closest(band, l1, ref1, l2, ref2).second >= -20.0) return fc;
  return std::nullopt;
}

std::vector<std::optional<double>> relative_phase(std::span<const C64> values, std::span<const double> freqs,
                                                  double tau_s, double band_db, double notch_db) {
  std::vector<std::optional<double>> out(values.size());
  const auto s = smoothed_db(freqs, values);
  double m = -std::numeric_limits<double>::infinity();
  for (const double v : s) {
    if (!std::isnan(v)) m = std::max(m, v);
  }
  if (values.empty() || s.size() < values.size() || m <= FLOOR_DB) return out;
  const double theta = m + band_db;
  const auto lo = std::ranges::find_if(s, [&](double v) { return v >= theta; });
  const auto hi = std::ranges::find_if(s.rbegin(), s.rend(), [&](double v) { return v >= theta; });
  if (lo == s.end() || hi == s.rend()) return out;
  const auto first = static_cast<std::size_t>(lo - s.begin());
  const auto last = static_cast<std::size_t>(s.rend() - hi) - 1;
  // Points between the outermost ones reaching theta stay in even if the smoothed level dips below
  // it; only the notch test drops them.
  for (std::size_t i = first; i <= last; ++i) {
    const double p = power(values[i]);
    const double level = floored_db(p);
    if (!(level >= s[i] + notch_db)) continue;
    // Turning forward by f * tau_s undoes a delay of that length, so a pure delay of tau_s comes
    // out at 0 degrees.
    const C64 v = values[i] * turn_back(-(freqs[i] * tau_s));
    out[i] = std::atan2(v.im, v.re) * 57.29577951308232;
  }
  return out;
}

}  // namespace autoeq
