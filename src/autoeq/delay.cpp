/*
 * Finds the delay for the first of two responses that makes their sum strongest around the
 * crossover. auto_delay locates both arrivals, gets the crossover frequency from crossover_of, and
 * builds one Energy per window length over two octaves around it. best_delay scans these over
 * ranges set by the arrival differences and the present delay, refines the lead curve's maxima
 * with golden_max, and scores them on all the curves. A delay close to the present one wins when
 * it scores nearly as well. Missing arrivals or crossover end the search with no value.
 */
#include "autoeq/delay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "autoeq/autoeq.hpp"
#include "autoeq/phasor.hpp"
#include "measure/dsp.hpp"

namespace autoeq {

namespace {

using response::C64;

// A rounded (halves away from zero) index clamped to [0, len].
std::size_t index_at(double x, std::size_t len) {
  const double r = std::round(x);
  // The negated test also sends NaN to 0, and the comparison with len comes before the cast
  // because converting an out-of-range double is undefined.
  if (!(r > 0.0)) return 0;
  return r >= static_cast<double>(len) ? len : static_cast<std::size_t>(r);
}

// Window lengths of the five energies in cycles of each frequency; the fourth leads.
constexpr std::array<double, 5> CYCLES{1.5, 2.0, 2.5, 3.0, 4.0};
// Points at the 3-cycle window, the length crossover_of also uses. best_delay refuses a list too
// short to hold it.
constexpr std::size_t LEAD = 3;

// A possible delay in seconds with its mean level in dB below the curves' maxima, so scores are at
// most 0.
struct Candidate {
  double tau = 0.0;
  double score = 0.0;
};

// The best-scoring candidate, or among those within 0.05 dB of it the one nearest the present
// delay (the earlier on equal distance).
std::optional<Candidate> pick(std::span<const Candidate> candidates, double present) {
  if (candidates.empty()) return std::nullopt;
  double best = -std::numeric_limits<double>::infinity();
  for (const auto& c : candidates) best = std::max(best, c.score);
  std::optional<Candidate> chosen;
  for (const auto& c : candidates) {
    // With scores of -0.10 at 5 ms and -0.13 at 1 ms and a present delay of 0, both are within
    // 0.05 dB and 1 ms is chosen.
    if (c.score < best - 0.05) continue;
    if (!chosen || std::abs(c.tau - present) < std::abs(chosen->tau - present)) chosen = c;
  }
  return chosen;
}

}  // namespace

std::optional<double> peak_position(std::span<const double> x, std::size_t from, std::size_t to, double rate) {
  const std::size_t hi = std::min(to, x.size());
  if (from >= hi) return std::nullopt;
  std::size_t m = from;
  for (std::size_t i = from; i < hi; ++i) {
    if (std::abs(x[i]) >= std::abs(x[m])) m = i;
  }
  if (x[m] == 0.0 || !std::isfinite(x[m])) return std::nullopt;
  // The cutoff as a share of half the sample rate: 0.6875 at 48 kHz, and 0.8 at 41.25 kHz or
  // below.
  const double cutoff = 2.0 * std::min(0.4 * rate, 16500.0) / rate;
  const auto v = [&](double t) { return std::abs(measure::dsp::sinc_at(x, t, cutoff)); };
  const double base = static_cast<double>(m) - 1.0;
  std::array<double, 5> y{};
  std::size_t k = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    y[i] = v(base + 0.5 * static_cast<double>(i));
    if (y[i] >= y[k]) k = i;
  }
  double pos = base + 0.5 * static_cast<double>(k);
  // The vertex of a parabola through three points half a sample apart, which needs a neighbour on
  // both sides. Values 0.8, 1.0, 0.9 give d = -0.3 and a shift of 0.25 * -0.1 / -0.3, about +0.083
  // samples. A d that is not negative has no maximum to move to.
  if (k >= 1 && k <= 3) {
    const double d = y[k - 1] - 2.0 * y[k] + y[k + 1];
    if (d < 0.0) pos += std::clamp(0.25 * (y[k - 1] - y[k + 1]) / d, -0.5, 0.5);
  }
  // Repeats the parabola step with points 1/16 of a sample apart, hence the factor 0.03125, half
  // that spacing.
  for (int round = 0; round < 3; ++round) {
    const double y0 = v(pos - 0.0625), y1 = v(pos), y2 = v(pos + 0.0625);
    const double d = y0 - 2.0 * y1 + y2;
    if (d < 0.0) pos += std::clamp(0.03125 * (y0 - y2) / d, -0.5, 0.5);
  }
  return pos;
}

