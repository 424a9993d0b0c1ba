/*
 * Computes what the measurement plots need before anything is drawn: where grid lines fall and
 * what they say, how the axes are framed, where a phase line breaks, and what the hover readout
 * shows. The functions keep no state between calls and work from the visible range, the plot's
 * size in pixels and the curves. A mark's weight links the steps: it gives the strength of the
 * line, and some labels also derive their decimals from it. Missing levels, short series and
 * unusable ranges yield empty or default results rather than errors.
 */
#include "window/graphs/graphs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numbers.hpp"
#include "text/text.hpp"

namespace app::graphs {
namespace {

constexpr std::string_view NBSP = "\u00a0";
constexpr std::string_view DASH = "\u2014";

// A grid wider than this many lines is not drawn: the view is zoomed out beyond any use.
constexpr double MOST_MARKS = 2000.0;
// The widest log10 axis a grid is drawn for: forty decades.
constexpr double MOST_DECADES = 40.0;

// The strict comparison also rules out a range of zero width, which the code below would divide by
// or take the logarithm of.
bool usable(Span s) { return std::isfinite(s.lo) && std::isfinite(s.hi) && s.lo < s.hi; }

// Whether v is a whole multiple of `of` (the marks are built as exact multiples; the tolerance
// only absorbs the last bit of a product).
bool multiple_of(double v, double of) {
  const double q = v / of;
  return std::fabs(q - std::round(q)) < 1e-9;
}

}  // namespace

std::vector<Mark> log_marks(Span visible) {
  std::vector<Mark> marks;
  if (!usable(visible) || visible.hi - visible.lo > MOST_DECADES) return marks;
  // The logarithms of 1 to 9, computed once: adding a whole decade to one gives the position of
  // that digit in the decade.
  static const double digits[9] = {0.0,
                                   std::log10(2.0),
                                   std::log10(3.0),
                                   std::log10(4.0),
                                   std::log10(5.0),
                                   std::log10(6.0),
                                   std::log10(7.0),
                                   std::log10(8.0),
                                   std::log10(9.0)};
  // For 20 Hz to 20 kHz, about 1.3 to 4.3 on this axis, d starts at 0 and the marks kept run from
  // about 2 Hz to 200 kHz.
  for (double d = std::trunc(visible.lo) - 1.0; d <= visible.hi + 1.0; d += 1.0) {
    for (int n = 1; n <= 9; ++n) {
      const double v = d + digits[n - 1];
      if (v < visible.lo - 1.0 || v > visible.hi + 1.0) continue;
      // Decades stand out most, then 2 and 5, then the other digits.
      const double weight = n == 1 ? 1.0 : (n == 2 || n == 5) ? 0.35 : 0.1;
      marks.push_back({v, weight});
    }
  }
  return marks;
}

std::vector<Mark> db_marks(Span visible, double base_step) {
  std::vector<Mark> marks;
  if (!usable(visible) || !(base_step > 0.0)) return marks;
  // Pixels per decibel. A base_step of 1 gives 8 pixels and a line every dB; 2 gives 4 pixels, so
  // lines every 5 dB, 20 pixels apart; 8 gives 1 pixel and lines every 10 dB.
  const double per_db = 8.0 / base_step;
  const double step = per_db >= 5.0 ? 1.0 : 5.0 * per_db >= 10.0 ? 5.0 : 10.0;
  // Checked before the loop, whose length depends on this ratio alone.
  if ((visible.hi - visible.lo) / step > MOST_MARKS) return marks;
  const double first = step * std::floor(visible.lo / step);
  for (int k = 0;; ++k) {
    // Multiplying instead of adding the step repeatedly keeps rounding errors from piling up,
    // which multiple_of relies on for the weights and labels.
    const double v = first + step * k;
    if (v > visible.hi + step) break;
    const double weight = multiple_of(v, 10.0) ? 20.0 : multiple_of(v, 5.0) ? 10.0 : 5.0;
    marks.push_back({v, weight});
  }
  return marks;
}

std::vector<Mark> degree_marks(Span visible) {
  std::vector<Mark> marks;
  if (!usable(visible)) return marks;
  const double top = std::min(visible.hi, 180.0);
  // Starts at the first multiple of 45 inside the view, never below -180, so an axis padded past
  // ±180° gets no marks in the padding.
  for (double v = std::max(std::ceil(visible.lo / 45.0) * 45.0, -180.0); v <= top; v += 45.0)
    marks.push_back({v, multiple_of(v, 90.0) ? 90.0 : 45.0});
  return marks;
}

std::vector<Mark> linear_marks(Span visible, double pixels) {
  std::vector<Mark> marks;
  if (!usable(visible) || !(pixels > 0.0)) return marks;
  // The step that would put lines exactly 60 pixels apart, rounded up below to 1, 2, 5 or 10 times
  // a power of ten. For 40 ms over 800 pixels it is 3, which becomes 5, so the lines are 100
  // pixels apart.
  const double wanted = (visible.hi - visible.lo) * 60.0 / pixels;
  const double decade = std::pow(10.0, std::floor(std::log10(wanted)));
  double step = decade;
  for (double f : {1.0, 2.0, 5.0, 10.0})
    if (decade * f >= wanted) {
      step = decade * f;
      break;
    }
  if (!std::isfinite(step) || step <= 0.0 || (visible.hi - visible.lo) / step > MOST_MARKS)
    return marks;
  const double first = step * std::ceil(visible.lo / step);
  for (int k = 0;; ++k) {
    const double v = first + step * k;
    if (v > visible.hi) break;
    // The weight is the step itself; unit_label and time_label choose their decimals from it.
    marks.push_back({v, step});
  }
  return marks;
}

std::string hz_label(const Mark& mark) {
  // 10^(3 + log10 2) comes back as 1999.9999…: a mark meant as a whole hertz is read as one.
  const double hz = std::pow(10.0, mark.value);
  const double whole = std::round(hz);
  return text::hz(std::fabs(hz - whole) <= 1e-9 * hz ? whole : hz);
}

std::string db_label(const Mark& mark, Span visible) {
  const double span = visible.hi - visible.lo;
  // A span of 20 dB labels 80 and 85 but not 83; a span of 6 dB labels 83 too. An empty string
  // leaves the grid line without a label.
  const bool shown = multiple_of(mark.value, 10.0) ||
                     (span <= 25.0 && multiple_of(mark.value, 5.0)) || span <= 6.0;
  return shown ? text::number(0, true, mark.value) : std::string();
}

std::string unit_label(const Mark& mark) {
  // A step of 0.5 has a logarithm of about -0.3, floored to -1, hence one decimal; a step of 5
  // needs none.
  const double d = std::clamp(-std::floor(std::log10(mark.weight)), 0.0, 3.0);
  return text::number(static_cast<unsigned>(std::isfinite(d) ? d : 0.0), false, mark.value);
}

std::string degree_label(const Mark& mark) { return text::number(0, true, mark.value) + "°"; }

std::string time_label(const Mark& mark) {
  return text::number(mark.weight < 1.0 ? 1 : 0, true, mark.value) + " ms";
}

Frame Frame::of(double plot_height, double text_height) {
  // The floor of 1 keeps the height positive in a tiny plot, since holds and phase_pad work with
  // it.
  return {std::max(plot_height - std::max(text_height, 14.0), 1.0), text_height * 0.5};
}

bool Frame::holds(double value, Span visible) const {
  // Pixels down from the top of the frame, as the highest value is drawn there.
  const double y = height * (visible.hi - value) / (visible.hi - visible.lo);
  return margin <= y && y <= height - margin;
}

Labeller within_frame(Frame frame, Labeller inner) {
  // The frame is captured by value, so the labeller outlives the call but must be built again when
  // the plot's height changes.
  return [frame, inner = std::move(inner)](const Mark& mark, Span visible) {
    return frame.holds(mark.value, visible) ? inner(mark, visible) : std::string();
  };
}

std::optional<double> highest_level(std::span<const double> freqs_hz,
                                    std::span<const std::span<const double>> curves, double lo_hz,
                                    double hi_hz) {
  std::optional<double> top;
  for (auto curve : curves) {
    const std::size_t n = std::min(freqs_hz.size(), curve.size());
    for (std::size_t i = 0; i < n; ++i) {
      const double f = freqs_hz[i], v = curve[i];
      if (f < lo_hz || f > hi_hz || !std::isfinite(v) || v <= NO_LEVEL_DB) continue;
      if (!top || v > *top) top = v;
    }
  }
  return top;
}

double frame_top(std::optional<double> highest) {
  // A highest level of 83 or 85 dB gives 90, so there are at least 5 dB and less than 10 dB of
  // headroom. Rounding to fives keeps the axis still when the peak moves slightly.
  return highest ? std::ceil(*highest / 5.0) * 5.0 + 5.0 : 0.0;
}

double floor_level(std::optional<double> highest_in_band) {
  return frame_top(highest_in_band) - 100.0;
}

double phase_pad(double plot_height, double text_height) {
  const Frame f = Frame::of(plot_height, text_height);
  // Solves for the padding that takes up exactly one margin once the axis has grown by it at both
  // ends. A height of 200 with a margin of 7 gives 7 · 360 / 186, about 13.5°. The cap of 45°
  // stops a very low plot from being mostly padding.
  return std::min(f.margin * 360.0 / std::max(f.height - 2.0 * f.margin, 1.0), 45.0);
}

std::vector<std::pair<std::size_t, std::size_t>> phase_runs(
    std::span<const double> freqs_hz, std::span<const std::optional<double>> degrees) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  const std::size_t n = std::min(freqs_hz.size(), degrees.size());
  // No run open: a plain index rather than an optional, which GCC's optimiser takes for unset.
  constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
  std::size_t start = NONE;
  std::optional<double> previous;
  auto close = [&](std::size_t end) {
    // A range needs two points to make a line, but the start is cleared even when the range is
    // dropped.
    if (start != NONE && end - start >= 2) runs.emplace_back(start, end);
    start = NONE;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (!(freqs_hz[i] > 0.0)) continue;
    const auto& v = degrees[i];
    // A jump of 180° or more is a wrap, not a movement: 170, 179, -178, -170 gives the runs [0, 2)
    // and [2, 4), with no vertical stroke between them.
    const bool continues = v && previous && start != NONE && std::fabs(*v - *previous) < 180.0;
    if (!continues) {
      close(i);
      if (v) start = i;
    }
    previous = v;
  }
  close(n);
  return runs;
}

