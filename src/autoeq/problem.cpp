/*
 * Turns equaliser bands into responses on a frequency grid and works out what a band on one member
 * does to the summed sound. The constructor builds a table of each member's share of the sum;
 * measured may then replace it and add a cross-power table, which effect prefers when it is there.
 * Limits in hertz are also kept as grid counts, found by binary search, so the grid must ascend
 * and the counts must be taken again whenever it changes, as decimated does. Fitted applies the
 * gain and Q limits, and playable compares the design with what the amplifier realises.
 */
#include "autoeq/problem.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <thread>

#include "base/numbers.hpp"

namespace autoeq {
namespace {

using response::C64;

// Indices past the end are skipped, so an empty table stays empty and a short one gives a shorter
// result.
template <class T>
std::vector<T> pick(const std::vector<T>& values, std::span<const std::size_t> keep) {
  std::vector<T> out;
  out.reserve(keep.size());
  for (std::size_t i : keep)
    if (i < values.size()) out.push_back(values[i]);
  return out;
}

}  // namespace

std::vector<std::size_t> every_index(std::size_t n) {
  std::vector<std::size_t> out(n);
  std::iota(out.begin(), out.end(), std::size_t{0});
  return out;
}

// The last point is added when the step of two misses it, so the coarse grid spans the same range:
// 6 points give 0, 2, 4, 5 and 5 points give 0, 2, 4.
std::vector<std::size_t> every_other(std::size_t n) {
  std::vector<std::size_t> keep;
  for (std::size_t i = 0; i < n; i += 2) keep.push_back(i);
  if (n > 0 && keep.back() != n - 1) keep.push_back(n - 1);
  return keep;
}

std::size_t default_workers() {
  const unsigned processors = std::thread::hardware_concurrency();  // 0: cannot tell
  // Halving 0 or 1 gives 0, which the clamp lifts to 1; 6 processors give 3, and 32 give 8.
  return std::clamp<std::size_t>(processors / 2, 1, 8);
}

ampwire::eq::EqBiquad designed(const eqmodel::Band& band) {
  auto biquad = band.to_protocol().design();
  return biquad ? *biquad : ampwire::eq::EqBiquad{};
}

std::vector<UnitDelay> unit_delays(std::span<const double> freqs_hz) {
  std::vector<UnitDelay> out;
  out.reserve(freqs_hz.size());
  for (double f : freqs_hz) {
    const double w = response::TWO_PI * f / response::SAMPLE_RATE_HZ;
    out.push_back({C64{std::cos(w), -std::sin(w)}, C64{std::cos(2 * w), -std::sin(2 * w)}});
  }
  return out;
}

// Follows from cos ω = 1 − φ/2 and cos 2ω = 1 − 2φ + φ²/2 put into the squared magnitude. The
// denominator is 1 − a1·z⁻¹ − a2·z⁻², hence the minus signs. For b0 = b1 = 1, b2 = 0 the numerator
// is 4 − φ: 4 at zero frequency and 0 at φ = 4, half the sample rate.
PowerForm power_form(const ampwire::eq::EqBiquad& q) {
  return {(q.b0 + q.b1 + q.b2) * (q.b0 + q.b1 + q.b2),
          q.b0 * q.b2,
          q.b0 * q.b1 + 4 * q.b0 * q.b2 + q.b1 * q.b2,
          (1 - q.a1 - q.a2) * (1 - q.a1 - q.a2),
          -q.a2,
          -q.a1 - 4 * q.a2 + q.a1 * q.a2};
}

std::vector<double> response(const ampwire::eq::EqBiquad& q, std::span<const double> phi) {
  const auto [a, b, c, d, e, f] = power_form(q);
  // 10·log10 through the natural logarithm, which the library computes much faster: the search
  // takes a band's response at every trial.
  constexpr double db_per_neper = 10.0 / std::numbers::ln10;
  std::vector<double> out;
  out.reserve(phi.size());
  for (double p : phi) out.push_back(db_per_neper * std::log((a + p * (p * b - c)) / (d + p * (p * e - f))));
  return out;
}

std::vector<C64> biquad_c(const ampwire::eq::EqBiquad& q, std::span<const UnitDelay> delays) {
  // Written into place with one division per point, so that the compiler can vectorise it: the
  // search takes a band's response at every trial.
  std::vector<C64> out(delays.size());
  for (std::size_t i = 0; i < delays.size(); ++i) {
    const auto& [z1, z2] = delays[i];
    const C64 num = C64{q.b0, 0} + q.b1 * z1 + q.b2 * z2;
    // The feedback terms are subtracted as in power_form; the two must share this sign convention,
    // or a band's complex and dB curves would disagree.
    const C64 den = C64{1, 0} - q.a1 * z1 - q.a2 * z2;
    const double scale = 1.0 / (den.re * den.re + den.im * den.im);
    out[i] = {(num.re * den.re + num.im * den.im) * scale, (num.im * den.re - num.re * den.im) * scale};
  }
  return out;
}

// Bands in series multiply, starting from 1, so a model without acting bands leaves the sound
// unchanged. The values come from band.section(), as the played curve in playable does, not from
// designed().
std::vector<C64> eq_response_c(std::span<const UnitDelay> delays, const eqmodel::EqModel& model) {
  std::vector<C64> out(delays.size(), C64{1, 0});
  for (const eqmodel::Band& band : model.bands) {
    if (!band.acts()) continue;
    const auto values = biquad_c(band.section(), delays);
    for (std::size_t i = 0; i < std::min(out.size(), values.size()); ++i) out[i] *= values[i];
  }
  return out;
}

eqmodel::Band in_range(eqmodel::Band band) {
  band.freq_hz = limited(band.freq_hz, {10.0, 20000.0});
  band.q = limited(band.q, {0.05, 65.0});
  band.gain_db = limited(band.gain_db, {-30.0, 30.0});
  return band;
}

// ---- fitted bands ---------------------------------------------------------------------------

double Fitted::clamped_gain(double max_boost_db) const {
  // The upper limit is applied last and wins: with a range of 2 to 6 dB and a maximum boost of 1
  // dB the result is 1 dB, below the range. params instead lifts its upper bound to 2 dB, to keep
  // the bounds in order.
  return base::min(base::max(band.gain_db, gain_range.first),
                   base::min(gain_range.second, max_boost_db));
}

// With a range of 0.5 to 10 and boost_q_max 4, a boosting bell of Q 8 gets 4, while a cut keeps 8.
// If the range starts at 5, the boost gets 5.
double Fitted::boost_q(double gain_db, double boost_q_max) const {
  if (band.kind == ampwire::eq::EqBandType::BoostCut && gain_db > 0)
    return base::min(band.q, base::max(boost_q_max, q_range.first));
  return band.q;
}

eqmodel::Band Fitted::effective(double max_boost_db, double boost_q_max) const {
  eqmodel::Band out = band;
  out.gain_db = clamped_gain(max_boost_db);
  // Needs the clamped gain: a boost clamped to 0 dB is no longer a boost and keeps its Q.
  out.q = boost_q(out.gain_db, boost_q_max);
  return out;
}

std::array<std::pair<Param, std::pair<double, double>>, 3> Fitted::params(double max_boost_db) const {
  const double gain_hi = base::max(base::min(gain_range.second, max_boost_db), gain_range.first);
  return {{{Param::Frequency, {std::log10(hz_range.first), std::log10(hz_range.second)}},
           {Param::Q, {q_range.first, base::max(q_range.second, q_range.first)}},
           {Param::Gain, {gain_range.first, gain_hi}}}};
}

// ---- the problem ----------------------------------------------------------------------------

Problem::Problem(std::vector<double> grid, std::vector<double> wanted_db,
                 std::span<const std::vector<C64>> member_responses,
                 std::span<const std::vector<C64>> fixed_factors, const Settings& settings,
                 CancelFlag cancel_flag)
    : freqs(std::move(grid)), wanted(std::move(wanted_db)), cancel(std::move(cancel_flag)) {
  // The qualified names reach the free functions, which the members of the same names would
  // otherwise hide.
  phi = autoeq::phi(freqs);
  unit_delays = autoeq::unit_delays(freqs);
  const std::size_t n = freqs.size();
  const std::size_t m_count = member_responses.size();
  const auto factor = [&](std::size_t m, std::size_t i) {
    return m < fixed_factors.size() && i < fixed_factors[m].size() ? fixed_factors[m][i] : C64{1, 0};
  };
  const auto member = [&](std::size_t m, std::size_t i) {
    return i < member_responses[m].size() ? member_responses[m][i] : C64{};
  };
  shares.assign(m_count, std::vector<C64>(n));
  fixed_db.assign(m_count, std::vector<double>(n));
  // Only members with a list of fixed factors enter the total, so the shares add up to 1 only when
  // each member has one.
  const std::size_t summed = std::min(m_count, fixed_factors.size());
  for (std::size_t i = 0; i < n; ++i) {
    C64 total{};
    for (std::size_t m = 0; m < summed; ++m) total += member(m, i) * factor(m, i);
    const bool divisible = total.norm() > 1e-12;
    for (std::size_t m = 0; m < m_count; ++m) {
      const C64 own = member(m, i) * factor(m, i);
      // Shares are complex and may exceed 1: contributions of 1 and −0.5 total 0.5 and give 2 and
      // −1. Where the sum all but cancels, the division would blow up, so the bare response stands
      // in.
      shares[m][i] = divisible ? own / total : member(m, i);
      fixed_db[m][i] = 20.0 * std::log10(base::max(factor(m, i).norm(), 1e-15));
    }
  }
  for (std::size_t m = 0; m < m_count; ++m) {
    no_boost_below_hz.push_back(m < settings.output_no_boost_below_hz.size()
                                    ? settings.output_no_boost_below_hz[m]
                                    : settings.no_boost_below_hz);
    no_boost_below_index.push_back(count_below(no_boost_below_hz.back()));
  }
  give_back_db.assign(m_count, 0.0);
  below_10k = count_below(10000.0);
  boost_max_hz = settings.boost_max_hz;
  boost_max_count = count_at_or_below(boost_max_hz);
  boost_q_max = settings.boost_q_max;
  max_boost_db = settings.max_boost_db;
  boost_ceiling_db = settings.boost_ceiling_db;
  // Without rules the split lies at infinity, so q_split_count takes in the whole grid and no
  // point counts as above it.
  q_split_hz = settings.rules ? settings.rules->q_split_hz : std::numeric_limits<double>::infinity();
  q_split_count = count_at_or_below(q_split_hz);
  max_cut_above_db = settings.rules ? settings.rules->max_cut_above_db : 12.0;
}

std::size_t Problem::count_below(double hz) const {
  return static_cast<std::size_t>(std::lower_bound(freqs.begin(), freqs.end(), hz) - freqs.begin());
}

std::size_t Problem::count_at_or_below(double hz) const {
  return static_cast<std::size_t>(std::upper_bound(freqs.begin(), freqs.end(), hz) - freqs.begin());
}

std::size_t Problem::nearest(double hz) const {
  if (freqs.empty()) return 0;
  std::size_t j = std::min(count_below(hz), freqs.size() - 1);
  if (j > 0 && hz / freqs[j - 1] < freqs[j] / hz) --j;
  return j;
}

void Problem::measured(std::span<const std::vector<std::vector<C64>>> rows,
                       std::span<const std::vector<C64>> fixed_factors) {
  const std::size_t n = freqs.size();
  const std::size_t m_count = rows.size();
  const auto factor = [&](std::size_t m, std::size_t i) {
    return m < fixed_factors.size() && i < fixed_factors[m].size() ? fixed_factors[m][i] : C64{1, 0};
  };
  cross.assign(m_count, std::vector<std::vector<C64>>(m_count, std::vector<C64>(n)));
  for (std::size_t i = 0; i < n; ++i) {
    double total = 0.0;
    for (std::size_t a = 0; a < m_count; ++a)
      for (std::size_t b = 0; b < m_count; ++b) {
        const C64 x = i < rows[a].size() && b < rows[a][i].size() ? rows[a][i][b] : C64{};
        // The input is ordered member, grid, other member, the table member, member, grid.
        // fixed_db is not touched here and keeps the values from the constructor.
        cross[a][b][i] = x * factor(a, i) * factor(b, i).conj();
        total += cross[a][b][i].re;
      }
    // Scaling the total to 1 makes power() return 1, or 0 dB, when all coefficients are 1. Totals
    // too small to divide by leave the row as it is.
    if (total > 1e-24)
      for (auto& row : cross)
        for (auto& values : row) values[i] = values[i] * (1.0 / total);
  }
  shares.assign(m_count, std::vector<C64>(n));
  for (std::size_t a = 0; a < m_count; ++a)
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t b = 0; b < m_count; ++b) shares[a][i] += cross[a][b][i];
}

