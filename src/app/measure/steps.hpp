// The vocabulary every part of the measurement workflow shares: step labels, side labels and
// their naming mode, where a connected unit stands, the presence tests built on it, the refusal
// texts the refusals and the plan share, and the time stamp of folder names.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/measure/amps.hpp"
#include "app/measure/measure.hpp"
#include "products/speaker_system/speaker_system.hpp"
#include "text/i18n.hpp"

namespace app::measurement {

// The step bar's short label.
i18n::Message short_label(Step step);
// The steps the bar shows, in order: `Identify` only when units must be identified, `Target`
// only when the system brings its own target, `Sub` only outside placement mode.
std::vector<Step> shown(bool identify, bool own_target, bool placement);

// How sides are named, written every pass from the current system.
inline std::atomic<Naming> NAMING{Naming::Speakers};

// The side's label in the current naming mode.
i18n::Message speaker(Side side);
// "Left" or "Right", as logs and files name a side.
std::string_view debug_name(Side side);

// Every place of the system holds a subwoofer, and there is at least one place.
bool all_subs(const speaker_system::System& system);
// The side a unit stands on through its place: the side all the place's outputs feed; a place
// without one counts as left in an all-subwoofer system and as no side otherwise.
std::optional<Side> placed_side(const Amps& amps, std::string_view key);
// A connected unit that the manager knows stands on the side.
bool present(const Amps& amps, Side side);
// Every side of the list has a present unit whose state was read.
bool both_ready(std::span<const Side> sides, const Amps& amps);

i18n::Message missing_reference(Side side);
i18n::Message nothing_to_measure();

// "2026-03-09_07-05-00" in UTC; a time before 1970 stamps as 1970-01-01_00-00-00.
std::string stamp(std::chrono::system_clock::time_point when);

}  // namespace app::measurement
