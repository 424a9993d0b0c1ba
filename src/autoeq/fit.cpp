#include "autoeq/fit.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <numbers>
#include <optional>

#include <nlopt.h>

#include "autoeq/parallel.hpp"
#include "base/numbers.hpp"

namespace autoeq {
namespace {

using ampwire::eq::EqBandType;
using response::C64;

// 10·log10 of a power floored at 1e-30, the level of silence (|c| floored at 1e-15 in
// 20·log10|c| is the same level). The natural logarithm is much faster in the library, and the
// floors here and in squared_excess are written out because fmax is a library call in the loss's
// innermost loop; a NaN still reads as the floor.
constexpr double DB_PER_NEPER_OF_POWER = 10.0 / std::numbers::ln10;
constexpr double FLOOR_DB = -300.0;
double power_db(double power) { return DB_PER_NEPER_OF_POWER * std::log(power > 1e-30 ? power : 1e-30); }

// A sum of band levels stands for the level of the product within ±240 dB; beyond (towards the
// floor, or not a number) the product's own level is taken.
bool plain_level(double db) { return std::fabs(db) < -FLOOR_DB - 60.0; }

double norm2(C64 z) { return z.re * z.re + z.im * z.im; }

double squared_excess(double v) { return v > 0.0 ? v * v : 0.0; }
double excess_slope(double v) { return v > 0.0 ? 2.0 * v : 0.0; }

// The slope of power_db at `power`: none on the floor.
double power_db_slope(double power) { return power > 1e-30 ? DB_PER_NEPER_OF_POWER / power : 0.0; }

// A biquad's coefficients b0, b1, b2, a1, a2, for sums over them.
using Coefficients = std::array<double, 5>;
Coefficients coefficients(const ampwire::eq::EqBiquad& q) { return {q.b0, q.b1, q.b2, q.a1, q.a2}; }

constexpr std::size_t MIN_PARAMS_PER_THREAD = 6;

// The loss's weights on its penalties: members' levels that disagree, levels past the boost
// ceiling or the deepest cut, and boosts where none is allowed. The hand-written gradient
// uses the same names, so that it stays the loss's own.
constexpr double AGREEMENT_WEIGHT = 0.05;
constexpr double LIMITS_WEIGHT = 100.0;
constexpr double ZONE_WEIGHT = 1e6;

double value_of(const eqmodel::Band& band, Param param) {
  switch (param) {
    case Param::Frequency: return std::log10(band.freq_hz);
    case Param::Q: return band.q;
    case Param::Gain: return band.gain_db;
  }
  return 0.0;
}

void write(eqmodel::Band& band, Param param, double value) {
  switch (param) {
    case Param::Frequency: band.freq_hz = std::pow(10.0, value); break;
    case Param::Q: band.q = value; break;
    case Param::Gain: band.gain_db = value; break;
  }
}

// Two bell bands of one member closer than a sixth of an octave are charged, so that the fit
// does not stack bands where one would do.
double closeness(const eqmodel::Band& a, const eqmodel::Band& b) {
  const double d = base::max(1.0 / 6.0 - std::fabs(std::log2(a.freq_hz / b.freq_hz)), 0.0);
  return 5.0 * d * d * (std::fabs(a.gain_db * b.gain_db) + 0.01);
}

// How much of a band's own response its cost charges: a boosting bell's share, which rises from
// 0 to 1 about κ, the gain above which a boost of this Q is charged (κ grows with the gain and
// falls with Q); 0 for other bands.
double boost_weight(const eqmodel::Band& band) {
  if (band.kind != EqBandType::BoostCut || !band.enabled) return 0.0;
  const double kappa =
      20.575128011847003 * std::pow(10.0, std::fabs(band.gain_db) / 40.0) / band.q - 0.09503189270199464;
  if (!(kappa > 0)) return 0.0;
  return 1.0 / (1.0 + std::exp(-100.0 * (band.gain_db / kappa - 1.0)));
}

// The slopes of closeness(a, b) in log10 of a's frequency and in a's gain, as a moves in
// `direction` (±1): where a sits on b, or has no gain, the charge rises or falls alike on both
// sides, and only the side it moves to tells which.
std::pair<double, double> closeness_slopes(const eqmodel::Band& a, const eqmodel::Band& b, double direction) {
  const double octaves = std::log2(a.freq_hz / b.freq_hz);
  const double d = 1.0 / 6.0 - std::fabs(octaves);
  if (!(d > 0.0)) return {0.0, 0.0};
  const double apart = octaves > 0.0 ? 1.0 : octaves < 0.0 ? -1.0 : direction;
  const double by_freq = -10.0 * d * (std::fabs(a.gain_db * b.gain_db) + 0.01) * apart * std::numbers::log2e /
                         std::numbers::log10e;
  const double louder = a.gain_db > 0.0 ? 1.0 : a.gain_db < 0.0 ? -1.0 : direction;
  return {by_freq, 5.0 * d * d * louder * std::fabs(b.gain_db)};
}

// Owns the minimiser's handle.
struct OptDeleter {
  void operator()(nlopt_opt opt) const { nlopt_destroy(opt); }
};
using Opt = std::unique_ptr<std::remove_pointer_t<nlopt_opt>, OptDeleter>;

struct Objective {
  Fit* fit;
  const Problem* problem;
  nlopt_opt opt;
  std::exception_ptr failure;
};

// The minimiser is C: nothing may be thrown through it, so a failure stops it and is rethrown
// once it has returned.
double objective(unsigned n, const double* x, double* grad, void* data) {
  auto& o = *static_cast<Objective*>(data);
  try {
    if (o.problem->cancelled()) {
      if (grad) std::fill(grad, grad + n, 0.0);
      nlopt_force_stop(o.opt);
      return 0.0;
    }
    const std::span<const double> xs(x, n);
    o.fit->set(xs);
    const double loss = o.fit->loss_with();
    if (grad) {
      const auto g = o.fit->gradient(xs, loss);
      std::copy_n(g.begin(), std::min<std::size_t>(n, g.size()), grad);
    }
    return loss;
  } catch (...) {
    o.failure = std::current_exception();
    nlopt_force_stop(o.opt);
    return 0.0;
  }
}

}  // namespace

Fit::Fit(const Problem& problem, std::vector<Fitted> bands, std::span<const std::size_t> free)
    : problem_(&problem), bands_(std::move(bands)) {
  for (std::size_t index : free) {
    if (index >= bands_.size()) continue;
    for (const auto& [param, bounds] : bands_[index].params(problem.max_boost_db))
      params_.push_back({index, param, bounds});
  }
  // How much two members' equalisers must agree at a point depends only on their shares there.
  const std::size_t m_count = problem.members();
  const std::size_t n = problem.freqs.size();
  if (m_count >= 2) {
    agreement_.reserve(m_count * (m_count - 1) / 2 * n);
    for (std::size_t a = 0; a < m_count; ++a)
      for (std::size_t b = a + 1; b < m_count; ++b)
        for (std::size_t k = 0; k < n; ++k)
          agreement_.push_back(std::min(problem.shares[a][k].norm(), 1.0) * std::min(problem.shares[b][k].norm(), 1.0));
  }
  responses_.resize(bands_.size());
  effective_.resize(bands_.size());
  costs_.resize(bands_.size());
  for (std::size_t i = 0; i < bands_.size(); ++i) refresh(i);
  sum();
}

void Fit::refresh(std::size_t i) {
  effective_[i] = bands_[i].effective(problem_->max_boost_db, problem_->boost_q_max);
  responses_[i] = problem_->response(effective_[i]);
  costs_[i] = boost_cost(effective_[i], responses_[i]);
}

double Fit::boost_cost(const eqmodel::Band& band, const Resp& resp) const {
  const double s = boost_weight(band);
  if (s == 0.0 || resp.db.empty()) return 0.0;
  double sum = 0.0;
  for (double r : resp.db) sum += (s * r) * (s * r);
  return sum / static_cast<double>(resp.db.size());
}

void Fit::sum() {
  const Problem& p = *problem_;
  const std::size_t n = p.freqs.size();
  if (p.members() == 1) {
    db_sum_.assign(n, 0.0);
    for (const Resp& r : responses_)
      for (std::size_t k = 0; k < std::min(n, r.db.size()); ++k) db_sum_[k] += r.db[k];
    return;
  }
  products_.assign(p.members(), std::vector<C64>(n, C64{1, 0}));
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    if (bands_[i].member >= products_.size()) continue;
    auto& product = products_[bands_[i].member];
    const auto& values = responses_[i].values;
    for (std::size_t k = 0; k < std::min(n, values.size()); ++k) product[k] *= values[k];
  }
  without_.assign(bands_.size(), {});
  for (const FreeParam& fp : params_) {
    auto& rest = without_[fp.band];
    if (!rest.empty() || bands_[fp.band].member >= products_.size()) continue;
    const auto& product = products_[bands_[fp.band].member];
    const auto& values = responses_[fp.band].values;
    rest.resize(std::min(n, values.size()));
    for (std::size_t k = 0; k < rest.size(); ++k) rest[k] = product[k] / values[k];
  }
  // The loss reads these at every evaluation, and a trial changes one member only: with them
  // kept here, a trial's summed power is a few products away. A member's level, 20·log10 of its
  // product, is the sum of its bands' levels, which needs no logarithm.
  const std::size_t m_count = p.members();
  member_db_.assign(m_count, std::vector<double>(n, 0.0));
  total_db_.resize(n);
  total_power_.resize(n);
  others_power_.assign(m_count, std::vector<double>(p.cross.empty() ? 0 : n));
  others_.assign(m_count, std::vector<C64>(n));
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    if (bands_[i].member >= m_count) continue;
    auto& level = member_db_[bands_[i].member];
    const auto& db = responses_[i].db;
    for (std::size_t k = 0; k < std::min(n, db.size()); ++k) level[k] += db[k];
  }
  const std::size_t crossed = cross_count();
  std::vector<C64> c(m_count);
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t m = 0; m < m_count; ++m) {
      c[m] = products_[m][k];
      if (!plain_level(member_db_[m][k])) member_db_[m][k] = power_db(norm2(c[m]));
    }
    total_power_[k] = total_power_at(k, c);
    total_db_[k] = power_db(total_power_[k]);
    if (p.cross.empty()) {
      // |Σ shares·c|²: the sum without member s, to which s's own term is added.
      for (std::size_t s = 0; s < m_count; ++s) {
        C64 rest{};
        for (std::size_t m = 0; m < m_count; ++m)
          if (m != s) rest += p.shares[m][k] * c[m];
        others_[s][k] = rest;
      }
      continue;
    }
    // Σ_a Σ_b Re(c_a·conj(c_b)·X_ab) = (the terms without s) + |c_s|²·Re X_ss + Re(c_s·B_s),
    // B_s = Σ_{b ≠ s} (conj(c_b)·X_sb + conj(c_b·X_bs)).
    for (std::size_t s = 0; s < crossed; ++s) {
      double rest = 0.0;
      C64 with{};
      for (std::size_t a = 0; a < crossed; ++a) {
        if (a == s) continue;
        with += c[a].conj() * p.cross[s][a][k] + (c[a] * p.cross[a][s][k]).conj();
        for (std::size_t b = 0; b < crossed; ++b)
          if (b != s) rest += (c[a] * c[b].conj() * p.cross[a][b][k]).re;
      }
      others_power_[s][k] = rest;
      others_[s][k] = with;
    }
  }
  member_limits_.assign(m_count, 0.0);
  member_zone_.assign(m_count, 0.0);
  pair_agreement_.assign(m_count * (m_count - 1) / 2, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t m = 0; m < m_count; ++m) {
      member_limits_[m] += member_limits_at(m, k, member_db_[m][k]);
      member_zone_[m] += member_zone_at(m, k, member_db_[m][k]);
    }
    std::size_t pair = 0;
    for (std::size_t a = 0; a < m_count; ++a)
      for (std::size_t b = a + 1; b < m_count; ++b, ++pair) {
        const double diff = member_db_[a][k] - member_db_[b][k];
        pair_agreement_[pair] += agreement_[pair * n + k] * diff * diff;
      }
  }
}

