/*
 * Puts the new amplifier manager in place first, so that `current` already holds it while the old
 * one closes, and forgets the subwoofer choice only after that.
 */
#include "app/manager.hpp"

#include <utility>

#include <spdlog/spdlog.h>

namespace app {

void replace_manager(device::Devices& current, device::Devices fresh, device::Devices::Base& base,
                     device::Wanted& wanted, std::chrono::nanoseconds limit) {
  spdlog::info("amplifiers: {} from now on", fresh.demo() ? "demonstration units" : "USB amplifiers");
  device::Devices old = std::exchange(current, std::move(fresh));
  device::Devices::close(std::move(old), base, wanted, limit);
  wanted.forget_sub_choice();
}

}  // namespace app
