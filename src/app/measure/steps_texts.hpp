// The names of the measurement's steps and sides, and its refusals, in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measurement::steps_texts {

extern const i18n::Texts STEP_IDENTIFY;
extern const i18n::Texts STEP_CONNECTION;
extern const i18n::Texts STEP_RAW;
extern const i18n::Texts STEP_TARGET;
extern const i18n::Texts STEP_EQUALISER;
extern const i18n::Texts STEP_FINAL;
extern const i18n::Texts LEFT_SUBS;
extern const i18n::Texts RIGHT_SUBS;
extern const i18n::Texts SUBWOOFERS;
extern const i18n::Texts LEFT_SPEAKER;
extern const i18n::Texts RIGHT_SPEAKER;
extern const i18n::Texts REFERENCE_MISSING;
extern const i18n::Texts NOTHING_TO_MEASURE;

}  // namespace app::measurement::steps_texts