double Fit::member_limits_at(std::size_t m, std::size_t k, double d) const {
  const Problem& p = *problem_;
  double sum = squared_excess(d + p.fixed_db[m][k] - p.boost_ceiling_db);
  if (k >= p.q_split_count) sum += squared_excess(-d - p.max_cut_above_db);
  return sum;
}

double Fit::member_zone_at(std::size_t m, std::size_t k, double d) const {
  const Problem& p = *problem_;
  if (k < p.no_boost_below_index[m]) return squared_excess(d - (p.give_back_db[m] + 0.5));
  if (k >= p.boost_max_count) return squared_excess(d - 0.5);
  return 0.0;
}

std::size_t Fit::cross_count() const {
  return std::min<std::size_t>(std::min(problem_->cross.size(), problem_->members()), 8);
}

double Fit::total_power_at(std::size_t k, std::span<const C64> c) const {
  const Problem& p = *problem_;
  if (p.cross.empty()) {
    C64 s{};
    for (std::size_t m = 0; m < c.size(); ++m) s += p.shares[m][k] * c[m];
    return norm2(s);
  }
  const std::size_t crossed = std::min<std::size_t>(std::min(p.cross.size(), c.size()), 8);
  double pw = 0.0;
  for (std::size_t a = 0; a < crossed; ++a)
    for (std::size_t b = 0; b < crossed; ++b) pw += (c[a] * c[b].conj() * p.cross[a][b][k]).re;
  return pw;
}

