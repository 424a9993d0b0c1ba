// The measurement run's refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measurement::run_texts {

extern const i18n::Texts RESTORE_SOUND_FIRST;
extern const i18n::Texts SPEAKER_CHANGED;
extern const i18n::Texts NO_MEASUREMENT;

}  // namespace app::measurement::run_texts
