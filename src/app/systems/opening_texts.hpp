// The texts of opening a system in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::systems::opening_texts {

extern const i18n::Texts DISCONNECT_FIRST;

}  // namespace app::systems::opening_texts
