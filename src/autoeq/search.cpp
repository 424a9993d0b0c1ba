// The searches over a problem: candidates, shelves, the reference search, the beam growth, and
// the passes that pull back bands boosting or cutting beyond the product's limits.
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numeric>

#include "autoeq/fit.hpp"
#include "autoeq/parallel.hpp"
#include "autoeq/problem.hpp"
#include "base/numbers.hpp"

namespace autoeq {
namespace {

using ampwire::eq::EqBandType;

bool has_kind(const BandRole& role, EqBandType kind) {
  return std::find(role.kinds.begin(), role.kinds.end(), kind) != role.kinds.end();
}

bool same_ranges(const BandRole& a, const BandRole& b) {
  return a.role == b.role && a.hz_range == b.hz_range && a.q_range == b.q_range &&
         a.gain_range == b.gain_range;
}

bool occupied(const std::vector<Fitted>& bands, std::size_t slot, std::size_t member) {
  return std::any_of(bands.begin(), bands.end(),
                     [&](const Fitted& b) { return b.slot == slot && b.member == member; });
}

// A band started from its role: the role's ranges in increasing order and its default band.
Fitted from_role(const BandRole& role, std::size_t slot, std::size_t member, EqBandType kind) {
  Fitted out;
  out.hz_range = ordered(role.hz_range);
  out.q_range = ordered(role.q_range);
  out.gain_range = ordered(role.gain_range);
  out.slot = slot;
  out.member = member;
  out.band = role.default_band;
  out.band.kind = kind;
  out.band.enabled = true;
  return out;
}

// The grid spacing in octaves (the grid is log-spaced).
double step_octaves(const Problem& p) {
  return p.freqs.size() >= 2 ? std::log2(p.freqs[1] / p.freqs[0]) : 0.0;
}

// The Q of a bell whose run of `points` grid points has the given gain.
double bell_q(std::size_t points, double step, double gain_db) {
  const double bw = std::pow(2.0, static_cast<double>(points) / (1.0 / step));
  return std::sqrt(bw) / base::max(bw - 1.0, 1e-6) * std::pow(10.0, gain_db / 40.0);
}

double share(const Problem& p, std::size_t g, std::size_t i) {
  return std::min(p.shares[g][i].norm(), 1.0);
}

// Total order of losses, a NaN after every number.
bool by_loss(const Scored& a, const Scored& b) { return base::total_less(a.loss, b.loss); }

// The boost and cut passes share one shape: flag the members whose played sum leaves their
// limit somewhere in their range of grid points, then scale the bands of those members that
// still act in that range, until no member is flagged or the passes run out.
struct PullBack {
  bool boosts;  // lower boosts below the no-boost frequency, else ease cuts above the split
  std::size_t passes;
  double factor;
};

void pull_back(const Problem& p, std::vector<Fitted>& bands, std::size_t members, PullBack how) {
  const std::size_t n = p.freqs.size();
  const auto range = [&](std::size_t g) -> std::pair<std::size_t, std::size_t> {
    if (how.boosts) return {0, std::min(p.no_boost_below_index[g], n)};
    return {std::min(p.q_split_count, n), n};
  };
  for (std::size_t pass = 0; pass < how.passes; ++pass) {
    std::vector<bool> flagged(members, false);
    std::vector<std::vector<double>> sums(members);
    for (std::size_t g = 0; g < members && g < p.members(); ++g)
      sums[g].assign(n, 0.0);
    for (const Fitted& band : bands) {
      if (band.member >= members || band.member >= p.members() || !p.playable(band)) continue;
      const eqmodel::Band played = in_range(band.effective(p.max_boost_db, p.boost_q_max)).snapped();
      if (!played.enabled || played.gain_db == 0) continue;
      const auto section = played.section();
      const auto [from, to] = range(band.member);
      for (std::size_t i = from; i < to; ++i) sums[band.member][i] += section.magnitude_db(p.freqs[i]);
    }
    bool any = false;
    for (std::size_t g = 0; g < members && g < p.members(); ++g) {
      const auto [from, to] = range(g);
      for (std::size_t i = from; i < to && !flagged[g]; ++i)
        flagged[g] = how.boosts ? sums[g][i] > p.give_back_db[g] + 0.5
                                : sums[g][i] < -(p.max_cut_above_db + 0.05);
      any = any || flagged[g];
    }
    if (!any) return;
    for (Fitted& band : bands) {
      if (band.member >= members || !flagged[band.member]) continue;
      const double gain = band.clamped_gain(p.max_boost_db);
      if (how.boosts ? !(gain > 0) : !(gain < 0)) continue;
      eqmodel::Band design = band.band;
      design.gain_db = gain;
      design.q = band.boost_q(gain, p.boost_q_max);
      auto biquad = design.to_protocol().design();
      const ampwire::eq::EqBiquad section = biquad ? *biquad : ampwire::eq::EqBiquad{};
      const auto [from, to] = range(band.member);
      bool acts = false;
      for (std::size_t i = from; i < to && !acts; ++i) {
        const double db = section.magnitude_db(p.freqs[i]);
        acts = how.boosts ? db > 0.01 : db < -0.01;
      }
      if (acts) band.band.gain_db = how.factor * gain;
    }
  }
}

}  // namespace

std::optional<Scored> Problem::polish(std::vector<Fitted> bands, std::span<const std::size_t> free,
                                      std::size_t limit, std::size_t threads) const {
  Fit fit(*this, std::move(bands), free);
  fit.spread(threads);
  if (!fit.params().empty()) {
    if (!fit.run(limit)) return std::nullopt;
  } else if (cancelled()) {
    return std::nullopt;
  }
  const double loss = fit.loss_with();
  return Scored{loss, std::move(fit).take_bands()};
}

std::vector<Fitted> Problem::candidates(const Fit& fit, MemberRoles roles, std::size_t count) const {
  const std::vector<double> levels = members() == 1 ? fit.db_sum() : fit.levels();
  std::vector<double> error(std::min(wanted.size(), levels.size()));
  for (std::size_t i = 0; i < error.size(); ++i) error[i] = wanted[i] - levels[i];

  struct Segment {
    double area;
    std::size_t first, last;
  };
  std::vector<Segment> segments;
  const std::size_t scanned = std::min(error.size(), below_10k);
  for (std::size_t i = 0; i < scanned;) {
    const bool positive = error[i] > 0;
    Segment s{0.0, i, i};
    for (; i < scanned && (error[i] > 0) == positive; ++i) {
      s.area += std::fabs(error[i]);
      s.last = i;
    }
    segments.push_back(s);
  }
  std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) {
    const int c = base::total_cmp(b.area, a.area);
    return c != 0 ? c < 0 : a.first < b.first;
  });

  const std::vector<Fitted>& placed = fit.bands();
  const double step = step_octaves(*this);
  const std::size_t member_count = std::min(members(), roles.size());
  std::vector<Fitted> out;
  std::size_t productive = 0;
  for (const Segment& seg : segments) {
    if (productive >= count) break;
    bool produced = false;
    for (std::size_t g = 0; g < member_count; ++g) {
      std::vector<const BandRole*> tried;
      for (std::size_t k = 0; k < BANDS; ++k) {
        const BandRole& role = roles[g][k];
        if (occupied(placed, k, g) || role.role != Role::Free || !has_kind(role, EqBandType::BoostCut))
          continue;
        if (std::any_of(tried.begin(), tried.end(), [&](const BandRole* t) { return same_ranges(*t, role); }))
          continue;
        const auto [lo, hi] = ordered(role.hz_range);
        std::optional<std::size_t> peak;
        for (std::size_t i = seg.first; i <= seg.last; ++i) {
          const bool usable = lo <= freqs[i] && freqs[i] <= hi && share(*this, g, i) >= 0.3 &&
                              (i >= no_boost_below_index[g] || error[i] < 0);
          if (usable && (!peak || std::fabs(error[i]) > std::fabs(error[*peak]))) peak = i;
        }
        if (!peak || std::fabs(error[*peak]) < 0.05) continue;
        tried.push_back(&role);
        const std::size_t p = *peak;
        const double half = std::fabs(error[p]) / 2.0;
        std::size_t points = 1;
        for (std::size_t i = p; i > seg.first && std::fabs(error[i - 1]) >= half; --i) ++points;
        for (std::size_t i = p; i < seg.last && std::fabs(error[i + 1]) >= half; ++i) ++points;
        const double gain = error[p] / base::max(share(*this, g, p), 0.5);
        Fitted c = from_role(role, k, g, EqBandType::BoostCut);
        c.band.freq_hz = freqs[p];
        c.band.gain_db = gain;
        c.band.q = limited(bell_q(points, step, base::min(std::fabs(gain), 12.0)), c.q_range);
        c.band.gain_db = c.clamped_gain(max_boost_db);
        c.band.q = c.boost_q(c.band.gain_db, boost_q_max);
        out.push_back(std::move(c));
        produced = true;
      }
    }
    if (produced) ++productive;
  }

  for (std::size_t g = 0; g < member_count; ++g)
    for (EqBandType kind : {EqBandType::ShelfLo, EqBandType::ShelfHi}) {
      if (std::any_of(placed.begin(), placed.end(),
                      [&](const Fitted& b) { return b.member == g && b.band.kind == kind; }))
        continue;
      for (std::size_t k = 0; k < BANDS; ++k) {
        const BandRole& role = roles[g][k];
        if (occupied(placed, k, g) || role.role != Role::Free || !has_kind(role, kind)) continue;
        Fitted shelf = from_role(role, k, g, kind);
        shelf.q_range = {limited(shelf.q_range.first, {0.5, 1.0}), limited(shelf.q_range.second, {0.5, 1.0})};
        start_shelf(shelf, error);
        shelf.band.gain_db = shelf.clamped_gain(max_boost_db);
        out.push_back(std::move(shelf));
        break;
      }
    }
  return out;
}

