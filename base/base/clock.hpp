// The one clock that code with timing goes through: the amplifier client's pacing, time-outs and
// pauses, and the emulated amplifier's own time. Production uses the steady clock and really
// sleeps; tests and the emulator share a virtual clock whose sleeps only move time forward, so a
// whole preset upload runs in milliseconds of real time.
#pragma once

#include <chrono>
#include <mutex>
#include <thread>

namespace base {

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // Waits `d` (a zero or negative duration returns at once).
  virtual void sleep_for(Duration d) = 0;
  // Waits until `t` (at once when `t` has passed).
  void sleep_until(TimePoint t) { sleep_for(t - now()); }
};

// Real time.
class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void sleep_for(Duration d) override {
    if (d > Duration::zero()) std::this_thread::sleep_for(d);
  }
};

// The process's real clock, for code that is handed no other.
inline Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

// Virtual time: starts at an arbitrary fixed point and moves only when someone sleeps or
// advances it. Safe to share between threads; time never goes backwards.
class VirtualClock final : public Clock {
 public:
  TimePoint now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void sleep_for(Duration d) override { advance(d); }
  void advance(Duration d) {
    if (d <= Duration::zero()) return;
    std::lock_guard lock(mutex_);
    now_ += d;
  }
  // Moves time to `t` if that is later than now.
  void advance_to(TimePoint t) {
    std::lock_guard lock(mutex_);
    if (t > now_) now_ = t;
  }

 private:
  mutable std::mutex mutex_;
  // Far from the steady clock's epoch, so code that subtracts durations never underflows.
  TimePoint now_ = TimePoint{} + std::chrono::hours(24 * 365);
};

}  // namespace base
