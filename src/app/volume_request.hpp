// The volume the user just set on the listening card, shared by the application, which keeps it
// between passes, and the window, which shows and sets it.
#pragma once

#include <chrono>
#include <optional>

namespace app {

// The volume the user just set on the listening card and when; while the time is set the card
// shows this value rather than the units' own.
struct VolumeRequest {
  double volume_db = 0;
  std::optional<std::chrono::steady_clock::time_point> at;
};

}  // namespace app
