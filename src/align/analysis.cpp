/*
 * Works out what an amplifier's preset sector holds by setting it against what the encoder would
 * write. Records are compared word for word first, and by frequency response on a grid only when
 * the words differ. analyse_sector runs its steps in a fixed order, since the delays need the
 * records, the sub verdict uses the head verdict, and the held adjustments need the delays, heads
 * and sub level. unity_probe stands apart: it turns the held sector into a measurement image and
 * refuses unless the records it must not touch come out byte for byte the same.
 */
#include "align/analysis.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "align/analysis_texts.hpp"
#include "ampwire/iir_encode.hpp"
#include "base/numbers.hpp"
#include "text/i18n_format.hpp"

namespace align {

using namespace analysis_texts;

using ampwire::iir::Biquad;
using ampwire::iir::Cx;
using ampwire::iir::Grid;
using ampwire::iir::Words;

namespace {

Cx mul(Cx a, Cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
// A zero denominator gives infinities or NaN, not an error; compare_on is written to cope with
// both.
Cx div(Cx a, Cx b) {
  const double d = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

// The sections are in cascade, so their ratios multiply at each grid point. An empty list gives 1
// everywhere, a filter that changes nothing.
std::vector<Cx> responses(const Grid& grid, std::span<const Biquad> biquads) {
  std::vector<Cx> out;
  out.reserve(grid.size());
  for (const auto& p : grid.points()) {
    Cx h{1.0, 0.0};
    for (const auto& b : biquads) {
      Cx num;
      Cx den;
      ampwire::iir::section_terms(b, p, num, den);
      h = mul(h, div(num, den));
    }
    out.push_back(h);
  }
  return out;
}

double magnitude(Cx c) { return std::hypot(c.re, c.im); }

Comparison compare_on(std::span<const Biquad> judged, std::span<const Biquad> reference, const Grid& grid,
                      double floor_db) {
  // Only points where the reference is within floor_db of its own peak are judged: -3 keeps those
  // above about 0.708 of the peak, -60 those above 0.001. This keeps deep stop bands, where small
  // errors look large in dB, out of the verdict.
  const auto r = responses(grid, reference);
  const auto j = responses(grid, judged);
  double peak = 0.0;
  for (const auto& c : r) peak = base::max(peak, magnitude(c));
  Comparison out;
  // A silent or unusable reference leaves nothing to compare, so callers test count before
  // trusting the other fields.
  if (!(peak > 0.0) || !std::isfinite(peak)) return out;
  const double threshold = peak * std::pow(10.0, floor_db / 20.0);
  double sum = 0.0;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < r.size(); ++i) {
    const double mr = magnitude(r[i]);
    // Written as a negated >= so that a NaN magnitude is skipped too.
    if (!(mr >= threshold)) continue;
    double d = 20.0 * std::log10(magnitude(j[i]) / mr);
    // A judged response that is not a number counts as infinitely far off; the spread then becomes
    // infinite or NaN, and either fails a "less than" test.
    if (std::isnan(d)) d = std::numeric_limits<double>::infinity();
    // The sign of this dot product is the sign of the cosine of the phase difference: positive
    // within 90 degrees, negative beyond. One zero or NaN point clears both flags.
    const double s = r[i].re * j[i].re + r[i].im * j[i].im;
    ++out.count;
    out.max_abs_db = base::max(out.max_abs_db, std::fabs(d));
    sum += d;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
    if (!(s > 0.0)) out.in_phase = false;
    if (!(s < 0.0)) out.opposite = false;
  }
  if (out.count > 0) {
    out.mean_db = sum / static_cast<double>(out.count);
    out.spread_db = hi - lo;
  }
  return out;
}

// Limited to the sub range and rounded to 0.1 dB; a value that is not a number is 0.
double level_step(double v) {
  // Needed before the clamp, which would pass a NaN through.
  if (std::isnan(v)) return 0.0;
  // Adding 0.0 turns the negative zero that a value such as -0.04 rounds to into plain zero.
  return std::round(std::clamp(v, SUB_LEVEL_MIN_DB, SUB_LEVEL_MAX_DB) * 10.0) / 10.0 + 0.0;
}

std::optional<std::size_t> first_sub(const model::BasePreset& base) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (base.channels[i].role == model::Role::Sub) return i;
  }
  return std::nullopt;
}

i18n::Message unreadable(std::size_t index) {
  const auto o = index + 1;
  return i18n::format(RECORD_UNREADABLE, o);
}

// The default is the verdict "not recognised": filters differ and no level. kind is a plain byte
// because it holds either a SubKind or one of the separate SUB_ codes.
struct SubResult {
  SubFinding finding = SubFinding::Other;
  std::uint8_t kind = SUB_FILTERS_DIFFER;
  std::optional<double> level;
};

SubResult recognise(SubFinding finding, SubKind kind, std::optional<double> level) {
  return {finding, static_cast<std::uint8_t>(kind), level};
}

// Step 5 b to e: what the first sub output's words are, against the encoder's.
SubResult sub_program(const Encoder& e, std::size_t s, const ampwire::iir::ChannelRecord& record) {
  // The caller must have checked that base_sub() is present. The tests run from exact to
  // approximate, and the first that fits decides.
  const auto& base_sub = *e.base_sub();
  if (record.words == base_sub.words) return recognise(SubFinding::Base, SubKind::Normal, 0.0);
  const auto& current = e.channels()[s];
  if (record.words == current.words) {
    // The last program built may have been the inverted one.
    const double level = current.gain_db - base_sub.gain_db;
    if (current.invert == base_sub.invert) return recognise(SubFinding::Level, SubKind::Normal, level);
    return recognise(SubFinding::Other, SubKind::Inverted, level);
  }
  if (e.hfd_sub() && record.words == e.hfd_sub()->words) return recognise(SubFinding::Level, SubKind::Normal, 0.0);

  const auto held = record.biquads();
  const auto& grid = Grid::analysis();
  // An almost constant difference over the pass band means the same filter at another gain, so the
  // mean difference is the level. Differences from -3.01 to -2.98 dB have a spread of 0.03 and are
  // accepted.
  const auto c = compare_on(held, base_sub.sections, grid, -3.0);
  if (c.count > 0 && c.spread_db < 0.05 && (c.in_phase || c.opposite)) {
    return c.in_phase ? recognise(SubFinding::Level, SubKind::Normal, c.mean_db)
                      : recognise(SubFinding::Other, SubKind::Inverted, c.mean_db);
  }
  // The polarity is uniform but the spread too wide to trust the mean. The mean then only picks
  // candidate levels, and grid_level must reproduce the words exactly.
  if (c.count > 0 && (c.in_phase || c.opposite)) {
    if (auto level = grid_level(record.words, e.base(), c.opposite, c.mean_db)) {
      return c.opposite ? recognise(SubFinding::Other, SubKind::Inverted, level)
                        : recognise(SubFinding::Level, SubKind::Normal, level);
    }
  }
  // Last resort: the same response test against the sections of hfd_sub(), which can differ from
  // those of the base sub.
  if (e.hfd_sub()) {
    const auto h = compare_on(held, e.hfd_sub()->sections, grid, -3.0);
    if (h.count > 0 && h.spread_db < 0.05) {
      if (h.in_phase) return recognise(SubFinding::Level, SubKind::Normal, h.mean_db);
      if (h.opposite) return recognise(SubFinding::Other, SubKind::Inverted, h.mean_db);
    }
  }
  return {};
}

// Step 6: the sub passes the band above its crossover no more than 20 dB down.
bool plays_without_low_pass(const Encoder& e, const ampwire::iir::ChannelRecord& record) {
  const auto& grid = Grid::analysis();
  const auto b = grid.magnitudes(e.base_sub()->sections);
  const auto held = record.biquads();
  const auto s = grid.magnitudes(held);
  double top = 0.0;
  for (double m : b) top = base::max(top, m);
  // The factor is 10^(-3/20), 3 dB below the peak of the base response.
  const double pass = top * 0.7079457843841379;
  double p = 0.0;
  double q = 0.0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (b[i] >= pass) p = base::max(p, s[i]);
    const double f = grid.freqs()[i];
    if (f >= 1000.0 && f <= 4000.0) q = base::max(q, s[i]);
  }
  // p is the strongest held response inside the base pass band and q the strongest from 1 to 4
  // kHz; 0.1 is -20 dB. With p = 2.0, q = 0.3 passes and q = 0.1 does not.
  return p > 0.0 && std::isfinite(p) && q >= 0.1 * p;
}

}  // namespace

