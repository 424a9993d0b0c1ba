// The measurement plan's refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measurement::plan_texts {

extern const i18n::Texts CHOOSE_ONE;
extern const i18n::Texts UNIT_MUTED;
extern const i18n::Texts OUTPUTS_1_TO_8;

}  // namespace app::measurement::plan_texts
