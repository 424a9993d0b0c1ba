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
// A status text in the tone's colour, or a hint, wrapped at the right edge of the column; a hint
// followed on its line by an icon leaves `room` points free for it, or the icon widens the card.
void wrapped_status(theme::Tone tone, std::string_view text);
// The room `text` would take as a wrapped status, with nothing drawn or said in it.
void wrapped_room(std::string_view text);
void wrapped_hint(std::string_view text, float room = 0.0f);
// The width of `info_icon` with the gap before it, for a text that it follows.
float info_icon_room();

}  // namespace app::measure_view