void Fit::set(std::span<const double> x) {
  std::vector<bool> changed(bands_.size(), false);
  for (std::size_t j = 0; j < std::min(params_.size(), x.size()); ++j) {
    const FreeParam& fp = params_[j];
    eqmodel::Band& band = bands_[fp.band].band;
    const double old = value_of(band, fp.param);
    write(band, fp.param, limited(x[j], fp.bounds));
    if (value_of(band, fp.param) != old) changed[fp.band] = true;
  }
  if (std::find(changed.begin(), changed.end(), true) == changed.end()) return;
  for (std::size_t i = 0; i < bands_.size(); ++i)
    if (changed[i]) refresh(i);
  sum();
}

std::vector<double> Fit::x0() const {
  std::vector<double> out;
  out.reserve(params_.size());
  for (const FreeParam& fp : params_)
    out.push_back(limited(value_of(bands_[fp.band].band, fp.param), fp.bounds));
  return out;
}

double Fit::loss_with(const Trial* trial) const {
  const Problem& p = *problem_;
  const std::size_t n = p.freqs.size();
  const std::size_t m_count = p.members();
  const std::size_t swapped = trial ? trial->index : bands_.size();
  const Resp* old = trial && swapped < responses_.size() ? &responses_[swapped] : nullptr;
  const std::size_t swapped_member = old ? bands_[swapped].member : m_count;

  std::vector<double> total(n);
  double limits = 0.0, zone = 0.0, agreement = 0.0;
  if (m_count == 1) {
    for (std::size_t k = 0; k < n; ++k) {
      double t = db_sum_[k];
      if (old) t += trial->resp.db[k] - old->db[k];
      total[k] = t;
      limits += squared_excess(t + p.fixed_db[0][k] - p.boost_ceiling_db);
      if (k >= p.q_split_count) limits += squared_excess(-t - p.max_cut_above_db);
      if (k < p.no_boost_below_index[0]) zone += squared_excess(t - (p.give_back_db[0] + 0.5));
    }
  } else if (swapped_member < m_count) {
    // Only the swapped member and the total move: the other members' terms are as sum() left them.
    const std::size_t sm = swapped_member;
    const std::vector<C64>& product = products_[sm];
    const std::vector<C64>& others = others_[sm];
    const bool crossed = !p.cross.empty() && sm < cross_count();
    for (std::size_t m = 0; m < m_count; ++m)
      if (m != sm) {
        limits += member_limits_[m];
        zone += member_zone_[m];
      }
    const std::vector<C64>& rest = without_[swapped];
    const bool kept = rest.size() == n;
    for (std::size_t k = 0; k < n; ++k) {
      const C64 own = (kept ? rest[k] : product[k] / old->values[k]) * trial->resp.values[k];
      // The member's level with the trial band: its bands' levels, the old band's swapped out.
      const double base = member_db_[sm][k];
      double d = base + (trial->resp.db[k] - old->db[k]);
      if (!plain_level(base) || !plain_level(d)) d = power_db(norm2(own));
      if (p.cross.empty())
        total[k] = power_db(norm2(others[k] + p.shares[sm][k] * own));
      else if (crossed)
        total[k] = power_db(others_power_[sm][k] + norm2(own) * p.cross[sm][sm][k].re + (own * others[k]).re);
      else
        total[k] = total_db_[k];
      limits += member_limits_at(sm, k, d);
      zone += member_zone_at(sm, k, d);
      std::size_t pair = 0;
      for (std::size_t a = 0; a < m_count; ++a)
        for (std::size_t b = a + 1; b < m_count; ++b, ++pair) {
          if (a != sm && b != sm) continue;
          const double diff = (a == sm ? d : member_db_[a][k]) - (b == sm ? d : member_db_[b][k]);
          agreement += agreement_[pair * n + k] * diff * diff;
        }
    }
    std::size_t pair = 0;
    for (std::size_t a = 0; a < m_count; ++a)
      for (std::size_t b = a + 1; b < m_count; ++b, ++pair)
        if (a != sm && b != sm) agreement += pair_agreement_[pair];
  } else {
    total = total_db_;
    for (std::size_t m = 0; m < m_count; ++m) {
      limits += member_limits_[m];
      zone += member_zone_[m];
    }
    for (double a : pair_agreement_) agreement += a;
  }

  // From 10 kHz up only the mean level matters.
  const std::size_t top = p.below_10k;
  double mean = 0.0;
  if (top < n) {
    for (std::size_t k = top; k < n; ++k) mean += total[k];
    mean /= static_cast<double>(n - top);
  }
  double error = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const double miss = p.wanted[k] - (k < top ? total[k] : mean);
    error += miss * miss;
  }

  const auto band_at = [&](std::size_t i) -> const eqmodel::Band& {
    return i == swapped && old ? trial->band : effective_[i];
  };
  double costs = 0.0;
  for (std::size_t i = 0; i < bands_.size(); ++i)
    costs += i == swapped && old ? boost_cost(trial->band, trial->resp) : costs_[i];
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    const eqmodel::Band& a = band_at(i);
    if (a.kind != EqBandType::BoostCut) continue;
    for (std::size_t j = i + 1; j < bands_.size(); ++j) {
      const eqmodel::Band& b = band_at(j);
      if (bands_[i].member == bands_[j].member && b.kind == EqBandType::BoostCut)
        costs += closeness(a, b);
    }
  }

  const double count = static_cast<double>(n);
  const double penalties = AGREEMENT_WEIGHT * agreement + LIMITS_WEIGHT * limits + ZONE_WEIGHT * zone;
  return std::sqrt(error / count + penalties / count + costs);
}

