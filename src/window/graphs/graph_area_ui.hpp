// The measurement graph area on screen: the side tabs, the curve checkboxes and the status icon,
// the view choices and "Zoom in on bass", then up to three plots. It takes what the results give
// as plain curves, so that the measurement workflow feeds it; its choices live in `GraphView`.
// UI thread.
#pragma once

#include "window/graphs/graph_area.hpp"
#include "window/graphs/graphs_ui.hpp"

namespace app::measure_view {

// Draws the graph area into the available space and updates the choices. Each pass it leaves,
// under this key of the toolkit memory, the height in pixels it needs to draw its rows and every
// plot at its least height; the frame gives it that room first when it can.
inline constexpr std::string_view LEAST_HEIGHT_KEY = "graphs-least-height";
void graph_area(GraphView& view, const GraphData& data);

}  // namespace app::measure_view
