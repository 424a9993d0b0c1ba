// The texts of the units' states after a measurement in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::device::results_texts {

extern const i18n::Texts TEMPORARY_WITHOUT_JOURNAL;
extern const i18n::Texts REPROGRAMMED_SINCE;

}  // namespace app::device::results_texts