std::optional<Arrival> arrival(const measure::analysis::Ir& ir) {
  if (ir.rate == 0) return std::nullopt;
  const auto& x = ir.samples;
  const std::size_t len = x.size();
  const double r = ir.rate;
  const double t0 = static_cast<double>(ir.t0);
  const auto w = static_cast<std::size_t>(std::max(std::round(r / 2000.0), 1.0));  // 0.5 ms
  const std::size_t h = w / 2;
  const std::size_t start = index_at(t0 - 0.05 * r, len);
  const std::size_t end = index_at(t0 + 0.3 * r, len);
  if (end <= start) return std::nullopt;

  // A box average of the signed samples: the first arrival of a response is one-sided, its noise
  // and ringing are not.
  std::vector<double> sums(len + 1, 0.0);
  for (std::size_t k = 0; k < len; ++k) sums[k + 1] = sums[k] + x[k];
  const auto s = [&](std::size_t i) {
    // The mean of the w samples around i, 12 before to 11 after at 48 kHz. Near the ends fewer
    // samples are summed but the divisor stays w.
    return std::abs((sums[std::min(len, i + w - h)] - sums[i - std::min(i, h)]) / static_cast<double>(w));
  };

  double peak_level = 0.0;
  for (std::size_t i = start; i < end; ++i) peak_level = std::max(peak_level, s(i));
  if (!std::isfinite(peak_level) || !(peak_level > 0.0)) return std::nullopt;

  std::vector<double> noise_values;
  for (std::size_t i = std::min(start, index_at(t0 - 0.1 * r, len)); i < start; ++i) noise_values.push_back(s(i));
  // The noise is read from 100 to 50 ms before time zero, ahead of the search range. Dividing the
  // median magnitude by 0.6745 estimates the standard deviation of Gaussian noise, and five of
  // those must be exceeded.
  const double noise = noise_values.empty() ? 0.0 : 5.0 * median(std::move(noise_values)) / 0.6744897501960817;
  // A peak of 0.5 with noise at 0.02 gives 0.05. The cap at the peak keeps loud noise from putting
  // the threshold out of reach.
  const double threshold = std::min(std::max(0.1 * peak_level, noise), peak_level);

  std::size_t i = start;
  while (i < end && !(s(i) >= threshold)) ++i;
  if (i == end) return std::nullopt;
  std::size_t onset = i;
  // The average reaches the threshold within half a box of the real start, so the first raw sample
  // in the box that reaches it is preferred; without one, the box centre stays.
  for (std::size_t k = i - std::min(i, h); k < std::min(len, i + w - h); ++k) {
    if (std::abs(x[k]) >= threshold) {
      onset = k;
      break;
    }
  }
  const std::size_t limit = std::min(end, onset + 1 + static_cast<std::size_t>(std::round(0.03 * r)));
  if (onset >= limit) return std::nullopt;
  std::size_t best = onset;
  for (std::size_t j = onset; j < limit; ++j) {
    if (s(j) >= s(best)) best = j;
  }
  const auto q = static_cast<std::size_t>(std::round(0.001 * r));
  const auto p = peak_position(x, std::max(start, best - std::min(best, q)), std::min(end, best + q + 1), r);
  if (!p) return std::nullopt;
  const double peak = (*p - t0) / r;
  // The refined peak is fractional and may fall just before the onset sample; the minimum keeps
  // onset ≤ peak.
  return Arrival{std::min((static_cast<double>(onset) - t0) / r, peak), peak};
}

