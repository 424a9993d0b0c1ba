// The texts of what the reading of an amplifier's held preset finds, in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace align::analysis_texts {

extern const i18n::Texts RECORD_UNREADABLE;
extern const i18n::Texts DELAYS_OUT_OF_RANGE;
extern const i18n::Texts HEAD_DELAY_DIFFERENCE;
extern const i18n::Message HEAD_SAME_RESPONSE;
extern const i18n::Message HEAD_FILTERS_DIFFER;
extern const i18n::Message SUB_COILS_DIFFER;
// English takes its figures with a decimal point, the other languages with a decimal comma.
extern const i18n::Texts SUB_LEVEL_ESTIMATED;
extern const i18n::Message SUB_INVERTED_HELD;
extern const i18n::Message SUB_MEASUREMENT_HELD;
extern const i18n::Message SUB_FILTERS_UNLIKE_BASE;
extern const i18n::Texts HEAD_SHIFTED;

}  // namespace align::analysis_texts
