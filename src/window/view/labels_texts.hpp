// The texts of the window's labels (units, sides, base configuration) in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::labels_texts {

extern const i18n::Texts DEMO_ONE_AMPLIFIER;
extern const i18n::Texts DEMO_SPEAKERS;
extern const i18n::Texts DEMO_READING;
extern const i18n::Texts NONE_CONNECTED;
extern const i18n::Texts ONE_SPEAKER_CONNECTED;
extern const i18n::Texts SPEAKERS_CONNECTED;
extern const i18n::Texts PLUG_IN_USB;
extern const i18n::Texts SIDE_LEFT;
extern const i18n::Texts SIDE_RIGHT;
extern const i18n::Texts SIDE_BOTH;
extern const i18n::Texts BUILT_IN_CONFIGURATION;
extern const i18n::Texts CONFIGURATION;

}  // namespace app::view::labels_texts
