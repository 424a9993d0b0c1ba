// The texts of recognising the connected system in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::systems::recognise_texts {

extern const i18n::Texts UNSTEADY_UNIT;
extern const i18n::Texts ANSWER_FIRST;
extern const i18n::Texts CONNECT_OTHERS;
extern const i18n::Texts NOT_A_SYSTEM;

}  // namespace app::systems::recognise_texts
