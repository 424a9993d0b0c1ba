// The refusals of the base configurations in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace models::base_texts {

extern const i18n::Texts NOT_IN_BASE;
extern const i18n::Texts OTHER_PRESET;
extern const i18n::Texts OTHER_PRESETS;
extern const i18n::Message NO_AMPLIFIER;
extern const i18n::Texts NO_PLACE;
extern const i18n::Texts UNKNOWN_SLOT;

}  // namespace models::base_texts
