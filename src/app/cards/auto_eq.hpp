// The words and choices of the automatic equaliser's block and proposal bar that need no window:
// whether one equaliser is computed per speaker, a side balance as a sentence, what the block
// says once a proposal was applied, and a band's bounds. The block and the bar draw with them.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "system.hpp"

namespace app::measure_view {

// Changes in dB for the left and the right side.
using SidePair = std::optional<std::pair<double, double>>;

// One equaliser per speaker: with a per-unit link, more than one place, and no place, shared sub
// or coupled driver that ties the speakers together.
bool per_side(const speaker_system::System& system, bool per_unit);
// "left speaker −1.5 dB, right sub −0.5 dB" (the first letter raised with `capitalise`); none
// when no change is to be made.
std::optional<std::string> balance_text(const SidePair& monitors_db, const SidePair& subs_db, bool capitalise);
// "Equaliser applied." or "Equaliser applied, sub −0.5 dB, left speaker −1.5 dB."
std::string applied_text(double sub_level_db, const SidePair& monitors_db, const SidePair& subs_db);
// A bound of the deviation band: "20 Hz", "2 kHz".
std::string band_bound(double hz);

}  // namespace app::measure_view