// Splits the mean power of the sum, with the first response scaled by gain and delayed by tau,
// into a part free of tau (`base`) and one cross term per frequency. Trying a delay then only
// turns the cross terms. With both values 1 and gain 1, base is 2 and cross 2: 4 when aligned, 0
// half a period off.
Energy::Energy(std::span<const double> grid, std::span<const C64> a, std::span<const C64> b, double gain)
    : freqs(grid.begin(), grid.end()) {
  const std::size_t count = std::min(a.size(), b.size());
  const double nf = static_cast<double>(std::max<std::size_t>(grid.size(), 1));
  for (std::size_t i = 0; i < count; ++i) {
    base += (gain * gain * (a[i].re * a[i].re + a[i].im * a[i].im) + b[i].re * b[i].re + b[i].im * b[i].im) / nf;
    cross.push_back(a[i] * b[i].conj() * (2.0 * gain / nf));
  }
}

double Energy::operator()(double tau_s) const {
  double e = base;
  for (std::size_t i = 0; i < std::min(freqs.size(), cross.size()); ++i) e += (cross[i] * turn_back(freqs[i] * tau_s)).re;
  return e;
}

std::vector<double> Energy::scan(std::size_t n, double start_s, double step_s) const {
  std::vector<double> out(n, base);
  for (std::size_t i = 0; i < std::min(freqs.size(), cross.size()); ++i) {
    C64 u = cross[i] * turn_back(freqs[i] * start_s);
    const C64 step = turn_back(freqs[i] * step_s);
    for (double& e : out) {
      e += u.re;
      u *= step;
    }
  }
  return out;
}

double golden_max(const std::function<double(double)>& f, double a, double b) {
  constexpr double R = 0.6180339887498949;
  // The golden ratio lets one inner point serve again after the bracket shrinks, so a round costs
  // one call of f. It assumes a single maximum between a and b; 20 µs narrows to 1 ns in about 21
  // rounds.
  double c = b - R * (b - a), d = a + R * (b - a);
  double yc = f(c), yd = f(d);
  while (b - a > 1e-9) {
    if (yc < yd) {
      a = c;
      c = d;
      yc = yd;
      d = a + R * (b - a);
      yd = f(d);
    } else {
      b = d;
      d = c;
      yd = yc;
      c = b - R * (b - a);
      yc = f(c);
    }
  }
  return (a + b) / 2.0;
}

