// What keeps the window's close from going: the driver holds the close while any of it lasts, and
// the closing notice says which.
#pragma once

namespace app {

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

  // The work whose time a close bounds.
  bool work() const { return putting_back || updating || sending || keeping; }
  bool any() const { return work() || record; }

  friend bool operator==(const CloseHolds&, const CloseHolds&) = default;
};

}  // namespace app
