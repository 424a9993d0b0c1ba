// The texts of a system's record in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::systems::record_texts {

extern const i18n::Texts UNKNOWN_SYSTEM;
extern const i18n::Texts BROKEN_AT_LINE;
extern const i18n::Texts TOO_MANY_UNITS;
extern const i18n::Texts TOO_LARGE_ONCE_SAVED;

}  // namespace app::systems::record_texts
