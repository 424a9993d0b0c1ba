// The texts the dialogs' windows are written with, inside the modal frame (`theme::modal`).
// Window library only.
#pragma once

#include <string_view>

#include "window/theme/theme.hpp"

namespace app::dialogs {

// Vertical space in points.
void space(float points);
// A body text that wraps at the window's edge.
void wrapped(std::string_view text);
// A text in a tone's colour, or a hint in the muted colour, that wraps at the window's edge.
void toned(theme::Tone tone, std::string_view text);
void hint_wrapped(std::string_view text);

}  // namespace app::dialogs