Comparison compare(std::span<const Biquad> judged, std::span<const Biquad> reference, std::span<const double> grid_hz,
                   double floor_db) {
  return compare_on(judged, reference, Grid(grid_hz), floor_db);
}

std::optional<double> grid_level(const Words& words, const model::BasePreset& base, bool inverted, double estimate_db) {
  const auto s = first_sub(base);
  if (!s) return std::nullopt;
  // A copy, so flipping the polarity leaves the base preset untouched.
  auto channel = base.channels[*s];
  if (inverted) channel.invert = !channel.invert;
  // The estimate only chooses where to look: -2.96 dB gives n = -30, and the levels tried are
  // -3.0, -3.1 and -2.9 in that order.
  const auto n = base::round_saturate<std::int64_t>(estimate_db * 10.0);
  for (std::int64_t k : {n, n - 1, n + 1}) {
    const double c = std::round(static_cast<double>(k)) / 10.0;
    if (c < SUB_LEVEL_MIN_DB || c > SUB_LEVEL_MAX_DB) continue;
    const double level = std::round(c * 10.0) / 10.0 + 0.0;
    const double gain = level + channel.gain_db;
    // Both ways of encoding the channel are tried at each level, and only identical words count as
    // a match.
    if (auto plain = hfd_words(channel, gain); plain && *plain == words) return level;
    if (auto enc = encode_channel(channel, gain); enc && enc->words == words) return level;
  }
  return std::nullopt;
}

