// The measurement settings' refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measurement::measure_texts {

extern const i18n::Texts CHECKING_AUDIO_DEVICES;
extern const i18n::Texts AUDIO_DEVICES_NOT_CHECKED;
extern const i18n::Texts LOOPBACK_NEEDS_SAME_INTERFACE;
extern const i18n::Texts LOOPBACK_CHANNELS_MISSING;
extern const i18n::Texts OUTPUT_CARRIES_LOOPBACK;
extern const i18n::Texts ONE_SPEAKER_AT_A_TIME;

}  // namespace app::measurement::measure_texts