std::vector<double> Fit::levels() const { return problem_->members() == 1 ? db_sum_ : total_db_; }

eqmodel::Band Fit::moved(std::size_t j, double value) const {
  const FreeParam& fp = params_[j];
  Fitted band = bands_[fp.band];
  write(band.band, fp.param, value);
  return band.effective(problem_->max_boost_db, problem_->boost_q_max);
}

Fit::Slopes Fit::slopes() const {
  const Problem& p = *problem_;
  const std::size_t n = p.freqs.size();
  const std::size_t m_count = p.members();
  const double count = static_cast<double>(n);
  const std::vector<double>& total = m_count == 1 ? db_sum_ : total_db_;

  // The error's slope in the summed level: from 10 kHz up through the mean.
  const std::size_t top = p.below_10k;
  double mean = 0.0;
  if (top < n) {
    for (std::size_t k = top; k < n; ++k) mean += total[k];
    mean /= static_cast<double>(n - top);
  }
  std::vector<double> error(n);
  double tail = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const double miss = p.wanted[k] - (k < top ? total[k] : mean);
    if (k < top)
      error[k] = -2.0 * miss / count;
    else
      tail += miss;
  }
  for (std::size_t k = top; k < n; ++k) error[k] = -2.0 * tail / static_cast<double>(n - top) / count;

  Slopes out;
  if (m_count == 1) {
    out.level.push_back(std::move(error));
    auto& level = out.level[0];
    for (std::size_t k = 0; k < n; ++k) {
      const double t = total[k];
      double limits = excess_slope(t + p.fixed_db[0][k] - p.boost_ceiling_db);
      if (k >= p.q_split_count) limits -= excess_slope(-t - p.max_cut_above_db);
      const double zone = k < p.no_boost_below_index[0] ? excess_slope(t - (p.give_back_db[0] + 0.5)) : 0.0;
      level[k] += (LIMITS_WEIGHT * limits + ZONE_WEIGHT * zone) / count;
    }
    return out;
  }

  out.level.assign(m_count, std::vector<double>(n, 0.0));
  out.sound.assign(m_count, std::vector<C64>(n));
  const std::size_t crossed = cross_count();
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t m = 0; m < m_count; ++m) {
      const double d = member_db_[m][k];
      double limits = excess_slope(d + p.fixed_db[m][k] - p.boost_ceiling_db);
      if (k >= p.q_split_count) limits -= excess_slope(-d - p.max_cut_above_db);
      double zone = 0.0;
      if (k < p.no_boost_below_index[m])
        zone = excess_slope(d - (p.give_back_db[m] + 0.5));
      else if (k >= p.boost_max_count)
        zone = excess_slope(d - 0.5);
      out.level[m][k] += (LIMITS_WEIGHT * limits + ZONE_WEIGHT * zone) / count;
    }
    std::size_t pair = 0;
    for (std::size_t a = 0; a < m_count; ++a)
      for (std::size_t b = a + 1; b < m_count; ++b, ++pair) {
        const double slope =
            AGREEMENT_WEIGHT * agreement_[pair * n + k] * 2.0 * (member_db_[a][k] - member_db_[b][k]) / count;
        out.level[a][k] += slope;
        out.level[b][k] -= slope;
      }
    // The summed power moves by Re(w·dc) when member m's equaliser moves by dc.
    const double through = error[k] * power_db_slope(total_power_[k]);
    for (std::size_t m = 0; m < m_count; ++m) {
      const C64 c = products_[m][k];
      C64 w{};
      if (p.cross.empty())
        w = 2.0 * (others_[m][k] + p.shares[m][k] * c).conj() * p.shares[m][k];
      else if (m < crossed)
        w = 2.0 * p.cross[m][m][k].re * c.conj() + others_[m][k];
      out.sound[m][k] = through * w;
    }
  }
  return out;
}

