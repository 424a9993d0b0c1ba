// The amplifier manager's debounced writes: a change of the subwoofer or equaliser values is
// written once the user has let the control rest for a while, so that a slider dragged across its
// range sends one write, not fifty. UI thread only.
#pragma once

#include <chrono>
#include <optional>
#include <utility>

#include "app/device/queue.hpp"
#include "app/device/unit.hpp"

namespace app::device {

inline constexpr std::chrono::milliseconds SUB_DEBOUNCE{1500};
inline constexpr std::chrono::milliseconds EQ_DEBOUNCE{800};

// When the subwoofer write and the equaliser write go out, each on its own.
class Debounced {
 public:
  std::optional<Instant> sub_at() const { return sub_at_; }
  std::optional<Instant> eq_at() const { return eq_at_; }
  // A write of either kind waits.
  bool waiting() const { return sub_at_ || eq_at_; }

  void send_sub_at(Instant at) { sub_at_ = at; }
  void send_eq_at(Instant at) { eq_at_ = at; }
  // Forgets the writes that wait: what they carried is no longer wanted, or is written otherwise.
  void drop() {
    sub_at_.reset();
    eq_at_.reset();
  }
  void hold_off(Instant t) {
    if (sub_at_) sub_at_ = t + SUB_DEBOUNCE;
    if (eq_at_) eq_at_ = t + EQ_DEBOUNCE;
  }
  // Whether the subwoofer write is due at `t`, taking it when it is. A due write that finds one of
  // its kind still on its way, or the user typing (`busy`), waits once more.
  bool sub_due(Instant t, bool busy) { return due(sub_at_, t, busy, SUB_DEBOUNCE); }
  bool eq_due(Instant t, bool busy) { return due(eq_at_, t, busy, EQ_DEBOUNCE); }
  // Takes the write that waits whatever its time, as the program closes: whether one waited.
  bool flush_sub() { return std::exchange(sub_at_, std::nullopt).has_value(); }
  bool flush_eq() { return std::exchange(eq_at_, std::nullopt).has_value(); }

 private:
  static bool due(std::optional<Instant>& at, Instant t, bool busy, std::chrono::milliseconds wait) {
    if (!at || t < *at) return false;
    if (busy) {
      at = t + wait;
      return false;
    }
    at.reset();
    return true;
  }

  std::optional<Instant> sub_at_;
  std::optional<Instant> eq_at_;
};

// Writes are on their way to the units: a subwoofer or equaliser write waits for its control to
// rest, or a job that does more than read waits or is in flight. The one test of it.
inline bool writes_on_their_way(const Debounced& debounced, const JobQueue& queue) {
  return debounced.waiting() || queue.sending();
}

}  // namespace app::device
