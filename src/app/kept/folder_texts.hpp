// The texts of kept folders in the four languages: why kept measurements could not be read or
// written.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::kept::folder_texts {

extern const i18n::Texts RECORDING_UNREADABLE;
extern const i18n::Texts RECORDING_TOO_LARGE;
extern const i18n::Texts RECORDING_RATE;
extern const i18n::Texts RECORDING_TOO_LONG;
extern const i18n::Texts RECORDING_NOT_A_NUMBER;
// A recording left out of its step, its position known or not: which, and why it no longer analyses.
extern const i18n::Texts POSITION_LEFT_OUT;
extern const i18n::Texts RECORDING_LEFT_OUT;
extern const i18n::Texts RECORDING_NOT_WRITTEN;
// The values of a step's kept record that no amplifier takes, ignored: which, and why.
extern const i18n::Texts OUT_OF_RANGE;

}  // namespace app::kept::folder_texts
