// Taking measurements away again: starting a system's calibration over, deleting one raw
// microphone position, and forgetting every measurement after an amplifier update. The systems
// window, the raw card's remove buttons and the amplifier update call them, on the UI thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "app/kept.hpp"
#include "app/measure/assistant.hpp"

namespace app::measure {

// Drops the raw and final results and what was kept about them, and the last export's outcome.
void start_over(Assistant& assistant);

// Removes raw position `index` (nothing when it is not one) and averages again. With a system key
// the kept raw measurements follow: saved again while positions remain, removed with the last.
void delete_position(Assistant& assistant, std::size_t index, const std::optional<std::string>& key,
                     kept::Store* store);

// After an amplifier update every measurement describes settings that no longer hold; nothing
// changes while a run is going.
void forget_measurements(Assistant& assistant);

}  // namespace app::measure