std::array<double, 3> Fit::band_gradient(std::size_t i, std::span<const double> x, double loss,
                                         const Slopes& slopes) const {
  const Problem& p = *problem_;
  const std::size_t n = p.freqs.size();
  const std::size_t member = bands_[i].member;
  const std::vector<double>* level = p.members() == 1          ? &slopes.level[0]
                                     : member < p.members()   ? &slopes.level[member]
                                                              : nullptr;
  const Resp& resp = responses_[i];
  const ampwire::eq::EqBiquad q = designed(effective_[i]);
  const Coefficients now = coefficients(q);

  // The squared loss's slopes in the band's dB (its member's level and its own cost) and in its
  // complex response, carried to the coefficients through |H|² = N(φ)/D(φ) and H = num/den.
  const double weight = boost_weight(effective_[i]);
  const std::size_t points = std::min(n, resp.db.size());
  double mean_square = 0.0;
  for (std::size_t k = 0; k < points; ++k) mean_square += resp.db[k] * resp.db[k];
  if (points > 0) mean_square /= static_cast<double>(points);
  const double own = points > 0 ? 2.0 * weight * weight / static_cast<double>(points) : 0.0;
  const auto [big_a, big_b, big_c, big_d, big_e, big_f] = power_form(q);
  std::array<double, 3> num{}, den{};  // Σ g·φ^e/N and Σ g·φ^e/D, e = 0, 1, 2
  if (level)
    for (std::size_t k = 0; k < points; ++k) {
      const double g = (*level)[k] + own * resp.db[k];
      const double phi = p.phi[k];
      const double gn = g / (big_a + phi * (phi * big_b - big_c));
      const double gd = g / (big_d + phi * (phi * big_e - big_f));
      num[0] += gn;
      num[1] += gn * phi;
      num[2] += gn * phi * phi;
      den[0] += gd;
      den[1] += gd * phi;
      den[2] += gd * phi * phi;
    }
  const double sigma = 2.0 * (q.b0 + q.b1 + q.b2);
  const double rho = -2.0 * (1 - q.a1 - q.a2);
  Coefficients slope = {
      num[0] * sigma + num[2] * q.b2 - num[1] * (q.b1 + 4 * q.b2),
      num[0] * sigma - num[1] * (q.b0 + q.b2),
      num[0] * sigma + num[2] * q.b0 - num[1] * (4 * q.b0 + q.b1),
      -(den[0] * rho - den[1] * (q.a2 - 1)),
      -(den[0] * rho - den[2] - den[1] * (q.a1 - 4)),
  };
  for (double& s : slope) s *= DB_PER_NEPER_OF_POWER;
  // The member's equaliser moves by its other bands' product times the band's change.
  if (member < slopes.sound.size() && i < without_.size() && without_[i].size() == n && resp.values.size() >= n) {
    const std::vector<C64>& sound = slopes.sound[member];
    const std::vector<C64>& rest = without_[i];
    Coefficients complex{};
    for (std::size_t k = 0; k < n; ++k) {
      const auto& [z1, z2] = p.unit_delays[k];
      const C64 d = C64{1, 0} - q.a1 * z1 - q.a2 * z2;
      const C64 y = sound[k] * rest[k] / d;
      const C64 yv = y * resp.values[k];
      complex[0] += y.re;
      complex[1] += (y * z1).re;
      complex[2] += (y * z2).re;
      complex[3] += (yv * z1).re;
      complex[4] += (yv * z2).re;
    }
    for (std::size_t c = 0; c < slope.size(); ++c) slope[c] += complex[c];
  }

  std::array<double, 3> out{};
  for (std::size_t j = 0; j < std::min(params_.size(), x.size()); ++j) {
    const FreeParam& fp = params_[j];
    if (fp.band != i) continue;
    const double h = base::max(std::fabs(x[j]), 1.0) * 1e-6;
    const double step = x[j] + h > fp.bounds.second ? -h : h;
    const eqmodel::Band band = moved(j, x[j] + step);
    const Coefficients next = coefficients(designed(band));
    double change = 0.0;
    for (std::size_t c = 0; c < slope.size(); ++c) change += slope[c] * (next[c] - now[c]);
    // The cost's share, moved with the band.
    change += 2.0 * weight * (boost_weight(band) - weight) * mean_square;
    // The closeness to the member's other bells, as the band's frequency and gain move.
    const double by_freq = (std::log10(band.freq_hz) - std::log10(effective_[i].freq_hz)) / step;
    const double by_gain = (band.gain_db - effective_[i].gain_db) / step;
    if (band.kind == EqBandType::BoostCut && (by_freq != 0.0 || by_gain != 0.0))
      for (std::size_t l = 0; l < bands_.size(); ++l)
        if (l != i && bands_[l].member == member && effective_[l].kind == EqBandType::BoostCut) {
          const auto [to_freq, to_gain] =
              closeness_slopes(effective_[i], effective_[l], (by_freq + by_gain) * step > 0.0 ? 1.0 : -1.0);
          change += (to_freq * by_freq + to_gain * by_gain) * step;
        }
    out[static_cast<std::size_t>(fp.param)] = change / step / (2.0 * loss);
  }
  return out;
}

