// The shared equaliser's refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace shared_eq::shared_eq_texts {

extern const i18n::Texts UNREADABLE_IMPULSE;

}  // namespace shared_eq::shared_eq_texts