void Problem::start_shelf(Fitted& band, std::span<const double> error) const {
  if (freqs.empty() || error.empty()) return;
  const std::size_t last = error.size() - 1;
  const std::size_t i1 = std::min(nearest(band.hz_range.first), last);
  const std::size_t i2 = std::min(nearest(base::min(band.hz_range.second, 10000.0)), last);
  const bool low = band.band.kind == EqBandType::ShelfLo;
  // Running sums from the grid's start: the mean below a corner for a low shelf, above it for a
  // high one.
  std::vector<double> prefix(error.size() + 1, 0.0);
  for (std::size_t i = 0; i < error.size(); ++i) prefix[i + 1] = prefix[i] + error[i];
  std::size_t corner = i1;
  double best = -1.0;
  for (std::size_t i = i1; i <= std::max(i1, i2); ++i) {
    const double mean = low ? prefix[i + 1] / static_cast<double>(i + 1)
                            : (prefix[error.size()] - prefix[i]) / static_cast<double>(error.size() - i);
    const double score = std::fabs(mean);
    if (score >= best) {
      best = score;
      corner = i;
    }
  }
  band.band.freq_hz = freqs[corner];
  band.band.q = limited(0.7, band.q_range);
  eqmodel::Band unit = band.band;
  unit.gain_db = 1.0;
  const std::vector<double> shape = effect(band.member, response(unit));
  double matched = 0.0, total = 0.0;
  for (std::size_t i = 0; i < std::min(shape.size(), error.size()); ++i) matched += error[i] * shape[i];
  for (double s : shape) total += s;
  band.band.gain_db = std::fabs(total) <= 1e-9 ? 0.0 : matched / total;
}

