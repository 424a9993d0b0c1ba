// The link over demonstration units as the manager's end-to-end tests run it: the manager's own
// options with short scan, poll and drain periods, so that a test waits milliseconds rather than
// the real program's seconds, on the test's clock.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "app/device/device.hpp"
#include "base/clock.hpp"

namespace device_test {

inline amplink::LinkOptions quick_link_options(std::shared_ptr<base::Clock> clock) {
  using namespace std::chrono_literals;
  auto options = app::device::link_options();
  options.scan_every = 20ms;
  options.poll_every = 20ms;
  options.drain_every = 5ms;
  options.keep_open = 0ms;
  options.clock = std::move(clock);
  return options;
}

// Pumps the manager until `done` holds, for at most 20 s of real time; false when it never did.
template <class Pred>
bool pump_until(app::device::Devices& d, std::optional<models::Base>& base, app::device::Wanted& wanted, Pred done) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    d.pump(base, wanted);
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

}  // namespace device_test
