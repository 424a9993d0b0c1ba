// The texts of restoring the units after a measurement in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::device::restore_texts {

extern const i18n::Texts JOURNAL_INCOMPLETE;
extern const i18n::Texts INTERRUPTED_RESTORED;
extern const i18n::Texts PUT_BACK_FAILED;

}  // namespace app::device::restore_texts
