// What the placement card says and decides without drawing: the detection sentence, whether a
// unit's firmware plays the identification noise or falls silent, the order of its rows and
// the sentence that confirms a finished placement.
#pragma once

#include <cstddef>
#include <string>

#include "link/link.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace app::view {

// "1 enceinte et 1 subwoofer détectés"; empty with no unit.
std::string detected(std::size_t speakers, std::size_t subs);
// The firmware has no identification noise: the unit goes quiet instead.
bool silent(const amplink::DeviceSnapshot& unit);
// The system has a place all on one side and subwoofers that play for both sides.
bool subs_for_both_sides(const speaker_system::System& system);
// "✔ 2 speakers and 1 sub for both sides identified" and its kin.
std::string placed_text(std::size_t speakers, std::size_t subs, const speaker_system::System& system);

}  // namespace app::view
