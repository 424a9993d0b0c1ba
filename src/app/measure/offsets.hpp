// The preset volume offsets as the measurement workflow names them: the amplifier manager's own.
#pragma once

#include "app/device/offsets.hpp"

namespace app::measurement {

using device::largest;
using device::Offsets;

}  // namespace app::measurement
