// The texts of recognising and naming the amplifiers in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::device::identify_texts {

extern const i18n::Texts UNIT_NOT_RECOGNISED;
extern const i18n::Texts LOCKED_PRESET_LEVEL;
extern const i18n::Texts LOCKED_EQUALISER;
extern const i18n::Texts LOCKED_OPERATION;
extern const i18n::Texts NO_IDENTIFICATION;
extern const i18n::Texts NAME_REFUSED;
extern const i18n::Texts NO_UNIT_TO_NAME;

}  // namespace app::device::identify_texts
