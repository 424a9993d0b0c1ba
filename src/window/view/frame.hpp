// The layout rules of the main window's frame that hold without a window: the panels' sizes and
// when the guide needs a pass of its own to settle.
#pragma once

#include <chrono>

#include "app/guide.hpp"

namespace app::view {

struct PanelRange {
  float fallback, lo, hi;
};
// The tools panel's width and the equaliser panel's height, in points.
inline constexpr PanelRange TOOLS_WIDTH{440.0f, 360.0f, 640.0f};
inline constexpr PanelRange EQ_HEIGHT{330.0f, 200.0f, 700.0f};

// A stored size brought within its range; a size that is not a number takes the lower bound.
float panel_size(float stored, float lo, float hi);

// The guide can still change without input: a candidate step waits for its 0.4 s, or a fold
// change is within its 1.5 s of quiet.
bool guide_repaint(const Guide& guide, std::chrono::steady_clock::time_point now);

}  // namespace app::view