Problem Problem::decimated(std::span<const std::size_t> keep) const {
  // The copy carries over the limits and shares the cancel flag, so cancelling one problem cancels
  // both.
  Problem out = *this;
  out.freqs = pick(freqs, keep);
  out.phi = pick(phi, keep);
  out.unit_delays = pick(unit_delays, keep);
  out.wanted = pick(wanted, keep);
  for (std::size_t m = 0; m < shares.size(); ++m) {
    out.shares[m] = pick(shares[m], keep);
    out.fixed_db[m] = pick(fixed_db[m], keep);
  }
  for (std::size_t a = 0; a < cross.size(); ++a)
    for (std::size_t b = 0; b < cross[a].size(); ++b) out.cross[a][b] = pick(cross[a][b], keep);
  for (std::size_t m = 0; m < no_boost_below_hz.size(); ++m)
    out.no_boost_below_index[m] = out.count_below(no_boost_below_hz[m]);
  out.below_10k = out.count_below(10000.0);
  out.boost_max_count = out.count_at_or_below(boost_max_hz);
  out.q_split_count = out.count_at_or_below(q_split_hz);
  return out;
}

Resp Problem::response(const eqmodel::Band& band) const {
  const auto biquad = designed(band);
  Resp out;
  out.db = autoeq::response(biquad, phi);
  // A lone member's dB curve is already the change of the sum, so the complex values stay empty
  // and effect does not read them.
  if (members() >= 2) out.values = biquad_c(biquad, unit_delays);
  return out;
}

