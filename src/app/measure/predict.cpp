/*
 * Works out, from recorded sub and head responses, what other delays, levels and equalisers would
 * give, without measuring again. Most `Results` operations here choose a side's recordings or its
 * first average, turn the wanted sub settings into a change against those held while measured
 * through `sub_change`, and compute on that. An answer that cannot be had comes back as none or a
 * null pointer. `predicted_through` alone keeps its last curve in the `Results`, and
 * `AnechoicCurves` keeps its own pair, so both recompute only when an input differs. The remaining
 * functions place anechoic curves on a measurement or divide an equaliser out of a spectrum.
 */
#include "app/measure/predict.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include <spdlog/spdlog.h>

#include "app/measure/balance.hpp"
#include "app/measure/results.hpp"
#include "autoeq/delay.hpp"
#include "autoeq/level.hpp"
#include "base/escaped.hpp"
#include "measure/dsp.hpp"
#include "products/shared_eq.hpp"
#include "response/response.hpp"

namespace app::measurement {

namespace analysis = measure::analysis;
using response::C64;

namespace {

// Bin k lies at k * rate / fft_len: at 48000 Hz and 4096 points, bin 1 is about 11.7 Hz. A zero
// length counts as 1 so that an empty spectrum doesn't divide by zero.
std::vector<double> bin_freqs(const analysis::Spectrum& s, std::size_t bins) {
  std::vector<double> f(bins);
  const double n = s.fft_len ? static_cast<double>(s.fft_len) : 1.0;
  for (std::size_t k = 0; k < bins; ++k) f[k] = static_cast<double>(k) * s.rate / n;
  return f;
}

// The first per-side average whose target is on the side.
std::optional<std::size_t> average_of_side(const Results& r, Side side) {
  for (std::size_t i = 0; i < r.averages.size(); ++i) {
    if (r.side_of(*r.averages[i]) == side) return i;
  }
  return std::nullopt;
}

// The member's curve: sub and head through the entry's equalisers and levels, summed and smoothed.
std::optional<std::vector<double>> predicted_member(const Results& results, const Member& m,
                                                    const PredictionEntry& entry, std::span<const double> grid) {
  const auto* sub = response_of(*m.recording, Part::Sub);
  const auto* head = response_of(*m.recording, Part::Head);
  if (!sub || !head) return std::nullopt;
  // What still separates the recording from the wanted settings, not the settings themselves: the
  // recording already contains what the units held.
  const auto change = sub_change(results.targets, *m.recording, m.adjustments);
  const auto freqs = bin_freqs(*sub, sub->bins.size());
  const auto delayed = response::shift(sub->bins, freqs, change.delay_s);
  // Both ratios are evaluated at the sub's bin frequencies, and the sum below takes over the sub's
  // FFT length and rate, so the two spectra must share them. A ratio that is none leaves its way
  // unchanged.
  const auto rs = eq_ratio(entry.eqs.sub, freqs);
  const auto rh = eq_ratio(entry.eqs.head, freqs);
  // Decibels add before the conversion: a change of 2 dB and an offset of 4 dB make 6 dB, a factor
  // of about 2.0. The head has no change of its own, since the adjustments concern the sub.
  const double gs = std::pow(10.0, (change.gain_db + entry.sub_offset_db) / 20.0);
  const double gh = std::pow(10.0, entry.head_offset_db / 20.0);
  const auto n = std::min(delayed.size(), head->bins.size());
  analysis::Spectrum sum{std::vector<C64>(n), sub->fft_len, sub->rate};
  for (std::size_t k = 0; k < n; ++k) {
    const C64 s = rs ? delayed[k] * (*rs)[k] : delayed[k];
    const C64 h = rh ? head->bins[k] * (*rh)[k] : head->bins[k];
    // Added as complex values, so that phase counts: ways in opposition cancel around the
    // crossover. Smoothing has to come after this sum, because smoothed decibels have lost the
    // phase.
    sum.bins[k] = s * gs + h * gh;
  }
  return sum.smoothed_db(grid, SIXTH);
}

}  // namespace

// Asks `autoeq::auto_delay` for the time still missing once the given settings are applied to the
// average, and turns it into an absolute delay in samples. None when the index is out of range, a
// way's impulse response is missing or no delay is found.
std::optional<std::int64_t> Results::auto_delay(std::size_t index, std::int64_t sub_delay_samples,
                                                double sub_gain_db) const {
  if (index >= averages.size()) return std::nullopt;
  const auto& average = *averages[index];
  const auto* held = average.target < targets.size() && targets[average.target].held ? &*targets[average.target].held
                                                                                       : nullptr;
  const auto* sub = ir_of(average, Part::Sub);
  const auto* head = ir_of(average, Part::Head);
  if (!sub || !head) return std::nullopt;
  const auto change = sub_change(targets, average, model::Adjustments{sub_gain_db, sub_delay_samples});
  const auto t = autoeq::auto_delay(*sub, *head, change.delay_s, change.gain_db);
  if (!t) return std::nullopt;
  // The time found is counted from the delay held during the measurement, so it is added to that
  // one; only when nothing is known to have been held does the caller's delay serve as the base.
  // Held 100 samples and a time worth 20 samples give 120.
  const auto base = held ? held->sub_delay_samples : sub_delay_samples;
  return base + static_cast<std::int64_t>(std::round(*t * response::SAMPLE_RATE_HZ));
}

// Gathers a sub and head pair from each usable recording, changed to the settings wanted for its
// side's average, and fits one level to them all. Recordings without a side, a wanted entry or
// both impulse responses are skipped; none when no pair remains.
std::optional<double> Results::auto_level(std::span<const WantedOfAverage> wanted, const autoeq::Target& target) const {
  std::array<std::size_t, 2> count{};
  for (const auto& r : recordings) {
    if (const auto s = side_of(*r)) ++count[static_cast<std::size_t>(*s)];
  }
  const auto correction = [this](double f) { return cal ? -cal->second.db_at(f) : 0.0; };
  std::vector<autoeq::LevelPair> pairs;
  std::vector<double> weights;
  for (const auto& r : recordings) {
    const auto side = side_of(*r);
    if (!side) continue;
    const auto avg = average_of_side(*this, *side);
    if (!avg) continue;
    const auto it = std::find_if(wanted.begin(), wanted.end(), [&](const auto& w) { return w.average == *avg; });
    if (it == wanted.end()) continue;
    const auto* sub = ir_of(*r, Part::Sub);
    const auto* head = ir_of(*r, Part::Head);
    if (!sub || !head) continue;
    const auto change = sub_change(targets, *r, model::Adjustments{it->sub_gain_db, it->sub_delay_samples});
    pairs.push_back(autoeq::LevelPair{*sub, *head, autoeq::Change{change.delay_s, change.gain_db}, correction});
    const auto n = count[static_cast<std::size_t>(*side)];
    // Keeps a side measured more often from outweighing the other: with three recordings on the
    // left and one on the right, each left one weighs 1/3 and the right one 1.
    weights.push_back(n <= 1 ? 1.0 : 1.0 / static_cast<double>(n));
  }
  if (pairs.empty()) return std::nullopt;
  return autoeq::auto_level_weighted(pairs, weights, target);
}

// Returns a pointer into the cache, valid only until a later call replaces the curve, so callers
// shouldn't keep it. With a side, the latest recording of that side is predicted; without one, the
// members of the pick are averaged by their weights.
const std::vector<double>* Results::predicted_through(const Pick& pick, std::int64_t sub_delay_samples,
                                                      std::optional<Side> side, std::span<const PredictionEntry> entries,
                                                      double sub_gain_db) {
  // Every input takes part in the key, and the numbers are compared exactly. `generation` stands
  // for the recordings themselves, so whatever changes them must change it too, or an outdated
  // curve is returned.
  if (prediction && same_pick(prediction->pick, pick) && prediction->sub_gain_db == sub_gain_db &&
      prediction->sub_delay_samples == sub_delay_samples && prediction->side == side &&
      prediction->generation == generation && std::ranges::equal(prediction->entries, entries)) {
    return &prediction->curve;
  }
  const auto grid = graph_grid();
  const model::Adjustments wanted{sub_gain_db, sub_delay_samples};
  std::vector<Member> chosen;
  if (side) {
    for (auto it = recordings.rbegin(); it != recordings.rend(); ++it) {
      if (side_of(**it) == side) {
        chosen.push_back({*it, wanted, 1.0});
        break;
      }
    }
  } else {
    chosen = members(pick, wanted);
  }
  if (chosen.empty()) return nullptr;
  std::vector<std::vector<double>> curves;
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    // A single entry serves every member; otherwise the k-th entry belongs to the k-th member, and
    // a member left without one ends the prediction.
    const auto* entry = entries.size() == 1 ? &entries[0] : k < entries.size() ? &entries[k] : nullptr;
    if (!entry) return nullptr;
    auto curve = predicted_member(*this, chosen[k], *entry, grid);
    if (!curve) return nullptr;  // never a partial average over the other members
    curves.push_back(std::move(*curve));
  }
  std::vector<Weighted> weighted;
  for (std::size_t k = 0; k < curves.size(); ++k) weighted.push_back({&curves[k], chosen[k].weight});
  auto average = power_average(weighted);
  if (!average) return nullptr;
  // Stored only after everything has succeeded, so a failed prediction leaves the previous cached
  // curve in place under its own key.
  prediction = Prediction{pick, sub_gain_db, sub_delay_samples, side, {entries.begin(), entries.end()}, generation,
                          std::move(*average)};
  return &prediction->curve;
}

