#include "ampwire/iir_quantise.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <queue>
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

// The candidate words of one section: the plain rounding first, then denominators moved so that
// the DC value of 1 − a1 − a2 lands on the integers around its exact value, each with numerators
// that keep a zero at DC or at half the clock, or else the section's DC gain.
std::optional<std::vector<SectionWords>> section_candidates(const Biquad& s) {
  const double b0u = s.b0 * kScale, b1u = s.b1 * kScale, b2u = s.b2 * kScale;
  const double a1u = s.a1 * kScale, a2u = s.a2 * kScale;
  const auto B0 = round64(b0u), B1 = round64(b1u), B2 = round64(b2u), A1 = round64(a1u), A2 = round64(a2u);
  if (!B0 || !B1 || !B2 || !A1 || !A2) return std::nullopt;
  for (auto v : {*B0, *B1, *B2, *A1, *A2}) {
    if (!fits_i32(v)) return std::nullopt;
  }
  std::vector<SectionWords> out{{*B2, *B1, *B0, *A2, *A1}};
  if (s.is_pass_through()) return out;

  const double dc = kScale - a1u - a2u;
  std::vector<std::pair<std::int64_t, std::int64_t>> dens{{*A2, *A1}};  // (a2, a1)
  if (a1u != 0.0 || a2u != 0.0) {
    const auto lo = round64(std::floor(dc)), hi = round64(std::ceil(dc));
    if (lo && hi) {
      const std::int64_t S = static_cast<std::int64_t>(UNITY_WORD) - *A2;
      for (std::int64_t target : {*lo - 1, *lo, *hi, *hi + 1}) dens.emplace_back(*A2, S - target);
    }
  }
  const double tol = 1e-9 * std::max({std::fabs(b0u), std::fabs(b1u), std::fabs(b2u), 1.0});
  const double nsum_u = b0u + b1u + b2u;
  for (const auto& [a2c, a1c] : dens) {
    std::vector<std::array<std::int64_t, 3>> nums{{*B0, *B1, *B2}};  // (b0, b1, b2)
    if (std::fabs(nsum_u) <= tol) {
      nums.push_back({*B0, -(*B0 + *B2), *B2});
    } else if (std::fabs(b0u - b1u + b2u) <= tol) {
      nums.push_back({*B0, *B0 + *B2, *B2});
    } else if (dc != 0.0) {
      const double dc_c = static_cast<double>(static_cast<std::int64_t>(UNITY_WORD) - a1c - a2c);
      if (const auto nsum = round64(nsum_u * dc_c / dc)) {
        for (std::int64_t d : {-1, 0, 1}) nums.push_back({*B0, *nsum + d - *B0 - *B2, *B2});
      }
    }
    for (const auto& n : nums) {
      const SectionWords w{n[2], n[1], n[0], a2c, a1c};
      const bool small = std::all_of(w.begin(), w.end(), [](std::int64_t v) { return v > -(1LL << 31) && v < (1LL << 31); });
      if (small && std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
    }
  }
  return out;
}

struct Candidate {
  SectionWords words;
  std::vector<double> err;  // ln|H_c| − d_k on the band
};

struct State {
  std::array<std::uint8_t, SECTIONS> choice{};
  std::vector<double> sum;
};

// The beam search over the sections; nothing when it has to be abandoned.
std::optional<std::pair<Words, std::vector<double>>> beam_search(const Designed& designed, const Band& band) {
  const std::size_t n = band.points.size();
  std::array<std::vector<Candidate>, SECTIONS> cands;
  for (std::size_t k = 0; k < SECTIONS; ++k) {
    auto list = section_candidates(designed[k]);
    if (!list) return std::nullopt;
    for (const auto& w : *list) {
      const Biquad b = decode(w);
      if (!b.stable()) continue;
      Candidate c{w, std::vector<double>(n)};
      bool finite = true;
      for (std::size_t p = 0; p < n && finite; ++p) {
        c.err[p] = log_mag(b, band.points[p]) - band.design[k][p];
        finite = std::isfinite(c.err[p]);
      }
      if (finite) cands[k].push_back(std::move(c));
    }
    if (cands[k].empty()) return std::nullopt;
  }

  std::vector<State> beam{State{{}, std::vector<double>(n, 0.0)}};
  struct Scored {
    double cost;
    std::size_t state;
    std::size_t cand;
  };
  std::vector<Scored> scored;
  for (std::size_t k = 0; k < SECTIONS; ++k) {
    scored.clear();
    // The kBeam smallest costs so far: a combination whose partial spread already exceeds the
    // largest of them cannot reach the beam, so it is dropped early.
    std::priority_queue<double> kept;
    for (std::size_t s = 0; s < beam.size(); ++s) {
      const auto& sum = beam[s].sum;
      for (std::size_t c = 0; c < cands[k].size(); ++c) {
        const auto& err = cands[k][c].err;
        const double limit = kept.size() < kBeam ? std::numeric_limits<double>::infinity() : kept.top();
        double hi = -std::numeric_limits<double>::infinity(), lo = std::numeric_limits<double>::infinity();
        bool dropped = false;
        for (std::size_t p = 0; p < n; ++p) {
          const double v = sum[p] + err[p];
          hi = v > hi ? v : hi;
          lo = v < lo ? v : lo;
          if (hi - lo > limit) {
            dropped = true;
            break;
          }
        }
        if (dropped) continue;
        const double cost = hi - lo;
        scored.push_back({cost, s, c});
        kept.push(cost);
        if (kept.size() > kBeam) kept.pop();
      }
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& a, const Scored& b) { return base::total_less(a.cost, b.cost); });
    if (scored.size() > kBeam) scored.resize(kBeam);
    std::vector<State> next;
    next.reserve(scored.size());
    for (const auto& sc : scored) {
      State st{beam[sc.state].choice, beam[sc.state].sum};
      st.choice[k] = static_cast<std::uint8_t>(sc.cand);
      const auto& err = cands[k][sc.cand].err;
      for (std::size_t p = 0; p < n; ++p) st.sum[p] += err[p];
      next.push_back(std::move(st));
    }
    beam = std::move(next);
  }

  Words words{};
  for (std::size_t k = 0; k < SECTIONS; ++k) store_section(words, k, cands[k][beam.front().choice[k]].words);
  return std::pair{words, std::move(beam.front().sum)};
}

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
      const Biquad b = decode(section_of(words_, k));
      for (std::size_t p = 0; p < n_; ++p) {
        q_[k][p] = log_mag(b, band_.points[p]);
        e_[p] += q_[k][p] - band_.design[k][p];
      }
    }
    r_.resize(n_);
    fixed_.resize(n_);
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
  double worst() const {
    double m = 0.0;
    for (double v : e_) m = base::max(m, std::fabs(v));
    return m;
  }

  // max over p of |base(p) + term(p)| if it stays below `best`, else nothing (NaN too). Starts at
  // the point that stopped the last attempt: a candidate no better than the best almost always
  // fails there first.
  template <class Term>
  std::optional<double> cost_below(const std::vector<double>& base, double best, Term term) {
    double m = 0.0;
    for (std::size_t i = 0; i < n_; ++i) {
      const std::size_t p = (start_ + i) % n_;
      const double v = std::fabs(base[p] + term(p));
      if (!(v < best)) {
        start_ = p;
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

      auto try_moves = [&](const SectionWords& base, bool poles, int reach) {
        // The half that does not move is computed once: r(p) + ½·ln|N|² − d(p) for pole moves,
        // r(p) − ½·ln|D|² − d(p) for zero moves.
        const Biquad b = decode(base);
        for (std::size_t p = 0; p < n_; ++p) {
          fixed_[p] = poles ? r_[p] + 0.5 * log_num(b, band_.points[p]) - d[p]
                            : r_[p] - 0.5 * log_den(b, band_.points[p]) - d[p];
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
          const auto cost = poles ? cost_below(fixed_, best, [&](std::size_t p) { return -0.5 * log_den(cb, band_.points[p]); })
                                  : cost_below(fixed_, best, [&](std::size_t p) { return 0.5 * log_num(cb, band_.points[p]); });
          if (cost) {
            best = *cost;
            found = cand;
          }
        }
      };
      if (cur[3] != 0 || cur[4] != 0) try_moves(cur, true, 2);
      try_moves(found ? *found : cur, false, 1);

      if (found) {
        apply(k, *found);
        changed = true;
      }
    }
    return changed;
  }

  // Steps of ±1 on the a1 words of two pole sections at once; true when a pair was applied.
  bool pair_stage() {
    std::vector<std::size_t> poles;
    for (std::size_t k = 0; k < SECTIONS; ++k) {
      const auto w = section_of(words_, k);
      if (w != kIdentity && (w[3] != 0 || w[4] != 0)) poles.push_back(k);
    }
    bool applied = false;
    for (std::size_t a = 0; a < poles.size(); ++a) {
      for (std::size_t b = a + 1; b < poles.size(); ++b) {
        const std::size_t i = poles[a], j = poles[b];
        const auto& di = band_.design[i];
        const auto& dj = band_.design[j];
        for (std::size_t p = 0; p < n_; ++p) r_[p] = e_[p] - (q_[i][p] - di[p]) - (q_[j][p] - dj[p]);
        double best = worst();
        // The three a1 steps of each section, evaluated once: (q'(p) − d(p)), or nothing when
        // the step leaves the range or the section turns unstable.
        auto steps = [&](std::size_t k, const std::vector<double>& dk) {
          std::array<std::optional<std::vector<double>>, 3> out;
          const SectionWords w = section_of(words_, k);
          for (int s = -1; s <= 1; ++s) {
            SectionWords c = w;
            c[4] += s;
            if (!fits_i32(c[4])) continue;
            const Biquad cb = decode(c);
            if (!cb.stable()) continue;
            std::vector<double> v(n_);
            for (std::size_t p = 0; p < n_; ++p) v[p] = (s == 0 ? q_[k][p] : log_mag(cb, band_.points[p])) - dk[p];
            out[static_cast<std::size_t>(s + 1)] = std::move(v);
          }
          return out;
        };
        const auto si = steps(i, di);
        const auto sj = steps(j, dj);
        std::optional<std::pair<int, int>> chosen;
        for (int a1i = -1; a1i <= 1; ++a1i) {
          for (int a1j = -1; a1j <= 1; ++a1j) {
            if (a1i == 0 && a1j == 0) continue;
            const auto& vi = si[static_cast<std::size_t>(a1i + 1)];
            const auto& vj = sj[static_cast<std::size_t>(a1j + 1)];
            if (!vi || !vj) continue;
            const auto cost = cost_below(r_, best, [&](std::size_t p) { return (*vi)[p] + (*vj)[p]; });
            if (cost) {
              best = *cost;
              chosen = {a1i, a1j};
            }
          }
        }
        if (chosen) {
          auto wi = section_of(words_, i);
          auto wj = section_of(words_, j);
          wi[4] += chosen->first;
          wj[4] += chosen->second;
          apply(i, wi);
          apply(j, wj);
          applied = true;
        }
      }
    }
    return applied;
  }

  // New words for section k: its log-magnitudes and the cascade's error follow.
  void apply(std::size_t k, const SectionWords& w) {
    store_section(words_, k, w);
    const Biquad b = decode(w);
    const auto& d = band_.design[k];
    for (std::size_t p = 0; p < n_; ++p) {
      const double old = q_[k][p];
      q_[k][p] = log_mag(b, band_.points[p]);
      e_[p] += (q_[k][p] - d[p]) - (old - d[p]);
    }
  }

  const Band& band_;
  Words words_;
  std::size_t n_;
  std::array<std::vector<double>, SECTIONS> q_;
  std::vector<double> e_, r_, fixed_;
  std::size_t start_ = 0;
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
    if (auto found = beam_search(designed, *band)) {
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
