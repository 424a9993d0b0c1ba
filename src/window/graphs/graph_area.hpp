// The rules of the measurement graph area that need no window: its seven curves (names, colours,
// lines), which side is shown, how many plots share the height, and the bass zoom (crossover
// estimate, range, whether the plots show it). The graph area's view draws with these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/graph_view.hpp"
#include "window/theme/tokens.hpp"

namespace app::measure_view {

// How curve 5 is named: with the equaliser, with the proposal, or with the equaliser at the last
// measured position (to compare with a final measurement taken there).
enum class Prediction { Equaliser, Proposal, LastPosition };

std::string curve_name(Curve curve, Prediction prediction = Prediction::Equaliser);
// The fixed colours darkened in the light scheme, the others from the scheme.
theme::Color curve_colour(Curve curve, const theme::Tokens& tokens);
bool curve_dashed(Curve curve);
// "Sub (anechoic)", in the sub's or the speaker's colour at 80 %.
std::string anechoic_name(Curve curve);
theme::Color anechoic_colour(Curve curve, const theme::Tokens& tokens);

// One phase curve: the series drawn in full and the one drawn faint.
struct PhaseSeries {
  std::vector<std::optional<double>> primary;
  std::vector<std::optional<double>> secondary;
};

// What the results, the predictions and the system give the graphs this frame.
struct GraphData {
  bool has_recordings = false;
  // The tools panel shows the measurement cards: the empty area's hint may point to one.
  bool cards_shown = true;
  std::vector<double> freqs;                           // Hz
  std::array<std::vector<double>, CURVES> curves;      // dB; empty: the curve has no data
  Prediction prediction = Prediction::Equaliser;       // how curve 5 is named
  std::vector<double> anechoic_sub, anechoic_speaker;  // dB; empty: none
  bool system_has_anechoic = false;
  std::array<PhaseSeries, 3> phases;  // sub, speaker, predicted sum
  bool phase_data = false;
  std::vector<double> times;                    // ms
  std::array<std::vector<double>, 3> impulses;  // sub as set, head or speaker, sum
  std::array<std::vector<double>, 3> steps;
  std::optional<double> flight_ms;
  std::optional<double> crossover_hz;
  std::vector<std::string> sides;  // the side labels, one per side recording
  bool both_sides_recorded = false;
  std::optional<std::string> alone_label;  // the position shown alone
  std::string caption_suffix;              // "with the equaliser", "with the proposal" or empty
  bool expert = false;
  bool subs_alone = false;
  std::optional<double> product_crossover_hz;
  theme::Tone status_tone = theme::Tone::Success;
  std::string status;
};

// "Zoom in on bass" pressed: back to everything when the plots show the bass range, else zoom
// on it and on the start of the time responses.
void zoom_on_bass(GraphView& view, std::pair<double, double> bass, bool subs_alone,
                  std::optional<double> flight_ms);

// The time responses scaled so that the sum's peak is at ±1 (unscaled when the sum is silent).
void scale_to_sum(std::span<std::vector<double>> series, std::span<const double> sum);

// The side tab shown: the chosen one, the last when it lies beyond them; nothing without sides.
std::optional<std::size_t> side_shown(std::size_t graph_side, std::size_t sides);

// How many plots are drawn, and the height of each within `available` pixels: a share of it,
// but never less than `least`, the height at which a plot still holds its axes, its labels and a
// readable curve (the area scrolls instead).
inline constexpr float LEAST_PLOT_HEIGHT = 120.0f;
std::size_t plot_count(bool expert, bool response, bool phases, bool time, bool phase_data);
float plot_height(float available, float item_spacing, std::size_t plots, float least = LEAST_PLOT_HEIGHT);
// The height `plots` plots take at their least height, with the gaps between them.
float plots_least_height(float item_spacing, std::size_t plots, float least = LEAST_PLOT_HEIGHT);

// The crossover the bass zoom centres on when the results give none: where the sub's curve
// falls below the speaker's between 30 and 500 Hz, else 150 Hz.
double crossover_estimate(std::optional<double> from_results, std::span<const double> freqs,
                          std::span<const double> sub, std::span<const double> speaker);
// The frequencies "Zoom in on bass" frames: 10–500 Hz for subs alone; else from 20 Hz up to five
// times the product's crossover; else a span of 36 around the estimate.
std::pair<double, double> bass_range(bool subs_alone, std::optional<double> product_crossover,
                                     double estimate);
// Whether the response plot shows that range (each end within 0.005 decade).
bool shows_bass(std::optional<std::pair<double, double>> last_range,
                std::pair<double, double> bass);

}  // namespace app::measure_view