SectorAnalysis analyse_sector(const Encoder& e, const ampwire::iir::PresetSector& sector) {
  SectorAnalysis out;
  const auto& layout = e.layout();
  const auto m = layout.max_delay;
  const auto base_delays = e.base_delays();
  std::array<bool, 3> used{};
  for (auto i : layout.subs) used[i] = true;
  for (auto i : layout.heads) used[i] = true;

  // 1. Records.
  std::array<std::optional<ampwire::iir::ChannelRecord>, 3> records;
  // A sector of another model leaves the records empty, so each output in use is reported as
  // unreadable below.
  if (sector.model == ampwire::model::Model::Zev3_213) {
    for (std::size_t i = 0; i < 3 && i < sector.channels.size(); ++i) records[i] = sector.channels[i];
  }
  bool all_read = true;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!records[i] && used[i]) {
      out.notes.push_back(model::Diagnostic::warn(unreadable(i)));
      all_read = false;
    }
  }

  // 2. Delays.
  bool in_range = false;
  if (all_read) {
    Delays d{};
    // Only an output the layout does not use can lack a record here; it is given as 0.
    for (std::size_t i = 0; i < 3; ++i) d[i] = records[i] ? records[i]->delay_samples : 0;
    out.delays = d;
    in_range = true;
    std::vector<std::size_t> order = layout.subs;
    order.insert(order.end(), layout.heads.begin(), layout.heads.end());
    for (auto i : order) {
      // One note is enough, since it names the three delays together; the loop stops at the first
      // output beyond the maximum.
      if (d[i] > m) {
        in_range = false;
        out.notes.push_back(model::Diagnostic::warn(i18n::format(DELAYS_OUT_OF_RANGE, d[0], d[1], d[2])));
        break;
      }
    }
  }

  // 3. Head delays.
  auto shift_of = [&](std::size_t i) {
    // Signed, as a head may have been advanced. It reads out.delays, so it may be called only once
    // the records in use have been read.
    return static_cast<std::int64_t>((*out.delays)[i]) - static_cast<std::int64_t>(base_delays[i]);
  };
  if (in_range) {
    out.heads_consistent = true;
    for (auto h : layout.heads) {
      // The heads may move, but only together; a layout without heads counts as consistent.
      if (shift_of(h) != shift_of(layout.heads.front())) out.heads_consistent = false;
    }
    if (!out.heads_consistent) {
      // An inconsistency needs at least two heads, so both indexes exist. Base delays of 100 and
      // 120 against held ones of 150 and 180 give device 30, file 20 and diff 10.
      const auto h0 = layout.heads[0];
      const auto h1 = layout.heads[1];
      const auto device = static_cast<std::int64_t>((*out.delays)[h1]) - static_cast<std::int64_t>((*out.delays)[h0]);
      const auto file = static_cast<std::int64_t>(base_delays[h1]) - static_cast<std::int64_t>(base_delays[h0]);
      const auto diff = device - file;
      out.notes.push_back(model::Diagnostic::warn(i18n::format(HEAD_DELAY_DIFFERENCE, device, file, diff)));
    }
  }

  // 4. Heads.
  const auto& grid = Grid::analysis();
  for (auto h : layout.heads) {
    HeadFinding f = HeadFinding::Unreadable;
    if (records[h]) {
      if (records[h]->words == e.channels()[h].words) {
        f = HeadFinding::Same;
      } else {
        // The floor of -60 dB brings nearly the whole response into the judgement, not just the
        // pass band as for the sub, and no point may be more than 0.1 dB off.
        const auto c = compare_on(records[h]->biquads(), e.channels()[h].sections, grid, -60.0);
        f = c.count > 0 && c.in_phase && c.max_abs_db <= 0.1 ? HeadFinding::SameResponse : HeadFinding::Different;
      }
    }
    // Keeps the greatest finding over the heads, so the order of the HeadFinding values decides
    // which one wins.
    out.heads = std::max(out.heads, f);
  }
  if (out.heads == HeadFinding::SameResponse) {
    out.notes.push_back(model::Diagnostic::info(HEAD_SAME_RESPONSE));
  } else if (out.heads == HeadFinding::Different) {
    out.notes.push_back(model::Diagnostic::warn(HEAD_FILTERS_DIFFER));
  }

  // 5. Sub.
  std::optional<double> estimate;
  if (layout.subs.empty()) {
    estimate = 0.0;
  } else {
    const auto s = layout.subs.front();
    SubResult r;
    if (!e.base_sub()) {
      r = SubResult{};
    } else if (!records[s]) {
      // A lone unreadable sub has its own code; with several sub outputs the comparison of the
      // coils below settles the verdict.
      r = layout.subs.size() == 1 ? SubResult{SubFinding::Unreadable, SUB_UNREADABLE, std::nullopt} : SubResult{};
    } else {
      r = sub_program(e, s, *records[s]);
    }
    if (layout.subs.size() > 1) {
      // The sub outputs must hold identical words. If one differs or is missing, what was
      // recognised on the first is dropped, its level included.
      bool same = records[s].has_value();
      for (std::size_t k = 1; k < layout.subs.size() && same; ++k) {
        const auto& other = records[layout.subs[k]];
        same = other && other->words == records[s]->words;
      }
      if (!same) {
        out.notes.push_back(model::Diagnostic::warn(SUB_COILS_DIFFER));
        r = SubResult{};
      }
    }
    out.sub = r.finding;
    out.sub_kind = r.kind;
    estimate = r.level;

    // 6. The measurement program left behind.
    if (out.sub_kind == SUB_FILTERS_DIFFER &&
        (out.heads == HeadFinding::Same || out.heads == HeadFinding::SameResponse) &&
        !low_pass_slots(e.base().channels[s].sections).empty() && records[s] &&
        plays_without_low_pass(e, *records[s])) {
      // Only an unrecognised sub program is relabelled, and only when the heads still match and
      // the base has a low pass whose absence can be noticed. No level was estimated in this case,
      // so none is reported.
      out.sub_kind = static_cast<std::uint8_t>(SubKind::Probe);
    }
  }

  // 7. Level.
  if (estimate) {
    const double rounded = level_step(*estimate);
    out.sub_level = rounded;
    // Tells the user when rounding or the range limit changed the figure: -2.98 becoming -3.0 is
    // noted, -3.003 is not.
    if (std::fabs(*estimate - rounded) > 0.005) {
      out.notes.push_back(model::Diagnostic::info(
          i18n::format(SUB_LEVEL_ESTIMATED, i18n::decimal(3, *estimate), i18n::decimal(1, rounded))));
    }
  }

  // 8. Program notes.
  if (out.sub_kind == static_cast<std::uint8_t>(SubKind::Inverted)) {
    out.notes.push_back(model::Diagnostic::warn(SUB_INVERTED_HELD));
  } else if (out.sub_kind == static_cast<std::uint8_t>(SubKind::Probe)) {
    out.notes.push_back(model::Diagnostic::warn(SUB_MEASUREMENT_HELD));
  } else if (out.sub_kind == SUB_FILTERS_DIFFER) {
    out.notes.push_back(model::Diagnostic::warn(SUB_FILTERS_UNLIKE_BASE));
  }

  // 9. Held adjustments.
  if (!all_read || !out.heads_consistent || out.temporary()) return out;
  const bool has_heads = !layout.heads.empty();
  const bool has_sub = !layout.subs.empty();
  const std::int64_t device_shift = has_heads ? shift_of(layout.heads.front()) : 0;
  std::int64_t offset = 0;
  if (has_sub) {
    // A shift shared by sub and heads is not an offset: sub +20 and heads +50 mean the sub was
    // advanced by 30, so -30.
    offset = shift_of(layout.subs.front()) - device_shift;
  } else if (has_heads) {
    const auto h = device_shift;
    // With heads alone, the offset is the one from which align_layout derives this same shift when
    // base_delay is 0. For a maximum of 3000, h = 50 gives -50, and h = -50 gives 3050, which
    // leads back to 3000 - 3050 = -50.
    offset = h > 0 ? -h : (h < 0 ? static_cast<std::int64_t>(m) - h : 0);
  }
  if (has_heads) {
    // align_layout moves the heads no more than the offset requires. If sub and heads both sit 50
    // later than the base, the offset is 0 and the next write would bring the heads back to 0,
    // which the user is told.
    if (auto a = align_layout(layout, base_delays, offset); a && a->head_shift != device_shift) {
      const auto next = a->head_shift;
      out.notes.push_back(model::Diagnostic::info(i18n::format(HEAD_SHIFTED, device_shift, next)));
    }
  }
  out.held = model::Adjustments{out.sub_level.value_or(0.0), offset};
  return out;
}

