// The amplifier manager's texts in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::device::device_texts {

extern const i18n::Texts BOTH_UNITS;
extern const i18n::Texts ALL_UNITS;
extern const i18n::Texts MEASURING_NOT_SENT;
extern const i18n::Texts RESTORING_NOT_SENT;
extern const i18n::Texts SOUND_CUT;
extern const i18n::Texts URGENT_MUTE_FAILED;
extern const i18n::Texts NOT_DURING_SESSION;
extern const i18n::Texts READING_UNITS;
extern const i18n::Texts CLOSING;
extern const i18n::Texts SENDING_UNITS;

}  // namespace app::device::device_texts
