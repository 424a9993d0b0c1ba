// The stop of a measurement run, shared by the workflow that may stop it and the measurement
// thread that honours it. A stopper sets the boolean under the lock and then the flag; the
// measurement sends an amplifier operation only while it holds the lock with the boolean clear,
// so once a stop has been stored no further operation leaves the measurement thread. Every other
// wait polls the flag.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace measure::session {

class Stop {
 public:
  Stop() = default;  // neither raised

  // Raises the stop: the boolean under the lock, then the flag.
  void request() const;
  bool raised() const { return flag_->load(); }
  // The flag the runner and the rigs poll.
  const std::shared_ptr<std::atomic<bool>>& flag() const { return flag_; }

  // Runs `send` while holding the lock, unless the stop was stored; false when it was (and
  // `send` did not run).
  template <class F>
  bool while_running(F&& send) const {
    std::lock_guard lock(guarded_->mutex);
    if (guarded_->stopped) return false;
    send();
    return true;
  }

 private:
  struct Guarded {
    std::mutex mutex;
    bool stopped = false;
  };
  std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<Guarded> guarded_ = std::make_shared<Guarded>();
};

inline void Stop::request() const {
  {
    std::lock_guard lock(guarded_->mutex);
    guarded_->stopped = true;
  }
  flag_->store(true);
}

}  // namespace measure::session
