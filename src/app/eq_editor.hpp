// The equaliser editor's state and everything it computes without a window: how bands are
// numbered and offered, the curve's geometry and scale, where overlapping points go, what a drag
// does to a band, how edits are held within the boost limits, the responses drawn (as the
// amplifiers realise them) and the texts of fields and the hover bubble. The
// editor's drawing (eq_editor_ui.hpp) and the settings record (the mode) use it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "products/eqlimits.hpp"
#include "products/eqmodel.hpp"
#include "response/response.hpp"
#include "text/i18n.hpp"

namespace notation {
struct Value;
}

namespace app::eq_editor {

// The bands on the response curve, or as a table of fields.
enum class EqMode : std::uint8_t { Curve = 0, Fields = 1 };

// The settings-text form: the bare names "Curve" and "Fields".
std::string to_notation(EqMode mode);
std::expected<EqMode, std::string> eq_mode_from_notation(const notation::Value& value);

// A band across all the models edited: model × 9 + band.
using BandIndex = std::size_t;
inline constexpr std::size_t BANDS = eqmodel::BANDS;

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  float left = 0, top = 0, right = 0, bottom = 0;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
  bool contains(Point p) const {
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
  }
  Rect grown(float by) const { return {left - by, top - by, right + by, bottom + by}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A point being dragged. The offsets are measured from `origin`, which moves when Shift is
// pressed or released so that the point never jumps.
struct DragState {
  BandIndex band = 0;
  Point origin;
  double range = 15;  // the plot's half-height in dB when the drag started, kept for the drag
  eqmodel::Band start;
  bool q_mode = false;
  bool fine = false;
};

// The last limit that held a band back, shown beside it, and the band as the limit left it.
struct HeldNote {
  BandIndex band = 0;
  eqlimits::Reason reason;
  eqmodel::Band held;
  bool brought_into_view = false;  // the table scrolls to the line once, when it appears
  bool standing = true;            // the band holds what the limit left in it: said only then
};

// The last frequency typed beyond its group's span, which moved the band to the span's end, and
// the frequency it was held at.
struct HeldFrequency {
  BandIndex band = 0;
  std::pair<double, double> span;
  double held_hz = 0.0;
  bool brought_into_view = false;  // the table scrolls to the line once, when it appears
  bool standing = true;            // the band stands where it was held: said only then
};

// A gain typed into a field beyond its range, which took the range's end instead.
struct TypedGain {
  BandIndex band = 0;
  double typed = 0.0;
  std::pair<double, double> range;
};

// The editor's own state, kept by the application for the run (never saved).
struct EqEditor {
  std::optional<BandIndex> selected;
  std::optional<BandIndex> pending_selection;  // applied at the end of the frame
  std::optional<BandIndex> table_hover;
  std::optional<HeldNote> held_note;
  std::optional<HeldFrequency> held_frequency;
  std::optional<DragState> drag;
  std::optional<TypedGain> typed_gain;  // within one frame, from the field to `hold_typed_gain`
};

// The groups of outputs that each share one of the models edited.
struct Groups {
  std::vector<std::string> names;                                 // per model; may be shorter
  std::vector<std::pair<double, double>> spans;                   // per model, Hz; may be shorter
  std::vector<BandIndex> kept_out;                                // bands reserved for other uses
  std::optional<std::vector<std::vector<response::C64>>> shares;  // per model, on the display grid

  bool keeps_out(BandIndex band) const;
  // The model's name, or nothing.
  const std::string* name_of(std::size_t model) const;
};

// ---- numbering ----------------------------------------------------------------------------------

// The 1-based number the user sees: kept-out bands are skipped.
std::size_t shown_number(BandIndex band, const Groups* groups);
// "Band 3", or "Band 3 · Speaker" when the band's group has a name.
std::string band_title(BandIndex band, const Groups* groups);
// "Peak", "Low shelf", "High shelf".
std::string_view kind_name(ampwire::eq::EqBandType kind);
// The bands shown and edited: every band of `models` models but the kept-out ones, in order.
std::vector<BandIndex> offered(const Groups* groups, std::size_t models);
// The list with `band` (when present in it) moved to the end, drawn last and so on top.
std::vector<BandIndex> on_top(std::optional<BandIndex> band, std::vector<BandIndex> list);
// The filter-design tool's default for a band's place in its model: Peak, on, Q 0.7, 0 dB.
eqmodel::Band default_band(BandIndex band);

// ---- geometry -------------------------------------------------------------------------------

inline constexpr double LOG10_2000 = 3.3010299956639813;

// The curve's plot: 10 Hz to 20 kHz across, +range to −range dB down.
struct Plot {
  Rect rect;
  double range = 15;

  // Inside the widget, clear of the level labels (left) and the frequency labels (below).
  static Plot within(Rect widget, double range);
  // Frequencies clamp to 10 Hz … 20 kHz (NaN reads 10), gains to ±range (NaN reads 0).
  float x(double hz) const;
  float y(double db) const;
  float centre() const { return (rect.top + rect.bottom) * 0.5f; }
};

// The half-height in dB that shows every band's gain and the total with 1 dB to spare: a
// multiple of 3 from 15 to 36.
double display_range(std::span<const eqmodel::EqModel> models, const Groups* groups);
// Where a band of `model` may be dragged: its group's span within 10 Hz … 20 kHz.
std::pair<double, double> span_of(const Groups* groups, std::size_t model);
// One position per band index, each at its band's frequency; a point that would cover one placed
// before moves to the nearest free row above or below (16.5 px apart). The dragged point is placed
// first, exactly under its values, then the `ringed` one (the selected point, drawn with its ring),
// which the others keep further from so that the ring covers none of them.
std::vector<Point> placed(std::optional<BandIndex> drag_band,
                          std::span<const eqmodel::EqModel> models, const Plot& plot,
                          std::span<const BandIndex> offered, std::optional<BandIndex> ringed = std::nullopt);
// A frequency-and-gain drag of (dx, dy) pixels from `start`: frequency to 3 significant digits
// within the span (4 when fine), gain to 0.1 dB within ±30 dB (0.01 when fine). An axis moved
// less than half a pixel keeps its value.
eqmodel::Band drag_freq_gain(const eqmodel::Band& start, const Plot& plot, bool fine,
                             std::pair<double, double> span, float dx, float dy);
// A Q drag: 60 px upwards doubles Q, within 0.05 … 65, to 2 significant digits (3 when fine).
eqmodel::Band drag_q(const eqmodel::Band& start, bool fine, float dy);
// Where the bubble of the point `p` goes: beside it, inside `widget`, covering neither `p` nor
// the other points if it can.
Rect bubble_place(Point p, Point size, bool q_mode, const Rect& widget,
                  std::span<const Point> others);

// ---- limits ---------------------------------------------------------------------------------

// Lowers every band that differs from `before` until its model keeps within its limits, and
// remembers the last limit applied (or forgets the note of a band that changed freely).
void hold(EqEditor& editor, std::span<eqmodel::EqModel> bands,
          std::span<const eqmodel::EqModel> before, std::span<const eqlimits::Limits> limits);

// Notes a gain typed beyond the field's range as held at the range's end, in the words of a limit:
// the cut's depth below it, the boost above. Called after `hold`, so that a band the boost limits
// then held lower keeps their note instead.
void hold_typed_gain(EqEditor& editor, std::span<const eqmodel::EqModel> bands, const TypedGain& typed);

// Says the held note, and the held frequency, only while its band holds what the limit left in
// it. Bands replaced from outside the editor (a new proposal, an undo, a reset) take the line
// away; a redo that brings the held edit back brings its line back, as the refusal to send it
// comes back with it. An edit of the band itself replaces or forgets the note (`hold`).
void follow_held(EqEditor& editor, std::span<const eqmodel::EqModel> bands);

// ---- responses ------------------------------------------------------------------------------

inline constexpr std::size_t GRID_POINTS = eqlimits::grid::POINTS;
// 240 frequencies, 10 Hz to 20 kHz on a log scale.
std::span<const double> display_grid();

struct Responses {
  std::vector<std::optional<std::vector<double>>>
      bands;                  // per band index; none when it does nothing
  std::vector<double> total;  // dB per grid point
};
// The curves as the amplifiers realise them (quantised sections); with groups sharing the
// speaker's sound, each band's effect on the whole speaker and the speaker's total.
Responses responses(std::span<const eqmodel::EqModel> models, const Groups* groups);

// ---- texts -------------------------------------------------------------------------------

std::string freq_field(double hz);
std::string q_field(double q);
std::string gain_field(double db);
// How the band table writes its numbers: every cell of a column with the same decimals (the
// most any of its values needs by the field's own rule; for frequencies the fewest that show
// each one: whole hertz, tenths, else hundredths) and every frequency from 1000 Hz on grouped
// once one reaches 10 000 Hz, so that a column reads evenly: "50 Hz" beside "100 Hz",
// "1 000 Hz" beside "10 000 Hz", "0.700" beside "0.707".
struct ColumnTexts {
  unsigned freq_decimals = 0;
  bool freq_grouped = false;
  unsigned q_decimals = 2;
  unsigned gain_decimals = 1;

  std::string freq(double hz) const;
  std::string q(double q) const;
  std::string gain(double db) const;
};
// The texts of the table whose rows show `bands`.
ColumnTexts column_texts(std::span<const eqmodel::Band> bands);

// The hover bubble: "Band 3 · Peak", then "1 000 Hz · Q 0.70 · +3.0 dB" and the held note.
std::string bubble_title(BandIndex band, const eqmodel::Band& value, const Groups* groups);
std::string bubble_values(const eqmodel::Band& value);

}  // namespace app::eq_editor
