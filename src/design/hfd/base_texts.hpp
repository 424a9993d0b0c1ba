// The base configuration's refusals and notes in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace hfd::base::base_texts {

extern const i18n::Message INPUT_FIR;
extern const i18n::Texts CANNOT_USE;
extern const i18n::Texts FIR_PROGRAMS_DIFFER;
extern const i18n::Texts UNKNOWN_FIR_PROGRAM;
extern const i18n::Texts DSPAPP_DIFFERS;
extern const i18n::Message FIR_OUTSIDE_PROGRAM;
extern const i18n::Message FIR_ALL_ZERO;
extern const i18n::Message FIR_BYPASSED;
extern const i18n::Texts NTAPS_DIFFER;
extern const i18n::Texts TOO_MANY_COEFFICIENTS;
extern const i18n::Texts COEFFICIENT_RANGE;
extern const i18n::Message FIR_NOT_CAPABLE;
extern const i18n::Message FIR_BOTH;
extern const i18n::Message FIR_ONLY_INPUT;
extern const i18n::Message FIR_ONLY_OUTPUTS;
// French takes the list of outputs with its own colons, the others the plain list.
extern const i18n::Texts GLOBAL_DELAYS_DIFFER;
extern const i18n::Texts GLOBAL_DELAY_ADDED;
extern const i18n::Texts OUTPUT_COUNT;
extern const i18n::Texts NO_SUCH_PRESET;
extern const i18n::Texts SAMPLE_RATE;
extern const i18n::Texts OTHER_AMPLIFIER;
extern const i18n::Texts NO_AMPLIFIER_MODEL;
extern const i18n::Message GAIN_LOWERED;
extern const i18n::Message EMPTY_PRESET;
extern const i18n::Texts OUTPUT_MISSING;
extern const i18n::Texts OUTPUT_BEYOND;
extern const i18n::Message INPUT_EQUALISER;
extern const i18n::Message NO_FILTER;
extern const i18n::Texts ROLES;

}  // namespace hfd::base::base_texts
