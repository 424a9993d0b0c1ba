// The layout rules of the main window's frame that hold without a window: the panels' sizes and
// when the guide needs a pass of its own to settle.
#pragma once

#include <chrono>

#include "app/guide.hpp"

namespace app::view {

struct PanelRange {
  float fallback, lo, hi;
};
// The tools panel's width, in pixels of the window: it is a share of the window, which is
// 1100 pixels wide at the least, not a size that grows with the text. (In points, 440 would
// take some 600 of those 1100 pixels with the body text at 17 pixels.)
inline constexpr PanelRange TOOLS_WIDTH{440.0f, 360.0f, 640.0f};
// The equaliser panel's height, in points: what it holds is text and controls.
inline constexpr PanelRange EQ_HEIGHT{330.0f, 200.0f, 700.0f};

// A stored size brought within its range; a size that is not a number takes the lower bound.
float panel_size(float stored, float lo, float hi);

// The equaliser panel's height in the central area's `room` (all in pixels), `gap` kept between
// it and the graphs: the height the user left it at, lowered so that the graphs keep what they
// need for their least height, but never below the panel's own least height. What the graphs
// still lack then, they scroll.
float equaliser_height(float room, float stored, float graphs_least, float least, float gap);

// The guide can still change without input: a candidate step waits for its 0.4 s, or a fold
// change is within its 1.5 s of quiet.
bool guide_repaint(const Guide& guide, std::chrono::steady_clock::time_point now);

}  // namespace app::view
