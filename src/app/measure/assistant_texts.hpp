// The measurement assistant's texts in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measurement::assistant_texts {

extern const i18n::Texts UNIT_NOT_RECOGNISED;
extern const i18n::Texts RECOGNISING;
extern const i18n::Texts READING_KEPT;
extern const i18n::Texts CONNECT_BOTH;
extern const i18n::Texts READING_SETTINGS;
extern const i18n::Texts TOO_MANY_MEASUREMENTS;
extern const i18n::Texts TOO_MANY_MEASUREMENTS_BOTH;
extern const i18n::Texts UNUSABLE_CALIBRATION;
extern const i18n::Texts MEASUREMENT_STOPPED;
extern const i18n::Texts AMPLIFIER_LOST;
extern const i18n::Texts REPLACES_UNLIKE;

}  // namespace app::measurement::assistant_texts
