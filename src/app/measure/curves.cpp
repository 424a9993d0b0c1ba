/*
 * Turns recorded spectra and impulse responses into level curves on one logarithmic grid. A pick
 * is resolved to weighted recordings, each is smoothed after the wanted subwoofer change is
 * applied, and the results are averaged as powers, so phase counts within a recording but not
 * between recordings. The target is then anchored to the measured level, and the alignment views
 * are built from the impulse responses of one recording. Two of the `Results` methods keep their
 * last answer inside the object and return a pointer to it, so such a pointer holds only until a
 * later call replaces that answer.
 */
#include "app/measure/curves.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "app/measure/results.hpp"
#include "measure/dsp.hpp"

namespace app::measurement {

namespace analysis = measure::analysis;
using response::C64;

namespace {

std::optional<measure::session::Ways> way_of(Part part) {
  switch (part) {
    case Part::Sub:
      return measure::session::Ways::Sub;
    case Part::Head:
      return measure::session::Ways::Speaker;
    case Part::Whole:
      return measure::session::Ways::Both;
  }
  // Reached only by a value outside the enumeration; the empty way equals no recorded way, so the
  // lookups then find nothing.
  return std::nullopt;
}

// The pick's side when it names a per-side average.
std::size_t variant_of(const Pick& p) { return p.value.index(); }

}  // namespace

std::vector<double> graph_grid() { return response::log_frequencies(GRAPH_POINTS, 10.0, 20000.0); }

const analysis::Spectrum* response_of(const measure::session::Recorded& recording, Part part) {
  const auto way = way_of(part);
  for (const auto& [w, spectrum] : recording.curves) {
    if (w == way) return &spectrum;
  }
  return nullptr;
}

const analysis::Ir* ir_of(const measure::session::Recorded& recording, Part part) {
  if (!recording.analysis) return nullptr;
  const auto way = way_of(part);
  for (const auto& ir : recording.analysis->irs) {
    if (measure::session::way_of(ir.routing) == way) return &ir;
  }
  return nullptr;
}

// Levels are averaged as powers, not as dB: 0 dB and 10 dB at equal weight become powers 1 and 10,
// mean 5.5, so 7.4 dB rather than 5.
std::optional<std::vector<double>> power_average(std::span<const Weighted> curves) {
  std::vector<double> sum;
  bool any = false;
  double total = 0.0;
  for (const auto& c : curves) {
    if (!c.levels_db) continue;
    // The first present curve fixes the length of the answer; `any` keeps later curves from
    // clearing the sum.
    if (!any) sum.assign(c.levels_db->size(), 0.0);
    any = true;
    total += c.weight;
    const auto n = std::min(sum.size(), c.levels_db->size());
    for (std::size_t i = 0; i < n; ++i) sum[i] += c.weight * std::pow(10.0, (*c.levels_db)[i] / 10.0);
  }
  if (!any || !(total > 0.0)) return std::nullopt;
  // A power of zero would give minus infinity; the floor keeps the curve finite.
  for (auto& v : sum) v = std::max(10.0 * std::log10(v / total), -200.0);
  return sum;
}

// The median, unlike a mean, is hardly moved by a narrow peak or dip inside the band. The output
// keeps the full length of `curve`, even where the other inputs are shorter.
std::vector<double> anchored(std::span<const double> freqs, std::span<const double> measured,
                             std::span<const double> curve, std::pair<double, double> band) {
  const auto n = std::min({freqs.size(), measured.size(), curve.size()});
  std::vector<double> differences;
  for (std::size_t i = 0; i < n; ++i) {
    if (band.first <= freqs[i] && freqs[i] <= band.second) differences.push_back(measured[i] - curve[i]);
  }
  double shift = 0.0;
  if (!differences.empty()) {
    std::sort(differences.begin(), differences.end());
    // With an even count this takes the higher of the two middle values: sorted differences 1, 2,
    // 4, 9 give index 2, a shift of 4 dB.
    shift = differences[differences.size() / 2];
  }
  std::vector<double> out(curve.begin(), curve.end());
  for (auto& v : out) v += shift;
  return out;
}

std::pair<double, double> anchor_band(const autoeq::Target& target, std::pair<double, double> fallback) {
  if (const auto* relief = std::get_if<autoeq::Relief>(&target)) {
    const auto [low, high] = relief->anchor_hz;
    if (0.0 < low && low < high) return {low, high};
  }
  return fallback;
}

std::optional<std::vector<C64>> eq_ratio(const WayEq& pair, std::span<const double> freqs) {
  if (pair.now == pair.measured) return std::nullopt;
  auto h1 = pair.now.responses(freqs);
  const auto h2 = pair.measured.responses(freqs);
  // Where the held response is almost zero the division would blow up, so the wanted response
  // stands there undivided.
  for (std::size_t i = 0; i < h1.size(); ++i) {
    if (h2[i].norm() > 1e-9) h1[i] = h1[i] / h2[i];
  }
  return h1;
}

analysis::Ir apply(const analysis::Ir& ir, const WayEq& pair) {
  if (pair.now == pair.measured || ir.rate == 0) return ir;
  const auto n = ir.samples.size();
  // Multiplying spectra convolves circularly, so at least as many zeros as samples are appended to
  // give the filter's ringing room before it wraps onto the start. 48000 samples need 96000,
  // rounded up to 131072; the minimum of 1 covers an empty response.
  const auto size = std::bit_ceil(std::max<std::size_t>(2 * n, 1));
  auto bins = measure::dsp::rfft(ir.samples, size);
  std::vector<double> freqs(bins.size());
  for (std::size_t k = 0; k < bins.size(); ++k) freqs[k] = static_cast<double>(k) * ir.rate / static_cast<double>(size);
  const auto ratio = eq_ratio(pair, freqs);
  // Dereferencing the ratio relies on the early return above: `eq_ratio` is empty only for equal
  // equalisers. The factor 1/size scales the forward and inverse transforms back to the original
  // level.
  for (std::size_t k = 0; k < bins.size(); ++k) bins[k] = bins[k] * (*ratio)[k] * (1.0 / static_cast<double>(size));
  auto samples = measure::dsp::irfft(std::move(bins), size);
  // Cuts the padding off again, so the result has the input's length and ringing beyond it is
  // dropped.
  samples.resize(std::min(samples.size(), n));
  analysis::Ir out = ir;
  out.samples = std::move(samples);
  return out;
}

bool same_pick(const Pick& a, const Pick& b) {
  // Must come first: once the alternatives match, the `std::get` calls on `b` below cannot throw.
  if (variant_of(a) != variant_of(b)) return false;
  if (const auto* x = std::get_if<Pick::Average>(&a.value)) return x->index == std::get<Pick::Average>(b.value).index;
  if (const auto* x = std::get_if<Pick::Position>(&a.value)) return x->index == std::get<Pick::Position>(b.value).index;
  return true;
}

// Compares the arguments of a call only. Recordings, averages and targets are not part of the key,
// so a cached answer holds only while these stay unchanged.
bool Plotted::Key::operator==(const Key& other) const {
  return same_pick(pick, other.pick) && sub_gain_db == other.sub_gain_db &&
         sub_delay_samples == other.sub_delay_samples && target == other.target && ways_eq == other.ways_eq;
}

// ---- the results' curves --------------------------------------------------------------------

namespace {

// The recording a pick's alignment views look at.
Recording chosen(const Results& results, const Pick& pick) {
  // An index past the end yields null, as does `Both` without such a recording; `plotted` then
  // answers null.
  if (const auto* a = std::get_if<Pick::Average>(&pick.value)) {
    return a->index < results.averages.size() ? results.averages[a->index] : nullptr;
  }
  if (const auto* p = std::get_if<Pick::Position>(&pick.value)) {
    return p->index < results.recordings.size() ? results.recordings[p->index] : nullptr;
  }
  return results.both ? results.both->second : nullptr;
}

std::optional<std::vector<double>> smoothed(const analysis::Spectrum* s, std::span<const double> grid) {
  if (!s) return std::nullopt;
  return s->smoothed_db(grid, SIXTH);
}

// Sub (delayed and scaled by the change) and head summed, smoothed on the grid.
std::optional<std::vector<double>> summed(const measure::session::Recorded& r, measure::average::Move change,
                                          std::span<const double> grid) {
  const auto* sub = response_of(r, Part::Sub);
  const auto* head = response_of(r, Part::Head);
  if (!sub || !head) return std::nullopt;
  // The sum is formed before smoothing, so cancellation between sub and head shows in the curve;
  // adding two smoothed levels would lose the phase.
  return sub->shifted_plus(*head, change.delay_s, change.gain_db).smoothed_db(grid, SIXTH);
}

}  // namespace

// Answers from the cache when the key matches, otherwise rebuilds everything and replaces it. The
// wanted equalisers shape only the alignment views here, not the level curves.
const Plotted* Results::plotted(const Pick& pick, std::int64_t sub_delay_samples, const autoeq::Target& target,
                                const std::optional<WaysEq>& ways_eq, double sub_gain_db) {
  const auto recording = chosen(*this, pick);
  if (!recording) return nullptr;
  Plotted::Key key{pick, target, sub_gain_db, sub_delay_samples, ways_eq};
  if (plotted_cache && plotted_cache->key == key) return &*plotted_cache;

  Plotted out;
  out.key = std::move(key);
  out.freqs = graph_grid();
  const model::Adjustments wanted{sub_gain_db, sub_delay_samples};
  struct Curves {
    std::optional<std::vector<double>> sub, head, whole, sum;
  };
  std::vector<std::pair<Curves, double>> each;
  for (const auto& m : members(pick, wanted)) {
    // The change is worked out per member from its own adjustments, as members may need different
    // changes to reach the same wanted setting.
    const auto change = sub_change(targets, *m.recording, m.adjustments);
    Curves c;
    c.sub = smoothed(response_of(*m.recording, Part::Sub), out.freqs);
    if (c.sub) {
      // Only the gain is added: a delay does not alter the level of the sub on its own, though it
      // does alter the sum below.
      for (auto& v : *c.sub) v += change.gain_db;
    }
    c.head = smoothed(response_of(*m.recording, Part::Head), out.freqs);
    c.whole = smoothed(response_of(*m.recording, Part::Whole), out.freqs);
    c.sum = summed(*m.recording, change, out.freqs);
    each.emplace_back(std::move(c), m.weight);
  }
  const auto average_of = [&](auto field) {
    std::vector<Weighted> w;
    // The pointers refer into `each`, which no longer grows at this point. A member lacking the
    // curve passes null and takes no part.
    for (const auto& [c, weight] : each) w.push_back({(c.*field) ? &*(c.*field) : nullptr, weight});
    return power_average(w);
  };
  out.sub = average_of(&Curves::sub);
  out.head = average_of(&Curves::head);
  out.whole = average_of(&Curves::whole);
  out.sum = average_of(&Curves::sum);

  // The target needs a full-range level to sit on: the sum of the ways, or else the whole-speaker
  // curve. Without either, no target is drawn.
  const auto* measured = out.sum ? &*out.sum : out.whole ? &*out.whole : nullptr;
  if (measured) {
    std::vector<double> shape(out.freqs.size());
    for (std::size_t i = 0; i < shape.size(); ++i) shape[i] = autoeq::shape_db(target, out.freqs[i]);
    out.target_db = anchored(out.freqs, *measured, shape, anchor_band(target, GRAPH_ANCHOR));
  }

  // Impulse responses are not averaged, so the views show the one recording chosen for the pick,
  // with the wanted adjustments applied to it directly.
  const auto* sub_ir = ir_of(*recording, Part::Sub);
  const auto* head_ir = ir_of(*recording, Part::Head);
  if (sub_ir && head_ir) {
    const auto change = sub_change(targets, *recording, wanted);
    if (ways_eq) {
      out.views = autoeq::views(apply(*sub_ir, ways_eq->sub), apply(*head_ir, ways_eq->head), out.freqs,
                                change.delay_s, change.gain_db);
    } else {
      out.views = autoeq::views(*sub_ir, *head_ir, out.freqs, change.delay_s, change.gain_db);
    }
  }
  plotted_cache = std::move(out);
  return &*plotted_cache;
}

std::optional<std::vector<double>> Results::whole_of(const Pick& pick, std::span<const double> freqs) const {
  std::vector<std::optional<std::vector<double>>> curves;
  std::vector<double> weights;
  for (const auto& m : members(pick, model::Adjustments{})) {
    curves.push_back(smoothed(response_of(*m.recording, Part::Whole), freqs));
    weights.push_back(m.weight);
  }
  std::vector<Weighted> w;
  // Pointers are taken only now that `curves` is complete; taken while it was filling, they would
  // dangle when the vector reallocates.
  for (std::size_t i = 0; i < curves.size(); ++i) w.push_back({curves[i] ? &*curves[i] : nullptr, weights[i]});
  return power_average(w);
}

// Uses the first average recorded for that side; its place in `averages` doubles as the pick's
// index.
std::optional<std::vector<double>> Results::whole_db(Side side, std::span<const double> freqs) const {
  for (std::size_t i = 0; i < averages.size(); ++i) {
    if (side_of(*averages[i]) == side) return whole_of(Pick{Pick::Average{i}}, freqs);
  }
  return std::nullopt;
}

// Finds the side's latest recording by list order. A side with fewer than two gives null. The
// cache needs no side in its key because the position index already identifies the recording.
const std::vector<double>* Results::last_position_sum(Side side, std::int64_t sub_delay_samples, double sub_gain_db) {
  std::size_t count = 0;
  std::size_t last = 0;
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    if (side_of(*recordings[i]) == side) {
      ++count;
      last = i;
    }
  }
  if (count < 2) return nullptr;
  if (last_sum && last_sum->position == last && last_sum->count == recordings.size() &&
      last_sum->sub_gain_db == sub_gain_db && last_sum->sub_delay_samples == sub_delay_samples &&
      last_sum->generation == generation) {
    return &last_sum->curve;
  }
  const auto grid = graph_grid();
  const auto& r = *recordings[last];
  const auto change = sub_change(targets, r, model::Adjustments{sub_gain_db, sub_delay_samples});
  auto curve = summed(r, change, grid);
  // A recording without separate sub and head falls back to its whole-speaker response, which the
  // subwoofer change does not affect.
  if (!curve) curve = smoothed(response_of(r, Part::Whole), grid);
  // Returning here leaves the previous cache entry in place; a failure is not remembered.
  if (!curve) return nullptr;
  last_sum = LastSum{last, recordings.size(), sub_gain_db, sub_delay_samples, generation, std::move(*curve)};
  return &last_sum->curve;
}

}  // namespace app::measurement