// Root mean square distance in dB from the target between the two frequencies, limits included:
// first for the side's latest recording, second for the side's average.
std::optional<std::pair<double, double>> Results::target_gap_db(Side side, const autoeq::Target& target, double low_hz,
                                                                double high_hz) const {
  const measure::session::Recorded* last = nullptr;
  for (const auto& r : recordings) {
    if (side_of(*r) == side) last = r.get();
  }
  if (!last) return std::nullopt;
  const auto grid = graph_grid();
  const auto* whole = response_of(*last, Part::Whole);
  if (!whole) return std::nullopt;
  const auto last_curve = whole->smoothed_db(grid, SIXTH);
  const auto avg = average_of_side(*this, side);
  if (!avg) return std::nullopt;
  const auto average_curve = whole_of(Pick{Pick::Average{*avg}}, grid);
  if (!average_curve) return std::nullopt;
  std::vector<double> shape(grid.size());
  for (std::size_t i = 0; i < grid.size(); ++i) shape[i] = autoeq::shape_db(target, grid[i]);
  // The target is anchored to the latest recording only, and both gaps are taken against this one
  // curve. Anchoring it to each curve separately would hide a level difference between them.
  const auto aimed = anchored(grid, last_curve, shape, anchor_band(target, GRAPH_ANCHOR));
  const auto gap = [&](const std::vector<double>& curve) {
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < std::min({grid.size(), curve.size(), aimed.size()}); ++i) {
      if (grid[i] < low_hz || grid[i] > high_hz) continue;
      sum += (curve[i] - aimed[i]) * (curve[i] - aimed[i]);
      ++n;
    }
    // Deviations of 3 and 4 dB give sqrt(25 / 2), about 3.5 dB. With no grid point in the band the
    // divisor is kept at 1 and the gap is 0.
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(n, 1)));
  };
  return std::pair{gap(last_curve), gap(*average_curve)};
}

