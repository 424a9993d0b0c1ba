// Taking measurements away again: starting a system's calibration over, deleting one raw
// microphone position, forgetting every measurement after an amplifier update, and following a
// change of the subwoofer settings. The systems window, the raw card's remove buttons, the
// amplifier update and the application's subwoofer actions call them, on the UI thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "app/measure/assistant.hpp"

namespace app::measurement {

// Drops the raw and final results and what was kept about them, and the last export's outcome.
void start_over(Assistant& assistant);

// Removes raw position `index` (nothing when it is not one) and averages again. With a system key
// the kept raw measurements follow: saved again while positions remain, removed with the last.
void delete_position(Assistant& assistant, std::size_t index, const std::optional<std::string>& key,
                     Keeper* keeper);

// After an amplifier update every measurement describes settings that no longer hold, and after
// a switch to other amplifiers a system that is gone: results, proposal and the kept measurements
// still being read go; nothing changes while a run is going.
void forget_measurements(Assistant& assistant);

// After a change of the subwoofer level or delay, whose write goes out at `sub_write_at`. A
// system composed from placed products measures its subwoofers with the rest, so nothing changes
// then; otherwise the proposal, computed with the old subwoofer settings, goes (unless a run
// is going).
void follow_sub(Assistant& assistant, bool placement, std::chrono::steady_clock::time_point sub_write_at);

}  // namespace app::measurement
