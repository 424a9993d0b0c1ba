// The switch between the demonstration units and the USB amplifiers: a new amplifier manager
// takes the running one's place, and the old one is closed behind it. The menu's demonstration
// item and the no-speaker notice's "Try the demo mode" ask for it.
#pragma once

#include <chrono>

#include "app/device/device.hpp"

namespace app {

// How long the replaced manager may take to send what is pending and put its units back.
inline constexpr std::chrono::seconds CLOSE_LIMIT{12};

// `fresh` takes the place of `current`; the old manager ends its session, sends what is still
// pending within `limit` and shuts its link down. The wanted subwoofer values stop counting as
// the user's own: the new units' values are read afresh.
void replace_manager(device::Devices& current, device::Devices fresh, device::Devices::Base& base,
                     device::Wanted& wanted, std::chrono::nanoseconds limit = CLOSE_LIMIT);

}  // namespace app