// The shift for one side's subs or monitors, 0 when the balance has no value for that group.
double Results::balance_shift_db(const Balance& balance, bool subs, Side side) const {
  const auto& group = subs ? balance.subs_db : balance.monitors_db;
  if (!group) return 0.0;
  const auto s = static_cast<std::size_t>(side);
  const double v = s == 0 ? group->first : group->second;
  const auto& held = subs ? offsets.subs_db : offsets.monitors_db;
  const auto m = largest(held);
  // Adds the distance between this side's held offset and the largest one. With -2 dB held here, 0
  // dB as the largest and a balance of -1 dB, the shift is 0 - 1 + 2 = 1 dB.
  if (m && held[s]) return *m + v - *held[s];
  return v;
}

// ---- anechoic curves and spectra without equaliser --------------------------------------------

const std::optional<AnechoicCurves::Pair>& AnechoicCurves::get(
    const std::shared_ptr<const speaker_system::System>& system, std::span<const double> freqs) {
  // Neither pointer ordering before the other means that both share one control block, hence the
  // same object. An expired pointer never matches.
  const bool same_system = !system_.expired() && !system_.owner_before(system) && !system.owner_before(system_);
  if (made_ && same_system && std::ranges::equal(freqs_, freqs)) return pair_;
  // The key is recorded before anything is read, so a failure is cached as none and an unreadable
  // response isn't read and logged again at each call.
  made_ = true;
  system_ = system;
  freqs_.assign(freqs.begin(), freqs.end());
  pair_.reset();
  if (!system || !system->anechoic) return pair_;
  const auto curve = [&](const std::vector<std::uint8_t>& bytes) -> std::optional<std::vector<double>> {
    auto wav = shared_eq::read_wav(bytes);
    if (!wav) {
      spdlog::warn("anechoic of {}: {}", base::escaped(system->name), base::escaped(wav.error().en));
      return std::nullopt;
    }
    // Padded to a power of two at least twice the sample count, which spaces the bins more
    // closely: 3000 samples become 8192 points. The inner maximum keeps the length at 1 or more
    // for an empty recording.
    const auto n = std::bit_ceil(std::max<std::size_t>(2 * wav->samples.size(), 1));
    analysis::Spectrum s{measure::dsp::rfft(wav->samples, n), n, wav->sample_rate};
    return s.smoothed_db(freqs, SIXTH);
  };
  auto sub = curve(system->anechoic->sub);
  if (!sub) return pair_;
  auto head = curve(system->anechoic->head);
  if (!head) return pair_;
  pair_.emplace(std::move(*sub), std::move(*head));
  return pair_;
}

