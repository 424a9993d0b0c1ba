// What the application keeps of the measurement graphs between passes: the curves by index and
// the choices the user made in the graph area (tabs, sides, curves shown, zoom requests).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace app::measure_view {

// The curves of the response plot, by index.
enum class Curve : std::size_t { Sub, Speaker, WholeRaw, PredictedSum, Target, Predicted, Final };
inline constexpr std::size_t CURVES = 7;

// The graph area's choices, kept by the application so that they outlive the frame.
struct GraphView {
  std::size_t graph_side = 0;
  bool both_sides = false;
  std::optional<std::size_t> alone_position;
  bool show_response = true;
  bool show_phases = true;
  bool show_time = true;
  int time_step = 1;  // 0 impulse responses, 1 step responses
  std::array<bool, CURVES> curves_on{true, true, true, true, true, true, true};
  bool anechoic_shown = true;
  bool info_open = false;
  std::optional<std::pair<double, double>> frequency_request;  // Hz, for one frame
  std::optional<std::pair<double, double>> time_request;       // ms, for one frame
  std::uint64_t graph_generation = 0;
  // The assistant's results generation the graphs last followed: a final run of one side is
  // shown on that side's view once, as it ends.
  std::uint64_t results_followed = 0;
  std::optional<std::pair<double, double>> last_response_range;
};

}  // namespace app::measure_view
