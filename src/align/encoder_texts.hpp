// The preset encoder's refusals and notes in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace align::encoder_texts {

extern const i18n::Message NO_LOW_PASS;
extern const i18n::Message INVALID_SUB_LEVEL;
// English takes its figures with a decimal point, the other languages with a decimal comma.
extern const i18n::Texts SUB_LEVEL_LIMITED;
extern const i18n::Texts CANNOT_ENCODE_FILTERS;
// English takes its figures with a decimal point, the other languages with a decimal comma.
extern const i18n::Texts QUANTISATION;
extern const i18n::Texts NO_FREE_BIQUAD;
extern const i18n::Texts COILS_DIFFER;
extern const i18n::Texts DELAY_OUT_OF_RANGE;
extern const i18n::Texts CANNOT_ENCODE_PRESET;

}  // namespace align::encoder_texts