std::optional<Scored> Problem::reference(MemberRoles roles, std::size_t limit, std::size_t threads) const {
  std::vector<double> rest = wanted;
  std::vector<double> bells;
  std::vector<Fitted> bands;
  const double step = step_octaves(*this);
  const std::size_t member_count = std::min(members(), roles.size());
  for (std::size_t k = 0; k < BANDS; ++k)
    for (std::size_t g = 0; g < member_count; ++g) {
      const BandRole& role = roles[g][k];
      if (role.role != Role::Free || role.kinds.empty()) continue;
      std::optional<Fitted> kept;
      std::vector<double> kept_effect;
      double kept_error = 0.0;
      for (EqBandType kind : role.kinds) {
        Fitted t = from_role(role, k, g, kind);
        if (kind == EqBandType::BoostCut) {
          const std::size_t i1 = nearest(t.hz_range.first), i2 = nearest(t.hz_range.second);
          std::optional<std::size_t> best;
          double best_score = 0.0, best_gain = 0.0;
          for (std::size_t i = i1; i <= i2 && i < rest.size(); ++i) {
            Fitted probe = t;
            probe.band.gain_db = rest[i] / base::max(share(*this, g, i), 0.5);
            const double gain = probe.clamped_gain(max_boost_db);
            double distance = std::numeric_limits<double>::infinity();
            for (double placed : bells) distance = base::min(distance, std::fabs(std::log2(freqs[i] / placed)));
            const double score = share(*this, g, i) * std::fabs(gain) * (1.0 - std::exp(-3.0 * distance));
            if (score > best_score) {
              best = i;
              best_score = score;
              best_gain = gain;
            }
          }
          if (!best) {
            t.band.freq_hz = std::sqrt(t.hz_range.first * t.hz_range.second);
            t.band.q = std::sqrt(t.q_range.first * t.q_range.second);
            t.band.gain_db = 0.0;
          } else {
            const std::size_t p = *best;
            const double half = std::fabs(best_gain * share(*this, g, p)) / 2.0;
            const double sign = best_gain > 0 ? 1.0 : -1.0;
            std::size_t points = 1;
            for (std::size_t i = p; i > 0 && sign * rest[i - 1] >= half; --i) ++points;
            for (std::size_t i = p; i + 1 < rest.size() && sign * rest[i + 1] >= half; ++i) ++points;
            t.band.freq_hz = freqs[p];
            t.band.gain_db = best_gain;
            t.band.q = limited(bell_q(points, step, std::fabs(best_gain)), t.q_range);
          }
        } else {
          start_shelf(t, rest);
        }
        t.band.gain_db = t.clamped_gain(max_boost_db);
        t.band.q = t.boost_q(t.band.gain_db, boost_q_max);
        std::vector<double> x = effect(g, response(t.band));
        double error = 0.0;
        for (std::size_t i = 0; i < std::min(rest.size(), x.size()); ++i)
          error += (rest[i] - x[i]) * (rest[i] - x[i]);
        if (!kept || error < kept_error) {
          kept = std::move(t);
          kept_effect = std::move(x);
          kept_error = error;
        }
      }
      for (std::size_t i = 0; i < std::min(rest.size(), kept_effect.size()); ++i) rest[i] -= kept_effect[i];
      if (kept->band.kind == EqBandType::BoostCut) bells.push_back(kept->band.freq_hz);
      bands.push_back(std::move(*kept));
    }
  const auto free = every_index(bands.size());
  return polish(std::move(bands), free, limit, threads);
}