std::optional<double> best_delay(std::span<const Energy> energies, std::span<const std::pair<double, double>> ranges,
                                 double present_s, double period_s, bool near) {
  if (energies.size() <= LEAD) return std::nullopt;
  struct Scan {
    std::vector<std::vector<double>> curves;
    double start = 0.0, step = 0.0;
  };
  std::vector<Scan> scans;
  std::vector<double> peaks(energies.size(), 0.0);
  for (const auto& [a, b] : ranges) {
    // Steps are at most 10 µs and both ends are sampled: a 25 µs range gets 3 steps and 4 points.
    // `peaks` spans all the ranges, so scores from different ranges compare.
    const auto n = static_cast<std::size_t>(std::max(std::ceil((b - a) / 1e-5), 2.0));
    Scan scan{{}, a, (b - a) / static_cast<double>(n)};
    for (std::size_t k = 0; k < energies.size(); ++k) {
      scan.curves.push_back(energies[k].scan(n + 1, a, scan.step));
      for (const double v : scan.curves.back()) peaks[k] = std::max(peaks[k], v);
    }
    scans.push_back(std::move(scan));
  }

  std::vector<Candidate> candidates;
  const Energy& lead = energies[LEAD];
  for (const Scan& scan : scans) {
    const auto& c = scan.curves[LEAD];
    const auto q = static_cast<std::size_t>(std::max(std::round(0.3 * period_s / scan.step), 0.0));
    for (std::size_t j = 1; j + 1 < c.size(); ++j) {
      // Strict on the left only, so a flat top counts once.
      if (!(c[j] > c[j - 1] && c[j] >= c[j + 1])) continue;
      const double lo = scan.start + scan.step * static_cast<double>(j - 1);
      const double tau = golden_max([&](double t) { return lead(t); }, lo, lo + 2.0 * scan.step);
      double score = 0.0;
      for (std::size_t k = 0; k < energies.size(); ++k) {
        const auto& curve = scan.curves[k];
        double m = 0.0;
        // The other window lengths may peak slightly beside the lead, so each curve contributes
        // its best value within 0.3 periods. Half of a curve's peak adds -3.01 dB; a zero gives a
        // non-finite score, which is dropped below.
        for (std::size_t i = j - std::min(j, q); i < std::min(curve.size(), j + q + 1); ++i) m = std::max(m, curve[i]);
        score += 10.0 * std::log10(m / peaks[k]);
      }
      score /= static_cast<double>(energies.size());
      if (std::isfinite(tau) && std::isfinite(score) && lead(tau) > 0.0) candidates.push_back({tau, score});
    }
  }

  const auto global = pick(candidates, present_s);
  if (!global) return std::nullopt;
  std::vector<Candidate> close;
  for (const auto& c : candidates) {
    if (std::abs(c.tau - present_s) <= period_s) close.push_back(c);
  }
  // Near the present delay, a candidate not much worse than the best is kept: the user's delay
  // is seldom a whole period off, and an alignment that jumps a period sounds the same around the
  // crossover but not elsewhere.
  if (const auto local = pick(close, present_s); near && local && local->score >= global->score - 0.3)
    return local->tau;
  return global->tau;
}

std::optional<double> auto_delay(const measure::analysis::Ir& first, const measure::analysis::Ir& second,
                                 double present_s, double gain_db) {
  if (first.rate == 0 || first.rate != second.rate) return std::nullopt;
  const double present = std::clamp(std::isfinite(present_s) ? present_s : 0.0, -1.0, 1.0);
  const double gain = std::pow(10.0, std::clamp(std::isfinite(gain_db) ? gain_db : 0.0, -60.0, 60.0) / 20.0);
  const auto a1 = arrival(first);
  const auto a2 = arrival(second);
  if (!a1 || !a2) return std::nullopt;
  const auto fc = crossover_of(first, second, {a1, a2}, gain);
  if (!fc) return std::nullopt;

  const auto grid = response::log_frequencies(49, *fc / 2.0, 2.0 * *fc);
  std::vector<Energy> energies;
  for (const double cycles : CYCLES) {
    energies.emplace_back(grid, fdw_response_with(first, a1, grid, cycles), fdw_response_with(second, a2, grid, cycles),
                          gain);
  }
  const double period = 1.0 / *fc;
  const double d_on = a2->onset - a1->onset;
  const double d_pk = a2->peak - a1->peak;
  // a2 minus a1 is the delay that brings the first response's onset or peak onto the second's;
  // eight periods are searched beyond both.
  const double lo = std::min(d_on, d_pk) - 8.0 * period;
  const double hi = std::max(d_on, d_pk) + 8.0 * period;
  if (!(hi > lo) || !(period > 0.0) || !std::isfinite(hi - lo)) return std::nullopt;

  // How far the present delay lies outside the search range, negative inside it. Up to one period
  // out, the search extends 1.5 periods around it: with a 10 ms period, hi at 90 ms and present at
  // 95 ms, it runs to 110 ms. Farther out, the present delay only breaks near-ties in pick.
  const double out = std::max(lo - present, present - hi);
  std::vector<std::pair<double, double>> ranges;
  if (out > period) {
    ranges = {{lo, hi}};
  } else if (const double pl = present - 1.5 * period, ph = present + 1.5 * period; pl <= hi && lo <= ph) {
    ranges = {{std::min(lo, pl), std::max(hi, ph)}};
  } else {
    ranges = {{lo, hi}, {pl, ph}};
  }
  return best_delay(energies, ranges, present, period, out <= period);
}

}  // namespace autoeq
