/*
 * Computes how equalisers and levels alter a measured response, for display beside it. `with_eqs`
 * builds the complex response of a set of equalisers, weighted by section where shares are known,
 * and `predicted_whole` moves a measured curve by the mean ratio of such responses, now against
 * measured. `ways_eq` picks the equalisers of the sub and head ways, and `info_of` writes the sub
 * settings as text.
 */
#include "app/measure/predicted.hpp"

#include <algorithm>
#include <cmath>

#include "text/text.hpp"

namespace app::measure_view {

std::optional<WaysEq> ways_eq(const EqPair& pair, const shared_eq::Sections* sections) {
  // One equaliser on each side of the comparison acts on both ways, so no section list is needed.
  if (pair.now.size() == 1 && pair.measured.size() == 1) {
    const WayEq both{pair.now[0], pair.measured[0]};
    return WaysEq{both, both};
  }
  if (!sections) return std::nullopt;
  std::optional<std::size_t> sub, head;
  // The first section of each kind stands for its way: with sub, sub, head the indices are 0 and
  // 2, and both lists must then hold at least three equalisers.
  for (std::size_t k = 0; k < sections->subs.size(); ++k) {
    if (sections->subs[k] && !sub) sub = k;
    if (!sections->subs[k] && !head) head = k;
  }
  const std::size_t n = std::min(pair.now.size(), pair.measured.size());
  if (!sub || !head || *sub >= n || *head >= n) return std::nullopt;
  return WaysEq{{pair.now[*sub], pair.measured[*sub]}, {pair.now[*head], pair.measured[*head]}};
}

std::vector<C64> with_eqs(double sub_factor, double head_factor,
                          const std::optional<Shares>& shares, std::span<const double> grid,
                          std::span<const eqmodel::EqModel> equalisers) {
  std::vector<std::vector<C64>> each;
  each.reserve(equalisers.size());
  for (const auto& eq : equalisers) each.push_back(eq.responses(grid));
  std::vector<C64> out(grid.size(), C64{0, 0});
  // Without shares the equalisers count as a chain: their responses multiply, and only
  // `head_factor` applies.
  if (!shares) {
    for (std::size_t i = 0; i < grid.size(); ++i) {
      C64 h{head_factor, 0};
      for (const auto& r : each) h *= r[i];
      out[i] = h;
    }
    return out;
  }
  // With shares the sections play side by side, so their weighted responses add up, each with its
  // own way's factor.
  const std::size_t sections = std::min({shares->weights.size(), each.size(), shares->subs.size()});
  for (std::size_t k = 0; k < sections; ++k) {
    const double factor = shares->subs[k] ? sub_factor : head_factor;
    const auto& w = shares->weights[k];
    for (std::size_t i = 0; i < grid.size() && i < w.size(); ++i)
      out[i] += w[i] * each[k][i] * factor;
  }
  return out;
}

double factor_of(double db) { return std::pow(10.0, db / 20.0); }

std::vector<double> predicted_whole(std::span<const double> whole_db,
                                    std::span<const Record> records) {
  constexpr double TINY = 1e-9;
  std::vector<C64> sum(whole_db.size(), C64{0, 0});
  for (const auto& r : records)
    for (std::size_t i = 0; i < sum.size() && i < r.now.size() && i < r.measured.size(); ++i) {
      // Keeps the division finite where the measured response vanishes.
      const C64 m = r.measured[i].norm() <= TINY ? C64{TINY, 0} : r.measured[i];
      // Complex ratios are averaged, not decibels: 1 and 0.5 give 0.75, about -2.5 dB. The floor
      // under the logarithm limits a full cancellation to -180 dB.
      sum[i] += r.now[i] / m;
    }
  // The mean of the records' ratios; the sum is divided once.
  const double n = static_cast<double>(std::max<std::size_t>(records.size(), 1));
  std::vector<double> out(whole_db.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = whole_db[i] + 20.0 * std::log10(std::max(sum[i].norm() / n, TINY));
  return out;
}

// The no-break spaces keep each number with its unit; a line may still break after the comma.
std::string info_of(const model::Adjustments& sub) {
  constexpr std::string_view NBSP = "\u00a0";
  const double ms = static_cast<double>(sub.sub_delay_samples) * 1000.0 / response::SAMPLE_RATE_HZ;
  return text::number(2, true, ms) + std::string(NBSP) + "ms, " +
         text::number(1, true, sub.sub_gain_db) + std::string(NBSP) + "dB";
}

}  // namespace app::measure_view