std::optional<Box> time_frame(std::span<const double> times_ms,
                              std::span<const std::span<const double>> curves, double lo,
                              double hi, double top_room) {
  if (times_ms.empty()) return std::nullopt;
  const double first = times_ms.front(), last = times_ms.back();
  Span x{base::max(lo, first), base::min(hi, last)};
  // The requested window misses the grid, so the whole grid is shown, at least 1 ms wide even when
  // it has a single point.
  if (!(x.hi > x.lo)) x = {first, std::max(last, first + 1.0)};
  // Starting from 0 keeps the zero line in the frame, even for curves that stay on one side of it.
  double ymin = 0.0, ymax = 0.0;
  for (auto curve : curves) {
    const std::size_t n = std::min(times_ms.size(), curve.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (times_ms[i] < x.lo || times_ms[i] > x.hi || !std::isfinite(curve[i])) continue;
      ymin = std::min(ymin, curve[i]);
      ymax = std::max(ymax, curve[i]);
    }
  }
  // The tiny minimum gives flat or missing curves a frame that still has some height.
  const double pad = std::max((ymax - ymin) * 0.08, 1e-9);
  const double bottom = ymin - pad;
  // (top − ymax) ≥ room · (top − bottom), the room kept below one half of the frame.
  const double room = std::clamp(top_room, 0.0, 0.5);
  // With levels from 0 to 1 and a room of 0.2, bottom is -0.08 and top is 1.016 / 0.8 = 1.27, so
  // the peak sits one fifth of the height below the top.
  const double top = std::max(ymax + pad, (ymax - room * bottom) / (1.0 - room));
  return Box{x, {bottom, top}};
}

