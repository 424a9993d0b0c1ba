// The alignment's refusals and notes in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace align::alignment_texts {

// English takes its figures with a decimal point, the other languages with a decimal comma.
extern const i18n::Texts BASE_DELAY_TOO_LONG;
extern const i18n::Texts SUB_ADVANCE_LIMIT;
// English takes its figures with a decimal point, the other languages with a decimal comma.
extern const i18n::Texts HEAD_ADVANCE_LIMIT;
// English takes its figures with a decimal point, the other languages with a decimal comma.
extern const i18n::Texts SUB_PUSH_BACK_LIMIT;
// English takes its figures with a decimal point, the other languages with a decimal comma.
extern const i18n::Texts HEAD_DELAYED;
// English takes its figures with a decimal point, the other languages with a decimal comma.
extern const i18n::Texts HEAD_ADVANCED;
extern const i18n::Texts SUB_DELAYS_APART;
extern const i18n::Texts INTERNAL_ERROR;

}  // namespace align::alignment_texts