std::vector<double> Fit::gradient(std::span<const double> x, double loss) const {
  std::vector<double> out(params_.size(), 0.0);
  if (!(loss > 0.0)) return out;  // at the loss's floor every way is up
  const Slopes s = slopes();
  std::vector<std::size_t> bands;
  for (const FreeParam& fp : params_)
    if (std::find(bands.begin(), bands.end(), fp.band) == bands.end()) bands.push_back(fp.band);
  const auto of_band = [&](std::size_t b) { return band_gradient(bands[b], x, loss, s); };
  std::vector<std::array<double, 3>> per_band;
  if (team_) {
    per_band = team_->map(bands.size(), of_band);
  } else {
    for (std::size_t b = 0; b < bands.size(); ++b) per_band.push_back(of_band(b));
  }
  for (std::size_t j = 0; j < std::min(params_.size(), x.size()); ++j) {
    const std::size_t b = static_cast<std::size_t>(std::find(bands.begin(), bands.end(), params_[j].band) - bands.begin());
    out[j] = per_band[b][static_cast<std::size_t>(params_[j].param)];
  }
  return out;
}

bool Fit::run(std::size_t limit) {
  const Problem& p = *problem_;
  if (params_.empty() || limit == 0) return !p.cancelled();
  const auto n = static_cast<unsigned>(params_.size());
  Opt opt(nlopt_create(NLOPT_LD_SLSQP, n));
  if (!opt) throw std::bad_alloc();
  std::vector<double> lower, upper;
  for (const FreeParam& fp : params_) {
    lower.push_back(fp.bounds.first);
    upper.push_back(fp.bounds.second);
  }
  // Each band of the gradient costs a pass over the grid; a few bands' worth is not worth a thread.
  const std::size_t threads = std::min(workers_, params_.size() / MIN_PARAMS_PER_THREAD);
  std::optional<Team> team;
  if (threads >= 2) team.emplace(threads);
  team_ = team ? &*team : nullptr;
  const struct Unset {
    Team*& team;
    ~Unset() { team = nullptr; }
  } unset{team_};
  Objective context{this, &p, opt.get(), nullptr};
  nlopt_set_lower_bounds(opt.get(), lower.data());
  nlopt_set_upper_bounds(opt.get(), upper.data());
  nlopt_set_min_objective(opt.get(), objective, &context);
  nlopt_set_maxeval(opt.get(), static_cast<int>(std::min<std::size_t>(limit, 1 << 30)));
  nlopt_set_ftol_rel(opt.get(), 1e-5);
  nlopt_set_ftol_abs(opt.get(), 1e-10);
  std::vector<double> x = x0();
  double final_loss = 0.0;
  // Whatever the minimiser reports (a limit reached, a round-off stop, a forced stop), its
  // final vector is the result.
  (void)nlopt_optimize(opt.get(), x.data(), &final_loss);
  if (context.failure) std::rethrow_exception(context.failure);
  if (p.cancelled()) return false;
  set(x);
  return true;
}

}  // namespace autoeq
