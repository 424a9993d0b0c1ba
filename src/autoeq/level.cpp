/*
 * Finds the sub level change that fits a target best by scoring a fixed list of changes against
 * band powers worked out beforehand. Each pair's impulse responses are windowed, transformed and
 * reduced to three powers per grid point, from which the power of the sum at any gain follows, so
 * a trial needs no new transform. LevelFit::from does that costly step once per pair and turns
 * away pairs it cannot judge; cost then scores one change, and auto_level_weighted keeps the
 * change with the lowest weighted mean.
 */
#include "autoeq/level.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "autoeq/phasor.hpp"
#include "measure/dsp.hpp"

namespace autoeq {

namespace {

// 300 Hz does three jobs: lower edge of the reference bins, start of the downward search for the
// crossing, and cap of the fit region.
constexpr double REFERENCE_LO_HZ = 300.0;
constexpr double REFERENCE_HI_HZ = 2000.0;

std::size_t pow2_at_least(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

// Element 0 is the sample at ⌈start·rate⌉, not time zero. The length depends on the gate and the
// rate alone, so two responses gated alike line up; LEVEL_GATE at 48 kHz runs from −4800 to 24000,
// 28801 samples.
std::vector<double> Gate::apply(const measure::analysis::Ir& ir, double rate) const {
  const auto first = static_cast<long long>(std::ceil(start * rate));
  const auto last = static_cast<long long>(std::floor(end * rate));
  std::vector<double> out;
  if (!(rate > 0.0) || last < first) return out;
  out.reserve(static_cast<std::size_t>(last - first + 1));
  const auto t0 = static_cast<long long>(ir.t0);
  const auto size = static_cast<long long>(ir.samples.size());
  for (long long n = first; n <= last; ++n) {
    const double t = static_cast<double>(n) / rate;
    double w = 0.0;
    if (t < start || t > end) {
      w = 0.0;
    } else if (t < start + fade_in) {
      w = 0.5 - 0.5 * std::cos(std::numbers::pi * (t - start) / fade_in);
    } else if (t <= end - fade_out) {
      w = 1.0;
    } else {
      w = 0.5 + 0.5 * std::cos(std::numbers::pi * (t - (end - fade_out)) / fade_out);
    }
    const long long i = t0 + n;
    out.push_back(i >= 0 && i < size ? ir.samples[static_cast<std::size_t>(i)] * w : 0.0);
  }
  return out;
}

std::span<const double> level_grid() {
  static const std::vector<double> grid = response::log_frequencies(160, 20.0, 2000.0);
  return grid;
}

// The power of e·A + B is e²·|A|² + 2e·Re(A·conj B) + |B|², and averaging keeps that relation, so
// the three means serve any gain e. The cross term is negative where the two cancel: A = 1, B = −1
// gives 1, −1, 1, a sum of 0 at e = 1.
BandPowers band_powers(std::span<const response::C64> a, std::span<const response::C64> b, double spacing_hz) {
  const std::size_t n = std::min(a.size(), b.size());
  std::vector<std::array<double, 3>> per_bin(n);
  for (std::size_t k = 0; k < n; ++k) {
    per_bin[k] = {a[k].re * a[k].re + a[k].im * a[k].im, a[k].re * b[k].re + a[k].im * b[k].im,
                  b[k].re * b[k].re + b[k].im * b[k].im};
  }
  const auto means = measure::analysis::band_means<3>(per_bin, level_grid(), spacing_hz, 6.0);
  BandPowers out;
  for (const auto& m : means) {
    out.first.push_back(m[0]);
    out.cross.push_back(m[1]);
    out.second.push_back(m[2]);
  }
  return out;
}

std::optional<LevelFit> LevelFit::from(const LevelPair& pair, const Target& target) {
  const std::uint32_t rate = pair.first.rate;
  if (rate == 0 || pair.second.rate != rate) return std::nullopt;
  const double r = rate;
  const auto xa = LEVEL_GATE.apply(pair.first, r);
  const auto xb = LEVEL_GATE.apply(pair.second, r);
  // Doubling leaves at least half the transform as zeros, so that a delay, which is circular in
  // the spectrum, has room before it wraps. 28801 samples ask for 57602, rounded up to 65536.
  const std::size_t n = pow2_at_least(2 * std::max(xa.size(), xb.size()));
  const double spacing = r / static_cast<double>(n);
  std::vector<double> bin_hz(n / 2 + 1);
  for (std::size_t k = 0; k < bin_hz.size(); ++k) bin_hz[k] = static_cast<double>(k) * spacing;
  const auto a = response::shift(measure::dsp::rfft(xa, n), bin_hz, pair.change.delay_s);
  const auto b = measure::dsp::rfft(xb, n);
  auto powers = band_powers(a, b, spacing);

  const auto grid = level_grid();
  LevelFit fit;
  fit.first_power = std::move(powers.first);
  fit.cross_power = std::move(powers.cross);
  fit.second_power = std::move(powers.second);
  fit.gain = std::pow(10.0, pair.change.gain_db / 20.0);
  const auto& o = fit.offset_db;
  for (const double g : grid) fit.offset_db.push_back(pair.correction(g) - shape_db(target, g));
  const auto& pa = fit.first_power;
  const auto& pb = fit.second_power;

  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (std::isfinite(o[i]) && pb[i] > 0.0 && grid[i] >= REFERENCE_LO_HZ && grid[i] <= REFERENCE_HI_HZ)
      fit.reference_bins.push_back(i);
  }

  // Where the sub, at its present gain, first becomes at least as loud as the speaker, going down
  // from 300 Hz.
  const auto below = std::ranges::find_if(grid, [](double g) { return !(g < REFERENCE_LO_HZ); });
  if (below == grid.begin()) return std::nullopt;
  const double g2 = fit.gain * fit.gain;
  std::optional<std::size_t> crossing;
  for (auto i = static_cast<std::size_t>(below - grid.begin()); i-- > 0;) {
    // Without the first test two silent bands would count as a crossing, since 0 ≥ 0.
    if (pa[i] > 0.0 && g2 * pa[i] >= pb[i]) {
      crossing = i;
      break;
    }
  }
  if (!crossing) return std::nullopt;
  const std::size_t ic = *crossing;

  std::vector<double> s(ic + 1, 0.0);
  std::vector<double> levels;
  for (std::size_t k = 0; k <= ic; ++k) {
    s[k] = o[k] + floored_db(g2 * pa[k]);
    if (std::isfinite(o[k])) levels.push_back(s[k]);
  }
  if (levels.empty()) return std::nullopt;
  // The fit starts at the lowest point no more than 10 dB under the sub's median level up to the
  // crossing, which keeps its bottom roll-off out of the judgement: a median of −20 dB starts it
  // at the first point of −30 dB or more.
  const double floor_db = median(std::move(levels)) - 10.0;
  std::optional<std::size_t> j;
  for (std::size_t k = 0; k < ic && !j; ++k) {
    if (std::isfinite(o[k]) && s[k] >= floor_db) j = k;
  }
  if (!j && std::isfinite(o[ic]) && s[ic] >= floor_db) j = ic;
  if (!j) return std::nullopt;

  // One octave above the crossing, capped: 80 Hz gives 160 Hz, 200 Hz gives 300 Hz.
  const double f_lim = std::min(2.0 * grid[ic], REFERENCE_LO_HZ);
  for (std::size_t k = *j; k < grid.size(); ++k) {
    if (std::isfinite(o[k]) && grid[k] <= f_lim) fit.fit_bins.push_back(k);
  }
  if (fit.reference_bins.size() <= 3 || fit.fit_bins.size() <= 3) return std::nullopt;
  return fit;
}

double LevelFit::cost(double x_db) const {
  const double e = gain * std::pow(10.0, x_db / 20.0);
  const auto level = [&](std::size_t k) {
    return offset_db[k] + floored_db(second_power[k] + e * e * first_power[k] + 2.0 * e * cross_power[k]);
  };
  if (reference_bins.empty() || fit_bins.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::vector<double> reference;
  reference.reserve(reference_bins.size());
  for (const std::size_t k : reference_bins) reference.push_back(level(k));
  // The reference is taken anew for each change, because the sub still adds to the sum above 300
  // Hz. Subtracting it cancels the overall level, so only the shape is judged.
  const double v = median(std::move(reference));
  double sum = 0.0;
  for (const std::size_t k : fit_bins) sum += std::abs(level(k) - v);
  return sum / static_cast<double>(fit_bins.size());
}

std::optional<double> auto_level_weighted(std::span<const LevelPair> pairs, std::span<const double> weights,
                                          const Target& target) {
  std::vector<std::pair<LevelFit, double>> fits;
  double total_weight = 0.0;
  for (std::size_t i = 0; i < std::min(pairs.size(), weights.size()); ++i) {
    // A negative or non-finite weight would turn the sum round and pick the worst level.
    if (!std::isfinite(weights[i]) || weights[i] < 0.0) continue;
    if (auto fit = LevelFit::from(pairs[i], target)) {
      fits.emplace_back(std::move(*fit), weights[i]);
      total_weight += weights[i];
    }
  }
  if (fits.empty() || !(total_weight > 0.0)) return std::nullopt;

  std::optional<double> best;
  double best_total = 0.0;
  const auto consider = [&](double x) {
    double total = 0.0;
    for (const auto& [fit, weight] : fits) total += weight * fit.cost(x) / total_weight;
    if (std::isfinite(total) && (!best || total < best_total)) {
      best = x;
      best_total = total;
    }
  };
  // Zero comes first, then growing steps, each rise before its cut; as only a strictly lower total
  // replaces the best, equal totals go to the smallest change.
  consider(0.0);
  for (int k = 1; k <= 150; ++k) {
    consider(k / 10.0);
    consider(-k / 10.0);
  }
  return best;
}

}  // namespace autoeq