std::expected<UnityProbe, i18n::Message> unity_probe(std::span<const std::uint8_t> held_bytes, const Layout& layout) {
  using ampwire::model::Model;
  auto sector = ampwire::iir::PresetSector::parse(Model::Zev3_213, held_bytes);
  if (!sector) return std::unexpected(internal("the preset sector held cannot be read"));
  auto held = sector->to_iir_preset();
  if (!held) return std::unexpected(internal("the preset sector held cannot be read"));
  if (layout.subs.empty()) return std::unexpected(internal("no sub to probe"));

  UnityProbe out;
  out.held = *held;
  // Starting from a copy carries over the delays and the other outputs; only the sub's filters,
  // gain and polarity are neutralised below.
  out.probe = *held;
  for (auto s : layout.subs) {
    if (s >= out.probe.channels.size()) return std::unexpected(internal("channel index"));
    auto& c = out.probe.channels[s];
    c.biquads.clear();
    c.gain_db = 0.0;
    c.invert = false;
  }
  const ampwire::iir::DelayLimits limits{layout.max_delay, 3000, false};
  auto probe_image = out.probe.encode(Model::Zev3_213, limits);
  if (!probe_image) {
    return std::unexpected(internal(fmt::format("the probe cannot be encoded ({})", probe_image.error().display())));
  }
  // The held program is encoded as well, to prove before anything is replaced that it can be
  // restored exactly.
  auto held_image = out.held.encode(Model::Zev3_213, limits);
  if (!held_image) {
    return std::unexpected(internal(fmt::format("the probe cannot be encoded ({})", held_image.error().display())));
  }
  for (std::size_t k = 0; k < 3; ++k) {
    const auto range = record_range(k);
    if (!range) return std::unexpected(range.error());
    auto same = [&](const std::vector<std::uint8_t>& image) {
      // Compares only the record bytes of one output; held_bytes must reach at least to the end of
      // the third record.
      return std::equal(image.begin() + static_cast<std::ptrdiff_t>(range->first),
                        image.begin() + static_cast<std::ptrdiff_t>(range->second),
                        held_bytes.begin() + static_cast<std::ptrdiff_t>(range->first));
    };
    const bool is_sub = std::find(layout.subs.begin(), layout.subs.end(), k) != layout.subs.end();
    // This covers outputs that are neither sub nor head as well, while the round trip below is
    // required of the three records, subs included.
    if (!is_sub && !same(probe_image->image)) return std::unexpected(internal("the probe changes the head"));
    if (!same(held_image->image)) return std::unexpected(internal("the program held cannot be written back as it is"));
  }
  // Handed over only after each record has passed, so a refusal never comes with an image.
  out.image = std::move(probe_image->image);
  return out;
}

}  // namespace align
