// The texts of the automatic equaliser's proposal in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measure_view::auto_eq_texts {

extern const i18n::Message LEFT_SPEAKER;
extern const i18n::Message RIGHT_SPEAKER;
extern const i18n::Message LEFT_SUB;
extern const i18n::Message RIGHT_SUB;
extern const i18n::Message APPLIED;
extern const i18n::Message APPLIED_WITH;
extern const i18n::Message SUB;
extern const i18n::Message TITLE;
extern const i18n::Message TOWARDS_STEP;
extern const i18n::Message TOWARDS;
extern const i18n::Message ONE_FOR_BOTH;
extern const i18n::Message ONE_PER_SPEAKER;
extern const i18n::Message DEVIATION;
extern const i18n::Message NOTHING_SENT;

}  // namespace app::measure_view::auto_eq_texts
