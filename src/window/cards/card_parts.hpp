// Small drawing pieces the measurement views share: the clickable information icon and the
// toned texts that wrap at the card's edge (sentences of advice and errors are longer than a
// card is wide). Drawn by the cards and the graph area (window library).
#pragma once

#include <string_view>

#include "window/theme/theme.hpp"
#include "window/theme/tokens.hpp"

namespace app::measure_view {

// An "i" in a circle, 20 × 20 points; dimmed to 85 % while not hovered, the pointing hand while
// hovered. The caller gives its hover text.
theme::Response info_icon(theme::Color colour);
// A status text in the tone's colour, or a hint, wrapped at the right edge of the column.
void wrapped_status(theme::Tone tone, std::string_view text);
void wrapped_hint(std::string_view text);

}  // namespace app::measure_view
