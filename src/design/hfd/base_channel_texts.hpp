// The texts of one output's channel checks and the tweeter check in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace hfd::base::base_channel_texts {

extern const i18n::Texts OUTPUT;
extern const i18n::Texts SECTION_DISABLED;
extern const i18n::Texts SECTION_UNSTABLE;
extern const i18n::Texts SECTION_SILENT;
extern const i18n::Texts SECTION_NOT_UNITY;
extern const i18n::Texts TOO_MANY_SECTIONS;
extern const i18n::Texts SECTIONS_PADDED;
extern const i18n::Texts NEGATIVE_DELAY;
extern const i18n::Texts DELAY_DISABLED;
extern const i18n::Texts DELAY_HALF_WAY;
extern const i18n::Texts DELAY_TOO_LONG;
extern const i18n::Message OUTPUT_MUTED;
extern const i18n::Texts EXTRA_GAIN_UNLIKE_HFD;
extern const i18n::Texts EXTRA_GAIN;
extern const i18n::Message GAIN_DISABLED;
extern const i18n::Message TWEETER_SILENT;
extern const i18n::Texts TWEETER_UNPROTECTED;
extern const i18n::Texts TWEETER_CHOSEN;

}  // namespace hfd::base::base_channel_texts
