// The measurement plots on screen: a small plot widget of our own (per-id zoom and pan, linked
// frequency axes, caller-given grid marks and labels, drag, wheel, box zoom and a double-click
// back to the default framing), the caption plate and the hover readout, and the response, phase
// and time plots that the graph area shows. They take their curves as plain inputs. UI thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "window/graphs/graphs.hpp"
#include "window/theme/theme.hpp"

namespace app::graphs {

// A one-frame request for the bounds of a plot's abscissa (Hz for the frequency plots, ms for
// the time plot).
using Request = std::optional<std::pair<double, double>>;

struct ResponseCurve {
  std::string name;
  theme::Color colour;
  bool dashed = false;
  std::span<const double> db;  // indexed like the frequency grid; may be shorter
};

struct PhaseCurve {
  std::string name;
  theme::Color colour;
  std::span<const std::optional<double>> primary;    // drawn in full
  std::span<const std::optional<double>> secondary;  // drawn faint; read out in parentheses
};

struct TimeCurve {
  std::string name;
  theme::Color colour;
  std::span<const double> values;  // indexed like the time grid
};

// The frequency range a response plot frames by default, and this frame's request.
struct View {
  Request request;
  double lo_hz = 10.0;
  double hi_hz = 20000.0;
};

// Levels over frequency; returns the range in Hz the plot shows after this frame.
std::pair<double, double> response(std::string_view id, std::span<const double> freqs_hz,
                                   std::span<const ResponseCurve> curves, const View& view,
                                   std::string_view caption, float height);
// Relative phases over frequency, its abscissa linked with the response plot of the same id.
void phases(std::string_view id, std::span<const double> freqs_hz,
            std::span<const PhaseCurve> curves, const Request& request, std::string_view caption,
            float height);
// Impulse or step responses over milliseconds; nothing for an empty grid.
void time(std::string_view id, std::span<const double> times_ms, std::span<const TimeCurve> curves,
          const Request& request, double default_lo, double default_hi, std::string_view caption,
          float height);

// ---- the pieces, shared with the equaliser editor -------------------------------------------

// The caption plate at the frame's top-left corner; nothing for an empty text.
void caption(ImDrawList* dl, const theme::Tokens& tokens, std::string_view text, ImVec2 corner);
// The readout line at the frame's top-right corner, each piece in its colour.
void readout(ImDrawList* dl, const theme::Tokens& tokens, std::span<const ReadoutLine> lines,
             float top, float right);
// A polyline drawn as dashes of `dash` pixels and gaps of `gap` pixels along its length.
void dashed_polyline(ImDrawList* dl, std::span<const ImVec2> points, ImU32 colour, float width,
                     float dash, float gap);

}  // namespace app::graphs
