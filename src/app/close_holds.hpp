// What keeps the window's close from going: the driver holds the close while any of it lasts, and
// the closing notice says which.
#pragma once

#include <optional>

namespace app {

// The work a close waits for, the longest wait first.
enum class CloseHold { PuttingBack, Updating, Sending, Keeping };

struct CloseHolds {
  // A measuring session ends, or units are being put back (not those waiting for a password).
  bool putting_back = false;
  // An amplifier update has not ended.
  bool updating = false;
  // Writes to the amplifiers wait, are queued or in flight (reads never hold a close).
  bool sending = false;
  // Measurements are being written to disk (loads never hold a close).
  bool keeping = false;
  // A record whose last changes could not be saved, as long as the close waits for it.
  bool record = false;

  // The work holding the close that lasts the longest: the one the closing notice and the status
  // line name, so that both say the same. None when no work holds it.
  std::optional<CloseHold> first() const {
    if (putting_back) return CloseHold::PuttingBack;
    if (updating) return CloseHold::Updating;
    if (sending) return CloseHold::Sending;
    if (keeping) return CloseHold::Keeping;
    return std::nullopt;
  }
  // The work whose time a close bounds.
  bool work() const { return first().has_value(); }
  bool any() const { return work() || record; }

  friend bool operator==(const CloseHolds&, const CloseHolds&) = default;
};

}  // namespace app
