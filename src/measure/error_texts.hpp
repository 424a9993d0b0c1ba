// The measurement's errors and warnings in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace measure::error_texts {

extern const i18n::Texts DEVICE;
extern const i18n::Texts NO_INPUT;
extern const i18n::Texts DROPOUT;
extern const i18n::Texts STOPPED;
extern const i18n::Texts SWITCH_TIMEOUT;
extern const i18n::Texts NO_REFERENCE;
extern const i18n::Texts CHIRP;
extern const i18n::Texts DRIFT;
extern const i18n::Texts RESIDUAL;
extern const i18n::Texts CLIPPED;
extern const i18n::Texts PROCESSED;
extern const i18n::Texts SUB_SILENT;
extern const i18n::Texts CALIBRATION;
extern const i18n::Texts CALIBRATION_RANGE;
extern const i18n::Texts FILE_PROBLEM;
extern const i18n::Texts WARNING_DRIFT;
extern const i18n::Texts WARNING_CLIPPED;
extern const i18n::Texts SESSION_OPEN;
extern const i18n::Texts SESSION_SILENT;
extern const i18n::Texts SESSION_STOPPED;
extern const i18n::Texts SESSION_AMPLIFIER;
extern const i18n::Texts SESSION_PLAY;
extern const i18n::Texts SESSION_CLIPPED;
extern const i18n::Texts SESSION_WEAK;

}  // namespace measure::error_texts
