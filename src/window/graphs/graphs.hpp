// The arithmetic of the measurement plots: grid marks and their labels, which labels stay clear of
// the frame's edges, how each plot frames its curves, how a phase curve is cut at its wraps, and
// the hover readout's texts. The plot widget and the three plots (graphs_ui.hpp) draw with these;
// they need no window, so the tests check them directly.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "window/theme/tokens.hpp"

namespace app::graphs {

// A grid line: its value on the axis and how strongly it is drawn (larger: stronger).
struct Mark {
  double value = 0;
  double weight = 0;
  friend bool operator==(const Mark&, const Mark&) = default;
};

// The visible range of one axis.
struct Span {
  double lo = 0;
  double hi = 1;
  friend bool operator==(const Span&, const Span&) = default;
};

// ---- marks ------------------------------------------------------------------------------------
// Each gives its marks in increasing order and nothing for bounds that are not finite, reversed,
// or so wide that a grid would mean nothing (a zoom gone far out must not cost a frame).

// The decades and their digits on a log10-of-hertz axis, one decade beyond each end.
std::vector<Mark> log_marks(Span visible);
// Every 1, 5 or 10 dB, depending on how many pixels a decibel takes; `base_step` is the span of
// 8 pixels in dB.
std::vector<Mark> db_marks(Span visible, double base_step);
// Every 45° within ±180°.
std::vector<Mark> degree_marks(Span visible);
// Steps of 1, 2 or 5 times a power of ten, about every 60 pixels of `pixels`: the grid of axes
// without a rule of their own (the time plot).
std::vector<Mark> linear_marks(Span visible, double pixels);

// ---- labels -----------------------------------------------------------------------------------

// "20", "500", "1k", "3.2k".
std::string hz_label(const Mark& mark);
// Tens always; fives on spans up to 25 dB; everything on spans up to 6 dB; signed.
std::string db_label(const Mark& mark, Span visible);
// The value with as many decimals as the mark's step needs (up to 3).
std::string unit_label(const Mark& mark);
// "+90°", "−180°", "0°".
std::string degree_label(const Mark& mark);
// "+0.5 ms", "0 ms".
std::string time_label(const Mark& mark);

using Labeller = std::function<std::string(const Mark&, Span)>;

// Where ordinate labels may stand: labels closer than `margin` to the frame's top or bottom are
// dropped, so they never stick out of the frame.
struct Frame {
  double height = 1;  // of the frame, less one line of text
  double margin = 0;  // half a line of text

  static Frame of(double plot_height, double text_height);
  bool holds(double value, Span visible) const;
};
// The labeller, with labels outside the frame's safe band left empty.
Labeller within_frame(Frame frame, Labeller inner);

// ---- the three plots' framings ----------------------------------------------------------------

// A level below this, or one that is not finite, is no level at all.
inline constexpr double NO_LEVEL_DB = -199.0;

// The highest level of the curves at grid frequencies within [lo_hz, hi_hz].
std::optional<double> highest_level(std::span<const double> freqs_hz,
                                    std::span<const std::span<const double>> curves, double lo_hz,
                                    double hi_hz);
// The top of a 40 dB window above a highest level: ceil(max / 5)·5 + 5; 0 without a level.
double frame_top(std::optional<double> highest);
inline constexpr double RESPONSE_WINDOW_DB = 40.0;
// Where levels without a value are drawn: 100 dB under the top of the whole band's framing.
double floor_level(std::optional<double> highest_in_band);

// How far the phase axis reaches past ±180° so that those labels stay inside the frame.
double phase_pad(double plot_height, double text_height);

// The runs of a phase series that are drawn as lines: consecutive grid points (f > 0) that have
// values and differ by less than 180°; runs of one point are dropped. Index ranges [first, end).
std::vector<std::pair<std::size_t, std::size_t>> phase_runs(
    std::span<const double> freqs_hz, std::span<const std::optional<double>> degrees);

struct Box {
  Span x;
  Span y;
  friend bool operator==(const Box&, const Box&) = default;
};
// The time plot's framing of [lo, hi] ms (the whole grid when that misses it), its levels padded
// by 8 %; nothing for an empty grid. `top_room` is the share of the frame's height that the caption
// covers at its top: the highest level stays below it (a step's sum peaks there, at 1).
std::optional<Box> time_frame(std::span<const double> times_ms,
                              std::span<const std::span<const double>> curves, double lo,
                              double hi, double top_room = 0.0);

// ---- readout ----------------------------------------------------------------------------------

// One curve at the hovered abscissa.
struct CurveAt {
  std::string name;
  std::optional<double> value;
  std::string text;  // as shown, or "—" without a value
  theme::Color colour;
};

// A piece of the readout line and its colour.
struct ReadoutLine {
  theme::Color colour;
  std::string text;
};

// The first grid index whose abscissa is not below `x` (a bisection of the increasing grid),
// the last one when all are below; nothing for an empty grid. `abscissa` maps a grid value to
// the plot's x (log10 for frequencies).
std::optional<std::size_t> hovered_index(std::span<const double> grid, double x,
                                         double (*abscissa)(double) = nullptr);

// "63.1 Hz" below 100 Hz, "126 Hz" from there on.
std::string frequency_readout(double hz);
// "+1.0 dB", or "—" without a level.
std::string level_readout(double db);
// "+35°", or "(+35°)" from the secondary series, or "—".
std::string phase_readout(std::optional<double> primary, std::optional<double> secondary);
// "+1.25 ms".
std::string time_readout(double ms);
// "+0.42".
std::string unit_readout(double value);
// The abscissa, then each curve as two spaces and its text.
std::vector<ReadoutLine> readout_lines(theme::Color abscissa_colour, std::string abscissa,
                                       std::span<const CurveAt> curves);

}  // namespace app::graphs
