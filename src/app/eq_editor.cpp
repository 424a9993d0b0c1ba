/*
 * Turns equaliser bands into what the editor shows and turns drags back into bands, with no
 * drawing of its own. A flat band index runs through the code: divided by BANDS it gives the
 * model, and the remainder gives the band in it. Pixels and values meet in `Plot`, whose two
 * mappings the frequency and gain drag inverts, so a change to one side needs the same change on
 * the other. The limit functions share the notes in `EqEditor`: `hold` runs on changed bands
 * first, `hold_typed_gain` after it, and `follow_held` marks whether a note still applies. Most
 * other functions depend on their arguments alone.
 */
#include "app/eq_editor.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include <fmt/format.h>

#include "app/eq_editor_texts.hpp"
#include "text/i18n_format.hpp"
#include "text/notation.hpp"
#include "text/text.hpp"

namespace app::eq_editor {
namespace {

using namespace eq_editor_texts;

using eqmodel::Band;
using eqmodel::EqModel;

constexpr std::string_view NBSP = "\u00a0";
// These ends are tied to LOG10_2000 (20 000 / 10 = 2000) and to the 1.0, log10 of 10 Hz, in
// `Plot::x` and `drag_freq_gain`; moving either end means changing those as well.
constexpr double LOW_HZ = 10.0;
constexpr double HIGH_HZ = 20000.0;

// Whether v lies within 1e−6 of a multiple of `step`.
bool on_step(double v, double step) {
  // The distance to the nearest multiple is scaled back to the unit of `v`, so the tolerance is
  // the same for every step. NaN and infinity fail the comparison and so end up with the most
  // decimals a field allows.
  return std::fabs(v / step - std::round(v / step)) * step < 1e-6;
}

// The decimals a field's own rule gives a value.
unsigned freq_decimals_of(double hz) { return on_step(hz, 1.0) ? 0 : on_step(hz, 0.1) ? 1 : 2; }
// 0.7 and 0.71 lie on a hundredth and take two decimals; 0.707 takes three.
unsigned q_decimals_of(double q) { return on_step(q, 0.01) ? 2 : 3; }
unsigned gain_decimals_of(double db) { return on_step(db, 0.1) ? 1 : on_step(db, 0.01) ? 2 : 3; }

// Rounds a positive normal value to `digits` significant digits.
double significant(double v, int digits) {
  // Zero, negative, subnormal and non-finite values come back unchanged, since the logarithm below
  // gives no usable digit count for them.
  if (!std::isnormal(v) || v <= 0.0) return v;
  // The decimals to keep, negative when whole digits are rounded away. To 3 digits, 1234 gives 3 −
  // 1 − 3 = −1 and becomes 1230; to 2 digits, 0.7071 gives 2 − 1 + 1 = 2 and becomes 0.71.
  const int d = digits - 1 - static_cast<int>(std::floor(std::log10(v)));
  if (d >= 0) {
    const double p = std::pow(10.0, d);
    return std::round(v * p) / p;
  }
  const double p = std::pow(10.0, -d);
  return p * std::round(v / p);
}

// The models as drawn: kept-out bands switched off.
std::vector<EqModel> without_kept_out(std::span<const EqModel> models, const Groups* groups) {
  std::vector<EqModel> out(models.begin(), models.end());
  // With 9 bands per model, index 12 is band 3 of model 1. An index past the last model is
  // ignored.
  if (groups)
    for (BandIndex i : groups->kept_out)
      if (i / BANDS < out.size()) out[i / BANDS].bands[i % BANDS].enabled = false;
  return out;
}

}  // namespace

std::string to_notation(EqMode mode) { return mode == EqMode::Fields ? "Fields" : "Curve"; }

std::expected<EqMode, std::string> eq_mode_from_notation(const notation::Value& value) {
  auto name = notation::as_variant(value, "EqMode", {"Curve", "Fields"});
  if (!name) return std::unexpected(name.error());
  return *name == "Fields" ? EqMode::Fields : EqMode::Curve;
}

// ---- groups and numbering -----------------------------------------------------------------

bool Groups::keeps_out(BandIndex band) const {
  return std::find(kept_out.begin(), kept_out.end(), band) != kept_out.end();
}

const std::string* Groups::name_of(std::size_t model) const {
  // The pointer leads into `names`, so it holds only until that vector changes.
  return model < names.size() ? &names[model] : nullptr;
}

std::size_t shown_number(BandIndex band, const Groups* groups) {
  std::size_t before = 0;
  if (groups) {
    // A kept-out index listed twice still hides one band.
    std::vector<BandIndex> kept(groups->kept_out);
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    before =
        static_cast<std::size_t>(std::lower_bound(kept.begin(), kept.end(), band) - kept.begin());
  }
  // With 2, 2 and 5 kept out, band 6 has two distinct kept-out bands before it and shows as 6 − 2
  // + 1 = 5. A kept-out band gets the number of the next band that is not kept out, so the result
  // identifies only offered bands.
  return band - before + 1;
}

std::string band_title(BandIndex band, const Groups* groups) {
  std::string title = i18n::format_current(BAND, std::to_string(shown_number(band, groups)));
  if (groups)
    if (const std::string* name = groups->name_of(band / BANDS)) title += " · " + *name;
  return title;
}

std::string_view kind_name(ampwire::eq::EqBandType kind) {
  switch (kind) {
    case ampwire::eq::EqBandType::ShelfLo:
      return i18n::pick(LOW_SHELF);
    case ampwire::eq::EqBandType::ShelfHi:
      return i18n::pick(HIGH_SHELF);
    case ampwire::eq::EqBandType::BoostCut:
      break;
  }
  return i18n::pick(PEAK);
}

std::vector<BandIndex> offered(const Groups* groups, std::size_t models) {
  std::vector<BandIndex> out;
  out.reserve(models * BANDS);
  for (BandIndex i = 0; i < models * BANDS; ++i)
    if (!groups || !groups->keeps_out(i)) out.push_back(i);
  return out;
}

std::vector<BandIndex> on_top(std::optional<BandIndex> band, std::vector<BandIndex> list) {
  if (!band) return list;
  const auto it = std::find(list.begin(), list.end(), *band);
  // The rotation keeps the order of the others: 4 in 1, 4, 7, 9 gives 1, 7, 9, 4.
  if (it != list.end()) std::rotate(it, it + 1, list.end());
  return list;
}

Band default_band(BandIndex band) {
  return Band{ampwire::eq::EqBandType::BoostCut, eqmodel::DEFAULT_HZ[band % BANDS], 0.7, 0.0, true};
}

// ---- geometry -------------------------------------------------------------------------------

Plot Plot::within(Rect widget, double range) {
  Rect r;
  r.left = widget.left + 48.0f;
  r.top = widget.top + 10.0f;
  // In a widget too small for the margins the plot shrinks to zero width or height instead of
  // turning inside out, which would mirror the curve.
  r.right = std::max(widget.right - 14.0f, r.left);
  r.bottom = std::max(widget.bottom - 26.0f, r.top);
  return {r, range};
}

float Plot::x(double hz) const {
  // NaN is replaced first because std::clamp would pass it through.
  const double f = std::isnan(hz) ? LOW_HZ : std::clamp(hz, LOW_HZ, HIGH_HZ);
  // Equal frequency ratios take equal widths: 1000 Hz is two decades above 10 Hz, so it stands at
  // 2 / 3.301, about 61 % of the width.
  return static_cast<float>(rect.left + (std::log10(f) - 1.0) / LOG10_2000 * rect.width());
}

float Plot::y(double db) const {
  // `range` has to be above 0: it is the divisor below, and the clamp needs its bounds in order.
  const double g = std::isnan(db) ? 0.0 : std::clamp(db, -range, range);
  return static_cast<float>(centre() - g / range * rect.height() / 2.0);
}

double display_range(std::span<const EqModel> models, const Groups* groups) {
  const auto drawn = without_kept_out(models, groups);
  double m = 0.0;
  for (const auto& model : drawn)
    for (const auto& band : model.bands)
      if (std::isfinite(band.gain_db)) m = std::max(m, std::fabs(band.gain_db));
  for (double v : responses(drawn, groups).total)
    if (std::isfinite(v)) m = std::max(m, std::fabs(v));
  // Rounds up to the next multiple of 3 after adding the spare 1 dB: a peak of 14 gives exactly
  // 15, while 14.2 gives 15.2 / 3, rounded up to 6, so 18.
  return std::clamp(std::ceil((m + 1.0) / 3.0) * 3.0, 15.0, 36.0);
}

std::pair<double, double> span_of(const Groups* groups, std::size_t model) {
  if (!groups || model >= groups->spans.size()) return {LOW_HZ, HIGH_HZ};
  const auto [lo, hi] = groups->spans[model];
  // fmax and fmin ignore a NaN, so an unset end falls back to the axis limit. A span that is empty
  // or reversed after this gives way to the whole axis, which keeps the bounds in order for the
  // clamp in `drag_freq_gain`.
  const double low = std::fmax(lo, LOW_HZ), high = std::fmin(hi, HIGH_HZ);
  if (!(low < high)) return {LOW_HZ, HIGH_HZ};
  return {low, high};
}

std::vector<Point> placed(std::optional<BandIndex> drag_band, std::span<const EqModel> models,
                          const Plot& plot, std::span<const BandIndex> offered, std::optional<BandIndex> ringed) {
  constexpr float SPACING = 16.5f;
  // The ringed point is drawn larger and on top, its ring 13.25 px out: its neighbours keep clear
  // of the ring rather than of the point alone.
  constexpr float RINGED_SPACING = 22.0f;
  const auto is_offered = [&](std::optional<BandIndex> band) {
    return band && std::find(offered.begin(), offered.end(), *band) != offered.end();
  };
  // Bands that are not offered stay at (0, 0); only the entries of offered indices are positions.
  std::vector<Point> at(models.size() * BANDS);
  std::vector<BandIndex> order;
  order.reserve(offered.size());
  const bool drag_offered = is_offered(drag_band);
  // When the dragged band is also the ringed one it must enter the order once only, as the drag.
  const bool ring_offered = is_offered(ringed) && !(drag_offered && *ringed == *drag_band);
  if (drag_offered) order.push_back(*drag_band);
  // Then the ringed point: a click that selects a point leaves it where it was, and its neighbours
  // make room.
  if (ring_offered) order.push_back(*ringed);
  for (BandIndex i : offered)
    if (!(drag_offered && i == *drag_band) && !(ring_offered && i == *ringed)) order.push_back(i);

  struct Done {
    Point at;
    // Kept with each placed point because the wider spacing applies whichever of the two points
    // carries the ring.
    bool ringed;
  };
  std::vector<Done> done;
  // Up and down as far as the plot reaches: a point keeps its frequency, so the rows above and
  // below are the only room there is.
  const int rows = static_cast<int>(std::ceil((plot.rect.bottom - plot.rect.top) / SPACING)) * 2 + 1;
  for (BandIndex i : order) {
    if (i >= at.size()) continue;
    const Band& band = models[i / BANDS].bands[i % BANDS];
    const Point natural{plot.x(band.freq_hz), plot.y(band.gain_db)};
    const bool ring = ringed == i;
    // Stays in use when no row is free, so a crowded point overlaps at its true place.
    Point chosen = natural;
    // A point stands at its frequency at every width: one that would cover another moves to the
    // nearest free row above or below, tied to its values by a line, never sideways.
    for (int row = 0; row < rows; ++row) {
      const int r = (row + 1) / 2 * (row % 2 == 1 ? -1 : 1);  // 0, −1, +1, −2, +2, …
      // Rows beyond the plot collapse onto its edge. For a point at the top edge, each row above
      // repeats the position already refused, and the first free row below wins.
      const Point p{natural.x, std::clamp(natural.y + SPACING * static_cast<float>(r), plot.rect.top, plot.rect.bottom)};
      const bool free = std::all_of(done.begin(), done.end(), [&](const Done& q) {
        // One row of 16.5 px does not clear a ring: a neighbour with the same values as the ringed
        // point fails at −1 and +1 and settles at −2, 33 px above, if the plot has room there.
        const float least = ring || q.ringed ? RINGED_SPACING : SPACING;
        return std::hypot(p.x - q.at.x, p.y - q.at.y) >= least;
      });
      if (free) {
        chosen = p;
        break;
      }
    }
    at[i] = chosen;
    done.push_back({chosen, ring});
  }
  return at;
}

Band drag_freq_gain(const Band& start, const Plot& plot, bool fine, std::pair<double, double> span,
                    float dx, float dy) {
  // Everything is worked out from `start` and the whole offset, not from the previous result, so
  // rounding does not build up during a drag.
  Band out = start;
  const double range = std::max(plot.range, 0.0);
  if (std::fabs(dx) >= 0.5f) {
    const double f0 =
        std::isnan(start.freq_hz) ? LOW_HZ : std::clamp(start.freq_hz, LOW_HZ, HIGH_HZ);
    const double x = plot.x(f0) + dx;
    // The inverse of `Plot::x`. On a plot 330.1 px wide a decade takes 100 px, so 10 px to the
    // right of 1000 Hz gives about 1258.9, rounded to 1260, or to 1259 when fine.
    double f = std::pow(10.0, (x - plot.rect.left) / plot.rect.width() * LOG10_2000 + 1.0);
    f = std::clamp(f, span.first, span.second);
    out.freq_hz = significant(f, fine ? 4 : 3);
  }
  if (std::fabs(dy) >= 0.5f && range > 0.0) {
    const double g0 = std::isnan(start.gain_db) ? 0.0 : std::clamp(start.gain_db, -range, range);
    const double y = plot.y(g0) + dy;
    // The inverse of `Plot::y`. With a range of 15 and a height of 300 px, 1 dB takes 10 px, so
    // moving up 23 px from 0 dB gives +2.3 dB.
    double g = range * (plot.centre() - y) / (plot.rect.height() / 2.0);
    g = std::clamp(g, -30.0, 30.0);
    const double step = fine ? 100.0 : 10.0;
    g = std::round(g * step) / step;
    // Rounding a small negative gain can leave −0.0, which equals 0 and is replaced here by a
    // plain zero.
    out.gain_db = g == 0.0 ? 0.0 : g;
  }
  return out;
}

Band drag_q(const Band& start, bool fine, float dy) {
  if (std::fabs(dy) < 0.5f) return start;
  Band out = start;
  const double q0 = std::isnan(start.q) ? 0.05 : std::clamp(start.q, 0.05, 65.0);
  // Screen y grows downwards, so an upward drag has a negative `dy` and a positive exponent: 30 px
  // up from 0.7 multiplies by the square root of 2 and gives 0.99.
  double q = std::clamp(q0 * std::pow(2.0, dy / -60.0), 0.05, 65.0);
  q = significant(q, fine ? 3 : 2);
  out.q = std::clamp(q, 0.05, 65.0);
  return out;
}

Rect bubble_place(Point p, Point size, bool q_mode, const Rect& widget,
                  std::span<const Point> others) {
  constexpr float GAP = 18.0f;
  const Rect above{p.x - size.x / 2, p.y - GAP - size.y, p.x + size.x / 2, p.y - GAP};
  const Rect below{p.x - size.x / 2, p.y + GAP, p.x + size.x / 2, p.y + GAP + size.y};
  const Rect right{p.x + GAP, p.y - size.y / 2, p.x + GAP + size.x, p.y + size.y / 2};
  const Rect left{p.x - GAP - size.x, p.y - size.y / 2, p.x - GAP, p.y + size.y / 2};
  // The first fit wins, so this is the order of preference. A Q drag moves vertically, so its
  // bubble tries the sides first.
  std::array<Rect, 4> candidates =
      q_mode ? std::array{right, left, above, below} : std::array{above, below, right, left};
  for (Rect& r : candidates) {
    // Moved inside the editor; a bubble wider than the editor keeps its left edge inside.
    const float dx = r.right > widget.right ? widget.right - r.right : 0.0f;
    r.left += dx, r.right += dx;
    if (r.left < widget.left) r.right += widget.left - r.left, r.left = widget.left;
    // As across, the top edge is settled last, so a bubble taller than the editor keeps its top
    // inside.
    const float dy = r.bottom > widget.bottom ? widget.bottom - r.bottom : 0.0f;
    r.top += dy, r.bottom += dy;
    if (r.top < widget.top) r.bottom += widget.top - r.top, r.top = widget.top;
  }
  for (const Rect& r : candidates) {
    const Rect g = r.grown(8.0f);
    // Its own point is tested too: the 18 px gap clears the 8 px margin at first, but the move
    // inside the editor may have pushed the bubble back over it.
    if (!g.contains(p) &&
        std::none_of(others.begin(), others.end(), [&](Point q) { return g.contains(q); }))
      return r;
  }
  // With no place clear of the other points, covering them is accepted before covering `p`;
  // failing that too, the preferred place is used.
  for (const Rect& r : candidates)
    if (!r.grown(8.0f).contains(p)) return r;
  return candidates[0];
}

// ---- limits ---------------------------------------------------------------------------------

void hold(EqEditor& editor, std::span<EqModel> bands, std::span<const EqModel> before,
          std::span<const eqlimits::Limits> limits) {
  if (limits.empty() || bands.empty()) return;
  for (std::size_t i = 0; i < bands.size() && i < limits.size(); ++i) {
    for (std::size_t b = 0; b < BANDS; ++b) {
      // An untouched band is left alone even where its model exceeds the limits. A model with no
      // counterpart in `before` counts as changed throughout.
      if (i < before.size() && bands[i].bands[b] == before[i].bands[b]) continue;
      const BandIndex index = i * BANDS + b;
      // Bands are taken in order, each judged with the earlier ones as already lowered. There is
      // one note for the whole editor, so the last band held keeps it.
      if (auto reason = limits[i].clamp(bands[i], b)) {
        // A band held again while it is being dragged keeps its line where it was brought.
        const bool shown = editor.held_note && editor.held_note->band == index && editor.held_note->brought_into_view;
        editor.held_note = HeldNote{index, *reason, bands[i].bands[b], shown};
      } else if (editor.held_note && editor.held_note->band == index) {
        editor.held_note.reset();
      }
    }
  }
}

void hold_typed_gain(EqEditor& editor, std::span<const EqModel> bands, const TypedGain& typed) {
  if (typed.band >= bands.size() * BANDS) return;
  const Band& band = bands[typed.band / BANDS].bands[typed.band % BANDS];
  const auto [low, high] = typed.range;
  // The exact comparison with the range's end tells the two limits apart. If 20 was typed into a
  // field ending at 15 and `hold` then lowered the band to 12, the gain no longer equals 15 and
  // the note from `hold` stays.
  std::optional<eqlimits::Reason> reason;
  if (typed.typed < low && band.gain_db == low)
    reason = eqlimits::Reason::cut_limited(-low);
  else if (typed.typed > high && band.gain_db == high)
    reason = eqlimits::Reason::boost_limited(high);
  if (!reason) return;
  const bool shown = editor.held_note && editor.held_note->band == typed.band && editor.held_note->brought_into_view;
  editor.held_note = HeldNote{typed.band, *reason, band, shown};
}

void follow_held(EqEditor& editor, std::span<const EqModel> bands) {
  const auto band = [&](BandIndex i) { return i < bands.size() * BANDS ? &bands[i / BANDS].bands[i % BANDS] : nullptr; };
  // A line that comes back is brought into view again, as when it first appeared.
  const auto follow = [](auto& held, bool standing) {
    held.standing = standing;
    if (!standing) held.brought_into_view = false;
  };
  if (auto& n = editor.held_note) {
    const auto* b = band(n->band);
    // The whole band is compared, so changing its Q or switching it off also takes the line away;
    // so does an index past the last model.
    follow(*n, b && *b == n->held);
  }
  if (auto& f = editor.held_frequency) {
    const auto* b = band(f->band);
    // Only the frequency counts here: the line outlasts a change of gain or Q.
    follow(*f, b && b->freq_hz == f->held_hz);
  }
}

// ---- responses ------------------------------------------------------------------------------

std::span<const double> display_grid() { return eqlimits::grid::points(); }

Responses responses(std::span<const EqModel> models_in, const Groups* groups) {
  const auto models = without_kept_out(models_in, groups);
  const auto grid = display_grid();
  Responses out;
  out.bands.resize(models.size() * BANDS);
  out.total.assign(grid.size(), 0.0);

  // Each size is checked here because the code below indexes the shares without checks; on a
  // mismatch the plain sum is drawn instead.
  const bool shared = groups && groups->shares && models.size() >= 2 &&
                      groups->shares->size() == models.size() &&
                      std::all_of(groups->shares->begin(), groups->shares->end(),
                                  [&](const auto& s) { return s.size() == grid.size(); });
  // Bands in series multiply their magnitudes, so their decibels add: +3 and +2 dB at one
  // frequency total +5 dB.
  if (!shared) {
    for (std::size_t m = 0; m < models.size(); ++m)
      for (std::size_t b = 0; b < BANDS; ++b) {
        const Band& band = models[m].bands[b];
        if (!band.acts()) continue;
        const auto section = band.section();
        std::vector<double> curve(grid.size());
        for (std::size_t i = 0; i < grid.size(); ++i) {
          curve[i] = section.magnitude_db(grid[i]);
          out.total[i] += curve[i];
        }
        out.bands[m * BANDS + b] = std::move(curve);
      }
    return out;
  }

  // The unit circle at each grid frequency, z⁻¹ and z⁻², worked out once.
  std::vector<std::complex<double>> z1(grid.size()), z2(grid.size());
  for (std::size_t i = 0; i < grid.size(); ++i) {
    z1[i] = std::polar(1.0, -2.0 * std::numbers::pi * grid[i] / response::SAMPLE_RATE_HZ);
    z2[i] = z1[i] * z1[i];
  }
  // The floor turns a complete cancellation into −300 dB instead of minus infinity.
  auto db = [](std::complex<double> v) { return 20.0 * std::log10(std::max(std::abs(v), 1e-15)); };
  std::vector<std::complex<double>> sum(grid.size(), 0.0);
  for (std::size_t m = 0; m < models.size(); ++m) {
    const auto& share = (*groups->shares)[m];
    // Starts at 1, so a model whose bands do nothing still adds its plain share to the sum.
    std::vector<std::complex<double>> product(grid.size(), 1.0);
    for (std::size_t b = 0; b < BANDS; ++b) {
      const Band& band = models[m].bands[b];
      if (!band.acts()) continue;
      const auto s = band.section();
      std::vector<double> curve(grid.size());
      for (std::size_t i = 0; i < grid.size(); ++i) {
        const std::complex<double> h =
            (s.b0 + s.b1 * z1[i] + s.b2 * z2[i]) / (1.0 - s.a1 * z1[i] - s.a2 * z2[i]);
        product[i] *= h;
        const std::complex<double> w(share[i].re, share[i].im);
        // The speaker's response with this band alone, taking the shares at each frequency to add
        // up to 1. A band that doubles the level (h = 2) in a group with half the sound gives 1 +
        // 0.5 × 1 = 1.5, or +3.5 dB rather than +6. These curves therefore do not add up to the
        // total.
        curve[i] = db(1.0 + w * (h - 1.0));
      }
      out.bands[m * BANDS + b] = std::move(curve);
    }
    // Added as complex numbers, so phase counts and groups can partly cancel each other.
    for (std::size_t i = 0; i < grid.size(); ++i)
      sum[i] += std::complex<double>(share[i].re, share[i].im) * product[i];
  }
  for (std::size_t i = 0; i < grid.size(); ++i) out.total[i] = db(sum[i]);
  return out;
}

// ---- texts -------------------------------------------------------------------------------

std::string freq_field(double hz) { return text::hz_value(hz); }

std::string q_field(double q) { return text::number(q_decimals_of(q), false, q); }

std::string gain_field(double db) { return text::number(gain_decimals_of(db), true, db); }

std::string ColumnTexts::freq(double hz) const {
  const std::string t = text::number(freq_decimals, false, hz);
  return freq_grouped && std::fabs(hz) >= 1000.0 ? text::grouped(t) : t;
}
std::string ColumnTexts::q(double value) const { return text::number(q_decimals, false, value); }
std::string ColumnTexts::gain(double db) const { return text::number(gain_decimals, true, db); }

ColumnTexts column_texts(std::span<const Band> bands) {
  ColumnTexts t;
  for (const Band& b : bands) {
    // The maximum only ever raises the defaults: 50 and 62.5 Hz give one decimal for both, and an
    // empty table keeps 0, 2 and 1 decimals.
    t.freq_decimals = std::max(t.freq_decimals, freq_decimals_of(b.freq_hz));
    t.freq_grouped = t.freq_grouped || std::fabs(b.freq_hz) >= 10000.0;
    t.q_decimals = std::max(t.q_decimals, q_decimals_of(b.q));
    t.gain_decimals = std::max(t.gain_decimals, gain_decimals_of(b.gain_db));
  }
  return t;
}

std::string bubble_title(BandIndex band, const Band& value, const Groups* groups) {
  std::string t = band_title(band, groups);
  if (!value.enabled) t += i18n::pick(SWITCHED_OFF);
  t += " · ";
  t += kind_name(value.kind);
  return t;
}

std::string bubble_values(const Band& value) {
  // The no-break spaces tie each figure to its unit or letter, leaving the ordinary spaces around
  // the dots as the places where a line may wrap.
  return freq_field(value.freq_hz) + std::string(NBSP) + "Hz · Q" + std::string(NBSP) +
         q_field(value.q) + " · " + gain_field(value.gain_db) + std::string(NBSP) + "dB";
}

}  // namespace app::eq_editor
