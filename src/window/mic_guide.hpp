// The microphone position guide: where to put the microphone for each of the five positions a
// raw measurement averages, as a picture and one line per position marking the positions taken
// and the next one. The window "Microphone positions" and the prompt "Measurement done" draw it
// (`show`, in the view library); the measurement-status line uses the names and texts alone.
#pragma once

#include <cstddef>
#include <string>

namespace app::mic_guide {

inline constexpr std::size_t POSITIONS = 5;
// The width the callers give the picture at most, in points.
inline constexpr float LARGEST_WIDTH = 600.0f;

// "Position 3" ("Posisjon 3" in Norwegian) for index 2.
std::string position_name(std::size_t index);
// Where position `index` lies, in the current language; every index past the fourth gives the
// fifth position's text.
std::string position_text(std::size_t index);

// Draws the guide into the current panel: with `propose_next`, the rows after the `taken` ones are
// still to follow and the first of them is marked next; without it every row shows as taken.
// The picture is at most `largest_width` points wide.
void show(bool propose_next, std::size_t taken, float largest_width = LARGEST_WIDTH);

}  // namespace app::mic_guide
