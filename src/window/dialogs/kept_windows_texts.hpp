// What a new measurement does with the kept ones, in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::kept_windows_texts {

extern const i18n::Texts ALL_POSITIONS_MEASURED;
extern const i18n::Texts START_OVER_REPLACES;
extern const i18n::Texts MEASUREMENTS_KEPT;

}  // namespace app::view::kept_windows_texts
