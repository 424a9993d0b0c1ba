// The measurement graph area on screen: the side tabs, the curve checkboxes and the status icon,
// the view choices and "Zoom in on bass", then up to three plots. It takes what the results give
// as plain curves, so that the measurement workflow feeds it; its choices live in `GraphView`.
// UI thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/graph_area.hpp"
#include "app/graphs_ui.hpp"

namespace app::measure_view {

// One phase curve: the series drawn in full and the one drawn faint.
struct PhaseSeries {
  std::vector<std::optional<double>> primary;
  std::vector<std::optional<double>> secondary;
};

// What the results, the predictions and the system give the graphs this frame.
struct GraphData {
  bool has_recordings = false;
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

// Draws the graph area into the available space and updates the choices.
void graph_area(GraphView& view, const GraphData& data);

}  // namespace app::measure_view
