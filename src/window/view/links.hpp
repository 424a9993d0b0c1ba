// How the window names and orders the places and speakers of a system: the side key (left,
// both or mixed, right) that orders them, a place's label and a speaker's label. The link row
// of the EQ tools card lists them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "products/speaker_system/speaker_system.hpp"

namespace app::view {

// 0 every output left, 2 every output right, 1 otherwise.
int side_key(const speaker_system::Slot& slot);
// The slot's name in the current language, first letter upper-case.
std::string slot_label(const speaker_system::System& system, std::size_t slot);
// A speaker's label: "Left" for several places all on the left, else its first place's label.
std::string units_label(const speaker_system::System& system, std::span<const std::size_t> slots);
// The slots, left first, then both-sided or mixed, then right; slot order within each.
std::vector<std::size_t> ordered_slots(const speaker_system::System& system);
// The speakers ordered by the side key of their first slot, stably.
std::vector<std::vector<std::size_t>> ordered_speakers(const speaker_system::System& system);

}  // namespace app::view
