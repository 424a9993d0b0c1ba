// The desktop's light or dark preference, which the "System" colour scheme follows. On Linux it
// is the freedesktop settings portal's "color-scheme" on the session bus. Read by the window
// shell at start.
#pragma once

#include <optional>

namespace platform::appearance {

// True when the desktop prefers dark, false when it prefers light; nothing when it states no
// preference or cannot be asked (no session bus, no portal, no answer within a fraction of a
// second). Never starts a bus of its own.
std::optional<bool> prefers_dark();

}  // namespace platform::appearance