std::vector<double> Problem::effect(std::size_t g, const Resp& p) const {
  if (members() == 1) return p.db;
  const std::size_t n = freqs.size();
  std::vector<double> out;
  if (!cross.empty()) {
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const C64 own = i < p.values.size() ? p.values[i] : C64{1, 0};
      const double pw = power(i, [&](std::size_t m) { return m == g ? own : C64{1, 0}; });
      out.push_back(10.0 * std::log10(base::max(pw, 1e-30)));
    }
    return out;
  }
  const std::size_t points = std::min(n, p.values.size());
  out.reserve(points);
  for (std::size_t i = 0; i < points; ++i) {
    // The member's part of the sum is exchanged for its equalised part while the others stay: a
    // share of 0.5 with a band value of 2 gives 1.5, about +3.5 dB. The floor reads full
    // cancellation as −300 dB, as in the cross-power branch.
    const C64 moved = C64{1, 0} + shares[g][i] * (p.values[i] - C64{1, 0});
    out.push_back(20.0 * std::log10(base::max(moved.norm(), 1e-15)));
  }
  return out;
}

bool Problem::playable(const Fitted& band) const {
  const eqmodel::Band heard = band.effective(max_boost_db, boost_q_max);
  const std::vector<double> design = autoeq::response(designed(heard), phi);
  const eqmodel::Band played = in_range(heard).snapped();
  const bool acts = played.enabled && played.gain_db != 0;
  const auto section = played.section();
  double worst = 0.0;
  for (std::size_t i = 0; i < std::min(design.size(), freqs.size()); ++i) {
    const double plays = acts ? section.magnitude_db(freqs[i]) : 0.0;
    worst = base::max(worst, std::fabs(design[i] - plays));
  }
  const double g = std::fabs(heard.gain_db);
  // A 4 dB band may stray by up to 2 dB. The second test is needed because a band of 0 dB strays
  // by 0 and would pass the first.
  return worst <= 0.5 * g && g >= 0.05;
}

}  // namespace autoeq