std::optional<std::vector<Fitted>> Problem::grow(MemberRoles roles, Team& team) const {
  const double start = Fit(*this, {}, {}).loss_with();
  std::vector<Scored> beam{Scored{start, {}}};
  double best = start;
  std::vector<Fitted> result;
  if (cancelled()) return std::nullopt;

  // A child kept for the pass's second stage: the loss with its new band placed (which orders the
  // children of all partial designs) and its design with every band polished.
  struct Kept {
    double placed;
    Scored refined;
  };
  const auto by_placed = [](const Kept& a, const Kept& b) { return base::total_less(a.placed, b.placed); };
  for (;;) {
    // Each partial design on its own: its candidates, each new band placed alone, then its three
    // best children polished whole. A design's second stage waits only for its own first, so
    // the team keeps busy through a pass rather than emptying between two stages of it.
    auto grown = team.map(beam.size(), [&](std::size_t j) -> std::optional<std::vector<Kept>> {
      std::vector<Fitted> added = candidates(Fit(*this, beam[j].bands, {}), roles, 4);
      auto placed = team.map(added.size(), [&](std::size_t i) -> std::optional<Scored> {
        std::vector<Fitted> bands = beam[j].bands;
        bands.push_back(std::move(added[i]));
        const std::size_t last = bands.size() - 1;
        return polish(std::move(bands), std::span(&last, 1), 100);
      });
      if (std::any_of(placed.begin(), placed.end(), [](const auto& s) { return !s; })) return std::nullopt;
      std::vector<Scored> children;
      children.reserve(placed.size());
      for (auto& c : placed) children.push_back(std::move(*c));
      std::stable_sort(children.begin(), children.end(), by_loss);
      children.resize(std::min<std::size_t>(children.size(), 3));
      auto refined = team.map(children.size(), [&](std::size_t i) -> std::optional<Kept> {
        Scored& s = children[i];
        const auto free = every_index(s.bands.size());
        auto again = polish(s.bands, free, 60);
        if (!again) return std::nullopt;
        return Kept{s.loss, again->loss <= s.loss ? std::move(*again) : std::move(s)};
      });
      if (std::any_of(refined.begin(), refined.end(), [](const auto& k) { return !k; })) return std::nullopt;
      std::vector<Kept> out;
      for (auto& k : refined) out.push_back(std::move(*k));
      return out;
    });
    if (std::any_of(grown.begin(), grown.end(), [](const auto& g) { return !g; })) return std::nullopt;
    // All kept children in the order of their placed losses (ties by design, then candidate):
    // the order the beam's ties are broken in.
    std::vector<Kept> kept;
    for (auto& g : grown)
      for (Kept& k : *g) kept.push_back(std::move(k));
    if (kept.empty()) break;
    std::stable_sort(kept.begin(), kept.end(), by_placed);
    std::vector<Scored> next;
    next.reserve(kept.size());
    for (Kept& k : kept) next.push_back(std::move(k.refined));
    std::stable_sort(next.begin(), next.end(), by_loss);

    beam.clear();
    for (Scored& s : next) {
      if (beam.size() == 3) break;
      if (!beam.empty()) {
        const double previous = beam.back().loss;
        if (std::fabs(s.loss - previous) <= base::max(previous, 1e-12) * 1e-9) continue;
      }
      beam.push_back(std::move(s));
    }
    if (!(beam.front().loss < 0.99 * best)) break;
    result = beam.front().bands;
    best = beam.front().loss;
    if (cancelled()) return std::nullopt;
  }
  return result;
}