std::optional<AnechoicCurves::Pair> anechoic_on(std::span<const double> freqs, const Plotted& measured,
                                                const AnechoicCurves::Pair& anechoic, double sub_gain_db) {
  const auto& on = measured.head ? measured.head : measured.whole;
  if (!on) return std::nullopt;
  if (anechoic.second.empty()) return std::nullopt;
  auto head = anchored(freqs, *on, anechoic.second, GRAPH_ANCHOR);
  // The head's move is read at the first point and applied to the whole sub, which keeps the
  // anechoic level relation between the two. This relies on `anchored` moving a curve by one
  // constant amount.
  const double shift = head.front() - anechoic.second.front();
  auto sub = anechoic.first;
  for (auto& v : sub) v += shift + sub_gain_db;
  return AnechoicCurves::Pair{std::move(sub), std::move(head)};
}

analysis::Spectrum without_eq(const analysis::Spectrum& spectrum, const eqmodel::EqModel& eq) {
  const auto freqs = bin_freqs(spectrum, spectrum.bins.size());
  const auto h = eq.responses(freqs);
  analysis::Spectrum out{std::vector<C64>(std::min(h.size(), spectrum.bins.size())), spectrum.fft_len, spectrum.rate};
  for (std::size_t k = 0; k < out.bins.size(); ++k) {
    // Dividing by a response close to zero would blow the bin up to a huge value, so below 1e-9
    // the measured value is kept.
    out.bins[k] = h[k].norm() > 1e-9 ? spectrum.bins[k] / h[k] : spectrum.bins[k];
  }
  return out;
}

}  // namespace app::measurement
