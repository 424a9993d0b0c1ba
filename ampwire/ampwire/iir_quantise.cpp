#include "ampwire/iir_quantise.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "base/numbers.hpp"

namespace ampwire::iir {

using error::Error;
using error::fail;
using error::Result;

namespace {

constexpr double kScale = 16777216.0;  // 2^24
constexpr double kBandFloor = 0.001;   // points more than 60 dB below the design's peak are ignored
constexpr std::size_t kBeam = 64;
constexpr int kMaxPasses = 6;

// One section's words in record order: b2, b1, b0, a2, a1.
using SectionWords = std::array<std::int64_t, 5>;
constexpr SectionWords kIdentity = {0, 0, UNITY_WORD, 0, 0};

bool fits_i32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

Biquad decode(const SectionWords& w) {
  return {static_cast<double>(w[2]) / kScale, static_cast<double>(w[1]) / kScale, static_cast<double>(w[0]) / kScale,
          static_cast<double>(w[4]) / kScale, static_cast<double>(w[3]) / kScale};
}

SectionWords section_of(const Words& words, std::size_t k) {
  return {words[5 * k], words[5 * k + 1], words[5 * k + 2], words[5 * k + 3], words[5 * k + 4]};
}

void store_section(Words& words, std::size_t k, const SectionWords& w) {
  for (std::size_t i = 0; i < 5; ++i) words[5 * k + i] = static_cast<std::int32_t>(w[i]);
}

// Half away from zero, in 64 bits; the callers check the 32-bit range.
std::optional<std::int64_t> round64(double v) {
  const double r = std::round(v);
  if (!std::isfinite(r) || std::fabs(r) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(r);
}

// ln|N|² and ln|D|² of one section at one point. The search evaluates a candidate that changes
// only a numerator (or only a denominator) against the other half computed once, so every
// log-magnitude of the search is formed as the same difference of the two.
struct LogParts {
  double num;
  double den;
};
LogParts log_parts(const Biquad& s, const Grid::Point& p) {
  Cx n, d;
  section_terms(s, p, n, d);
  return {std::log(n.re * n.re + n.im * n.im), std::log(d.re * d.re + d.im * d.im)};
}
double log_num(const Biquad& s, const Grid::Point& p) {
  Cx n, d;
  section_terms(s, p, n, d);
  return std::log(n.re * n.re + n.im * n.im);
}
double log_den(const Biquad& s, const Grid::Point& p) {
  Cx n, d;
  section_terms(s, p, n, d);
  return std::log(d.re * d.re + d.im * d.im);
}
// ln|H| in nepers.
double log_mag(const Biquad& s, const Grid::Point& p) {
  const auto parts = log_parts(s, p);
  return 0.5 * (parts.num - parts.den);
}

// The design's log-magnitude per section on the band, and the band's points.
struct Band {
  std::vector<Grid::Point> points;
  std::array<std::vector<double>, SECTIONS> design;  // d_k(p)
};

// Nothing when the design has no usable peak (nothing to fit).
std::optional<Band> make_band(const Designed& designed) {
  const Grid& grid = Grid::analysis();
  const auto ref = grid.magnitudes(designed);
  double peak = -std::numeric_limits<double>::infinity();
  for (double m : ref) peak = base::max(peak, m);
  if (!std::isfinite(peak) || !(peak > 0.0)) return std::nullopt;
  Band band;
  for (std::size_t i = 0; i < ref.size(); ++i) {
    if (ref[i] >= kBandFloor * peak) band.points.push_back(grid.points()[i]);
  }
  for (std::size_t k = 0; k < SECTIONS; ++k) {
    auto& d = band.design[k];
    d.reserve(band.points.size());
    for (const auto& p : band.points) d.push_back(log_mag(designed[k], p));
  }
  return band;
}

// ---- structured candidates and the beam -------------------------------------------------------

// The plain rounding, then up to five denominators with up to four numerators each.
constexpr std::size_t kMaxDens = 5;
constexpr std::size_t kMaxCandidates = 1 + kMaxDens * 4;

// A list that holds at most N values in place: the search builds many and may allocate none.
template <class T, std::size_t N>
class FixedList {
 public:
  void push(const T& v) { items_[size_++] = v; }
  bool contains(const T& v) const { return std::find(begin(), end(), v) != end(); }
  std::size_t size() const { return size_; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + size_; }

 private:
  std::array<T, N> items_{};
  std::size_t size_ = 0;
};

using SectionCandidates = FixedList<SectionWords, kMaxCandidates>;

// The candidate words of one section: the plain rounding first, then denominators moved so that
// the DC value of 1 − a1 − a2 lands on the integers around its exact value, each with numerators
// that keep a zero at DC or at half the clock, or else the section's DC gain.
std::optional<SectionCandidates> section_candidates(const Biquad& s) {
  const double b0u = s.b0 * kScale, b1u = s.b1 * kScale, b2u = s.b2 * kScale;
  const double a1u = s.a1 * kScale, a2u = s.a2 * kScale;
  const auto B0 = round64(b0u), B1 = round64(b1u), B2 = round64(b2u), A1 = round64(a1u), A2 = round64(a2u);
  if (!B0 || !B1 || !B2 || !A1 || !A2) return std::nullopt;
  for (auto v : {*B0, *B1, *B2, *A1, *A2}) {
    if (!fits_i32(v)) return std::nullopt;
  }
  SectionCandidates out;
  out.push({*B2, *B1, *B0, *A2, *A1});
  if (s.is_pass_through()) return out;

  const double dc = kScale - a1u - a2u;
  FixedList<std::pair<std::int64_t, std::int64_t>, kMaxDens> dens;  // (a2, a1)
  dens.push({*A2, *A1});
  if (a1u != 0.0 || a2u != 0.0) {
    const auto lo = round64(std::floor(dc)), hi = round64(std::ceil(dc));
    if (lo && hi) {
      const std::int64_t S = static_cast<std::int64_t>(UNITY_WORD) - *A2;
      for (std::int64_t target : {*lo - 1, *lo, *hi, *hi + 1}) dens.push({*A2, S - target});
    }
  }
  const double tol = 1e-9 * std::max({std::fabs(b0u), std::fabs(b1u), std::fabs(b2u), 1.0});
  const double nsum_u = b0u + b1u + b2u;
  for (const auto& [a2c, a1c] : dens) {
    FixedList<std::array<std::int64_t, 3>, 4> nums;  // (b0, b1, b2)
    nums.push({*B0, *B1, *B2});
    if (std::fabs(nsum_u) <= tol) {
      nums.push({*B0, -(*B0 + *B2), *B2});
    } else if (std::fabs(b0u - b1u + b2u) <= tol) {
      nums.push({*B0, *B0 + *B2, *B2});
    } else if (dc != 0.0) {
      const double dc_c = static_cast<double>(static_cast<std::int64_t>(UNITY_WORD) - a1c - a2c);
      if (const auto nsum = round64(nsum_u * dc_c / dc)) {
        for (std::int64_t d : {-1, 0, 1}) nums.push({*B0, *nsum + d - *B0 - *B2, *B2});
      }
    }
    for (const auto& n : nums) {
      const SectionWords w{n[2], n[1], n[0], a2c, a1c};
      const bool small = std::all_of(w.begin(), w.end(), [](std::int64_t v) { return v > -(1LL << 31) && v < (1LL << 31); });
      if (small && !out.contains(w)) out.push(w);
    }
  }
  return out;
}

// The beam search over the sections. Its buffers are sized once per channel and reused by every
// section and state: the search itself allocates nothing.
class BeamSearch {
 public:
  BeamSearch(const Designed& designed, const Band& band)
      : designed_(designed),
        band_(band),
        n_(band.points.size()),
        // One block for every row: the allocator keeps a single large block for the next
        // channel rather than returning its pages and faulting them in again.
        rows_((2 * kMaxCandidates + kMaxDens + 2 * kBeam) * n_, 0.0) {
    std::span<double> rest(rows_);
    const auto take = [&](std::size_t count) {
      const auto out = rest.first(count * n_);
      rest = rest.subspan(count * n_);
      return out;
    };
    num_logs_ = take(kMaxCandidates);
    den_logs_ = take(kMaxDens);
    err_ = take(kMaxCandidates);
    sums_ = take(kBeam);
    next_sums_ = take(kBeam);
    scored_.reserve(kBeam * kMaxCandidates);
    kept_.reserve(kBeam + 1);
  }

  // The best words and their summed error on the band; nothing when the search has to be
  // abandoned.
  std::optional<std::pair<Words, std::vector<double>>> run() {
    std::size_t states = 1;  // the empty combination, whose sum is zero
    for (std::size_t k = 0; k < SECTIONS; ++k) {
      if (!errors_of(k)) return std::nullopt;
      states = extend(k, states);
    }
    Words words{};
    for (std::size_t k = 0; k < SECTIONS; ++k) store_section(words, k, chosen_[k][choice_[0][k]]);
    const auto sum = row(sums_, 0);
    return std::pair{words, std::vector<double>(sum.begin(), sum.end())};
  }

 private:
  using Choice = std::array<std::uint8_t, SECTIONS>;

  struct Scored {
    double cost;
    std::size_t state;
    std::size_t cand;
  };

  std::span<double> row(std::span<double> rows, std::size_t i) const { return rows.subspan(i * n_, n_); }

  // The stable candidates of section k with a finite error everywhere, and their errors
  // ln|H_c| − d_k. Candidates share numerators and denominators, so each distinct one is
  // evaluated once; the log-magnitude is the same difference of the two halves either way.
  bool errors_of(std::size_t k) {
    const auto list = section_candidates(designed_[k]);
    if (!list) return false;
    FixedList<std::array<std::int64_t, 3>, kMaxCandidates> nums;  // (b2, b1, b0) of num_logs_ rows
    FixedList<std::array<std::int64_t, 2>, kMaxDens> dens;         // (a2, a1) of den_logs_ rows
    auto& kept = chosen_[k];
    kept = {};
    const auto& d = band_.design[k];
    for (const auto& w : *list) {
      const Biquad b = decode(w);
      if (!b.stable()) continue;
      const std::array<std::int64_t, 3> num{w[0], w[1], w[2]};
      const std::array<std::int64_t, 2> den{w[3], w[4]};
      const auto num_logs = [&](std::span<double> out) {
        for (std::size_t p = 0; p < n_; ++p) out[p] = log_num(b, band_.points[p]);
      };
      const auto den_logs = [&](std::span<double> out) {
        for (std::size_t p = 0; p < n_; ++p) out[p] = log_den(b, band_.points[p]);
      };
      const std::size_t ni = index_of(nums, num, num_logs, num_logs_);
      const std::size_t di = index_of(dens, den, den_logs, den_logs_);
      const auto ln_n = row(num_logs_, ni), ln_d = row(den_logs_, di);
      const auto err = row(err_, kept.size());
      bool finite = true;
      for (std::size_t p = 0; p < n_ && finite; ++p) {
        err[p] = 0.5 * (ln_n[p] - ln_d[p]) - d[p];
        finite = std::isfinite(err[p]);
      }
      if (finite) kept.push(w);
    }
    return kept.size() > 0;
  }

  // Where `key` stands among the halves already evaluated; a new one is evaluated into the next
  // row of `logs`.
  template <class Key, std::size_t N, class Fill>
  std::size_t index_of(FixedList<Key, N>& keys, const Key& key, Fill fill, std::span<double> logs) {
    const auto found = std::find(keys.begin(), keys.end(), key);
    if (found != keys.end()) return static_cast<std::size_t>(found - keys.begin());
    fill(row(logs, keys.size()));
    keys.push(key);
    return keys.size() - 1;
  }

  // Every state extended by every candidate of section k; the kBeam best become the states.
  std::size_t extend(std::size_t k, std::size_t states) {
    const std::size_t count = chosen_[k].size();
    scored_.clear();
    // The kBeam smallest costs so far, as a max-heap: a combination whose partial spread already
    // exceeds the largest of them cannot reach the beam, so it is dropped early.
    kept_.clear();
    for (std::size_t s = 0; s < states; ++s) {
      const auto sum = row(sums_, s);
      for (std::size_t c = 0; c < count; ++c) {
        const auto err = row(err_, c);
        const double limit = kept_.size() < kBeam ? std::numeric_limits<double>::infinity() : kept_.front();
        // The spread is the same whatever order the points are taken in, and a combination is
        // dropped exactly when its whole spread exceeds the limit; so the two points that ended
        // the last dropped combination are tried first, and usually end this one too.
        const double a = sum[probe_hi_] + err[probe_hi_], b = sum[probe_lo_] + err[probe_lo_];
        double hi = a > b ? a : b, lo = a < b ? a : b;
        std::size_t hi_at = a > b ? probe_hi_ : probe_lo_, lo_at = a < b ? probe_hi_ : probe_lo_;
        bool dropped = hi - lo > limit;
        for (std::size_t p = 0; p < n_ && !dropped; ++p) {
          const double v = sum[p] + err[p];
          if (v > hi) {
            hi = v;
            hi_at = p;
          }
          if (v < lo) {
            lo = v;
            lo_at = p;
          }
          if (hi - lo > limit) {
            dropped = true;
            probe_hi_ = hi_at;
            probe_lo_ = lo_at;
          }
        }
        if (dropped) continue;
        const double cost = hi - lo;
        scored_.push_back({cost, s, c});
        kept_.push_back(cost);
        std::push_heap(kept_.begin(), kept_.end());
        if (kept_.size() > kBeam) {
          std::pop_heap(kept_.begin(), kept_.end());
          kept_.pop_back();
        }
      }
    }
    // Ties keep the order of evaluation (state, then candidate), as a stable sort would.
    const auto best = scored_.begin() + static_cast<std::ptrdiff_t>(std::min(scored_.size(), kBeam));
    std::partial_sort(scored_.begin(), best, scored_.end(), [](const Scored& a, const Scored& b) {
      if (const int c = base::total_cmp(a.cost, b.cost); c != 0) return c < 0;
      return a.state != b.state ? a.state < b.state : a.cand < b.cand;
    });
    const std::size_t next = static_cast<std::size_t>(best - scored_.begin());
    for (std::size_t i = 0; i < next; ++i) {
      const auto& sc = scored_[i];
      next_choice_[i] = choice_[sc.state];
      next_choice_[i][k] = static_cast<std::uint8_t>(sc.cand);
      const auto from = row(sums_, sc.state), to = row(next_sums_, i), err = row(err_, sc.cand);
      for (std::size_t p = 0; p < n_; ++p) to[p] = from[p] + err[p];
    }
    std::swap(sums_, next_sums_);
    choice_.swap(next_choice_);
    return next;
  }

  const Designed& designed_;
  const Band& band_;
  std::size_t n_;
  std::array<SectionCandidates, SECTIONS> chosen_{};  // the kept candidates' words, per section
  std::vector<double> rows_;
  std::span<double> num_logs_, den_logs_;  // ln|N|² and ln|D|² rows of one section
  std::span<double> err_;                  // a row per kept candidate of one section
  std::span<double> sums_, next_sums_;     // a row per state
  std::array<Choice, kBeam> choice_{}, next_choice_{};
  std::vector<Scored> scored_;
  std::vector<double> kept_;
  std::size_t probe_hi_ = 0, probe_lo_ = 0;
};

// Moves the constant part of the cascade's error out: into a free pass-through section, or into
// the numerator of the section with the largest numerator word, keeping its zeros at DC or at
// half the clock.
void centre_gain(Words& words, const std::vector<double>& sum) {
  double hi = -std::numeric_limits<double>::infinity(), lo = std::numeric_limits<double>::infinity();
  for (double v : sum) {
    hi = base::max(hi, v);
    lo = base::min(lo, v);
  }
  const double c = std::exp(-(hi + lo) / 2.0);
  if (!(std::fabs(c - 1.0) > 1e-9)) return;
  for (std::size_t k = 0; k < SECTIONS; ++k) {
    if (section_of(words, k) == kIdentity) {
      const auto g = round64(c * kScale);
      if (g && fits_i32(*g)) store_section(words, k, {0, 0, *g, 0, 0});
      return;
    }
  }
  std::size_t pick = 0;
  std::int64_t largest = -1;
  for (std::size_t k = 0; k < SECTIONS; ++k) {
    const auto w = section_of(words, k);
    const std::int64_t m = std::max({std::llabs(w[0]), std::llabs(w[1]), std::llabs(w[2])});
    if (m >= largest) {  // ties go to the later section
      largest = m;
      pick = k;
    }
  }
  auto w = section_of(words, pick);
  const std::int64_t B2 = w[0], B1 = w[1], B0 = w[2];
  const auto b0 = round64(c * static_cast<double>(B0)), b2 = round64(c * static_cast<double>(B2));
  if (!b0 || !b2) return;
  std::optional<std::int64_t> b1;
  if (B0 + B1 + B2 == 0) {
    b1 = -(*b0 + *b2);
  } else if (B0 - B1 + B2 == 0) {
    b1 = *b0 + *b2;
  } else {
    b1 = round64(c * static_cast<double>(B1));
  }
  if (!b1 || !fits_i32(*b0) || !fits_i32(*b1) || !fits_i32(*b2)) return;
  w[0] = *b2, w[1] = *b1, w[2] = *b0;
  store_section(words, pick, w);
}

// ---- local search -------------------------------------------------------------------------------

class LocalSearch {
 public:
  LocalSearch(const Band& band, const Words& words) : band_(band), words_(words), n_(band.points.size()) {
    e_.assign(n_, 0.0);
    for (std::size_t k = 0; k < SECTIONS; ++k) {
      q_[k].resize(n_);
      num_[k].resize(n_);
      den_[k].resize(n_);
      const Biquad b = decode(section_of(words_, k));
      for (std::size_t p = 0; p < n_; ++p) {
        const auto parts = log_parts(b, band_.points[p]);
        num_[k][p] = parts.num;
        den_[k][p] = parts.den;
        q_[k][p] = 0.5 * (parts.num - parts.den);
        e_[p] += q_[k][p] - band_.design[k][p];
      }
    }
    r_.resize(n_);
    fixed_.resize(n_);
    trial_.resize(n_);
    moved_num_.resize(n_);
    moved_den_.resize(n_);
    still_i_.resize(n_);
    still_j_.resize(n_);
  }

  Words run() {
    int passes = 0;
    while (passes < kMaxPasses) {
      const bool changed = pass();
      ++passes;
      if (changed) continue;
      if (!pair_stage()) break;
    }
    return words_;
  }

 private:
  // A step of ±1 on one section's a1 word, as the pair stage weighs it.
  struct Step {
    bool usable = false;      // within range and stable
    std::vector<double> den;  // its ln|D|²
    std::vector<double> err;  // its log-magnitude less the design's
  };

  double worst() const {
    double m = 0.0;
    for (double v : e_) m = base::max(m, std::fabs(v));
    return m;
  }

  // max over p of |base(p) + term(p)| if it stays below `best`, else nothing (NaN too). The
  // answer does not depend on the order of the points, so the last few points where an attempt
  // failed are tried first: a candidate no better than the best almost always fails at one.
  template <class Term>
  std::optional<double> cost_below(const std::vector<double>& base, double best, Term term) {
    for (std::size_t p : probes_) {
      if (!(std::fabs(base[p] + term(p)) < best)) return std::nullopt;
    }
    double m = 0.0;
    for (std::size_t p = 0; p < n_; ++p) {
      const double v = std::fabs(base[p] + term(p));
      if (!(v < best)) {
        probes_[next_probe_] = p;
        next_probe_ = (next_probe_ + 1) % probes_.size();
        return std::nullopt;
      }
      m = v > m ? v : m;
    }
    return m;
  }

  // One pass of single-section moves; true when a section changed.
  bool pass() {
    bool changed = false;
    for (std::size_t k = 0; k < SECTIONS; ++k) {
      const SectionWords cur = section_of(words_, k);
      if (cur == kIdentity) continue;
      const auto& d = band_.design[k];
      for (std::size_t p = 0; p < n_; ++p) r_[p] = e_[p] - (q_[k][p] - d[p]);
      double best = worst();
      std::optional<SectionWords> found;
      // Which half of the best move so far is new; its logs wait in moved_num_ / moved_den_.
      bool num_moved = false, den_moved = false;

      // `kept` holds the logs of the half that does not move, already known: ln|N|² of `base`
      // for pole moves, ln|D|² for zero moves. The candidate being weighed writes the logs of
      // its own half to trial_; one that completes its evaluation and wins keeps them.
      auto try_moves = [&](const SectionWords& base, bool poles, int reach,
                           const std::vector<double>& kept) {
        for (std::size_t p = 0; p < n_; ++p) {
          fixed_[p] = poles ? r_[p] + 0.5 * kept[p] - d[p] : r_[p] - 0.5 * kept[p] - d[p];
        }
        const std::size_t first = poles ? 3 : 0, count = poles ? 2 : 3;
        const int width = 2 * reach + 1;
        int total = 1;
        for (std::size_t i = 0; i < count; ++i) total *= width;
        for (int idx = 0; idx < total; ++idx) {
          // Cartesian product, first word outermost, offsets ascending.
          SectionWords cand = base;
          bool zero = true, ok = true;
          int rest = idx;
          for (std::size_t i = count; i-- > 0;) {
            const int off = rest % width - reach;
            rest /= width;
            cand[first + i] += off;
            zero = zero && off == 0;
            ok = ok && fits_i32(cand[first + i]);
          }
          if (zero || !ok) continue;
          const Biquad cb = decode(cand);
          if (!cb.stable()) continue;
          const auto pole_term = [&](std::size_t p) {
            trial_[p] = log_den(cb, band_.points[p]);
            return -0.5 * trial_[p];
          };
          const auto zero_term = [&](std::size_t p) {
            trial_[p] = log_num(cb, band_.points[p]);
            return 0.5 * trial_[p];
          };
          const auto cost = poles ? cost_below(fixed_, best, pole_term) : cost_below(fixed_, best, zero_term);
          if (cost) {
            best = *cost;
            found = cand;
            (poles ? moved_den_ : moved_num_).swap(trial_);
            (poles ? den_moved : num_moved) = true;
          }
        }
      };
      if (cur[3] != 0 || cur[4] != 0) try_moves(cur, true, 2, num_[k]);
      try_moves(found ? *found : cur, false, 1, den_moved ? moved_den_ : den_[k]);

      if (found) {
        apply(k, *found, num_moved ? &moved_num_ : nullptr, den_moved ? &moved_den_ : nullptr);
        changed = true;
      }
    }
    return changed;
  }

  // The steps of ±1 on section k's a1 word (index 0 for −1, 1 for +1), evaluated once until the
  // section changes.
  const std::array<Step, 2>& steps(std::size_t k) {
    if (steps_fresh_[k]) return steps_[k];
    const SectionWords w = section_of(words_, k);
    const auto& dk = band_.design[k];
    for (int s : {-1, 1}) {
      Step& step = steps_[k][s < 0 ? 0 : 1];
      SectionWords c = w;
      c[4] += s;
      const Biquad cb = decode(c);
      step.usable = fits_i32(c[4]) && cb.stable();
      if (!step.usable) continue;
      // Only the denominator moves: the numerator's logs are the section's own.
      step.den.resize(n_);
      step.err.resize(n_);
      for (std::size_t p = 0; p < n_; ++p) {
        step.den[p] = log_den(cb, band_.points[p]);
        step.err[p] = 0.5 * (num_[k][p] - step.den[p]) - dk[p];
      }
    }
    steps_fresh_[k] = true;
    return steps_[k];
  }

  // Steps of ±1 on the a1 words of two pole sections at once; true when a pair was applied.
  bool pair_stage() {
    std::array<std::size_t, SECTIONS> poles{};
    std::size_t count = 0;
    for (std::size_t k = 0; k < SECTIONS; ++k) {
      const auto w = section_of(words_, k);
      if (w != kIdentity && (w[3] != 0 || w[4] != 0)) poles[count++] = k;
    }
    bool applied = false;
    for (std::size_t a = 0; a < count; ++a) {
      for (std::size_t b = a + 1; b < count; ++b) {
        const std::size_t i = poles[a], j = poles[b];
        const auto& di = band_.design[i];
        const auto& dj = band_.design[j];
        for (std::size_t p = 0; p < n_; ++p) r_[p] = e_[p] - (q_[i][p] - di[p]) - (q_[j][p] - dj[p]);
        double best = worst();
        // (q'(p) − d(p)) of each step, or nothing when the step leaves the range or the section
        // turns unstable; the middle one is the section as it is.
        const auto errors = [&](std::size_t k, const std::array<Step, 2>& st, std::vector<double>& still) {
          const auto& dk = band_.design[k];
          for (std::size_t p = 0; p < n_; ++p) still[p] = q_[k][p] - dk[p];
          return std::array<const double*, 3>{st[0].usable ? st[0].err.data() : nullptr, still.data(),
                                              st[1].usable ? st[1].err.data() : nullptr};
        };
        const auto vi = errors(i, steps(i), still_i_);
        const auto vj = errors(j, steps(j), still_j_);
        std::optional<std::pair<int, int>> chosen;
        for (int a1i = -1; a1i <= 1; ++a1i) {
          for (int a1j = -1; a1j <= 1; ++a1j) {
            if (a1i == 0 && a1j == 0) continue;
            const double* ei = vi[static_cast<std::size_t>(a1i + 1)];
            const double* ej = vj[static_cast<std::size_t>(a1j + 1)];
            if (ei == nullptr || ej == nullptr) continue;
            const auto cost = cost_below(r_, best, [&](std::size_t p) { return ei[p] + ej[p]; });
            if (cost) {
              best = *cost;
              chosen = {a1i, a1j};
            }
          }
        }
        if (chosen) {
          step_to(i, chosen->first);
          step_to(j, chosen->second);
          applied = true;
        }
      }
    }
    return applied;
  }

  // Section k moved by `s` (−1, 0 or +1) on its a1 word, with the step's logs.
  void step_to(std::size_t k, int s) {
    auto w = section_of(words_, k);
    w[4] += s;
    apply(k, w, nullptr, s == 0 ? nullptr : &steps_[k][s < 0 ? 0 : 1].den);
  }

  // New words for section k: its log-magnitudes and the cascade's error follow. `num` and `den`
  // hold the logs of the halves that changed (nothing: the half is unchanged); they are swapped
  // in, so the caller's buffers receive the old ones.
  void apply(std::size_t k, const SectionWords& w, std::vector<double>* num, std::vector<double>* den) {
    store_section(words_, k, w);
    if (num != nullptr) num_[k].swap(*num);
    if (den != nullptr) den_[k].swap(*den);
    steps_fresh_[k] = false;
    const auto& d = band_.design[k];
    for (std::size_t p = 0; p < n_; ++p) {
      const double old = q_[k][p];
      q_[k][p] = 0.5 * (num_[k][p] - den_[k][p]);
      e_[p] += (q_[k][p] - d[p]) - (old - d[p]);
    }
  }

  const Band& band_;
  Words words_;
  std::size_t n_;
  // Per section on the band: ln|H| (q_) and the two halves it is made of, ln|N|² and ln|D|².
  std::array<std::vector<double>, SECTIONS> q_, num_, den_;
  std::vector<double> e_, r_, fixed_, trial_, moved_num_, moved_den_, still_i_, still_j_;
  std::array<std::array<Step, 2>, SECTIONS> steps_;
  std::array<bool, SECTIONS> steps_fresh_{};
  std::array<std::size_t, 4> probes_{};  // where recent attempts failed
  std::size_t next_probe_ = 0;
};

}  // namespace

// ---- fold_gain ------------------------------------------------------------------------------------

Result<Folded> fold_gain(std::span<const Biquad> biquads, bool invert, bool verbatim, double gain_db) {
  if (biquads.size() > SECTIONS) {
    return fail(Error::invalid_argument(fmt::format("{} biquads, at most {} per channel", biquads.size(), SECTIONS)));
  }
  if (!std::isfinite(gain_db)) return fail(Error::out_of_range("channel gain (dB)", gain_db));
  for (std::size_t i = 0; i < biquads.size(); ++i) {
    const auto& b = biquads[i];
    if (!(std::isfinite(b.b0) && std::isfinite(b.b1) && std::isfinite(b.b2) && std::isfinite(b.a1) && std::isfinite(b.a2))) {
      return fail(Error::invalid_argument(fmt::format("biquad {}: non-finite coefficient", i + 1)));
    }
    if (!b.stable()) {
      return fail(Error::invalid_argument(fmt::format("biquad {}: unstable (a1 = {}, a2 = {}; need |a2| < 1 and |a1| < 1 − a2)",
                                                      i + 1, base::plain(b.a1), base::plain(b.a2))));
    }
  }

  Folded out;
  std::copy(biquads.begin(), biquads.end(), out.biquads.begin());
  double g = std::pow(10.0, gain_db / 20.0);
  if (invert) g = -g;
  auto scale = [](Biquad& b, double f) {
    b.b0 *= f;
    b.b1 *= f;
    b.b2 *= f;
  };

  if (!verbatim) {
    // Every section peaks at 0 dB, so no intermediate signal clips; the peaks join the gain.
    for (auto& b : out.biquads) {
      if (b.is_pass_through()) continue;
      double peak = -std::numeric_limits<double>::infinity();
      for (double m : Grid::analysis().magnitudes(std::span(&b, 1))) peak = base::max(peak, m);
      if (std::isfinite(peak) && peak > 0.0) {
        b.b0 /= peak;
        b.b1 /= peak;
        b.b2 /= peak;
        g *= peak;
      }
    }
    const auto active = static_cast<std::size_t>(
        std::count_if(out.biquads.begin(), out.biquads.end(), [](const Biquad& b) { return !b.is_pass_through(); }));
    auto free = std::find_if(out.biquads.begin(), out.biquads.end(), [](const Biquad& b) { return b.is_pass_through(); });
    if (active > 0 && std::fabs(g) <= 16.0 && free != out.biquads.end()) {
      *free = Biquad{g, 0.0, 0.0, 0.0, 0.0};
      out.gain = g;
      return out;
    }
    if (active > 0 && (std::fabs(g) > 16.0 || std::fabs(g) < 1.0 / 64.0 || std::isnan(g))) {
      // Too much (or too little) for one section's words: an equal share in every active one.
      const double r = std::pow(std::fabs(g), 1.0 / static_cast<double>(active));
      for (auto& b : out.biquads) {
        if (!b.is_pass_through()) scale(b, r);
      }
      if (g < 0.0) scale(out.biquads[0], -1.0);
      out.gain = g;
      out.spread = true;
      return out;
    }
  }
  scale(out.biquads[0], g);
  out.gain = g;
  return out;
}

// ---- quantise and assess ------------------------------------------------------------------------

Result<Quantised> quantise(const Designed& designed) {
  Words words{};
  for (std::size_t k = 0; k < SECTIONS; ++k) {
    const auto& b = designed[k];
    const std::array<double, 5> in = {b.b2, b.b1, b.b0, b.a2, b.a1};
    for (std::size_t i = 0; i < 5; ++i) {
      const auto w = to_word(in[i]);
      if (!w) {
        return fail(Error::invalid_argument(
            fmt::format("biquad {}: a coefficient is outside the 8.24 range (|x| < 128): {}", k + 1, b.debug())));
      }
      words[5 * k + i] = *w;
    }
  }
  return assess(designed, words);
}

Result<Quantised> assess(const Designed& designed, const Words& words) {
  Quantised out;
  out.words = words;
  Designed quantised;
  for (std::size_t k = 0; k < SECTIONS; ++k) {
    quantised[k] = decode(section_of(words, k));
    if (!quantised[k].stable()) {
      return fail(Error::invalid_argument(fmt::format("biquad {}: unstable after 8.24 quantisation", k + 1)));
    }
    for (double c : {designed[k].b0, designed[k].b1, designed[k].b2}) {
      if (c != 0.0) out.smallest_coefficient = base::min(out.smallest_coefficient, std::fabs(c));
    }
  }

  const Grid& grid = Grid::analysis();
  const auto f = grid.freqs();
  const auto ref = grid.magnitudes(designed);
  const auto q = grid.magnitudes(quantised);
  double peak = -std::numeric_limits<double>::infinity();
  for (double m : ref) peak = base::max(peak, m);
  if (peak <= 0.0) return out;

  double worst_excess = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < ref.size(); ++i) {
    if (ref[i] < kBandFloor * peak) continue;
    const double dev = q[i] <= 0.0 ? std::numeric_limits<double>::infinity() : std::fabs(20.0 * std::log10(q[i] / ref[i]));
    if (dev > out.max_deviation_db) {
      out.max_deviation_db = dev;
      out.max_deviation_hz = f[i];
    }
    // A 0.5 % shift in frequency changes the response by 0.005 times its local slope (dB per
    // neper of frequency); that much more is tolerated on steep parts.
    double slope = 0.0;
    if (f[i] > 0.0 && ref[i] > 0.0) {
      auto side = [&](std::size_t j) {
        if (f[j] > 0.0 && ref[j] > 0.0) slope = base::max(slope, std::fabs(20.0 * std::log10(ref[j] / ref[i]) / std::log(f[j] / f[i])));
      };
      if (i > 0) side(i - 1);
      if (i + 1 < ref.size()) side(i + 1);
    }
    const double tol = 0.1 + 0.005 * slope;
    if (!(dev <= tol)) out.within_tolerance = false;
    const double excess = std::isnan(dev) ? std::numeric_limits<double>::infinity() : dev - tol;
    if (excess > worst_excess) {
      worst_excess = excess;
      out.worst_deviation_db = dev;
      out.worst_hz = f[i];
      out.worst_tolerance_db = tol;
    }
  }
  return out;
}

// ---- quantise_optimised ---------------------------------------------------------------------------

Result<Quantised> quantise_optimised(const Designed& designed) {
  auto r0 = quantise(designed);
  if (!r0) return r0;
  if (r0->max_deviation_db <= 0.01) return r0;

  Words words = r0->words;
  if (const auto band = make_band(designed)) {
    if (auto found = BeamSearch(designed, *band).run()) {
      words = found->first;
      centre_gain(words, found->second);
    }
    words = LocalSearch(*band, words).run();
  }

  auto r1 = assess(designed, words);
  if (!r1) return r1;
  const bool same_verdict = r0->within_tolerance == r1->within_tolerance;
  if ((same_verdict && r1->max_deviation_db < r0->max_deviation_db) || (r1->within_tolerance && !r0->within_tolerance)) {
    return r1;
  }
  return r0;
}

}  // namespace ampwire::iir
