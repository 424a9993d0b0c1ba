// The side names of the linked units in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::links_texts {

extern const i18n::Texts LEFT_UNITS;
extern const i18n::Texts RIGHT_UNITS;

}  // namespace app::view::links_texts
