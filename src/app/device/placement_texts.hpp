// The texts of placing the units in the system in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::device::placement_texts {

extern const i18n::Texts IDENTIFY_FIRST;
extern const i18n::Texts NO_PLACE_IN_SYSTEM;

}  // namespace app::device::placement_texts
