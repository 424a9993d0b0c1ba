// The clickable information icon of the measurement views: an "i" in a circle, 20 × 20 points,
// whose hover text the caller gives. Drawn by the cards and the graph area (window library).
#pragma once

#include "app/theme.hpp"

namespace app::measure_view {

// Dimmed to 85 % while not hovered; the pointing hand while hovered.
theme::Response info_icon(theme::Color colour);

}  // namespace app::measure_view