std::optional<std::size_t> hovered_index(std::span<const double> grid, double x,
                                         double (*abscissa)(double)) {
  if (grid.empty()) return std::nullopt;
  const auto it = std::partition_point(grid.begin(), grid.end(),
                                       [&](double g) { return (abscissa ? abscissa(g) : g) < x; });
  // When the whole grid lies below x, the search ends one past the last element, so the index is
  // brought back to the last one.
  return std::min(static_cast<std::size_t>(it - grid.begin()), grid.size() - 1);
}

std::string frequency_readout(double hz) {
  return text::number(hz < 100.0 ? 1 : 0, false, hz) + std::string(NBSP) + "Hz";
}

std::string level_readout(double db) {
  // A level exactly at NO_LEVEL_DB counts as missing too, as in highest_level.
  if (!std::isfinite(db) || db <= NO_LEVEL_DB) return std::string(DASH);
  return text::number(1, true, db) + std::string(NBSP) + "dB";
}

// The primary value wins when both exist; the parentheses tell the reader that the value comes
// from the secondary series.
std::string phase_readout(std::optional<double> primary, std::optional<double> secondary) {
  if (primary) return text::number(0, true, *primary) + "°";
  if (secondary) {
    std::string shown = "(";
    shown += text::number(0, true, *secondary);
    shown += "°)";
    return shown;
  }
  return std::string(DASH);
}

std::string time_readout(double ms) { return text::number(2, true, ms) + std::string(NBSP) + "ms"; }

std::string unit_readout(double value) { return text::number(2, true, value); }

std::vector<ReadoutLine> readout_lines(theme::Color abscissa_colour, std::string abscissa,
                                       std::span<const CurveAt> curves) {
  std::vector<ReadoutLine> lines;
  lines.reserve(curves.size() + 1);
  lines.push_back({abscissa_colour, std::move(abscissa)});
  // Takes the text prepared by the caller, so a curve without a value still keeps its place in the
  // line.
  for (const auto& c : curves) lines.push_back({c.colour, "  " + c.text});
  return lines;
}

}  // namespace app::graphs
