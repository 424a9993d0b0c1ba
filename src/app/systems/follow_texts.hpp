// The texts of following the open system in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::systems::follow_texts {

extern const i18n::Texts NOT_SET_ASIDE;
extern const i18n::Texts CAL_NOT_KEPT;
extern const i18n::Texts ANSWER_RESTORE_FIRST;

}  // namespace app::systems::follow_texts
