// The automatic equaliser step's refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measurement::auto_eq_texts {

extern const i18n::Texts EQUALISER_UNKNOWN;
extern const i18n::Texts NO_WHOLE_SPEAKER;
extern const i18n::Texts NOT_COMPUTED;

}  // namespace app::measurement::auto_eq_texts
