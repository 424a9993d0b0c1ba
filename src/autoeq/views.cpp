/*
 * Turns two impulse responses into plot data on shared time and frequency axes. The arrivals of
 * both, the first one moved by the delay, set the time span. The time curves are computed first
 * because they settle the reference time to which both sets of phase curves are then referred. The
 * delay and gain act on the first response alone, and the summed curves are built from the two
 * adjusted ones.
 */
#include "autoeq/views.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "autoeq/crossover.hpp"
#include "autoeq/delay.hpp"
#include "measure/dsp.hpp"

namespace autoeq {

namespace {

using measure::analysis::Ir;
using response::C64;

// A longer span is resampled to exactly this many points; a shorter one keeps its samples.
constexpr std::size_t MAX_POINTS = 2000;

// The result has the length of the shorter input.
template <class T>
std::vector<T> sum_of(const std::vector<T>& a, const std::vector<T>& b) {
  std::vector<T> out(std::min(a.size(), b.size()));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = a[i] + b[i];
  return out;
}

// Plain cumulative sum, not multiplied by the sample interval.
std::vector<double> running_sum(const std::vector<double>& x) {
  std::vector<double> out(x.size());
  double c = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = c += x[i];
  return out;
}

// Index rounded with halves away from zero.
long long rounded(double x) { return static_cast<long long>(std::llround(x)); }

// The time axis and the impulse and step responses over the span from 10 ms before the earliest
// onset to 80 ms after the latest peak; `reference_s` where the summed impulse peaks.
void time_curves(Views& v, const Ir& first, const Ir& second, double rate, double present, double gain,
                 double t_on, double t_pk) {
  // Stays in force when there is no rate or no peak is found in the sum.
  v.reference_s = t_on;
  if (rate == 0.0) return;
  // With onset and peak at 0 s and a rate of 48000, the span runs from sample -480 to 3840, so
  // count is 4321.
  const auto i0 = static_cast<long long>(std::floor((t_on - 0.01) * rate));
  const auto i1 = static_cast<long long>(std::ceil((t_pk + 0.08) * rate));
  const auto count = static_cast<std::size_t>(std::max(i1 - i0 + 1, 1LL));
  const std::size_t npts = std::min(count, MAX_POINTS);
  double step = 1.0;
  long long margin = 0;
  if (count > MAX_POINTS) {
    // Puts the last plotted point on the last sample: 4320 / 1999 is about 2.161, which gives a
    // margin of 70 + 1 = 71 samples on each side.
    step = static_cast<double>(count - 1) / static_cast<double>(npts - 1);
    margin = static_cast<long long>(std::ceil(32.0 * step)) + 1;
  }
  const std::size_t m = count + 2 * static_cast<std::size_t>(margin);
  const long long origin = i0 - margin;

  std::vector<double> y1(m, 0.0), y2(m, 0.0);
  if (first.rate != 0) {
    const double r1 = first.rate;
    // Position in the first response of the axis start, taken back by the delay: with both rates
    // 48000, origin 0 and a delay of 1 ms it lies 48 samples before t0.
    const double start = (static_cast<double>(origin) / rate - present) * r1 + static_cast<double>(first.t0);
    y1 = measure::dsp::resample(first.samples, start, r1 / rate, m);
    for (double& y : y1) y *= gain;
  }
  // Copied sample for sample, as the axis uses this rate whenever it is nonzero; places outside
  // the recording stay zero.
  if (second.rate == rate) {
    const auto t0 = static_cast<long long>(second.t0);
    const auto len = static_cast<long long>(second.samples.size());
    for (std::size_t k = 0; k < m; ++k) {
      const long long i = t0 + origin + static_cast<long long>(k);
      if (i >= 0 && i < len) y2[k] = second.samples[static_cast<std::size_t>(i)];
    }
  }

  // The peak is sought in the full-rate sum, before any reduction.
  const auto s = sum_of(y1, y2);
  const long long from_raw = rounded((t_on - 0.005) * rate) - origin;
  const auto from = static_cast<std::size_t>(std::clamp<long long>(from_raw, 0, static_cast<long long>(m)));
  const long long to_raw = rounded((t_pk + 0.005) * rate) - origin;
  // A negative end is caught before the cast, which would turn it into a huge index.
  const std::size_t to = to_raw < 0 ? 1 : std::min(static_cast<std::size_t>(to_raw), m) + 1;
  if (const auto pos = peak_position(s, from, to, rate))
    v.reference_s = (*pos + static_cast<double>(origin)) / rate;

  // Summed before the reduction, since thinned points would leave out the samples between them.
  auto c1 = running_sum(y1);
  auto c2 = running_sum(y2);
  if (margin > 0) {
    // Band-limited reduction to the plotted points; the margin holds the kernel's half-width.
    const auto reduce = [&](std::vector<double>& x) {
      x = measure::dsp::resample(x, static_cast<double>(margin), step, npts);
    };
    for (auto* x : {&y1, &y2, &c1, &c2}) reduce(*x);
  }
  v.impulse = {y1, y2, sum_of(y1, y2)};
  v.step_response = {c1, c2, sum_of(c1, c2)};
  v.time_ms.resize(npts);
  // Counted from i0, not origin, because the margin is gone by now.
  for (std::size_t k = 0; k < npts; ++k)
    v.time_ms[k] = (static_cast<double>(i0) + static_cast<double>(k) * step) / rate * 1000.0;
}

}  // namespace

Views views(const Ir& first, const Ir& second, std::span<const double> freqs, double present_s, double gain_db) {
  // Tested for finiteness first, because clamp lets NaN through.
  const double present = std::clamp(std::isfinite(present_s) ? present_s : 0.0, -1.0, 1.0);
  // The limits keep the factor between 0.001 and 1000.
  const double gain = std::pow(10.0, std::clamp(std::isfinite(gain_db) ? gain_db : 0.0, -60.0, 60.0) / 20.0);
  const auto a1 = arrival(first);
  const auto a2 = arrival(second);

  double t_on = std::numeric_limits<double>::infinity();
  double t_pk = -std::numeric_limits<double>::infinity();
  if (a1) {
    t_on = std::min(t_on, present + a1->onset);
    t_pk = std::max(t_pk, present + a1->peak);
  }
  if (a2) {
    t_on = std::min(t_on, a2->onset);
    t_pk = std::max(t_pk, a2->peak);
  }
  // Without an arrival in either response the span lies around time zero.
  if (!std::isfinite(t_on)) t_on = t_pk = 0.0;
  const double rate = second.rate != 0 ? second.rate : first.rate;

  Views v;
  time_curves(v, first, second, rate, present, gain, t_on, t_pk);

  // Zero-filled, so an absent response adds nothing to the sum.
  std::vector<C64> f1(freqs.size()), f2(freqs.size());
  if (a1 && first.rate != 0) {
    f1 = response::shift(fdw_response_with(first, a1, freqs, 3.0), freqs, present);
    for (C64& x : f1) x = x * gain;
  }
  if (a2 && second.rate != 0) f2 = fdw_response_with(second, a2, freqs, 3.0);
  const auto total = sum_of(f1, f2);
  const std::array<const std::vector<C64>*, 3> curves{&f1, &f2, &total};
  for (std::size_t i = 0; i < 3; ++i) {
    v.phase[i] = relative_phase(*curves[i], freqs, v.reference_s, -30.0, -6.0);
    v.phase_wide[i] = relative_phase(*curves[i], freqs, v.reference_s, -50.0, -15.0);
  }
  if (first.rate == second.rate) v.crossover_hz = crossover_of(first, second, {a1, a2}, gain);
  return v;
}

}  // namespace autoeq