std::pair<std::optional<Scored>, std::optional<Scored>> Problem::search(
    MemberRoles roles, std::size_t limit, const Problem& decimated) const {
  // The reference search alone would bound the whole if it waited for the growth, or the growth
  // if it waited for the reference: they run side by side on one team, as exactly as many
  // threads as there are workers. The reference search is one long fit that keeps a thread to
  // itself; the growth hands its passes' polishes to the team, where the thread the reference
  // leaves when it ends takes them up. Neither reads the other, so their results are those of
  // one after the other (the reference first, with one worker).
  Team team(workers);
  auto both = team.map(2, [&](std::size_t which) -> std::optional<Scored> {
    if (which == 0) return reference(roles, limit, std::max<std::size_t>(workers / 2, 1));
    auto grown = decimated.grow(roles, team);
    if (!grown) return std::nullopt;
    const double unpolished = Fit(*this, *grown, {}).loss_with();
    const auto free = every_index(grown->size());
    auto polished = polish(*grown, free, limit, workers);
    if (!polished) return std::nullopt;
    return unpolished < polished->loss ? Scored{unpolished, std::move(*grown)} : std::move(*polished);
  });
  return {std::move(both[1]), std::move(both[0])};
}

void Problem::lower_low_boosts(std::vector<Fitted>& bands, std::size_t member_count) const {
  pull_back(*this, bands, member_count, {true, 30, 0.8});
}

void Problem::ease_deep_cuts(std::vector<Fitted>& bands, std::size_t member_count) const {
  pull_back(*this, bands, member_count, {false, 60, 0.95});
}

}  // namespace autoeq
